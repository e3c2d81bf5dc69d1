#!/bin/sh
# What the README tells a newcomer, held to what is true: the install line
# in two parts (what the program needs, then what the tests add) for the
# Debian release it names, both kinds of path the questions take, as the
# picture and the scripts show them, and the BBS client's recipe, run as
# written (only the program is told to print the settings and end, where
# a sysop would answer its questions).
set -eu
source=$1
program=$2
readme="$source/README.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The shell lines of the README's first code block after a heading.
block_after() {  # heading
    awk -v heading="$1" '$0 == heading { found = 1; next }
        found && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' "$readme"
}

grep -q "Debian 12 (bookworm) or later" "$readme"
installs=$(block_after "## Install, build and run" | grep -c "apt-get install")
test "$installs" -eq 1 || { echo "the install line for the program is not on its own" >&2; exit 1; }
build_line=$(block_after "## Install, build and run")
for test_only in qemu-system-x86 linux-image-amd64 libgtest-dev libvterm-dev; do
    case $build_line in *"$test_only"*)
        echo "the program's own install line names $test_only, which only the tests need" >&2; exit 1 ;;
    esac
done
grep -q "sudo apt-get install -y pkg-config .*locales strace qemu-system-x86 linux-image-amd64 busybox-static" "$readme"

# The picture shows a DOS path, the scripts a Unix one; the text names both.
grep -q 'C:\\KAPOST\\KAPOST.LOG' "$source/doc/screens/questionnaire.svg"
grep -q 'such as `C:\\KAPOST\\KAPOST.LOG` in the picture above' "$readme"
grep -q "printf 'C.r/bbs/kapost.log" "$readme"
grep -q 'such as `/bbs/kapost.log` in the scripts below' "$readme"

# The BBS client's recipe: a code page 437 locale made where the README
# says, and the program's text in raw code page 437 under it.
if ! [ -e /usr/share/i18n/charmaps/IBM437.gz ] || ! [ -e /usr/share/i18n/locales/en_US ]; then
    echo "the BBS client's recipe is not run: the locales package is not installed"
else
    mkdir "$work/home" "$work/board"
    printf 'Caf\202\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n|----------------------------------------------------------------\r\n' \
        > "$work/board/KATREL.CFG"
    block_after "## Over a BBS client" | sed "s|ktrlcnfg\$|$program --show > $work/shown|" > "$work/recipe"
    (cd "$work/board" && HOME="$work/home" sh -e "$work/recipe")
    test "$(head -n 1 "$work/shown" | od -An -tx1 | tr -d ' \n')" = \
        "$(printf 'Enter Path and Filename to KAPost Log File: Caf\202\n' | od -An -tx1 | tr -d ' \n')"
fi
echo "the README's install lines, paths and BBS recipe hold"

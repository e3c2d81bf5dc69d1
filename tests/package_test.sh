#!/bin/sh
# Builds the Debian package, checks it with lintian where there is one
# (every tag fails, the pedantic and informational ones too), checks that
# every file carries the source's date, unpacks it, and runs the program
# from it.
set -eu
build=$1
lintian=${2:-}
stamp=${SOURCE_DATE_EPOCH:-${3:?the source date the build was configured with}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >/dev/null
deb=$(ls "$work"/out/ktrlcnfg_*.deb)
dpkg-deb -I "$deb" > "$work/info"
dpkg-deb -c "$deb" > "$work/contents"
grep -q "Section: utils" "$work/info"
grep -q "Maintainer: " "$work/info"
grep -q "Depends: .*libc6" "$work/info"  # computed from the program's libraries
grep -q "Depends: .*libtinfo6" "$work/info"  # opened at run time, so named by hand
grep -q "usr/bin/ktrlcnfg" "$work/contents"
grep -q "usr/share/man/man1/ktrlcnfg.1.gz" "$work/contents"
grep -q "usr/share/doc/ktrlcnfg/copyright" "$work/contents"
grep -q "usr/share/doc/ktrlcnfg/changelog.gz" "$work/contents"
grep -q "usr/share/doc/ktrlcnfg/README.md" "$work/contents"
grep -q "usr/share/lintian/overrides/ktrlcnfg" "$work/contents"
# The fifth and sixth columns are the date and time of each entry.
date=$(TZ=UTC date -d "@$stamp" '+%Y-%m-%d %H:%M')
if TZ=UTC dpkg-deb -c "$deb" | awk -v date="$date" '$4 " " $5 != date { print; bad = 1 } END { exit !bad }'; then
    echo "files not dated $date, the source's date" >&2
    exit 1
fi
if [ -n "$lintian" ]; then
    # Its tags go to standard output; standard error has only its own notes.
    status=0
    "$lintian" -I -E --pedantic --display-experimental --fail-on error,warning,info,pedantic "$deb" \
        > "$work/tags" 2> "$work/lintian-notes" || status=$?
    if [ "$status" -ne 0 ] || [ -s "$work/tags" ]; then
        cat "$work/tags" "$work/lintian-notes"
        exit 1
    fi
fi
dpkg-deb -x "$deb" "$work/root"
gzip -t "$work/root/usr/share/man/man1/ktrlcnfg.1.gz"
# Every picture that the packaged README shows is in the package.
doc="$work/root/usr/share/doc/ktrlcnfg"
pictures=$(sed -n 's/^!\[[^]]*\](\([^)]*\))$/\1/p' "$doc/README.md")
test -n "$pictures"
for picture in $pictures; do
    test -s "$doc/$picture" || { echo "the packaged README shows $picture, which is not in the package" >&2; exit 1; }
done
mkdir "$work/run"
cd "$work/run"
printf 'C\ra\rb\rc\rd\re\r1\r0\r9\r' | "$work/root/usr/bin/ktrlcnfg" >/dev/null
test "$(head -c 3 KATREL.CFG)" = "$(printf 'a\r\n')"
test "$(wc -c < KATREL.CFG)" -eq 884
echo "package $(basename "$deb") installs and runs"

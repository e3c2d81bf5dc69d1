#!/bin/sh
# The Debian package built twice from one source, in two build directories
# and under the umasks 022 and 077: the same bytes, and the modes that
# Debian asks for (directories and the program 0755, other files 0644)
# whoever built it.
set -eu
source=$1
stamp=$2
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
for mask in 022 077; do
    (
        umask "$mask"
        cmake -S "$source" -B "$work/build-$mask" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$work/build-$mask" -j 2 >/dev/null
        cd "$work/build-$mask"
        SOURCE_DATE_EPOCH=$stamp cpack -G DEB -B "$work/out-$mask" >/dev/null
    )
done
first=$(ls "$work"/out-022/ktrlcnfg_*.deb)
second=$(ls "$work"/out-077/ktrlcnfg_*.deb)
if ! cmp "$first" "$second"; then
    dpkg-deb -c "$first" > "$work/contents-022"
    dpkg-deb -c "$second" > "$work/contents-077"
    diff "$work/contents-022" "$work/contents-077" || true
    exit 1
fi
dpkg-deb -c "$second" | awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "directory not 0755:", $0; bad = 1 }
    $1 ~ /^-/ && $6 == "./usr/bin/ktrlcnfg" && $1 != "-rwxr-xr-x" { print "program not 0755:", $0; bad = 1 }
    $1 ~ /^-/ && $6 != "./usr/bin/ktrlcnfg" && $1 != "-rw-r--r--" { print "file not 0644:", $0; bad = 1 }
    END { exit bad }'
echo "one package, $(basename "$first"), under umask 022 and 077"

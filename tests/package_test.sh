#!/bin/sh
# Builds the Debian package, unpacks it, and runs the program from it.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >/dev/null
deb=$(ls "$work"/out/ktrlcnfg_*.deb)
dpkg-deb -I "$deb" > "$work/info"
dpkg-deb -c "$deb" > "$work/contents"
grep -q "Section: utils" "$work/info"
grep -q "Maintainer: " "$work/info"
grep -q "Depends: libc6" "$work/info"  # computed from the program's libraries
grep -q "usr/bin/ktrlcnfg" "$work/contents"
grep -q "usr/share/man/man1/ktrlcnfg.1.gz" "$work/contents"
dpkg-deb -x "$deb" "$work/root"
gzip -t "$work/root/usr/share/man/man1/ktrlcnfg.1.gz"
mkdir "$work/run"
cd "$work/run"
printf 'C\ra\rb\rc\rd\re\r1\r0\r9\r' | "$work/root/usr/bin/ktrlcnfg" >/dev/null
test "$(head -c 3 KATREL.CFG)" = "$(printf 'a\r\n')"
test "$(wc -c < KATREL.CFG)" -eq 884
echo "package $(basename "$deb") installs and runs"

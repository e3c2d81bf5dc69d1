#!/bin/sh
# The floor plan, as the linker sees it: each layer's library uses no symbol
# that a layer above it defines, and the core and the services (the first
# three layers) call nothing of the C library but its pure functions, so
# that no system call is made below the Linux layer. The sources include no
# header by a path that climbs out of the layer's own folder, and the Linux
# layer includes only the interfaces of the layers above it.
#
# Usage: layers_check.sh NM SOURCE_DIR LIBC LIBRARY... (the layers'
# libraries, the lowest first)
set -eu
NM=$1
source_dir=$2
libc=$3
shift 3
services=3  # core, system, console
# Functions of the C library that compute and touch nothing outside, and the
# runtime's registration of static objects' destructors.
pure='^(__stack_chk_fail|__errno_location|__cxa_atexit|mem(chr|cmp|cpy|move|set)|str(len|tol)|isalnum|toupper)$'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

"$NM" -D --defined-only "$libc" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u > "$work/libc"
i=0
for library in "$@"; do
    i=$((i + 1))
    "$NM" --defined-only --format=just-symbols "$library" 2>/dev/null | sort -u > "$work/defined.$i"
    "$NM" -u --format=just-symbols "$library" 2>/dev/null | sort -u > "$work/undefined.$i"
done
count=$i

i=1
for library in "$@"; do
    j=$((i + 1))
    while [ "$j" -le "$count" ]; do
        upward=$(comm -12 "$work/undefined.$i" "$work/defined.$j")
        if [ -n "$upward" ]; then
            echo "$(basename "$library") uses what a layer above it defines:"
            echo "$upward" | c++filt | sed 's/^/    /'
            status=1
        fi
        j=$((j + 1))
    done
    if [ "$i" -le "$services" ]; then
        calls=$(comm -12 "$work/undefined.$i" "$work/libc" | grep -Ev "$pure" || true)
        if [ -n "$calls" ]; then
            echo "$(basename "$library") calls the system:"
            echo "$calls" | sed 's/^/    /'
            status=1
        fi
    fi
    i=$((i + 1))
done

climbing=$(grep -rn '#include "\.\.' "$source_dir/src" || true)
if [ -n "$climbing" ]; then
    echo "includes that climb out of their layer's folder:"
    echo "$climbing"
    status=1
fi
# The Linux layer implements the interfaces and sees nothing of the services
# behind them: no failure report, no renderer, no screen service.
reaching=$(grep -rnE '#include "(system/(program_end|command|text_file)|core/renderer|console/console)\.h"' \
    "$source_dir/src/linux" || true)
if [ -n "$reaching" ]; then
    echo "the Linux layer reaches past the interfaces it implements:"
    echo "$reaching"
    status=1
fi
exit $status

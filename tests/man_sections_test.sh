#!/bin/sh
# The man page's sections that man-pages(7) names come in the order it
# gives them; the page's own sections (KEYS and the like) may stand between.
set -eu
sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$1" | awk '
    BEGIN {
        n = split("NAME|SYNOPSIS|CONFIGURATION|DESCRIPTION|OPTIONS|EXIT STATUS|RETURN VALUE|ERRORS|" \
                  "ENVIRONMENT|FILES|VERSIONS|ATTRIBUTES|STANDARDS|NOTES|CAVEATS|BUGS|EXAMPLES|" \
                  "AUTHORS|REPORTING BUGS|COPYRIGHT|SEE ALSO", names, "|")
        for (i = 1; i <= n; i++) rank[names[i]] = i
    }
    $0 in rank {
        if (rank[$0] < last) { print $0 " comes after " previous ", against man-pages(7)"; bad = 1 }
        last = rank[$0]; previous = $0
    }
    END { exit bad }'

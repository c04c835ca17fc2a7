#!/bin/sh
# Each program given loads neither Qt Widgets nor Qt's print support: the
# tool and the logic tests run on the logic libraries alone.
status=0
for program in "$@"; do
    libraries=$(ldd "$program") || { echo "ldd $program failed"; status=1; continue; }
    # ldd must have listed the program's Qt libraries, or the check below says nothing.
    echo "$libraries" | grep -q 'libQt6Core' || { echo "$program: no libQt6Core in ldd's list"; status=1; }
    found=$(echo "$libraries" | grep -E 'libQt6(Widgets|PrintSupport)')
    if [ -n "$found" ]; then
        echo "$program loads:"
        echo "$found"
        status=1
    fi
done
exit $status

#!/bin/sh
# A program whose environment fails must fail, and no case of it may read as skipped: CTest
# would count that as no failure.
out="$("$1" 2>&1)" && { echo "the program passed"; exit 1; }
if printf '%s\n' "$out" | grep -q 'SKIPPED'; then
    printf '%s\n' "$out"
    echo "a case reads as skipped"
    exit 1
fi
exit 0

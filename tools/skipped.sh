#!/bin/bash
# Prints every case the last ctest run in BUILD_DIR skipped, with the reason the case gave:
# ctest itself shows only that a case was skipped.
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    /: Skipped$/ { getline reason; next }
    /^\[  SKIPPED \] [^ ]+ \(/ { printf "skipped: %s: %s\n", $4, (reason == "" ? "(no reason given)" : reason); reason = "" }
' "$log" | sort -u

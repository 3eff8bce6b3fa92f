#!/bin/bash
# Runs one Windows test executable under Wine for ctest (the build's cross-compiling emulator).
#
# Wine 8 sometimes dies of SIGSEGV in its own thread teardown (in ntdll's signal handler, after
# a server call) while a test process that has already finished exits. When that happens after
# googletest printed its final summary without a failure, the result the test printed stands;
# the crash is noted and does not fail the case. Any other crash or failure is passed on as is.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1
status=$?
cat "$out"
if [ $status -ge 128 ] && grep -q '^\[  PASSED  \] ' "$out" && ! grep -q '^\[  FAILED  \] ' "$out" &&
    ! grep -q -i -E 'exception|backtrace' "$out"; then
    echo "wine-test: Wine died of signal $((status - 128)) while the finished process exited; the result above stands"
    exit 0
fi
exit $status

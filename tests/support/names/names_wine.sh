#!/bin/bash
# Runs a Windows test executable under Wine with Wine's resolver (the system's own, which
# reads /etc/hosts and /etc/resolv.conf) pointed at the suite's name services: in a mount
# namespace of its own, those two files are the ones names.sh wrote. TESSARO_NAMES_ISOLATED=1
# tells the test that this worked; without it the cases that look names up skip themselves.
#   names_wine.sh STATE_DIR dns|silent EXE ARGS...
state=$1 which=$2
shift 2
# Wine through the suites' wrapper, which tells a crash of Wine itself from a failure.
run=$(cd "$(dirname "$0")/../../../tools" && pwd)/wine-test.sh
dir=$(sed -n 's/^dir=//p' "$state/names.env" 2>/dev/null)
resolv=$dir/resolv.conf
[ "$which" = silent ] && resolv=$dir/resolv-silent.conf
if [ -n "$dir" ] && [ -f "$dir/hosts" ] && [ -f "$resolv" ] && unshare -m true 2>/dev/null; then
    # shellcheck disable=SC2016
    exec unshare -m bash -c '
        if mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf; then
            export TESSARO_NAMES_ISOLATED=1
        fi
        shift 2
        exec "$@"' _ "$dir/hosts" "$resolv" "$run" "$@"
fi
exec "$run" "$@"

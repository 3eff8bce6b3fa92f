#!/bin/bash
# In one run against the same local servers (the suites' snmpd and slapd, whose ou=many holds
# 10,000 entries): COUNT SNMP gets through the library against COUNT through a C program on the
# machine's SNMP library, and a one-level search returning the 10,000 entries printed as LDIF,
# `tessaro ldap search` against ldapsearch (both processes, output to /dev/null). Best of a few
# interleaved rounds each; the ratio is the other side's time over the library's (above 1: the
# library is faster). The in-process search (every row read, no printing) is shown as well.
#   bench/directory/run.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
count=${2:-10000}
rounds=${ROUNDS:-9}
python=/usr/bin/python3
peers=$root/tests/support/peers/peers.sh
for program in directory_bench netsnmp_get tessaro; do
    [ -x "$build/bin/$program" ] || {
        echo "build $build/bin/$program first (cmake --build $build --target directory_bench netsnmp_get tessaro_cli)" >&2
        exit 1
    }
done
state=$(mktemp -d)
trap 'bash "$peers" stop "$state" >/dev/null; rm -rf "$state"' EXIT
bash "$peers" start "$state" snmpd slapd >/dev/null
for peer in snmpd slapd; do
    if grep -q '^skip=' "$state/$peer.env"; then
        echo "directory bench: $peer not available: $(sed -n 's/^skip=//p' "$state/$peer.env")" >&2
        exit 1
    fi
done
snmp_port=$(sed -n 's/^port=//p' "$state/snmpd.env")
ldap_port=$(sed -n 's/^port=//p' "$state/slapd.env")
base=ou=many,dc=example,dc=com
export MIBS= SNMP_PERSISTENT_DIR=$state/snmp

# Seconds a command takes, output discarded.
seconds() { $python -c 'import subprocess, sys, time
s = time.perf_counter()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print("%.6f" % (time.perf_counter() - s))' "$@"; }
lower() { $python -c "import sys; print(min(float(sys.argv[1]), float(sys.argv[2])))" "$1" "$2"; }
ratio() { $python -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

lib_snmp=999 c_snmp=999 lib_ldap=999 cli_ldap=999 tool_ldap=999
for _ in $(seq "$rounds"); do
    lib_snmp=$(lower "$lib_snmp" "$("$build/bin/directory_bench" snmp "$snmp_port" "$count")")
    c_snmp=$(lower "$c_snmp" "$("$build/bin/netsnmp_get" "$snmp_port" "$count" 2>/dev/null)")
    cli_ldap=$(lower "$cli_ldap" "$(seconds "$build/bin/tessaro" ldap search --port "$ldap_port" \
        --scope one "$base" '(objectClass=*)')")
    tool_ldap=$(lower "$tool_ldap" "$(seconds ldapsearch -x -LLL -P 2 -H "ldap://127.0.0.1:$ldap_port" \
        -b "$base" -s one '(objectClass=*)')")
    lib_ldap=$(lower "$lib_ldap" "$("$build/bin/directory_bench" ldap "$ldap_port" "$base" 2>/dev/null)")
done
entries=$("$build/bin/tessaro" ldap search --port "$ldap_port" --scope one "$base" '(objectClass=*)' | grep -c '^dn:')

printf 'SNMP %d gets: library %.3f s, SNMP library C program %.3f s, ratio %s\n' \
    "$count" "$lib_snmp" "$c_snmp" "$(ratio "$c_snmp" "$lib_snmp")"
printf 'LDAP search of %d entries as LDIF: tessaro %.3f s, ldapsearch %.3f s, ratio %s (in-process search %.3f s)\n' \
    "$entries" "$cli_ldap" "$tool_ldap" "$(ratio "$tool_ldap" "$cli_ldap")" "$lib_ldap"

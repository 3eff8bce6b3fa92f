#!/bin/bash
# Installs, when missing, the packages the build and the tests need. Idempotent and quiet when
# everything is present.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(cmake ninja-build g++ clang googletest python3 curl iproute2 procps)
[ -f tools/packages.txt ] && mapfile -t -O "${#packages[@]}" packages < <(grep -v '^#' tools/packages.txt | grep .)
need_i386=0
missing=()
for p in "${packages[@]}"; do
    [[ $p == *:i386 ]] && need_i386=1
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    # Services from packages must not start on install; tests start their own.
    [ -x /usr/sbin/policy-rc.d ] || { printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d; chmod 755 /usr/sbin/policy-rc.d; }
    [ $need_i386 = 1 ] && dpkg --add-architecture i386
    apt-get update -q
    # The news server's set-up asks for a domain when the host name has none: give its
    # configuration one first (it comes with inn2-inews), then install the server.
    late=()
    rest=()
    for p in "${missing[@]}"; do [ "$p" = inn2 ] && late+=("$p") || rest+=("$p"); done
    [ ${#rest[@]} -gt 0 ] && apt-get install -y -q --no-install-recommends "${rest[@]}"
    if [ ${#late[@]} -gt 0 ]; then
        [ -f /etc/news/inn.conf ] && sed -i 's/^#\?domain:.*/domain: example.com/' /etc/news/inn.conf
        apt-get install -y -q --no-install-recommends "${late[@]}"
    fi
fi

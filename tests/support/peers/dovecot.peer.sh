# The POP3 peer for peers.sh: dovecot with prepared mailboxes (pop_mailbox.py). Users alice,
# dele, rset, bob, odd and many, each with the password <user>pw. Sourced by peers.sh.

base_port_dovecot() { echo 24110; }

missing_dovecot() {
    [ -x /usr/sbin/dovecot ] || { echo "dovecot-core is not installed"; return; }
    [ -x /usr/lib/dovecot/pop3 ] || { echo "dovecot-pop3d is not installed"; return; }
    # Its mail processes switch to the mailbox owner.
    [ "$(id -u)" = 0 ] || echo "dovecot needs to run as root here"
}

# start_dovecot PORT DIR [MESSAGE_SIZE]: with a size, one user "bench" holds one message of
# that many bytes (the benchmark's mailbox).
start_dovecot() {
    local d=$2/dovecot user
    mkdir -p "$d/run" "$d/mail"
    "$python" "$here/pop_mailbox.py" "$d/mail" "$2/pop/src" ${3:-} || return 1
    : >"$d/users"
    for user in alice dele rset bob odd many bench; do
        printf '%s:{PLAIN}%spw\n' "$user" "$user" >>"$d/users"
    done
    chown -R nobody:nogroup "$d/mail"
    cat >"$d/dovecot.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $d/run
state_dir = $d/run/state
instance_name = tessaro-dovecot-$1
log_path = $d/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
mail_location = maildir:$d/mail/%u
mail_uid = nobody
mail_gid = nogroup
first_valid_uid = 1
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $d/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$d/mail/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $1
  }
  inet_listener pop3s {
    port = 0
  }
}
CONF
    /usr/sbin/dovecot -F -c "$d/dovecot.conf" >"$2/dovecot.log" 2>&1 &
    PID=$!
}

# The benchmark's server: one user "bench" with one message of TESSARO_POP_BENCH_SIZE bytes.
base_port_dovecot_bench() { echo 24210; }
missing_dovecot_bench() { missing_dovecot; }
start_dovecot_bench() { start_dovecot "$1" "$2" "${TESSARO_POP_BENCH_SIZE:-52428800}"; }

# The mail-store peers for peers.sh: dovecot with prepared mailboxes. "dovecot" serves POP3
# (pop_mailbox.py: users alice, dele, rset, bob, odd and many), "dovecot_imap" serves IMAP
# (imap_mailbox.py: users ann, app, mbx and flg); each password is <user>pw. Sourced by
# peers.sh.

base_port_dovecot() { echo 24110; }
base_port_dovecot_imap() { echo 24143; }

missing_dovecot() {
    [ -x /usr/sbin/dovecot ] || { echo "dovecot-core is not installed"; return; }
    [ -x /usr/lib/dovecot/pop3 ] || { echo "dovecot-pop3d is not installed"; return; }
    # Its mail processes switch to the mailbox owner.
    [ "$(id -u)" = 0 ] || echo "dovecot needs to run as root here"
}
missing_dovecot_imap() {
    [ -x /usr/sbin/dovecot ] || { echo "dovecot-core is not installed"; return; }
    [ -x /usr/lib/dovecot/imap ] || { echo "dovecot-imapd is not installed"; return; }
    [ "$(id -u)" = 0 ] || echo "dovecot needs to run as root here"
}

# run_dovecot PORT DIR PROTOCOL USER...: one instance serving PROTOCOL (pop3 or imap) on PORT
# for the users named, whose mail is already under DIR/dovecot/mail. Sets PID.
run_dovecot() {
    local port=$1 dir=$2 d=$2/dovecot protocol=$3 user extra=""
    shift 3
    mkdir -p "$d/run"
    : >"$d/users"
    for user in "$@"; do
        printf '%s:{PLAIN}%spw\n' "$user" "$user" >>"$d/users"
    done
    chown -R nobody:nogroup "$d/mail"
    # IMAP names folders below the inbox with "/". Without the penalty socket a failed login
    # does not hold back the logins that follow from its address (cases run side by side).
    [ "$protocol" = imap ] && extra="service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
namespace inbox {
  inbox = yes
  separator = /
}"
    cat >"$d/dovecot.conf" <<CONF
protocols = $protocol
listen = 127.0.0.1
base_dir = $d/run
state_dir = $d/run/state
instance_name = tessaro-dovecot-$port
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
service $protocol-login {
  inet_listener $protocol {
    address = 127.0.0.1
    port = $port
  }
  inet_listener ${protocol}s {
    port = 0
  }
}
$extra
CONF
    /usr/sbin/dovecot -F -c "$d/dovecot.conf" >"$dir/dovecot.log" 2>&1 &
    PID=$!
}

# start_dovecot PORT DIR [MESSAGE_SIZE]: with a size, one user "bench" holds one message of
# that many bytes (the benchmark's mailbox).
start_dovecot() {
    mkdir -p "$2/dovecot/mail"
    "$python" "$here/pop_mailbox.py" "$2/dovecot/mail" "$2/pop/src" ${3:-} || return 1
    run_dovecot "$1" "$2" pop3 alice dele rset bob odd many bench
}

# start_dovecot_imap PORT DIR [bench COUNT SIZE LARGE]: with "bench", one user "bench" holds
# COUNT messages of SIZE bytes and one of LARGE bytes (the benchmark's mailbox).
start_dovecot_imap() {
    mkdir -p "$2/dovecot/mail"
    "$python" "$here/imap_mailbox.py" "$2/dovecot/mail" "$2/imap/src" "${@:3}" || return 1
    run_dovecot "$1" "$2" imap ann app mbx flg bench
}

# The benchmarks' servers: POP with one message of TESSARO_POP_BENCH_SIZE bytes; IMAP with
# TESSARO_IMAP_BENCH_COUNT messages of 10 KiB and one of TESSARO_IMAP_BENCH_SIZE bytes.
base_port_dovecot_bench() { echo 24210; }
missing_dovecot_bench() { missing_dovecot; }
start_dovecot_bench() { start_dovecot "$1" "$2" "${TESSARO_POP_BENCH_SIZE:-52428800}"; }
base_port_dovecot_imap_bench() { echo 24243; }
missing_dovecot_imap_bench() { missing_dovecot_imap; }
start_dovecot_imap_bench() {
    start_dovecot_imap "$1" "$2" bench "${TESSARO_IMAP_BENCH_COUNT:-1000}" 10240 \
        "${TESSARO_IMAP_BENCH_SIZE:-52428800}"
}

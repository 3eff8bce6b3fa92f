# The FTP server for peers.sh: vsftpd with a local user whose home in the temp dir is its login
# directory (ro/ in it belongs to root, so the user cannot write there), ASCII conversion on,
# PORT and PASV (passive ports PORT+1000 to PORT+1009). The user is an OS account of this
# suite, tsftp0 to tsftp9 (the first free one; its name in vsftpd/user, its password tsftppw),
# made at start and removed at stop. Sourced by peers.sh.

base_port_vsftpd() { echo 24021; }

missing_vsftpd() {
    [ -x /usr/sbin/vsftpd ] || { echo "vsftpd is not installed"; return; }
    [ "$(id -u)" = 0 ] || echo "vsftpd needs root here (it logs on an OS account)"
}

start_vsftpd() {
    local f=$2/vsftpd user home
    mkdir -p "$f/empty" "$f/anon/pub"
    user=$(suite_account tsftp "$2/home" tsftppw "$f/user") || return 1
    home=$2/home/$user
    mkdir -p "$home/ro"
    chown "$user": "$home"
    cat >"$f/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$1
background=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$f/empty
pam_service_name=vsftpd
vsftpd_log_file=$f/vsftpd.log
log_ftp_protocol=YES
anonymous_enable=NO
anon_root=$f/anon
local_enable=YES
write_enable=YES
local_umask=022
ascii_upload_enable=YES
ascii_download_enable=YES
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$(($1 + 1000))
pasv_max_port=$(($1 + 1009))
port_enable=YES
connect_from_port_20=NO
CONF
    /usr/sbin/vsftpd "$f/vsftpd.conf" >"$2/vsftpd.log" 2>&1 &
    PID=$!
}

stop_vsftpd() { drop_account "$1/vsftpd/user"; }

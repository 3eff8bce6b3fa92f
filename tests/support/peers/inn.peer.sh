# The news peer for peers.sh: INN (innd, which hands every reader to nnrpd) entirely inside
# its temp dir, with the groups local.general (two prepared articles, inn_articles.py) and
# local.test (for posting); anyone may read and post, and the user "reader" (password
# "readerpw") may log in with AUTHINFO. Sourced by peers.sh.

inn_bin=/usr/lib/news/bin

base_port_inn() { echo 24119; }

missing_inn() {
    [ -x $inn_bin/innd ] || { echo "inn2 is not installed"; return; }
    command -v openssl >/dev/null || { echo "openssl is not installed"; return; }
    # innd runs as news and its files must belong to it.
    [ "$(id -u)" = 0 ] || echo "INN needs to run as root here"
}

# inn_ready PORT PID: until innd listens and its control channel answers (about 0.2 s).
inn_ready() {
    local i
    for i in $(seq 100); do
        kill -0 "$2" 2>/dev/null || return 1
        ss -Hltn "sport = :$1" | grep -q . &&
            INNCONF=$INNCONF runuser -u news -- $inn_bin/ctlinnd -t 1 mode >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

start_inn() {
    local i=$2/inn
    mkdir -p "$i"/{etc,db,run,log,http} "$i"/spool/{articles,overview,incoming/tmp,outgoing,archive}
    cat >"$i/etc/inn.conf" <<CONF
domain:          example.com
pathhost:        news.example.com
server:          127.0.0.1
bindaddress:     127.0.0.1
port:            $1
nnrpdpostport:   $1
mta:             "/bin/true %s"
organization:    "Test Site"
ovmethod:        tradindexed
hismethod:       hisv6
enableoverview:  true
pgpverify:       false
doinnwatch:      false
# A shared machine's load is no reason to turn readers away.
nnrpdloadlimit:  0
pathnews:        /usr/lib/news
pathbin:         $inn_bin
pathcontrol:     $inn_bin/control
pathfilter:      /etc/news/filter
pathetc:         $i/etc
pathdb:          $i/db
pathrun:         $i/run
pathlog:         $i/log
pathhttp:        $i/http
pathspool:       $i/spool
patharticles:    $i/spool/articles
pathoverview:    $i/spool/overview
pathincoming:    $i/spool/incoming
pathtmp:         $i/spool/incoming/tmp
pathoutgoing:    $i/spool/outgoing
patharchive:     $i/spool/archive
CONF
    printf 'method tradspool {\n    newsgroups: *\n    class: 0\n}\n' >"$i/etc/storage.conf"
    printf 'reader:%s\n' "$(openssl passwd -6 readerpw)" >"$i/etc/newsusers"
    cat >"$i/etc/readers.conf" <<CONF
auth "local" {
    hosts: "localhost, 127.0.0.1, ::1, stdin"
    default: "<local>"
}
auth "users" {
    hosts: "localhost, 127.0.0.1, ::1, stdin"
    auth: "ckpasswd -f $i/etc/newsusers"
}
access "everyone" {
    users: "*"
    newsgroups: "*"
    access: RPA
}
CONF
    # No feed peers: every connection is a reader, handed to nnrpd.
    echo '# no peers' >"$i/etc/incoming.conf"
    echo 'ME:*::' >"$i/etc/newsfeeds"
    printf '/remember/:11\n*:A:1:90:never\n' >"$i/etc/expire.ctl"
    cp /etc/news/{control.ctl,control.ctl.local,moderators,distrib.pats,inn-secrets.conf} "$i/etc/"
    cat >"$i/db/active" <<ACTIVE
control 0000000000 0000000001 n
control.cancel 0000000000 0000000001 n
junk 0000000000 0000000001 n
local.general 0000000000 0000000001 y
local.test 0000000000 0000000001 y
ACTIVE
    printf 'local.general\tGeneral local discussion.\nlocal.test\tLocal test postings.\n' \
        >"$i/db/newsgroups"
    touch "$i/db/active.times" "$i/db/history"
    chown -R news:news "$i"
    (cd "$i/db" && runuser -u news -- $inn_bin/makedbz -i -o) || return 1
    export INNCONF=$i/etc/inn.conf
    setpriv --reuid=news --regid=news --init-groups $inn_bin/innd -f >"$2/innd.log" 2>&1 &
    PID=$!
    inn_ready "$1" "$PID" && "$python" "$here/inn_articles.py" "$1" >>"$2/innd.log" 2>&1
}

# innd catches SIGTERM and may take long to go: ask it to shut down (peers.sh kills it after).
halt_inn() {
    local pid=$1 dir=$2 i
    INNCONF=$dir/inn/etc/inn.conf runuser -u news -- $inn_bin/ctlinnd -t 5 shutdown tests \
        >/dev/null 2>&1
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

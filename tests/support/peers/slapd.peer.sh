# The directory peer for peers.sh: slapd with a slapd.conf that allows version-2 binds, loaded
# offline with slapadd before it starts. Base dc=example,dc=com; rootdn
# cn=admin,dc=example,dc=com with the password "secret"; ou=people holds alice (alicepw), bob
# (bobpw) and a few more people to filter; ou=scratch is for the suites to change; ou=many
# holds TESSARO_SLAPD_MANY (default 10000) entries uid=m00000 ... for searches with many
# results. Sourced by peers.sh.

base_port_slapd() { echo 24389; }

missing_slapd() {
    [ -x /usr/sbin/slapd ] && [ -x /usr/sbin/slapadd ] || { echo "slapd is not installed"; return; }
    [ -f /etc/ldap/schema/inetorgperson.schema ] || echo "the slapd schema files are missing"
}

slapd_person() { # uid cn sn mail... (one person, userPassword <uid>pw)
    local uid=$1 cn=$2 sn=$3 mail
    shift 3
    printf 'dn: uid=%s,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: %s\n' "$uid" "$uid"
    printf 'cn: %s\nsn: %s\n' "$cn" "$sn"
    for mail in "$@"; do printf 'mail: %s\n' "$mail"; done
    printf 'userPassword: %spw\n\n' "$uid"
}

start_slapd() {
    local d=$2/slapd many=${TESSARO_SLAPD_MANY:-10000}
    mkdir -p "$d/db"
    cat >"$d/slapd.conf" <<CONF
include         /etc/ldap/schema/core.schema
include         /etc/ldap/schema/cosine.schema
include         /etc/ldap/schema/inetorgperson.schema
include         /etc/ldap/schema/nis.schema
modulepath      /usr/lib/ldap
moduleload      back_mdb
pidfile         $d/slapd.pid
argsfile        $d/slapd.args
allow           bind_v2
sizelimit       unlimited
database        mdb
maxsize         104857600
suffix          "dc=example,dc=com"
rootdn          "cn=admin,dc=example,dc=com"
rootpw          secret
directory       $d/db
index           objectClass eq
access to attrs=userPassword
        by self write
        by anonymous auth
        by * none
access to *
        by * read
CONF
    {
        printf 'dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n'
        printf 'dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n'
        printf 'dn: ou=scratch,dc=example,dc=com\nobjectClass: organizationalUnit\nou: scratch\n\n'
        printf 'dn: ou=many,dc=example,dc=com\nobjectClass: organizationalUnit\nou: many\n\n'
        slapd_person alice "Alice Liddell" Liddell alice@example.com
        slapd_person bob "Bob Builder" Builder bob@example.com bob.builder@example.com
        slapd_person carol "Carol Ann Duffy" Duffy carol@example.org
        slapd_person dave "Dave Brubeck" Brubeck
        slapd_person erin "Erin Brockovich" Brockovich erin@example.com erin@example.org
        # A value that needs base64 in LDIF, and one long enough to be folded.
        printf 'dn: uid=zoe,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: zoe\n'
        printf 'cn: Zo\303\253 Ka\303\257\nsn:: IGxlYWRpbmcgc3BhY2U=\ndescription: %s\n\n' \
            "a description long enough that the LDIF writer has to fold it onto a second line and a third"
        awk -v n="$many" 'BEGIN { for (i = 0; i < n; i++) {
            printf "dn: uid=m%05d,ou=many,dc=example,dc=com\nobjectClass: inetOrgPerson\n", i
            printf "uid: m%05d\ncn: Many %d\nsn: Number %d\nmail: m%05d@example.com\n\n", i, i, i, i } }'
    } >"$d/data.ldif"
    /usr/sbin/slapadd -q -f "$d/slapd.conf" -l "$d/data.ldif" >"$d/slapadd.log" 2>&1 || {
        cat "$d/slapadd.log" >&2
        return 1
    }
    /usr/sbin/slapd -d 0 -h "ldap://127.0.0.1:$1/" -f "$d/slapd.conf" >"$2/slapd.log" 2>&1 &
    PID=$!
}

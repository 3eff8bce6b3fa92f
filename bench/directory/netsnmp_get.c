/* The comparison side of the SNMP benchmark: COUNT plain version-1 gets of sysDescr over one
 * session of the machine's SNMP library, each waited for. Prints the seconds they took.
 *   netsnmp_get PORT COUNT */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: netsnmp_get PORT COUNT\n");
        return 2;
    }
    char peer[64];
    snprintf(peer, sizeof peer, "127.0.0.1:%s", argv[1]);
    const long count = atol(argv[2]);
    init_snmp("tessaro-bench");
    netsnmp_session settings, *session;
    snmp_sess_init(&settings);
    settings.peername = peer;
    settings.version = SNMP_VERSION_1;
    settings.community = (u_char*)"public";
    settings.community_len = strlen("public");
    session = snmp_open(&settings);
    if (!session) {
        snmp_perror("snmp_open");
        return 1;
    }
    oid name[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
    const double start = Now();
    for (long i = 0; i < count; ++i) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
        netsnmp_pdu* response = NULL;
        snmp_add_null_var(pdu, name, OID_LENGTH(name));
        const int status = snmp_synch_response(session, pdu, &response);
        if (status != STAT_SUCCESS || !response || response->errstat != SNMP_ERR_NOERROR) {
            fprintf(stderr, "netsnmp_get: request %ld failed\n", i);
            return 1;
        }
        snmp_free_pdu(response);
    }
    printf("%.6f\n", Now() - start);
    snmp_close(session);
    return 0;
}

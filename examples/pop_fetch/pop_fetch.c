/* pop_fetch: logs in to a POP3 server, says how many messages the mailbox holds and prints one
 * of them: its header lines as "Field: value", then its body.
 *
 *   pop_fetch HOST PORT USER [MESSAGE]      (the password comes from TESSARO_POP_PASSWORD)
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <tessaro/tessaro.h>

static intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t count,
                                     intptr_t* values, int32_t* lengths) {
    (void)cookie;
    (void)count;
    switch (event) {
        case TESSARO_POP_HEADER:
            printf("%s: %s\n", (const char*)values[0], (const char*)values[1]);
            break;
        case TESSARO_POP_START_TRANSFER:
            printf("\n");
            break;
        case TESSARO_POP_TRANSFER:
            /* A body line without its line end; binary with its length. */
            fwrite((const char*)values[1], 1, (size_t)lengths[1], stdout);
            printf("\n");
            break;
        case TESSARO_POP_ERROR:
            fprintf(stderr, "error %ld: %s\n", (long)values[0], (const char*)values[1]);
            break;
    }
    return 0;
}

static int Check(TessaroInstance* pop, intptr_t result, const char* what) {
    if (result == 0) return 1;
    fprintf(stderr, "pop_fetch: %s failed (%ld): %s\n", what, (long)result, POP_GetLastError(pop));
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: pop_fetch HOST PORT USER [MESSAGE]\n");
        return 2;
    }
    const char* password = getenv("TESSARO_POP_PASSWORD");
    TessaroInstance* pop = POP_Init(0, OnEvent);
    if (!pop) return 1;
    int ok =
        Check(pop, POP_Set(pop, TESSARO_POP_REMOTE_HOST, 0, (intptr_t)argv[1], 0), "RemoteHost") &&
        Check(pop, POP_Set(pop, TESSARO_POP_REMOTE_PORT, 0, atoi(argv[2]), 0), "RemotePort") &&
        Check(pop, POP_Set(pop, TESSARO_POP_USER, 0, (intptr_t)argv[3], 0), "User") &&
        Check(pop, POP_Set(pop, TESSARO_POP_PASSWORD, 0, (intptr_t)(password ? password : ""), 0),
              "Password") &&
        Check(pop, POP_Set(pop, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_CONNECT, 0), "login");
    if (ok) {
        printf("%ld messages\n", (long)POP_Get(pop, TESSARO_POP_MESSAGE_COUNT, 0, NULL));
        ok =
            Check(pop, POP_Set(pop, TESSARO_POP_MESSAGE_NUMBER, 0, argc > 4 ? atoi(argv[4]) : 1, 0),
                  "MessageNumber") &&
            Check(pop, POP_Set(pop, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_RETRIEVE, 0),
                  "retrieve");
        POP_Set(pop, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_DISCONNECT, 0);
    }
    POP_Close(pop);
    return ok ? 0 : 1;
}

// The library's side of the directory benchmark (run.sh): prints the seconds one run took.
//   directory_bench snmp PORT COUNT   COUNT gets of sysDescr, each waited for
//   directory_bench ldap PORT BASE    a one-level search under BASE, every entry's rows read
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessaro/tessaro.h"

namespace {

// Times SNMP gets or an LDAP bind and search against a server on this machine. Requests are
// started through an action setting and their answers arrive as events while the instance is
// pumped. A Waiting record, passed as the cookie, ties the two together: the caller stores the
// expected id and clears the done flag, the callback sets the flag and the result code, and Wait
// pumps until then. Only the seconds go to standard output.
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
// Seconds allowed for each single wait, not for the whole run.
constexpr double kPatience = 10;

struct Waiting {
    TessaroInstance* instance = nullptr;
    intptr_t id = -1;
    bool done = false;
    long entries = 0;
    long rows = 0;
    intptr_t code = 0;
};

// Passes a string as the integer the setters take. The pointer is valid only while the string
// lives unchanged, so callers pass named strings rather than temporaries.
intptr_t Text(const std::string& s) {
    return reinterpret_cast<intptr_t>(s.c_str());
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Responses with another request id are ignored, so a late answer can't complete the current get.
intptr_t TESSARO_CALL OnSnmp(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    auto* w = reinterpret_cast<Waiting*>(cookie);
    if (event == TESSARO_SNMP_GET_RESPONSE && values[0] == w->id) {
        w->code = values[2];
        w->done = true;
    }
    return 0;
}

// Each entry found has its rows read at once, while it is the current one; the final result then
// completes the wait.
intptr_t TESSARO_CALL OnLdap(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    auto* w = reinterpret_cast<Waiting*>(cookie);
    if (event == TESSARO_LDAP_SEARCH_RESULT) {
        ++w->entries;
        const intptr_t count = LDAP_Get(w->instance, TESSARO_LDAP_ATTR_COUNT, 0, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            // The values are thrown away: fetching them is part of the work being timed.
            LDAP_Get(w->instance, TESSARO_LDAP_ATTR_TYPE, i, nullptr);
            LDAP_Get(w->instance, TESSARO_LDAP_ATTR_VALUE, i, nullptr);
            ++w->rows;
        }
    } else if ((event == TESSARO_LDAP_RESULT || event == TESSARO_LDAP_SEARCH_COMPLETE) &&
               values[0] == (w->id & 0xFFFF)) {
        w->code = values[2];
        w->done = true;
    }
    return 0;
}

// Pumps events until the callback marks the request done or the patience runs out; returns false
// on a timeout. An answer that came during the action call itself returns at once.
template <class DoEvents>
bool Wait(Waiting& w, DoEvents doEvents) {
    const auto start = std::chrono::steady_clock::now();
    while (!w.done && Since(start) < kPatience) doEvents();
    return w.done;
}

int Snmp(int port, long count) {
    Waiting w;
    TessaroInstance* snmp = SNMP_Init(reinterpret_cast<intptr_t>(&w), &OnSnmp);
    const std::string host = kLoopback, id = kSysDescr;
    SNMP_Set(snmp, TESSARO_SNMP_REMOTE_HOST, 0, Text(host), 0);
    SNMP_Set(snmp, TESSARO_SNMP_REMOTE_PORT, 0, port, 0);
    SNMP_Set(snmp, TESSARO_SNMP_OBJ_COUNT, 0, 1, 0);
    // With a count of 1, the single object is set at index 1, not 0.
    SNMP_Set(snmp, TESSARO_SNMP_OBJ_ID, 1, Text(id), 0);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        // The flag is cleared and the id read before the action, because the answer is matched
        // against that id.
        w.done = false;
        w.id = SNMP_Get(snmp, TESSARO_SNMP_REQUEST_ID, 0, nullptr);
        const intptr_t code = SNMP_Set(snmp, TESSARO_SNMP_ACTION, 0, TESSARO_SNMP_ACTION_GET, 0);
        if (code != 0 || !Wait(w, [&] { SNMP_DoEvents(snmp); }) || w.code != 0) {
            std::fprintf(stderr, "directory_bench: get %ld failed (%ld)\n", i,
                         static_cast<long>(code));
            return 1;
        }
    }
    const double seconds = Since(start);
    SNMP_Close(snmp);
    std::printf("%.6f\n", seconds);
    return 0;
}

int Ldap(int port, const std::string& base) {
    Waiting w;
    TessaroInstance* ldap = LDAP_Init(reinterpret_cast<intptr_t>(&w), &OnLdap);
    // OnLdap reads the attributes through this pointer, so it must be set before the search.
    w.instance = ldap;
    const std::string host = kLoopback, filter = "(objectClass=*)";
    LDAP_Set(ldap, TESSARO_LDAP_REMOTE_HOST, 0, Text(host), 0);
    LDAP_Set(ldap, TESSARO_LDAP_REMOTE_PORT, 0, port, 0);
    const auto start = std::chrono::steady_clock::now();
    // Runs one action to its end: true only if it started, was answered in time and carried result
    // code 0.
    auto run = [&](int action) {
        w.done = false;
        w.id = LDAP_Get(ldap, TESSARO_LDAP_MESSAGE_ID, 0, nullptr);
        return LDAP_Set(ldap, TESSARO_LDAP_ACTION, 0, action, 0) == 0 &&
               Wait(w, [&] { LDAP_DoEvents(ldap); }) && w.code == 0;
    };
    if (!run(TESSARO_LDAP_ACTION_BIND)) return 1;
    LDAP_Set(ldap, TESSARO_LDAP_DN, 0, Text(base), 0);
    LDAP_Set(ldap, TESSARO_LDAP_SEARCH_FILTER, 0, Text(filter), 0);
    // Scope 1 is LDAP's single level: the direct children of the base, without the base itself.
    LDAP_Set(ldap, TESSARO_LDAP_SEARCH_SCOPE, 0, 1, 0);
    if (!run(TESSARO_LDAP_ACTION_SEARCH)) return 1;
    // LDAP sends no response to an unbind, so this one is not waited for.
    LDAP_Set(ldap, TESSARO_LDAP_ACTION, 0, TESSARO_LDAP_ACTION_UNBIND, 0);
    const double seconds = Since(start);
    LDAP_Close(ldap);
    std::fprintf(stderr, "directory_bench: %ld entries, %ld rows\n", w.entries, w.rows);
    std::printf("%.6f\n", seconds);
    return 0;
}

}  // namespace

// Exit code 2 means wrong arguments, 1 a failed run.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "snmp" && argc == 4) return Snmp(std::atoi(argv[2]), std::atol(argv[3]));
    if (mode == "ldap" && argc == 4) return Ldap(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: directory_bench snmp PORT COUNT | ldap PORT BASE\n");
    return 2;
}

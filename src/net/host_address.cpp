/*
 * Turns host text into an IPv4 address, trying the dotted form first and a blocking name look-up
 * second.
 */
#include "net/host_address.h"

#include <cstring>

#include "net/winsock_library.h"

namespace tessaro {

int ResolveHostAddress(const char* text, uint32_t* address) {
    *address = 0;
    if (!text || !*text) return 0;
    const WinsockTable& w = Winsock();
    uint32_t found = w.inet_addr(text);
    if (found == ws::kInaddrNone) {
        // Winsock 1.1 allows one blocking call per thread, so one still in progress would make
        // gethostbyname fail.
        if (w.WSAIsBlocking()) w.WSACancelBlockingCall();
        ws::Hostent* host = w.gethostbyname(text);
        if (!host || !host->h_addr_list || !host->h_addr_list[0]) {
            const int error = w.WSAGetLastError();
            return error == ws::kWsaNotInitialised ? 0 : error;
        }
        std::memcpy(&found, host->h_addr_list[0], sizeof found);
    }
    *address = found;
    return 0;
}

}  // namespace tessaro

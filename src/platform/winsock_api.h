// Winsock 1.1 as the library binds it: records, constants and entry-point signatures. The
// records keep the 32-bit Winsock 1.1 field order on every platform so that the Windows DLL and
// our POSIX provider share one description.
#pragma once

#include <cstdint>

#include "platform/calling.h"

namespace tessaro::ws {

using Socket = uintptr_t;  // 32 bits on the Windows target
using Handle = void*;
using Hwnd = void*;

// Socket is unsigned, so a failed socket or accept is found by comparing with this value; a test
// for less than zero would not catch it.
inline constexpr Socket kInvalidSocket = ~Socket{0};
// Failure result of the int-valued socket calls; WSAGetLastError then holds the reason.
inline constexpr int kSocketError = -1;
inline constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;
// Zero reads the same in both byte orders, so it needs no htonl.
inline constexpr uint32_t kInaddrAny = 0;
inline constexpr uint16_t kVersion11 = 0x0101;

// Address families, socket types, protocols.
inline constexpr int kAfInet = 2;
inline constexpr int kSockStream = 1;
inline constexpr int kSockDgram = 2;
inline constexpr int kSockRaw = 3;
// As a protocol for socket, 0 leaves the choice to the provider; as an option level it selects the
// IP options below.
inline constexpr int kIpprotoIp = 0;
inline constexpr int kIpprotoIcmp = 1;
inline constexpr int kIpprotoTcp = 6;
inline constexpr int kIpprotoUdp = 17;

// Socket options (Winsock 1.1 numbering).
inline constexpr int kSolSocket = 0xFFFF;
inline constexpr int kSoDebug = 0x0001;
// Read-only: tells whether the socket is listening.
inline constexpr int kSoAcceptConn = 0x0002;
inline constexpr int kSoReuseAddr = 0x0004;
inline constexpr int kSoKeepAlive = 0x0008;
inline constexpr int kSoDontRoute = 0x0010;
inline constexpr int kSoBroadcast = 0x0020;
// Takes a Linger record as its value, where the neighbouring switches take an int.
inline constexpr int kSoLinger = 0x0080;
inline constexpr int kSoOobInline = 0x0100;
// The complement of kSoLinger, 0xFFFFFF7F as 32 bits and so a negative int. Compare option numbers
// for equality; testing them as bit masks would match this one by accident.
inline constexpr int kSoDontLinger = ~0x0080;
inline constexpr int kSoSndBuf = 0x1001;
inline constexpr int kSoRcvBuf = 0x1002;
// Reading it returns the socket's pending error and clears it.
inline constexpr int kSoError = 0x1007;
inline constexpr int kSoType = 0x1008;
// Used with level kIpprotoTcp. The number equals kSoDebug, so only the level tells them apart.
inline constexpr int kTcpNoDelay = 0x0001;
// These IP options follow the Winsock 1.1 numbering and go with level kIpprotoIp. Winsock 2
// numbers them differently: there 4 is the plain TTL option, here it is multicast loopback. Mixing
// the two sets changes the wrong option without an error.
inline constexpr int kIpMulticastIf = 2;
inline constexpr int kIpMulticastTtl = 3;
inline constexpr int kIpMulticastLoop = 4;
inline constexpr int kIpAddMembership = 5;
inline constexpr int kIpDropMembership = 6;
inline constexpr int kIpTtl = 7;

// ioctlsocket commands.
inline constexpr int32_t kFionbio = static_cast<int32_t>(0x8004667Eu);
// Stores the number of bytes waiting to be read in *argp. The top bit is clear, so unlike kFionbio
// it needs no cast.
inline constexpr int32_t kFionread = 0x4004667F;
inline constexpr int32_t kSiocatmark = 0x40047307;

// recv/send flags and shutdown directions.
inline constexpr int kMsgOob = 1;
// Leaves the data queued, so the next recv returns the same bytes again.
inline constexpr int kMsgPeek = 2;
inline constexpr int kMsgDontRoute = 4;
// Directions are plain values, not bits: sending and receiving together is 2, not 0 | 1.
inline constexpr int kSdReceive = 0;
inline constexpr int kSdSend = 1;
inline constexpr int kSdBoth = 2;

// WSAAsyncSelect events.
inline constexpr int32_t kFdRead = 0x01;
// Posted once connected, and again when room returns after a send failed with kWsaEwouldblock. A
// sender that waits for it without having hit that error can wait forever.
inline constexpr int32_t kFdWrite = 0x02;
inline constexpr int32_t kFdOob = 0x04;
inline constexpr int32_t kFdAccept = 0x08;
// The outcome of the connect is in the error half of lParam; 0 there means connected.
inline constexpr int32_t kFdConnect = 0x10;
// Received data may still be unread when this arrives, so drain the socket before closing it.
inline constexpr int32_t kFdClose = 0x20;

// Error numbers.
inline constexpr int kWsaEintr = 10004;
inline constexpr int kWsaEbadf = 10009;
inline constexpr int kWsaEacces = 10013;
inline constexpr int kWsaEfault = 10014;
inline constexpr int kWsaEinval = 10022;
inline constexpr int kWsaEmfile = 10024;
// On a non-blocking socket this means "not yet" rather than failure; a connect that has just
// started reports it too.
inline constexpr int kWsaEwouldblock = 10035;
// In Winsock 1.1 this means that a blocking call is still running, not that a connect is under way
// as on POSIX.
inline constexpr int kWsaEinprogress = 10036;
inline constexpr int kWsaEalready = 10037;
inline constexpr int kWsaEnotsock = 10038;
inline constexpr int kWsaEdestaddrreq = 10039;
// For a received datagram, the buffer was filled and the rest of the datagram is lost.
inline constexpr int kWsaEmsgsize = 10040;
inline constexpr int kWsaEprototype = 10041;
inline constexpr int kWsaEnoprotoopt = 10042;
inline constexpr int kWsaEprotonosupport = 10043;
inline constexpr int kWsaEsocktnosupport = 10044;
inline constexpr int kWsaEopnotsupp = 10045;
inline constexpr int kWsaEpfnosupport = 10046;
inline constexpr int kWsaEafnosupport = 10047;
inline constexpr int kWsaEaddrinuse = 10048;
inline constexpr int kWsaEaddrnotavail = 10049;
inline constexpr int kWsaEnetdown = 10050;
inline constexpr int kWsaEnetunreach = 10051;
inline constexpr int kWsaEnetreset = 10052;
inline constexpr int kWsaEconnaborted = 10053;
inline constexpr int kWsaEconnreset = 10054;
inline constexpr int kWsaEnobufs = 10055;
inline constexpr int kWsaEisconn = 10056;
inline constexpr int kWsaEnotconn = 10057;
inline constexpr int kWsaEshutdown = 10058;
inline constexpr int kWsaEtoomanyrefs = 10059;
inline constexpr int kWsaEtimedout = 10060;
inline constexpr int kWsaEconnrefused = 10061;
inline constexpr int kWsaEloop = 10062;
inline constexpr int kWsaEnametoolong = 10063;
inline constexpr int kWsaEhostdown = 10064;
inline constexpr int kWsaEhostunreach = 10065;
inline constexpr int kWsaEnotempty = 10066;
inline constexpr int kWsaEproclim = 10067;
inline constexpr int kWsaEusers = 10068;
inline constexpr int kWsaEdquot = 10069;
inline constexpr int kWsaEstale = 10070;
inline constexpr int kWsaEremote = 10071;
// WSAStartup returns its error code directly, because WSAGetLastError cannot be relied on before
// start-up has succeeded.
inline constexpr int kWsaSysNotReady = 10091;
inline constexpr int kWsaVerNotSupported = 10092;
inline constexpr int kWsaNotInitialised = 10093;
// The look-up results start here. Only kWsaTryAgain is worth an unchanged retry; kWsaNoData means
// that the name exists but has no record of the wanted kind.
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNoData = 11004;

struct InAddr {
    uint32_t s_addr;  // network byte order
};

// The generic form of an address: callers cast a SockaddrIn to it. Both are 16 bytes (2 + 14 and 2
// + 2 + 4 + 8) with the family first.
struct Sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};

struct SockaddrIn {
    int16_t sin_family;
    uint16_t sin_port;  // network byte order
    InAddr sin_addr;
    // Padding up to the size of Sockaddr; set it to zero before passing the record on.
    char sin_zero[8];
};
static_assert(sizeof(SockaddrIn) == 16);

// Both lists end with a null pointer, and each address is h_length raw bytes in network order, not
// text. The record belongs to the provider, and a later look-up on the thread may overwrite it, so
// copy out what must last. The two 16-bit fields are int in the usual POSIX record, so the types
// cannot be cast into each other.
struct Hostent {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;
};

struct Servent {
    char* s_name;
    char** s_aliases;
    // The sign has no meaning: port 128 in network order reads as 0x8000, or -32768, on a
    // little-endian host. Go through uint16_t before widening.
    int16_t s_port;  // network byte order
    char* s_proto;
};

struct Protoent {
    char* p_name;
    char** p_aliases;
    // In host byte order, unlike s_port, so it can be handed to socket as it is.
    int16_t p_proto;
};

inline constexpr int kFdSetSize = 64;
// A counted list, not the POSIX bitmap: only the first fd_count entries count, and a socket's
// numeric value may be anything. Whoever adds a socket must check for room against kFdSetSize.
// select rewrites the sets to hold just the ready sockets, so refill them before each call.
struct FdSet {
    uint32_t fd_count;
    Socket fd_array[kFdSetSize];
};

// A zero record makes select poll, while a null pointer makes it wait without limit. Both fields
// stay 32 bits even where the system's own record is wider.
struct Timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

// With l_onoff set and l_linger 0, closesocket drops unsent data and resets the connection;
// otherwise l_linger counts seconds.
struct Linger {
    uint16_t l_onoff;
    uint16_t l_linger;
};

// Both lengths leave out the NUL, hence the + 1 in the arrays.
inline constexpr int kWsaDescriptionLen = 256;
inline constexpr int kWsaSysStatusLen = 128;
// The provider fills this in, so the layout must match its own. On the 32-bit target the first
// four fields take 2 + 2 + 257 + 129 = 390 bytes, which puts iMaxSockets at 390, lpVendorInfo at
// 396 and the size at 400.
struct WsaData {
    uint16_t wVersion;  // major in the low byte
    uint16_t wHighVersion;
    char szDescription[kWsaDescriptionLen + 1];
    char szSystemStatus[kWsaSysStatusLen + 1];
    uint16_t iMaxSockets;
    uint16_t iMaxUdpDg;
    char* lpVendorInfo;
};

// Largest record a completed asynchronous look-up writes into the caller's buffer.
inline constexpr int kMaxGetHostStruct = 1024;

// lParam of asynchronous messages.
inline constexpr intptr_t MakeSelectLParam(int event, int error) {
    // Event kFdConnect (0x10) with error kWsaEconnrefused (10061, 0x274D) gives 0x274D0010.
    // Shifting as unsigned keeps a large error from overflowing int.
    return static_cast<intptr_t>((static_cast<uint32_t>(error) << 16) |
                                 (static_cast<uint32_t>(event) & 0xFFFF));
}
// For a completed asynchronous look-up the same low half carries a buffer length instead of an
// event.
inline constexpr int SelectEvent(intptr_t lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
// Going through uint32_t first drops any sign extension from a 64-bit lParam; 0x274D0010 gives
// back 10061.
inline constexpr int SelectError(intptr_t lParam) {
    return static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
}

using BlockingHook = intptr_t(TESSARO_STDCALL*)();

// The bound entry points, with their standard Winsock 1.1 ordinals.
#define TESSARO_WINSOCK_ENTRIES(X)                                                                \
    X(1, Socket, accept, (Socket s, Sockaddr * addr, int* addrlen))                               \
    X(2, int, bind, (Socket s, const Sockaddr* addr, int namelen))                                \
    X(3, int, closesocket, (Socket s))                                                            \
    X(4, int, connect, (Socket s, const Sockaddr* name, int namelen))                             \
    X(5, int, getpeername, (Socket s, Sockaddr * name, int* namelen))                             \
    X(6, int, getsockname, (Socket s, Sockaddr * name, int* namelen))                             \
    X(7, int, getsockopt, (Socket s, int level, int optname, char* optval, int* optlen))          \
    X(8, uint32_t, htonl, (uint32_t v))                                                           \
    X(9, uint16_t, htons, (uint16_t v))                                                           \
    X(10, uint32_t, inet_addr, (const char* cp))                                                  \
    X(11, char*, inet_ntoa, (InAddr in))                                                          \
    X(12, int, ioctlsocket, (Socket s, int32_t cmd, uint32_t * argp))                             \
    X(13, int, listen, (Socket s, int backlog))                                                   \
    X(14, uint32_t, ntohl, (uint32_t v))                                                          \
    X(15, uint16_t, ntohs, (uint16_t v))                                                          \
    X(16, int, recv, (Socket s, char* buf, int len, int flags))                                   \
    X(17, int, recvfrom, (Socket s, char* buf, int len, int flags, Sockaddr* from, int* fromlen)) \
    X(18, int, select,                                                                            \
      (int nfds, FdSet* readfds, FdSet* writefds, FdSet* exceptfds, const Timeval* timeout))      \
    X(19, int, send, (Socket s, const char* buf, int len, int flags))                             \
    X(20, int, sendto,                                                                            \
      (Socket s, const char* buf, int len, int flags, const Sockaddr* to, int tolen))             \
    X(21, int, setsockopt, (Socket s, int level, int optname, const char* optval, int optlen))    \
    X(22, int, shutdown, (Socket s, int how))                                                     \
    X(23, Socket, socket, (int af, int type, int protocol))                                       \
    X(51, Hostent*, gethostbyaddr, (const char* addr, int len, int type))                         \
    X(52, Hostent*, gethostbyname, (const char* name))                                            \
    X(53, Protoent*, getprotobyname, (const char* name))                                          \
    X(54, Protoent*, getprotobynumber, (int number))                                              \
    X(55, Servent*, getservbyname, (const char* name, const char* proto))                         \
    X(56, Servent*, getservbyport, (int port, const char* proto))                                 \
    X(57, int, gethostname, (char* name, int namelen))                                            \
    X(101, int, WSAAsyncSelect, (Socket s, Hwnd window, uint32_t msg, int32_t events))            \
    X(102, Handle, WSAAsyncGetHostByAddr,                                                         \
      (Hwnd window, uint32_t msg, const char* addr, int len, int type, char* buf, int buflen))    \
    X(103, Handle, WSAAsyncGetHostByName,                                                         \
      (Hwnd window, uint32_t msg, const char* name, char* buf, int buflen))                       \
    X(104, Handle, WSAAsyncGetProtoByNumber,                                                      \
      (Hwnd window, uint32_t msg, int number, char* buf, int buflen))                             \
    X(105, Handle, WSAAsyncGetProtoByName,                                                        \
      (Hwnd window, uint32_t msg, const char* name, char* buf, int buflen))                       \
    X(106, Handle, WSAAsyncGetServByPort,                                                         \
      (Hwnd window, uint32_t msg, int port, const char* proto, char* buf, int buflen))            \
    X(107, Handle, WSAAsyncGetServByName,                                                         \
      (Hwnd window, uint32_t msg, const char* name, const char* proto, char* buf, int buflen))    \
    X(108, int, WSACancelAsyncRequest, (Handle request))                                          \
    X(109, BlockingHook, WSASetBlockingHook, (BlockingHook hook))                                 \
    X(110, int, WSAUnhookBlockingHook, ())                                                        \
    X(111, int, WSAGetLastError, ())                                                              \
    X(112, void, WSASetLastError, (int error))                                                    \
    X(113, int, WSACancelBlockingCall, ())                                                        \
    X(114, int, WSAIsBlocking, ())                                                                \
    X(115, int, WSAStartup, (uint16_t version, WsaData * data))                                   \
    X(116, int, WSACleanup, ())                                                                   \
    X(151, int, __WSAFDIsSet, (Socket s, FdSet * set))

// 23 + 7 + 16 + 1 entries for the ordinal ranges 1-23, 51-57, 101-116 and 151. Change it together
// with the table.
inline constexpr int kWinsockEntryCount = 47;

// POSIX only: a loaded provider module exports this one symbol; it returns the entry point for
// an ordinal, or null when the provider lacks it (the Windows loader's ordinal table).
inline constexpr const char* kProviderExportSymbol = "TessaroExportByOrdinal";
using ProviderExportFn = void* (*)(unsigned ordinal);

}  // namespace tessaro::ws

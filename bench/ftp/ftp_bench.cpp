// The library's side of the file-transfer benchmark (run.sh): prints the seconds one transfer
// took, logon included, in passive mode and binary type.
//   ftp_bench get PORT USER PASSWORD REMOTE LOCAL    RETR of REMOTE into LOCAL
//   ftp_bench put PORT USER PASSWORD LOCAL REMOTE    STOR of LOCAL as REMOTE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessaro/tessaro.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";

intptr_t TESSARO_CALL Ignore(intptr_t, int32_t, int32_t, intptr_t*, int32_t*) {
    return 0;
}

intptr_t Text(const std::string& s) {
    return reinterpret_cast<intptr_t>(s.c_str());
}

int Fail(const char* what, intptr_t code, const char* error) {
    std::fprintf(stderr, "ftp_bench: %s: %ld %s\n", what, static_cast<long>(code),
                 error ? error : "");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7 || (std::strcmp(argv[1], "get") != 0 && std::strcmp(argv[1], "put") != 0)) {
        std::fprintf(stderr, "usage: ftp_bench get|put PORT USER PASSWORD FROM TO\n");
        return 2;
    }
    const bool get = std::strcmp(argv[1], "get") == 0;
    const std::string host = kLoopback, user = argv[3], password = argv[4];
    const std::string remote = get ? argv[5] : argv[6], local = get ? argv[6] : argv[5];
    TessaroInstance* ftp = FTP_Init(0, &Ignore);
    FTP_Set(ftp, TESSARO_FTP_REMOTE_HOST, 0, Text(host), 0);
    FTP_Set(ftp, TESSARO_FTP_REMOTE_PORT, 0, std::atoi(argv[2]), 0);
    FTP_Set(ftp, TESSARO_FTP_USER, 0, Text(user), 0);
    FTP_Set(ftp, TESSARO_FTP_PASSWORD, 0, Text(password), 0);
    FTP_Set(ftp, TESSARO_FTP_PASSIVE, 0, 1, 0);
    FTP_Set(ftp, TESSARO_FTP_TRANSFER_TYPE, 0, 2, 0);
    FTP_Set(ftp, TESSARO_FTP_REMOTE_FILE, 0, Text(remote), 0);
    FTP_Set(ftp, TESSARO_FTP_LOCAL_FILE, 0, Text(local), 0);
    const auto start = std::chrono::steady_clock::now();
    const intptr_t code = FTP_Set(ftp, TESSARO_FTP_ACTION, 0,
                                  get ? TESSARO_FTP_ACTION_DOWNLOAD : TESSARO_FTP_ACTION_UPLOAD, 0);
    if (code != 0) return Fail(argv[1], code, FTP_GetLastError(ftp));
    FTP_Set(ftp, TESSARO_FTP_ACTION, 0, TESSARO_FTP_ACTION_LOGOFF, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FTP_Close(ftp);
    std::printf("%.6f\n", seconds);
    return 0;
}

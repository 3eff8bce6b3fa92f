// An FTP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(FTP);

// One DirEntry event.
struct DirEntry {
    // The listing line as it came; the other fields are the parts taken from it.
    std::string entry;
    std::string name;
    bool isDir;
    intptr_t size;
    std::string date;
};

class FtpClient : public ComponentClient<FTPExports> {
public:
    // One letter per event argument. An `i` argument is read back from values and an `s` or `b`
    // one from bytes, both at the argument's own index: for "ssiis" the directory flag is
    // values[2] and the date bytes[4].
    FtpClient()
        : ComponentClient({{TESSARO_FTP_DIR_ENTRY, "ssiis"},
                           {TESSARO_FTP_ERROR, "is"},
                           {TESSARO_FTP_PROTOCOL_TRACE, "is"},
                           {TESSARO_FTP_TRANSFER, "ib"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_FTP_ACTION, action); }
    // The socket handle reads -1 while there is no control connection.
    bool Connected() { return Get(TESSARO_FTP_SOCKET_HANDLE) != -1; }

    // Points the instance at 127.0.0.1:port with a login.
    void Server(uint16_t port, const std::string& user, const std::string& password,
                bool passive = false) {
        SetText(TESSARO_FTP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_FTP_REMOTE_PORT, port);
        SetText(TESSARO_FTP_USER, user);
        SetText(TESSARO_FTP_PASSWORD, password);
        Set(TESSARO_FTP_PASSIVE, passive ? 1 : 0);
    }

    // Direction 0 holds the commands sent and 2 the component's own notes, such as "Connected.".
    std::vector<Trace> Traces(int direction = -1) const {
        return TracesOf(TESSARO_FTP_PROTOCOL_TRACE, direction);
    }
    // The commands as traced, each followed by "|".
    std::string Commands() const {
        // After a plain logon as u this gives "USER u|PASS ********|", since the trace masks the
        // password.
        std::string out;
        for (const Trace& t : Traces(0)) out += t.text + "|";
        return out;
    }
    bool Noted(const std::string& prefix) const {
        // rfind from position 0 can match at the start of the text alone, which makes it a prefix
        // test.
        for (const Trace& t : Traces(2))
            if (t.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<DirEntry> Entries() const {
        std::vector<DirEntry> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_FTP_DIR_ENTRY)
                out.push_back({e.bytes[0], e.bytes[1], e.values[2] != 0, e.values[3], e.bytes[4]});
        return out;
    }
    // The data of every Transfer event, joined, and the last running count.
    std::string Received() const {
        std::string out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_FTP_TRANSFER) out += e.bytes[1];
        return out;
    }
    intptr_t LastCount() const {
        // The count is the first argument of the last Transfer event; -1 says there was none,
        // which 0 could not tell apart from an empty count.
        const RecordedEvent* e = rec.Last(TESSARO_FTP_TRANSFER);
        return e ? e->values[0] : -1;
    }
    std::vector<intptr_t> ErrorCodes() const {
        // The codes stay in the order the events fired, so a test can compare the whole sequence.
        std::vector<intptr_t> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_FTP_ERROR) out.push_back(e.values[0]);
        return out;
    }
};

}  // namespace tessaro::test

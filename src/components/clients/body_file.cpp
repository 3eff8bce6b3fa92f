/*
 * Opens a file for shared reading and sends it through a MessageWriter block by block, with one
 * DotStuffer kept for the whole file.
 */
#include "components/clients/body_file.h"

#include "components/clients/dot_stuffing.h"
#include "platform/files.h"

namespace tessaro {
namespace {

// Owns one file handle and closes it on every return path; copying is off because two owners would
// close the same handle twice.
class OpenFile {
public:
    explicit OpenFile(const char* name)
        : handle_(platform::FileOpenForRead(name, platform::kShareRead | platform::kShareWrite)) {}
    ~OpenFile() { platform::FileClose(handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    platform::FileHandle Handle() const { return handle_; }
    bool IsOpen() const { return handle_ != platform::kInvalidFile; }

private:
    platform::FileHandle handle_;
};

}  // namespace

bool BodyFileReadable(const char* name) {
    return OpenFile(name).IsOpen();
}

int SendBodyFile(MessageWriter& out, const char* name, bool lineStart,
                 const std::function<void(int32_t)>& progress) {
    OpenFile file(name);
    if (!file.IsOpen()) return kFileOpenFailed;
    char block[kBodyFileBlockSize];
    // Sized for the worst case, in which each byte doubles: 2048 read bytes can become 4096.
    char stuffed[DotStuffer::MaxOutput(kBodyFileBlockSize)];
    DotStuffer stuffer;
    if (!lineStart) stuffer.Continue();
    int32_t total = 0;
    for (;;) {
        uint32_t got = 0;
        if (!platform::FileRead(file.Handle(), block, sizeof block, &got))
            return kBodyFileReadFailed;
        // A successful read of no bytes is the end of the file, so an empty file sends nothing and
        // gives 0.
        if (got == 0) return 0;
        const size_t n = stuffer.Stuff(block, got, stuffed);
        if (const int code = out.Write(stuffed, n)) return code;
        // Counts bytes read from the file, not the stuffed bytes sent.
        total += static_cast<int32_t>(got);
        progress(total);
    }
}

}  // namespace tessaro

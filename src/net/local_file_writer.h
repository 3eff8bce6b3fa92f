// The file a command/response client writes a received message body into. Writes are
// collected in a block and reach the file a block at a time, so that a message of many short
// lines costs few system calls; a failure shows at the write or close that flushes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace tessaro {

inline constexpr uint32_t kLocalFileBlockSize = 64 * 1024;
// A write at least this long goes to the file at once, after what is collected.
inline constexpr uint32_t kLocalFileDirectWrite = kLocalFileBlockSize / 2;

class LocalFileWriter {
public:
    LocalFileWriter() = default;
    ~LocalFileWriter() { Close(); }
    LocalFileWriter(const LocalFileWriter&) = delete;
    LocalFileWriter& operator=(const LocalFileWriter&) = delete;

    // Creates (or replaces) the file for exclusive writing.
    bool Create(const char* name);
    // Opens an existing file for exclusive writing, at its start; nothing is cut.
    bool OpenExisting(const char* name);
    // Moves to `offset` from the start, after writing what is collected.
    bool Seek(int64_t offset);
    bool IsOpen() const { return file_ != platform::kInvalidFile; }
    // False when the bytes (or an earlier block) could not be written.
    bool Write(const char* data, uint32_t length);
    // Writes what is collected and closes the file; false when that last write failed.
    bool Close();

private:
    bool Flush();
    bool Opened();

    platform::FileHandle file_ = platform::kInvalidFile;
    char* block_ = nullptr;  // null: unbuffered (the block could not be allocated)
    uint32_t used_ = 0;
};

}  // namespace tessaro

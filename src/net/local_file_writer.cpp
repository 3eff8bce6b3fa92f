/*
 * Gathers small writes in a block and passes them to the file in call order. Seek, Close and large
 * writes therefore flush the block before they act.
 */
#include "net/local_file_writer.h"

#include <cstdlib>
#include <cstring>

namespace tessaro {

bool LocalFileWriter::Create(const char* name) {
    Close();
    file_ = platform::FileCreateForWrite(name, true);
    return Opened();
}

bool LocalFileWriter::OpenExisting(const char* name) {
    Close();
    file_ = platform::FileOpenForWrite(name);
    return Opened();
}

bool LocalFileWriter::Opened() {
    if (!IsOpen()) return false;
    // A failed allocation does not fail the open, because Write then goes straight to the file.
    block_ = static_cast<char*>(std::malloc(kLocalFileBlockSize));
    used_ = 0;
    return true;
}

bool LocalFileWriter::Seek(int64_t offset) {
    if (!IsOpen() || !Flush()) return false;
    return platform::FileSeek(file_, offset);
}

bool LocalFileWriter::Flush() {
    if (used_ == 0) return true;
    const uint32_t n = used_;
    // Emptied before the write, so a block that fails is dropped and a later Close does not write
    // it again.
    used_ = 0;
    return platform::FileWrite(file_, block_, n);
}

bool LocalFileWriter::Write(const char* data, uint32_t length) {
    if (!IsOpen()) return false;
    if (!block_) return platform::FileWrite(file_, data, length);
    // Large pieces (a web body's chunks) gain nothing from a copy into the block.
    if (length >= kLocalFileDirectWrite) return Flush() && platform::FileWrite(file_, data, length);
    // With 65000 bytes collected, 1000 more would pass 65536, so the block goes out first; a
    // length that gets here then fits.
    if (used_ + length > kLocalFileBlockSize && !Flush()) return false;
    std::memcpy(block_ + used_, data, length);
    used_ += length;
    return true;
}

bool LocalFileWriter::Close() {
    if (!IsOpen()) return true;
    const bool ok = Flush();
    platform::FileClose(file_);
    file_ = platform::kInvalidFile;
    std::free(block_);
    block_ = nullptr;
    used_ = 0;
    return ok;
}

}  // namespace tessaro

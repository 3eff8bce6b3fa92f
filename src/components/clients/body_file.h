// Sending a local file as part of a message body: read in blocks, dot-stuffed across block
// boundaries, each block sent whole before the next is read.
#pragma once

#include <cstdint>
#include <functional>

#include "components/clients/message_writer.h"

namespace tessaro {

inline constexpr uint32_t kBodyFileBlockSize = 2048;
// A read failure of the body file.
inline constexpr int kBodyFileReadFailed = 6;

// Sends the file `name` through `out`. `lineStart` tells whether the data sent
// before it ended a line, so that a dot as the file's first byte is stuffed exactly when it
// begins a line. After each block `progress` gets the file bytes sent so far. Returns 0,
// kFileOpenFailed when the file cannot be opened for reading, kBodyFileReadFailed, or the send
// code. The file is always closed at the end. Whether the file opens for reading as SendBodyFile
// opens it.
bool BodyFileReadable(const char* name);

int SendBodyFile(MessageWriter& out, const char* name, bool lineStart,
                 const std::function<void(int32_t)>& progress);

}  // namespace tessaro

#include "codec/codec_engine.h"
#include "codec/output_buffer.h"

namespace tessaro::codec {
namespace {

constexpr uint32_t kCopyBlock = 2048;

}  // namespace

// Stops at the end of the source or at the first failed write. A read failure is reported
// too: a copy cut short is not a success.
int CopyStream(CodecStream& source, CodecStream& sink) {
    source.SetStarted(true);
    uint8_t block[kCopyBlock];
    int result = 0;
    for (;;) {
        uint32_t n = source.Read(block, kCopyBlock);
        if (n == 0) break;
        if ((result = sink.Write(block, n))) break;
    }
    if (!result) result = sink.Flush();
    int sourceError = source.TakeError();
    int sinkError = sink.TakeError();
    if (!result) result = sourceError ? sourceError : sinkError;
    return Finish(source, result);
}

}  // namespace tessaro::codec

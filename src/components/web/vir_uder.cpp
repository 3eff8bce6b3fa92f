#include "components/web/vir_uder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec_error.h"
#include "codec/file_codec_stream.h"
#include "codec/memory_codec_stream.h"
#include "frame/exports.h"
#include "frame/texts.h"

namespace tessaro {
namespace {

using namespace codec;

constexpr uint32_t kValueStep = 1024;
// Encoding into memory refuses outputs whose estimate needs a larger buffer.
constexpr uint32_t kMaxEncodedMemory = 64512;
// Uuencoded parts need more room than this for their marker and closing lines.
constexpr uint32_t kUuPartOverhead = 244;
constexpr intptr_t kMaxProgressStep = 255;
constexpr const char* kDefaultFileMode = "0755";

enum Action : intptr_t {
    kDecodeFile = TESSARO_VIRUDER_DECODE_FILE,
    kEncodeFile = TESSARO_VIRUDER_ENCODE_FILE,
    kDecodeMemory = TESSARO_VIRUDER_DECODE_MEMORY,
    kEncodeMemory = TESSARO_VIRUDER_ENCODE_MEMORY,
};

// A buffer of `size` rounded up the way the values grow: the next multiple of 1,024 above.
uint32_t StepUp(uint64_t size) {
    return static_cast<uint32_t>(
        std::min<uint64_t>((size / kValueStep + 1) * kValueStep, UINT32_MAX));
}

// Bytes the decoded output can never exceed, where the estimate of the format assumes lines
// of its own encoder: a single long base64 line, or bare line feeds that a text-mode sink
// writes as CR LF, would otherwise overflow it.
uint64_t DecodedBound(int format, const char* data, uint32_t n) {
    switch (format) {
        case kUuencode:
        case kBase64:
            return uint64_t{n} * 3 / 4 + 1;
        case kQuotedPrintable: {
            uint64_t lineFeeds = n ? static_cast<uint64_t>(std::count(data, data + n, '\n')) : 0;
            return uint64_t{n} + lineFeeds + 1;
        }
        default:
            return n;
    }
}

// The same for encoding: quoted-printable escapes every byte of binary data and breaks lines
// every 75 columns, which passes the 3n + 3 estimate.
uint64_t EncodedBound(int format, uint32_t n) {
    return format == kQuotedPrintable ? uint64_t{n} * 3 + n / 8 + 8 : 0;
}

}  // namespace

// --- values ----------------------------------------------------------------------------------

bool VirUder::Value::Assign(const char* bytes, uint32_t length) {
    if (!bytes) length = 0;
    if (!data_ || length + 1 > capacity_) {
        uint32_t size = StepUp(length);
        char* fresh = new (std::nothrow) char[size];
        if (!fresh) return false;
        // The bytes may be this value's own (a host writing back what it read).
        if (length) std::memcpy(fresh, bytes, length);
        delete[] data_;
        data_ = fresh;
        capacity_ = size;
    } else if (length) {
        std::memmove(data_, bytes, length);
    }
    SetLength(length);
    return true;
}

bool VirUder::Value::Replace(uint32_t size) {
    Clear();
    data_ = new (std::nothrow) char[size];
    if (!data_) return false;
    capacity_ = size;
    SetLength(0);
    return true;
}

void VirUder::Value::SetLength(uint32_t length) {
    length_ = length;
    if (data_) data_[length] = '\0';
}

void VirUder::Value::Clear() {
    delete[] data_;
    data_ = nullptr;
    length_ = capacity_ = 0;
}

bool VirUder::NameFrom(const Value& value, char* name) {
    const size_t n = strnlen(value.Text(), value.Length());
    if (n > platform::kMaxFileName) return false;
    std::memcpy(name, value.Text(), n);
    name[n] = '\0';
    return true;
}

void VirUder::Destroy() {
    decoded_.Clear();
    encoded_.Clear();
}

void VirUder::OnProgress(void* cookie, int percent) {
    static_cast<VirUder*>(cookie)->Raise(TESSARO_VIRUDER_PROGRESS, {EventParam::Int(percent)});
}

// --- actions ---------------------------------------------------------------------------------

int VirUder::DecodeFile() {
    char sourceName[platform::kMaxFileName + 1];
    if (!NameFrom(encoded_, sourceName)) return kBadFileName;
    FileCodecStream source(&partNumber_, overwrite_, format_, &OnProgress, this, Step());
    if (int rc = source.Open(sourceName, Access::Read, false, 0)) return rc;
    if (decoded_.Length() && !NameFrom(decoded_, fileName_)) return kBadFileName;
    FileCodecStream sink(nullptr, overwrite_, format_);
    const uint64_t size = source.Size();
    const uint32_t hint =
        maxPartSize_ ? maxPartSize_ : static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    switch (format_) {
        case kUuencode:
            return UuDecode(source, sink, fileName_, strict_, fileMode_);
        case kBase64:
            if (int rc = sink.Open(fileName_, Access::Write, true,
                                   maxPartSize_ ? maxPartSize_ : Base64DecodedSize(size)))
                return rc;
            return Base64Decode(source, sink);
        case kQuotedPrintable:
            if (int rc = sink.Open(fileName_, Access::Write, true, hint)) return rc;
            sink.SetBinary(false);  // decoded line ends are written as CR LF
            return QpDecode(source, sink);
        default:
            if (int rc = sink.Open(fileName_, Access::Write, false, hint)) return rc;
            return UrlDecode(source, sink);
    }
}

int VirUder::EncodeFile() {
    char sourceName[platform::kMaxFileName + 1];
    if (!NameFrom(decoded_, sourceName)) return kBadFileName;
    FileCodecStream source(nullptr, overwrite_, format_, &OnProgress, this, Step());
    if (int rc = source.Open(sourceName, Access::Read, true, 0)) return rc;
    if (encoded_.Length() == 0) return kNoEncodedFileName;
    // Checked before the sink exists, so a refused size leaves no empty file behind.
    if (format_ == kUuencode && maxPartSize_ != 0 && maxPartSize_ <= kUuPartOverhead)
        return kPartSizeTooSmall;
    const uint64_t size = source.Size();
    uint32_t hint = maxPartSize_;
    if (!hint) {
        hint = format_ == kUuencode ? UuEncodedSize(size, nullptr)
               : format_ == kBase64
                   ? Base64EncodedSize(size)
                   : static_cast<uint32_t>(std::min<uint64_t>(size / 4 * 5, UINT32_MAX));
    }
    char sinkName[platform::kMaxFileName + 1];
    if (!NameFrom(encoded_, sinkName)) return kBadFileName;
    FileCodecStream sink(&partNumber_, overwrite_, format_);
    if (int rc = sink.Open(sinkName, Access::Write, true, hint)) return rc;
    if (!fileName_[0]) std::memcpy(fileName_, sourceName, sizeof fileName_);
    switch (format_) {
        case kUuencode: {
            // The markers announce the parts the split makes: a formula from the size alone
            // can fall short ("Part 8 of 7"), and a reader that trusts it stops early.
            const uint32_t parts =
                maxPartSize_ ? UuPartCount(size, fileName_, fileMode_, maxPartSize_) : 0;
            return UuEncode(source, sink, fileName_, fileMode_, parts, maxPartSize_);
        }
        case kBase64:
            return Base64Encode(source, sink, maxPartSize_);
        case kQuotedPrintable:
            source.SetBinary(false);
            return QpEncode(source, sink, maxPartSize_);
        default:
            return UrlEncode(source, sink);
    }
}

int VirUder::DecodeMemory() {
    const uint32_t n = encoded_.Length();
    uint32_t estimate = format_ == kUuencode ? UuDecodedSize(n)
                        : format_ == kBase64 ? Base64DecodedSize(n)
                                             : QpDecodedSize(n);
    uint32_t size = StepUp(std::max<uint64_t>(estimate, DecodedBound(format_, encoded_.Text(), n)));
    if (!decoded_.Replace(size)) return kOutOfMemory;
    MemoryCodecStream source(static_cast<const void*>(encoded_.Text()), n, &OnProgress, this,
                             Step());
    source.SetBinary(false);
    // One byte stays free for the zero after the data.
    MemoryCodecStream sink(decoded_.Data(), size - 1);
    int rc = 0;
    switch (format_) {
        case kUuencode:
            rc = UuDecode(source, sink, fileName_, strict_, fileMode_);
            break;
        case kBase64:
            rc = Base64Decode(source, sink);
            break;
        case kQuotedPrintable:
            sink.SetBinary(false);
            rc = QpDecode(source, sink);
            break;
        default:
            rc = UrlDecode(source, sink);
            break;
    }
    decoded_.SetLength(static_cast<uint32_t>(sink.Count()));
    return rc;
}

int VirUder::EncodeMemory() {
    const uint32_t n = decoded_.Length();
    uint32_t estimate = format_ == kUuencode ? UuEncodedSize(n, nullptr)
                        : format_ == kBase64 ? Base64EncodedSize(n)
                                             : QpEncodedSize(n);
    if (StepUp(estimate) > kMaxEncodedMemory) {
        encoded_.Clear();
        return kOutOfMemory;
    }
    uint32_t size = StepUp(std::max<uint64_t>(estimate, EncodedBound(format_, n)));
    if (!encoded_.Replace(size)) return kOutOfMemory;
    MemoryCodecStream source(static_cast<const void*>(decoded_.Text()), n, &OnProgress, this,
                             Step());
    MemoryCodecStream sink(encoded_.Data(), size - 1);
    int rc = 0;
    switch (format_) {
        case kUuencode:
            rc = UuEncode(source, sink, fileName_, fileMode_, 0, 0);
            break;
        case kBase64:
            rc = Base64Encode(source, sink, 0);
            break;
        case kQuotedPrintable:
            source.SetBinary(false);
            rc = QpEncode(source, sink, 0);
            break;
        default:
            rc = UrlEncode(source, sink);
            break;
    }
    encoded_.SetLength(static_cast<uint32_t>(sink.Count()));
    return rc;
}

// --- properties ------------------------------------------------------------------------------

int VirUder::PutAction(int value) {
    if (value < kDecodeFile || value > kEncodeMemory) return 0;  // other codes do nothing
    partNumber_ = 0;
    running_ = true;
    int rc = 0;
    switch (value) {
        case kDecodeFile:
            rc = DecodeFile();
            break;
        case kEncodeFile:
            rc = EncodeFile();
            break;
        case kDecodeMemory:
            rc = DecodeMemory();
            break;
        case kEncodeMemory:
            rc = EncodeMemory();
            break;
        default:
            break;
    }
    running_ = false;
    // A write the host's Progress handler had refused is not the action's result.
    if (rc == 0) ClearLastError();
    if (rc == 0 || rc == kOutOfMemory) return rc;
    return Fail(rc, CodecErrorText(rc));
}

std::span<const PropertyRow> VirUder::Properties() {
    using R = Rows<VirUder>;
    using V = VirUder;
    constexpr Refusal kOutOfRange = {kValueOutOfRange, CodecErrorText(kValueOutOfRange)};
    // What the running action reads or fills in; the rest it took by value when it began.
    constexpr Refusal kBusy = {kCodecBusy, CodecErrorText(kCodecBusy)};
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&V::Idle, &V::PutAction>(TESSARO_VIRUDER_ACTION, "Action", ParamType::Integer,
                                          kNoDefault, LockedWhileBusy(kBusy)),
        R::Bytes<&V::decoded_>(TESSARO_VIRUDER_DECODED_DATA, "DecodedData", DefaultText(""),
                               LockedWhileBusy(kBusy)),
        R::Bytes<&V::encoded_>(TESSARO_VIRUDER_ENCODED_DATA, "EncodedData", DefaultText(""),
                               LockedWhileBusy(kBusy)),
        R::Bound<&V::partNumber_>(TESSARO_VIRUDER_PART_NUMBER, "PartNumber", ParamType::Integer),
        R::Text<&V::fileName_>(
            TESSARO_VIRUDER_FILE_NAME, "FileName", DefaultText(""),
            LockedWhileBusy(kBusy, NoLongerThan(platform::kMaxFileName,
                                                {kBadFileName, CodecErrorText(kBadFileName)}))),
        R::Int<&V::format_>(TESSARO_VIRUDER_FORMAT, "Format", DefaultValue(kUuencode),
                            Range(kUuencode, kUrlEncoding, kOutOfRange)),
        R::Bool<&V::strict_>(TESSARO_VIRUDER_STRICT_UUDECODE, "StrictUudecode", DefaultValue(1)),
        R::Int<&V::maxPartSize_>(TESSARO_VIRUDER_MAX_PART_SIZE, "MaxPartSize"),
        R::Text<&V::fileMode_>(TESSARO_VIRUDER_FILE_MODE, "FileMode", DefaultText(kDefaultFileMode),
                               LockedWhileBusy(kBusy)),
        R::Bool<&V::overwrite_>(TESSARO_VIRUDER_OVERWRITE, "Overwrite"),
        R::Int<&V::progressStep_>(TESSARO_VIRUDER_PROGRESS_STEP, "ProgressStep", DefaultValue(1),
                                  Range(0, kMaxProgressStep, kOutOfRange)),
    };
    return kRows;
}

namespace {

const EventDef kEvents[] = {
    {"Progress", {ParamType::Integer}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* VirUder::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(VirUder, tessaro::VirUder)

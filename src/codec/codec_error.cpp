/*
 * Turns a codec code into its message by searching a small table from the top. The result points
 * to a string literal, so callers must not free it and may keep it. A code without a row gives an
 * empty string, never null.
 */
#include "codec/codec_error.h"

namespace tessaro::codec {
namespace {

struct CodeText {
    int code;
    const char* text;
};

// Rows are matched by code, not by position, so gaps in the numbering need no filler and the order
// is free while each code appears once.
constexpr CodeText kTexts[] = {
    {kShortUuencodedFile, "Short uuencoded file"},
    {kClosingEndNotFound, "The closing `end' was not found"},
    {kCannotCreateFile, "Can't create the file for write (illegal name ?)"},
    {kCannotOpenFile, "Can't open the file for read (doesn't exist?)"},
    {kCannotRead, "Can't read from file"},
    {kCannotWrite, "Can't write to file (disk full?)"},
    {kNoUuencodeFileName, "Please supply a filename for uuencoded data"},
    {kFileExists, "File exists and `Overwrite' was set to `False'"},
    {kOutputFull, "There's not enough space in output string"},
    {kNoEncodedFileName, "Please supply a filename for the encoded data"},
    {kBadFileName, "The given filename doesn't exist"},
    {kNoMoreParts, "There are no more files where to read from or write to"},
    {kBeginNotFound, "The starting `begin' was not found. Is it uuencoded data?"},
    {kUnusableBeginName, "The `begin' line names no usable file"},
    {kPartSizeTooSmall, "MaxPartSize must be 0 or more than 244 for uuencoded parts"},
    {kValueOutOfRange, "The value is out of range for this property"},
    {kCodecOutOfMemory, "Out of memory."},
};

}  // namespace

const char* CodecErrorText(int code) {
    for (const CodeText& entry : kTexts)
        if (entry.code == code) return entry.text;
    return "";
}

}  // namespace tessaro::codec

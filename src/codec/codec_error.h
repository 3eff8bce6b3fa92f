// The codec error codes and their texts: what every conversion and stream returns, and what a
// component reports as its last error for each.
#pragma once

namespace tessaro::codec {

inline constexpr int kShortUuencodedFile = 1;
inline constexpr int kClosingEndNotFound = 2;
inline constexpr int kCannotCreateFile = 3;
inline constexpr int kCannotOpenFile = 4;
inline constexpr int kCannotRead = 5;
inline constexpr int kCannotWrite = 6;
inline constexpr int kNoUuencodeFileName = 7;
inline constexpr int kFileExists = 8;
inline constexpr int kOutputFull = 9;
inline constexpr int kNoEncodedFileName = 11;
inline constexpr int kBadFileName = 16;
inline constexpr int kNoMoreParts = 17;
inline constexpr int kBeginNotFound = 18;
// Our own additions, after the classic table:
// - a name in a "begin" line that is empty, "." or ".." once reduced to its last component;
inline constexpr int kUnusableBeginName = 19;
// - a uuencoding part size too small for the part-count formula (its divisor is size - 244);
inline constexpr int kPartSizeTooSmall = 20;
// - a property value outside the range the property takes;
inline constexpr int kValueOutOfRange = 21;
// - an action started, or a value it works on written, while an action runs (from inside a
//   Progress event);
inline constexpr int kCodecBusy = 22;
// - a source file that ends before the size it had when it was opened.
inline constexpr int kSourceEndedEarly = 23;
inline constexpr int kCodecOutOfMemory = 200;

struct CodeText {
    int code;
    const char* text;
};

inline constexpr CodeText kCodecTexts[] = {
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
    {kCodecBusy, "Busy performing current action."},
    {kSourceEndedEarly, "The file is shorter than when it was opened (changed while reading?)"},
    {kCodecOutOfMemory, "Out of memory."},
};

// The text for a codec code; "" for 0, for the unused codes and for codes outside the table.
constexpr const char* CodecErrorText(int code) {
    for (const CodeText& entry : kCodecTexts)
        if (entry.code == code) return entry.text;
    return "";
}

}  // namespace tessaro::codec

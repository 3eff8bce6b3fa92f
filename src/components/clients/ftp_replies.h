// What the file-transfer client reads out of the server's text: the end of a multi-line reply,
// the address of a PASV reply, the directory of a PWD reply and the fields of a listing line.
// Every function reads only the bytes it is given; none needs the text to end in a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro::ftp {

// A reply line opens a multi-line reply: its fourth character is a hyphen.
bool OpensMultiLineReply(const char* line, size_t length);
// The line ends the multi-line reply opened with `opener` (its first three characters): the
// same three characters, then a space or nothing.
bool EndsMultiLineReply(const char* line, size_t length, const char* opener);

// A "227" reply with "(" and six numbers of 0 to 255 after it, each ended by one separator
// character (blanks after a separator are skipped). `address` is in network byte order.
struct PassiveAddress {
    uint32_t address;
    uint16_t port;
};
bool ParsePassiveReply(const char* line, size_t length, PassiveAddress* out);

// The directory a "257" reply names: the text between its first double quote and the next
// lone one, a doubled quote standing for one (RFC 959), or to the end of the line when it is
// not closed. A reply without a quote gives the text after the code and its separator.
// Writes at most `capacity` - 1 characters and a NUL; returns the number written.
size_t ParseDirectoryReply(const char* line, size_t length, char* out, size_t capacity);

// One line of a LIST reply, in the DOS-style form (it begins with a digit: date, time, "<DIR>"
// or a size, name) or the Unix-style form (mode, links, owner, group, size, three date tokens,
// name). The name is the rest of the line, inner blanks kept.
struct Piece {
    const char* data = nullptr;
    size_t length = 0;
};
struct ListEntry {
    Piece name;
    Piece date[3];  // joined by single spaces
    int dateParts = 0;
    bool isDir = false;
    int32_t size = 0;  // beyond the 32-bit range: the nearest end of it
};
ListEntry ParseListLine(const char* line, size_t length);
// LIST output skips its summary line: the first two characters are "to" in either case.
bool IsListSummaryLine(const char* line, size_t length);

// The dotted form of an address in network byte order.
inline constexpr size_t kDottedSize = 16;  // "255.255.255.255" and its NUL
void FormatAddress(uint32_t address, char (&text)[kDottedSize]);

}  // namespace tessaro::ftp

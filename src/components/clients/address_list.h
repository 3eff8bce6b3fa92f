// Addresses as the mail client takes them from its header values: the sender from "From" and
// the recipients from the address lists, with display names, quotes, comments and folding.
#pragma once

#include <cstddef>
#include <functional>

namespace tessaro {

// Longest address a MAIL or RCPT command takes. The parsers below give addresses whole: one
// cut to this length would name another mailbox, so the client refuses longer ones.
inline constexpr size_t kMaxAddressLength = 255;
// A "From" value that begins with this byte is sent after "FROM:" as it stands.
inline constexpr char kRawSenderMark = 0x07;

struct AddressText {
    const char* data = nullptr;
    size_t length = 0;
    // false: the text goes between "<" and ">"; true: it follows "FROM:" as it stands.
    bool raw = false;
};

// The sender address of a "From" value: a leading "<" and a trailing ">" of the whole value
// are dropped; a value then beginning with kRawSenderMark gives the rest as it stands;
// otherwise the text between the first "<" and the next ">" (or the end), else the whole
// value.
AddressText SenderAddress(const char* from);

// Calls `each` for every address of a list, in order: comma-separated entries, where "<"
// starts the address anew (a display name before it is dropped), ">" ends it, parenthesised
// comments are never part of it, a comma inside double quotes does not end an entry, and
// blanks and control bytes around an address drop out. Empty entries are skipped. Stops and
// returns the first non-zero result of `each`.
int ForEachAddress(const char* list, const std::function<int(const char*, size_t)>& each);

}  // namespace tessaro

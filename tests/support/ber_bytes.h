// Bytes for the BER-speaking suites, written with the tests' own small encoder so that what a
// component sends and reads is checked against something it did not produce itself.
#pragma once

#include <cstdint>
#include <string>

namespace tessaro::test {

// "30 0A 02" -> the bytes.
inline std::string Hex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string ShowHex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A tag, a definite length (short form, or two bytes from 128 on) and the content.
inline std::string Tlv(int tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    const size_t n = content.size();
    if (n < 128) {
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + content;
}

// An INTEGER (or another tag) in its shortest two's complement.
inline std::string Integer(int64_t v, int tag = 0x02) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
    size_t first = 0;
    while (first + 1 < bytes.size() && ((bytes[first] == 0 && !(bytes[first + 1] & 0x80)) ||
                                        (bytes[first] == '\xFF' && (bytes[first + 1] & 0x80))))
        ++first;
    return Tlv(tag, bytes.substr(first));
}

inline std::string OctetString(const std::string& s, int tag = 0x04) {
    return Tlv(tag, s);
}

}  // namespace tessaro::test

#pragma once

namespace tessaro {

// Formats "[code] text" from the Winsock error table into buffer (at least
// kErrorTextBufferSize characters), or "[code] (no description available)". True when found.
bool ErrorText(int code, char* buffer);

// "[code] (no description available)" into buffer (at least kErrorTextBufferSize characters):
// the text of a code that a component's table lacks.
void NoDescriptionText(int code, char* buffer);

// The table's text for a code, or null.
const char* WinsockErrorDescription(int code);

}  // namespace tessaro

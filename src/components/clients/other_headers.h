// The host's further header lines (OtherHeaders of the mail and web clients), sent as they
// stand after the standard header lines.
#pragma once

#include "frame/text_value.h"

namespace tessaro {

// Makes the stored text end in exactly one CR LF: trailing CR LF pairs go, then a lone LF left
// last, then one CR LF is appended. A text that is then empty stays empty: a lone line end
// would end the header early. False without memory (the text is unchanged).
bool NormaliseOtherHeaders(TextValue& headers);

// Whether the text, once normalised, holds only header lines: no empty line before its end
// (which would end the header there and let what follows pass for a body or a request of its
// own) and no CR without its LF.
bool OtherHeadersStayInHeader(const char* text);

}  // namespace tessaro

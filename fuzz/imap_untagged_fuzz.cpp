// IMAP's untagged-reply parsers over any bytes: the literal marker at a line's end, the
// tokens (walked into every group and unquoted), and a FETCH summary with its envelope and
// body structure. Every token must lie inside the text, and every report be whole.
#include <cstring>
#include <string>

#include "components/clients/imap_fetch.h"
#include "components/clients/imap_tokens.h"
#include "fuzz_checks.h"

using namespace tessaro;

namespace {

constexpr int kMaxWalkDepth = 64;

void Walk(ImapTokenizer t, const char* begin, const char* end, int depth) {
    for (ImapToken token; t.Next(&token);) {
        fuzz::Require(token.length > 0, "a token is never empty");
        fuzz::Require(token.data >= begin && token.data + token.length <= end,
                      "a token lies inside the text");
        TextValue value;
        fuzz::Require(AppendUnquoted(token, value), "unquoting a token");
        fuzz::Require(value.size() <= token.length, "a value is never longer than its token");
        TokenNumber(token, true);
        if (IsGroup(token) && depth < kMaxWalkDepth)
            Walk(ImapTokenizer(token), begin, end, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* begin = text.data();
    const char* end = begin + text.size();

    uint32_t literal = 0;
    if (FindLiteralMarker(begin, text.size(), &literal) == LiteralMarker::Valid)
        fuzz::Require(text.back() == '}', "a literal marker ends the line");

    Walk(ImapTokenizer(begin, text.size()), begin, end, 0);

    TextValue f[16];
    int32_t messageSize = 0;
    const ImapSummary to = {
        &f[0],
        &f[1],
        &f[2],
        &messageSize,
        {&f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &f[12]},
        &f[13],
        &f[14]};
    int parts = 0;
    const ImapPartReport report = [&](const ImapBodyPart& p) {
        ++parts;
        fuzz::Require(p.partId && *p.partId && p.contentType && p.fileName && p.encoding &&
                          p.parameters && p.multipartMode,
                      "a part is reported whole");
    };
    ImapToken number, items;
    if (FetchItems(begin, text.size(), &number, &items))
        fuzz::Require(ReadFetchSummary(number, items, size > 0 && (data[0] & 1), to, &report) == 0,
                      "reading a summary");
    // The text itself as an envelope and as a body structure.
    fuzz::Require(ReadEnvelope({begin, text.size()}, to.envelope) == 0, "reading an envelope");
    fuzz::Require(
        ReadBodyStructure({begin, text.size()}, &f[13], &f[14], &messageSize, report) == 0,
        "reading a body structure");
    return 0;
}

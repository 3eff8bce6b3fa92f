// The provider module as the library's loader binds "WSOCK32.DLL": by ordinal.
#include <cstring>

#include "platform/posix/wsock/provider.h"
#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

TEST(ProviderModule, ExportsTheStandardOrdinalsOnly) {
    platform::Module module = platform::LoadLibrary("WSOCK32.DLL");
    ASSERT_NE(module, nullptr);
    int bound = 0;
// Expands once for each row of the entry table: every row checks its ordinal and adds one to
// bound, so the total can be compared with the declared entry count.
#define TESSARO_CHECK_ORDINAL(ordinal, result, name, params)                                    \
    EXPECT_NE(platform::GetProcByOrdinal(module, ordinal), nullptr) << #name << " " << ordinal; \
    ++bound;
    TESSARO_WINSOCK_ENTRIES(TESSARO_CHECK_ORDINAL)
#undef TESSARO_CHECK_ORDINAL
    EXPECT_EQ(bound, ws::kWinsockEntryCount);
    // Numbers on the edges of the table and in its gaps must give null, not a neighbouring entry.
    for (unsigned missing : {0u, 24u, 50u, 58u, 100u, 117u, 150u, 152u, 500u, 1100u})
        EXPECT_EQ(platform::GetProcByOrdinal(module, missing), nullptr) << missing;

    using Startup = int(TESSARO_STDCALL*)(uint16_t, ws::WsaData*);
    using Cleanup = int(TESSARO_STDCALL*)();
    // Looked-up entries are untyped, so the cast must match both signature and calling convention.
    auto startup = reinterpret_cast<Startup>(platform::GetProcByOrdinal(module, 115));
    auto cleanup = reinterpret_cast<Cleanup>(platform::GetProcByOrdinal(module, 116));
    ws::WsaData data{};
    ASSERT_EQ(startup(ws::kVersion11, &data), 0);
    EXPECT_STREQ(data.szDescription, kDescription);
    // Gives back the start-up above, so later tests in this process do not inherit it.
    EXPECT_EQ(cleanup(), 0);
}

}  // namespace
}  // namespace tessaro::wsock::test

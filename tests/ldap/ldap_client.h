// An LDAP instance with a callback recorder, as the suites use it: attribute rows written in
// one call, and each search entry read from the attribute table while its event runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(LDAP);

// A search entry as the events gave it: its name and its rows (type, value).
struct LdapEntry {
    int messageId = 0;
    std::string dn;
    std::vector<std::pair<std::string, std::string>> rows;
};

// A Result or SearchComplete event.
struct LdapResult {
    int event = 0;
    int messageId = 0;
    std::string matchedDn;
    int code = 0;
    std::string description;
};

class LdapClient : public ComponentClient<LDAPExports> {
public:
    LdapClient()
        : ComponentClient({{TESSARO_LDAP_ERROR, "is"},
                           {TESSARO_LDAP_RESULT, "isis"},
                           {TESSARO_LDAP_SEARCH_COMPLETE, "isis"},
                           {TESSARO_LDAP_SEARCH_RESULT, "is"}}) {
        onEvent = [this](const RecordedEvent& e, intptr_t* values) -> intptr_t {
            if (e.number == TESSARO_LDAP_SEARCH_RESULT) {
                LdapEntry entry;
                entry.messageId = static_cast<int>(e.values[0]);
                entry.dn = e.bytes[1];
                const intptr_t count = Get(TESSARO_LDAP_ATTR_COUNT);
                for (int32_t i = 0; i < count; ++i)
                    entry.rows.emplace_back(Str(TESSARO_LDAP_ATTR_TYPE, i),
                                            Str(TESSARO_LDAP_ATTR_VALUE, i));
                entries.push_back(std::move(entry));
            }
            if (e.number == TESSARO_LDAP_RESULT || e.number == TESSARO_LDAP_SEARCH_COMPLETE)
                results.push_back({e.number, static_cast<int>(e.values[0]), e.bytes[1],
                                   static_cast<int>(e.values[2]), e.bytes[3]});
            return hook ? hook(e, values) : 0;
        };
    }

    intptr_t Action(int action) { return Set(TESSARO_LDAP_ACTION, action); }
    intptr_t SetIndexed(int32_t id, int32_t index, const std::string& text) {
        return LDAP_Set(handle, id, index, reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
    void Server(uint16_t port, const std::string& dn = "", const std::string& password = "") {
        SetText(TESSARO_LDAP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_LDAP_REMOTE_PORT, port);
        SetText(TESSARO_LDAP_DN, dn);
        SetText(TESSARO_LDAP_PASSWORD, password);
    }
    // The attribute table: one row per (type, value); an empty type continues the row above.
    void Rows(const std::vector<std::pair<std::string, std::string>>& rows,
              const std::vector<int>& modOps = {}) {
        Set(TESSARO_LDAP_ATTR_COUNT, static_cast<intptr_t>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            SetIndexed(TESSARO_LDAP_ATTR_TYPE, static_cast<int32_t>(i), rows[i].first);
            SetIndexed(TESSARO_LDAP_ATTR_VALUE, static_cast<int32_t>(i), rows[i].second);
            if (i < modOps.size())
                LDAP_Set(handle, TESSARO_LDAP_ATTR_MOD_OP, static_cast<int32_t>(i), modOps[i], 0);
        }
    }
    // Pumps until a result with `messageId` has arrived; false when none came.
    bool WaitResult(int messageId, LdapResult* out = nullptr, int maxSteps = kMaxPumpSteps) {
        const bool ok = PumpUntil([&] { return Find(messageId) != nullptr; }, maxSteps);
        if (ok && out) *out = *Find(messageId);
        return ok;
    }
    const LdapResult* Find(int messageId) const {
        for (const LdapResult& r : results)
            if (r.messageId == messageId) return &r;
        return nullptr;
    }
    int NextMessageId() { return static_cast<int>(Get(TESSARO_LDAP_MESSAGE_ID)); }

    std::vector<LdapEntry> entries;
    std::vector<LdapResult> results;
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> hook;
};

}  // namespace tessaro::test

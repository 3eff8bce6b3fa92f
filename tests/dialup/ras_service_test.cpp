// The simulated Remote Access service on its own: what its phone-book format takes and
// refuses, and the record sizes its entry points insist on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "platform/posix/ras/phone_book.h"
#include "platform/posix/ras/service.h"

namespace tessaro::test {
namespace {

using rasim::DialStep;
using rasim::PhoneBookEntry;

// Checks the simulated service without the component in between. The phone-book cases parse text
// held in memory into PhoneBookEntry records and look entries up in the result, or expect the
// whole text to be refused. The service cases call the entry points directly: records must state
// their exact size in dwSize before a call, and credentials are read from a book written to a
// scratch directory. The cases share no state, so they can run in any order.
TEST(RasPhoneBook, FieldsScriptsAndDefaults) {
    std::vector<PhoneBookEntry> book;
    ASSERT_EQ(rasim::ParsePhoneBook("; comment\r\n"
                                    "[ Home Line ]\r\n"
                                    "  phone = 555 0100 \r\n"
                                    "device = x25\n"
                                    "password =\n"
                                    "dial = 0 2:250 8192\n"
                                    "delay = 7\n"
                                    "drop = 1.5\n"
                                    "close = .25\n"
                                    "[work]\n"
                                    "device = isdn , Line 2\n"
                                    "user = bob\n"
                                    "error = 678\n",
                                    &book),
              0u);
    ASSERT_EQ(book.size(), 2u);
    const PhoneBookEntry& home = book[0];
    EXPECT_EQ(home.name, "Home Line");
    EXPECT_EQ(home.phone, "555 0100");
    EXPECT_EQ(home.deviceType, "x25");
    // A device line without a comma gives the type alone, and the name falls back to the default.
    EXPECT_EQ(home.deviceName, rasim::kDefaultDeviceName);
    EXPECT_TRUE(home.hasPassword);  // stored, even when empty
    EXPECT_EQ(home.password, "");
    ASSERT_EQ(home.steps.size(), 3u);
    EXPECT_EQ(home.steps[0].delayMs, 7u);  // the entry's delay, wherever it stands
    EXPECT_EQ(home.steps[1].state, 2u);
    // A delay written on the step wins: 2:250 keeps its 250 ms, while the steps without one take
    // the entry's 7.
    EXPECT_EQ(home.steps[1].delayMs, 250u);
    EXPECT_EQ(home.steps[2].state, 8192u);
    // Times are written in seconds and kept in milliseconds, so 1.5 becomes 1500 and .25, with no
    // leading digit, becomes 250.
    EXPECT_EQ(home.dropMs, 1500u);
    EXPECT_EQ(home.closeMs, 250u);

    const PhoneBookEntry& work = book[1];
    EXPECT_EQ(work.deviceType, "isdn");
    EXPECT_EQ(work.deviceName, "Line 2");
    EXPECT_FALSE(work.hasPassword);
    EXPECT_EQ(work.error, 678u);
    // Without a dial line the entry gets the default script, even though it also sets an error.
    EXPECT_EQ(work.steps.size(), rasim::DefaultSteps().size());
    // Both lookups return a pointer into book itself, so the addresses are compared. Names match
    // in any case.
    EXPECT_EQ(rasim::FindEntry(book, "WORK"), &work);
    EXPECT_EQ(rasim::FindNumber(book, "555 0100"), &home);
}

TEST(RasPhoneBook, CorruptBooksAreRefusedWhole) {
    // One character over the limit of 256; substr(1) below cuts it to exactly 256, which is
    // accepted.
    const std::string longName(257, 'n');
    const char* const corrupt[] = {
        "phone = 1\n",                       // a key before any entry
        "[a]\nspeed = 9600\n",               // an unknown key
        "[a]\nphone = 1\nphone = 2\n",       // a key twice
        "[a]\n[A]\n",                        // an entry twice, in any case
        "[]\n",                              // an empty name
        "[a\n",                              // no closing bracket
        "[a]\nphone\n",                      // no '='
        "[a]\ndomain = 0123456789abcdef\n",  // 16 characters for 15
        "[a]\ndevice = , name\n",            // no device type
        "[a]\ndial =\n",                     // no states
        "[a]\ndial = 0 x 8192\n",            // not a number
        "[a]\ndial = 65536\n",               // beyond a state
        "[a]\ndial = 1:60001\n",             // beyond the longest delay
        "[a]\nerror = 0\n",                  // an error that is none
        "[a]\ndrop = 1.2345\n",              // more than milliseconds
        "[a]\nclose = 61\n",                 // longer than a minute
        "[a]\ndrop = -1\n",                  // a negative time
    };
    for (const char* text : corrupt) {
        std::vector<PhoneBookEntry> book;
        EXPECT_EQ(rasim::ParsePhoneBook(text, &book), ras::kCorruptPhoneBook) << text;
        // Good sections before the bad line are dropped too: "[a]\n[A]\n" leaves nothing of the
        // first [a].
        EXPECT_TRUE(book.empty());
    }
    std::vector<PhoneBookEntry> book;
    EXPECT_EQ(rasim::ParsePhoneBook("[" + longName + "]\n", &book), ras::kCorruptPhoneBook);
    // The length is given because a plain C string would end at the NUL. The 15 characters are 4
    // for "[a]\n", 8 for "user = x", then the NUL, the y and the line feed.
    EXPECT_EQ(rasim::ParsePhoneBook(std::string("[a]\nuser = x\0y\n", 15), &book),
              ras::kCorruptPhoneBook);
    EXPECT_EQ(rasim::ParsePhoneBook("[" + longName.substr(1) + "]\n", &book), 0u);
}

TEST(RasService, RecordsOfAnotherSizeAreRefused) {
    ras::Dword bytes = 1000, count = 0;
    ras::EntryName entry = {};
    entry.dwSize = ras::kEntryNameSize + 4;
    EXPECT_EQ(rasim::EnumEntries(nullptr, nullptr, &entry, &bytes, &count), ras::kInvalidSize);
    ras::Conn conn = {};
    conn.dwSize = ras::kConnSize - 4;
    EXPECT_EQ(rasim::EnumConnections(&conn, &bytes, &count), ras::kInvalidSize);
    ras::ConnStatus status = {};
    status.dwSize = ras::kConnStatusSize + 8;
    EXPECT_EQ(rasim::GetConnectStatus(1, &status), ras::kInvalidSize);
    ras::DialParams params = {};
    params.dwSize = ras::kDialParamsSize + 8;  // a later version's record
    ras::Handle handle = 0;
    EXPECT_EQ(rasim::Dial(nullptr, nullptr, &params, 0, nullptr, &handle), ras::kInvalidSize);
    EXPECT_EQ(rasim::GetEntryDialParams(nullptr, &params, nullptr), ras::kInvalidSize);
    ras::Credentials credentials = {};
    credentials.dwSize = ras::kCredentialsSize - 4;
    EXPECT_EQ(rasim::GetCredentials(nullptr, "a", &credentials), ras::kInvalidSize);
    // The refused Dial above left the handle as it was.
    EXPECT_EQ(handle, 0u);
}

// dwMask works both ways: going in it names the fields wanted, coming back it names the fields
// answered.
TEST(RasService, StoredCredentialsAsTheMaskAsks) {
    ScratchDir dir;
    const std::string path = dir / "book.txt";
    WriteBytes(path,
               "[Office]\nuser = alice\npassword = pw\ndomain = WORK\n[Kiosk]\nuser = guest\n");
    struct Case {
        const char* entry;
        ras::Dword asked;
        ras::Dword answered;
        const char* user;
        const char* password;
        const char* domain;
    };
    // Mask 7 asks for user name, password and domain together. Kiosk stores neither password nor
    // domain, yet the two differ: the domain counts as answered and comes back empty, while the
    // password loses its bit and its field is not written.
    const Case cases[] = {
        {"office", 7, 7, "alice", "pw", "WORK"},
        {"Office", ras::kCredentialPassword, ras::kCredentialPassword, "-", "pw", "-"},
        // Nothing stored: no password comes back, and the record keeps what it held.
        {"Kiosk", 7, ras::kCredentialUserName | ras::kCredentialDomain, "guest", "-", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ras::Credentials cr = {};
        cr.dwSize = ras::kCredentialsSize;
        cr.dwMask = c.asked;
        // The dash marks a field the call left alone, which an empty string could not do, since an
        // empty domain is a real answer.
        std::strcpy(cr.szUserName, "-");
        std::strcpy(cr.szPassword, "-");
        std::strcpy(cr.szDomain, "-");
        ASSERT_EQ(rasim::GetCredentials(path.c_str(), c.entry, &cr), 0u);
        EXPECT_EQ(cr.dwMask, c.answered);
        EXPECT_STREQ(cr.szUserName, c.user);
        EXPECT_STREQ(cr.szPassword, c.password);
        EXPECT_STREQ(cr.szDomain, c.domain);
    }
    ras::Credentials cr = {};
    cr.dwSize = ras::kCredentialsSize;
    // The mask is zero here, so no field is asked for, and an unknown entry is still an error.
    EXPECT_EQ(rasim::GetCredentials(path.c_str(), "Home", &cr), ras::kCannotFindEntry);
}

}  // namespace
}  // namespace tessaro::test

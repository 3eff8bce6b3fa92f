// ZazOdev through its exports against the simulated Remote Access service of the POSIX
// platform: a phone book written by each case scripts how its entries dial. The Windows build
// runs only the properties here; tests/win32 holds the component against the system's RASAPI32
// (under Wine, Wine's stubs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "dialer.h"
#include "platform/platform.h"

namespace tessaro::test {
namespace {

// Runs ZazOdev from property writes to events and checks the outcome three ways: the action's
// result and error text, the events recorded by the Dialer, and the connections the service still
// lists. The DialUp fixture writes kPhoneBook to a scratch file and points TESSARO_PHONEBOOK at
// it, so an entry's script decides how its dial goes. Connections belong to the process and not to
// a Dialer, which is why TearDown hangs up whatever a case leaves open. The properties case stands
// outside the fixture and needs no service. kStoredPassword must stay equal to the password of
// [Office], or the search for it in the event texts proves nothing.
constexpr const char* kStoredPassword = "s3cret-Pa55";

// One phone book for the suite; each entry is one way a dial can go.
constexpr const char* kPhoneBook = R"(# The suite's phone book.
[Office]
phone    = 555 0100
device   = isdn, Office line
user     = alice
password = s3cret-Pa55
domain   = WORK
dial     = 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 8192
delay    = 2

[NoAnswer]
dial  = 0 1 2
error = 678

[LineBusy]
dial  = 0 1 2:30
error = 676

[Interactive]
dial = 0 1 2 3 4 4096 8192

[PortInUse]
dial = 0 1 633

[Hung]
dial = 0 1 2 8193

[Stuck]
dial = 0 1 2

[Flaky]
drop  = 0.2
close = 0.6
)";

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    // The old value is copied before Put runs, because changing the environment can invalidate the
    // pointer getenv returned. The name is kept as a bare pointer, so it must outlive the object;
    // the callers pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        Put(value);
    }
    // Objects for the same variable can nest: the inner one goes first and brings back the outer
    // one's value.
    ~ScopedEnv() { Put(saved_ ? saved_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // A null value removes the variable.
    void Put(const char* value) {
#ifdef _WIN32
        // On Windows an empty value removes the variable, so null and "" come to the same there.
        // On POSIX "" leaves it set but empty.
        _putenv_s(name_, value ? value : "");
#else
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
    // Empty when the variable was not set, which differs from a variable set to an empty string.
    std::optional<std::string> saved_;
};

// Needs no service: it runs against the system's library too.
TEST(ZazOdevProperties, DefaultsCutsAndUnknownNumbers) {
    // Removes any phone book named by the surrounding environment, so the listing at the end finds
    // no entries.
    ScopedEnv book("TESSARO_PHONEBOOK", nullptr);
    Dialer d;
    for (int32_t id :
         {TESSARO_ZAZODEV_CALLBACK_NUMBER, TESSARO_ZAZODEV_DOMAIN, TESSARO_ZAZODEV_PASSWORD,
          TESSARO_ZAZODEV_PHONE_BOOK, TESSARO_ZAZODEV_ENTRY_NAME, TESSARO_ZAZODEV_PHONE_NUMBER,
          TESSARO_ZAZODEV_USER_NAME})
        EXPECT_EQ(d.Str(id), "") << "property " << id;
    EXPECT_EQ(d.Get(TESSARO_ZAZODEV_ACTION), 0);
    EXPECT_EQ(d.Handle(), 0);

    struct Cut {
        int32_t id;
        size_t keeps;
    };
    for (const Cut& c :
         {Cut{TESSARO_ZAZODEV_DOMAIN, 15}, Cut{TESSARO_ZAZODEV_PHONE_NUMBER, 128},
          Cut{TESSARO_ZAZODEV_CALLBACK_NUMBER, 128}, Cut{TESSARO_ZAZODEV_ENTRY_NAME, 256},
          Cut{TESSARO_ZAZODEV_PASSWORD, 256}}) {
        // 300 characters are more than any limit in the table. The set still reports success and
        // keeps the front part, so a caller gets no sign of the cut.
        EXPECT_EQ(d.SetText(c.id, std::string(300, 'x')), 0);
        EXPECT_EQ(d.Str(c.id), std::string(c.keeps, 'x')) << "property " << c.id;
    }
    EXPECT_EQ(d.Set(10, 1), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(d.CheckIndex(1, 99), 0);

    // Only the low 8 bits of an action count: 0x103 lists the (empty) phone book, 0x105 does
    // nothing.
    Dialer lister;
    EXPECT_EQ(lister.Act(0x105), 0);
    EXPECT_TRUE(lister.rec.events.empty());
    EXPECT_EQ(lister.Act(0x103), 0) << lister.Error();
    EXPECT_EQ(lister.Entries(), std::vector<std::string>{""});
}

// Gives each case its own copy of the phone book and a service without open connections. Where the
// service is not simulated, SetUp skips the case.
class DialUp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TESSARO_RAS_SIMULATED)
            GTEST_SKIP() << "the simulated Remote Access service is the POSIX platform's; the "
                            "Windows build has the system's RASAPI32 (under Wine its stubs, "
                            "which win32_zazodev_test covers)";
        bookPath_ = dir_ / "phonebook.txt";
        WriteBytes(bookPath_, kPhoneBook);
        // The guards are optional members because they can be built only once the path is known,
        // and not at all in a skipped case.
        book_.emplace("TESSARO_PHONEBOOK", bookPath_.c_str());
        // Clears any library override from outside, so the cases start with the default one.
        library_.emplace("TESSARO_RASAPI32", nullptr);
    }
    // No connection outlives its case: the service lives as long as the test process.
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped the case, so the condition is needed
        // here as well.
        if (!TESSARO_RAS_SIMULATED) return;
        Dialer d;
        d.Act(TESSARO_ZAZODEV_ACTION_LIST_CONNECTIONS);
        // Connections() returns a copy, so the status events that HangUp adds to d.rec do not
        // disturb the loop.
        for (const Connected& c : d.Connections()) {
            // Handle 0 is the end mark and not a connection.
            if (c.handle == 0) continue;
            d.Set(TESSARO_ZAZODEV_CONNECTION_HANDLE, c.handle);
            d.HangUp();
        }
    }
    // Uses a Dialer of its own, so the caller's recorded events stay as they were.
    std::vector<Connected> ListConnections() {
        Dialer d;
        EXPECT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_LIST_CONNECTIONS), 0) << d.Error();
        return d.Connections();
    }

    // Declared first and so destroyed last: the environment is restored before the directory goes.
    ScratchDir dir_;
    std::string bookPath_;
    std::optional<ScopedEnv> book_;
    std::optional<ScopedEnv> library_;
};

TEST_F(DialUp, DialThroughEveryStateThenListAndHangUp) {
    Dialer d;
    ASSERT_EQ(d.Dial("Office"), 0) << d.Error();
    EXPECT_EQ(d.Error(), "");
    // The script of [Office] in order: 0 to 21 and then 8192, which makes 23 reports.
    std::vector<intptr_t> every;
    for (intptr_t s = 0; s <= 21; ++s) every.push_back(s);
    every.push_back(TESSARO_ZAZODEV_STATE_CONNECTED);
    EXPECT_EQ(d.States(), every);
    const std::vector<Status> statuses = d.Statuses();
    EXPECT_EQ(statuses.front(), (Status{0, 0, "Open port", "OK"}));
    // The script counts up from 0 without gaps, so up to 21 the index equals the state.
    EXPECT_EQ(statuses[9], (Status{9, 0, "Authentication: change password", "OK"}));
    EXPECT_EQ(statuses[21], (Status{21, 0, "Logon network", "OK"}));
    EXPECT_EQ(statuses.back(), (Status{8192, 0, "Connected", "OK"}));
    const intptr_t handle = d.Handle();
    EXPECT_NE(handle, 0);

    // The service takes the entry's stored password only; it never shows.
    EXPECT_EQ(d.Str(TESSARO_ZAZODEV_PASSWORD), "");
    for (const std::string& text : d.EventTexts())
        EXPECT_EQ(text.find(kStoredPassword), std::string::npos) << text;

    EXPECT_EQ(ListConnections(),
              (std::vector<Connected>{{handle, "Office", "isdn", "Office line", "Connected"},
                                      kEndOfConnections}));
    // Drops the dial's 23 reports, leaving the hang-up's single one to compare.
    d.rec.Clear();
    EXPECT_EQ(d.HangUp(), 0) << d.Error();
    EXPECT_EQ(d.Statuses(), (std::vector<Status>{{8193, 0, "Disconnected", "OK"}}));
    EXPECT_EQ(d.Handle(), 0);
    EXPECT_EQ(ListConnections(), std::vector<Connected>{kEndOfConnections});
}

TEST_F(DialUp, EachFailureEndsTheDialWithItsCode) {
    constexpr const char* kNoAnswer = "There is no answer.";
    constexpr const char* kDenied =
        "Access denied because username and/or password is invalid on the domain.";
    constexpr const char* kPortInUse =
        "The port is already in use or is not configured for Remote Access dial out.";
    // How one failing dial must look: the code Dial returns, its text, the states reported on the
    // way and the last report in full.
    struct Case {
        const char* entry;
        const char* number;  // dialled without an entry when set, with a wrong password
        intptr_t result;
        const char* text;
        std::vector<intptr_t> states;
        // Its error is 0 where the state itself ends the dial. PortInUse returns 633 from a last
        // report of {633, 0}, while NoAnswer carries its 678 in the report of state 2.
        Status last;
    };
    // An entry's error arrives with the last state of its script, so state 2 is listed once and
    // not twice. A wrong password stops at state 5, although the script of [Office] goes on to
    // 8192. For Nowhere no attempt starts, so there are no states and last is left empty.
    const Case cases[] = {
        {"NoAnswer", nullptr, 678, kNoAnswer, {0, 1, 2}, {2, 678, "Connect device", kNoAnswer}},
        {"LineBusy",
         nullptr,
         676,
         "The line is busy.",
         {0, 1, 2},
         {2, 676, "Connect device", "The line is busy."}},
        // The number of an entry that stores a password.
        {"", "555 0100", 691, kDenied, {0, 1, 2, 3, 4, 5}, {5, 691, "Authenticate", kDenied}},
        // A paused state needs the host, which cannot answer: the attempt is hung up.
        {"Interactive",
         nullptr,
         703,
         "The connection needs information from you, but the application does not allow user "
         "interaction.",
         {0, 1, 2, 3, 4, 4096},
         {4096, 0, "Interactive", "OK"}},
        // A state in the error range ends it as that error.
        {"PortInUse", nullptr, 633, kPortInUse, {0, 1, 633}, {633, 0, kPortInUse, "OK"}},
        {"Hung",
         nullptr,
         628,
         "The port was disconnected.",
         {0, 1, 2, 8193},
         {8193, 0, "Disconnected", "OK"}},
        {"Nowhere", nullptr, 623, "Cannot find the phone book entry.", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number ? c.number : c.entry);
        Dialer d;
        // These cases pass an empty entry name to Dial, so the number is what gets dialled.
        if (c.number) {
            d.SetText(TESSARO_ZAZODEV_PHONE_NUMBER, c.number);
            d.SetText(TESSARO_ZAZODEV_USER_NAME, "alice");
            d.SetText(TESSARO_ZAZODEV_PASSWORD, "guess");
        }
        EXPECT_EQ(d.Dial(c.entry), c.result);
        EXPECT_EQ(d.Error(), c.text);
        EXPECT_EQ(d.States(), c.states);
        // back() on an empty vector is undefined, and Nowhere reports no state.
        if (!c.states.empty()) {
            EXPECT_EQ(d.Statuses().back(), c.last);
        }
        EXPECT_EQ(d.Handle(), 0);
        // Nothing later arrives for the attempt, and it holds no line.
        d.Pump(5);
        EXPECT_EQ(d.States(), c.states);
        EXPECT_EQ(ListConnections(), std::vector<Connected>{kEndOfConnections});
    }
}

TEST_F(DialUp, AbortFromInsideTheDialHangsTheAttemptUp) {
    Dialer d;
    // Optional, so that a handler that never reached state 2 shows up as empty and cannot pass for
    // a result of 0.
    std::optional<intptr_t> busy, abort, actionDuring;
    std::string busyText;
    // Runs while Dial is still on the stack, so the calls in it re-enter the component in the
    // middle of an action.
    d.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The abort below reports state 8193 through this same handler; the test for state 2 keeps
        // that nested call from aborting again.
        if (e.number != TESSARO_ZAZODEV_CONNECTION_STATUS || e.values[0] != 2) return 0;
        actionDuring = d.Get(TESSARO_ZAZODEV_ACTION);
        // Starting another action during a dial is refused, and the dial goes on; the abort is let
        // through.
        busy = d.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES);
        busyText = d.Error();
        abort = d.Act(TESSARO_ZAZODEV_ACTION_ABORT);
        return 0;
    };
    // The script of [Stuck] ends at state 2 with neither a connection nor an error, so it is the
    // abort that lets Dial return.
    EXPECT_EQ(d.Dial("Stuck"), TESSARO_INTERRUPTED);
    EXPECT_EQ(d.Error(), "Interrupted.");
    EXPECT_EQ(actionDuring, TESSARO_ZAZODEV_ACTION_DIAL);
    EXPECT_EQ(busy, TESSARO_ZAZODEV_BUSY);
    EXPECT_EQ(busyText, "Busy performing current action.");
    EXPECT_EQ(abort, 0);
    // The abort's own report of the gone attempt comes inside the event of state 2.
    EXPECT_EQ(d.States(), (std::vector<intptr_t>{0, 1, 8193, 2}));
    // Index 2 is the abort's report, recorded before the state 2 that caused it.
    EXPECT_EQ(d.Statuses()[2], (Status{8193, 0, "Disconnected", "OK"}));
    EXPECT_EQ(d.Handle(), 0);
    EXPECT_EQ(d.Get(TESSARO_ZAZODEV_ACTION), 0);
    EXPECT_EQ(ListConnections(), std::vector<Connected>{kEndOfConnections});

    // Outside a dial an abort does nothing.
    d.rec.Clear();
    EXPECT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_ABORT), 0);
    EXPECT_TRUE(d.rec.events.empty());
}

// Quitting the message loop has to end a dial as an abort does: result interrupted, handle
// cleared, attempt hung up.
TEST_F(DialUp, ADialWhoseWaitIsEndedLeavesNoLineBehind) {
    Dialer d;
    d.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == TESSARO_ZAZODEV_CONNECTION_STATUS && e.values[0] == 1)
            platform::PostQuitMessage(3);
        return 0;
    };
    EXPECT_EQ(d.Dial("Stuck"), TESSARO_INTERRUPTED);
    EXPECT_EQ(d.Handle(), 0);
    EXPECT_EQ(ListConnections(), std::vector<Connected>{kEndOfConnections});
    // The quit message stays for the host's own loop.
    platform::Message m;
    ASSERT_TRUE(platform::PeekMessage(&m));
    // The dial's wait saw this message and must not swallow it, or the host's loop would not learn
    // that it should end. The 3 is the exit code posted above.
    EXPECT_EQ(m.message, platform::kWmQuit);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(DialUp, HangUpFollowsALineUntilTheServiceForgetsIt) {
    Dialer d;
    ASSERT_EQ(d.Dial("Flaky"), 0) << d.Error();
    // Kept for later, because the hang-up sets the property back to 0.
    const intptr_t handle = d.Handle();
    // The line drops by itself; the connection stays listed until it is hung up.
    const uint32_t start = platform::TickCount();
    while (platform::TickCount() - start < 300) d.DoEvents();
    // The 300 ms spent above outlast the 0.2 s after which [Flaky] drops, so the state has changed
    // while the entry is still listed.
    EXPECT_EQ(ListConnections(),
              (std::vector<Connected>{{handle, "Flaky", "modem", "Simulated modem", "Disconnected"},
                                      kEndOfConnections}));

    d.rec.Clear();
    const uint32_t hangUp = platform::TickCount();
    EXPECT_EQ(d.HangUp(), 0) << d.Error();
    // Closing for 0.6 s: asked at once and after 0.5 s, gone after 1 s.
    EXPECT_GE(platform::TickCount() - hangUp, 1000u);
    // One report for each time the line is asked: at 0 and 0.5 s it is still closing, since 0.6 s
    // have not passed, and at 1 s it is gone.
    EXPECT_EQ(d.Statuses(), std::vector<Status>(3, {8193, 0, "Disconnected", "OK"}));
    EXPECT_EQ(d.Handle(), 0);

    // A handle the service no longer knows (result 6) is reported gone at once.
    d.rec.Clear();
    // Puts the old handle back by hand. The service has forgotten it, so one report is enough and
    // no wait follows.
    d.Set(TESSARO_ZAZODEV_CONNECTION_HANDLE, handle);
    EXPECT_EQ(d.HangUp(), 0) << d.Error();
    EXPECT_EQ(d.Statuses(), (std::vector<Status>{{8193, 0, "Disconnected", "OK"}}));
    EXPECT_EQ(d.Handle(), 0);
    // With no handle nothing happens.
    d.rec.Clear();
    EXPECT_EQ(d.HangUp(), 0);
    EXPECT_TRUE(d.rec.events.empty());
}

TEST_F(DialUp, ConnectionsListedWithTheirEntriesAndNumbers) {
    EXPECT_EQ(ListConnections(), std::vector<Connected>{kEndOfConnections});
    // Two components hold a line at the same time, and a third one, inside ListConnections, sees
    // both.
    Dialer office, number;
    ASSERT_EQ(office.Dial("Office"), 0) << office.Error();
    number.SetText(TESSARO_ZAZODEV_PHONE_NUMBER, "555 0199");
    // No entry has this number, so no stored password stands against the dial, unlike 555 0100 in
    // the failure cases.
    ASSERT_EQ(number.Dial(""), 0) << number.Error();
    // A connection dialled by number has no entry name; it is listed as a dot followed by the
    // number, with the default device.
    EXPECT_EQ(ListConnections(),
              (std::vector<Connected>{
                  {office.Handle(), "Office", "isdn", "Office line", "Connected"},
                  {number.Handle(), ".555 0199", "modem", "Simulated modem", "Connected"},
                  kEndOfConnections}));
}

TEST_F(DialUp, EntriesListedFromTheVariableOrThePhoneBookProperty) {
    Dialer d;
    // The property is unset here, so the book comes from TESSARO_PHONEBOOK.
    ASSERT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES), 0) << d.Error();
    EXPECT_EQ(d.Entries(),
              (std::vector<std::string>{"Office", "NoAnswer", "LineBusy", "Interactive",
                                        "PortInUse", "Hung", "Stuck", "Flaky", ""}));

    std::string big;
    for (int i = 0; i < 1000; ++i)
        big += "[Entry " + std::to_string(i) + "]\nphone = " + std::to_string(5550000 + i) + "\n";
    WriteBytes(dir_ / "big.txt", big);
    WriteBytes(dir_ / "empty.txt", "# nothing here\n");
    Dialer many;
    // The property wins over the variable, which still names the suite's book.
    many.SetText(TESSARO_ZAZODEV_PHONE_BOOK, dir_ / "big.txt");
    ASSERT_EQ(many.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES), 0) << many.Error();
    const std::vector<std::string> names = many.Entries();
    // Entries 0 to 999 and the empty end mark.
    ASSERT_EQ(names.size(), 1001u);
    EXPECT_EQ(names[0], "Entry 0");
    EXPECT_EQ(names[999], "Entry 999");
    EXPECT_EQ(names[1000], "");

    Dialer none;
    none.SetText(TESSARO_ZAZODEV_PHONE_BOOK, dir_ / "empty.txt");
    ASSERT_EQ(none.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES), 0) << none.Error();
    // A book without entries is no error: the end mark comes alone.
    EXPECT_EQ(none.Entries(), std::vector<std::string>{""});
}

TEST_F(DialUp, MissingOrMalformedPhoneBookGivesItsCode) {
    // The unknown key spoils the whole book, so even dialling Office, whose own phone line is well
    // formed, gives 625.
    WriteBytes(dir_ / "bad.txt", "[Office]\nphone = 555\nspeed = 9600\n");
    struct Case {
        std::string path;
        intptr_t action;
        intptr_t code;
        const char* text;
    };
    const Case cases[] = {
        {dir_ / "none.txt", TESSARO_ZAZODEV_ACTION_LIST_ENTRIES, 621,
         "Cannot open the phone book file."},
        {dir_ / "bad.txt", TESSARO_ZAZODEV_ACTION_LIST_ENTRIES, 625,
         "Invalid information was found in the phone book file."},
        {dir_ / "bad.txt", TESSARO_ZAZODEV_ACTION_DIAL, 625,
         "Invalid information was found in the phone book file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Dialer d;
        d.SetText(TESSARO_ZAZODEV_PHONE_BOOK, c.path);
        d.SetText(TESSARO_ZAZODEV_ENTRY_NAME, "Office");
        EXPECT_EQ(d.Act(c.action), c.code);
        EXPECT_EQ(d.Error(), c.text);
        // A failed listing sends no end mark, so an empty book and an unreadable one can be told
        // apart by the events too.
        EXPECT_TRUE(d.rec.events.empty());
    }
}

TEST_F(DialUp, LibraryThatCannotBeLoadedOrLacksAFunction) {
    Dialer d;
    {
        // Lasts for this block; at its end the variable is unset again, as SetUp left it.
        ScopedEnv none("TESSARO_RASAPI32", "");
        // Comes before the failing actions: with nothing to abort, the missing library does not
        // matter.
        EXPECT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_ABORT), 0) << "an abort loads nothing";
        EXPECT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES), TESSARO_ZAZODEV_LOAD_FAILED);
        EXPECT_EQ(d.Error(), "Can't load the RASAPI library.");
        EXPECT_EQ(d.Dial("Office"), TESSARO_ZAZODEV_LOAD_FAILED);
    }
    {
        ScopedEnv partial("TESSARO_RASAPI32", TESSARO_RAS_PARTIAL);
        Dialer lacking;
        // A library that loads but lacks a function has a code of its own, apart from one that
        // cannot be loaded.
        EXPECT_EQ(lacking.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES),
                  TESSARO_ZAZODEV_FUNCTIONS_MISSING);
        EXPECT_EQ(lacking.Error(), "Can't access the functions of RASAPI library. Corrupted file?");
        EXPECT_TRUE(lacking.rec.events.empty());
    }
    // The next action tries again.
    EXPECT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES), 0) << d.Error();
    // Eight entries and the end mark; a larger count would mean the failed listing had left events
    // behind.
    EXPECT_EQ(d.Entries().size(), 9u);
}

}  // namespace
}  // namespace tessaro::test

// The Win32 backend against the real system: windows, the thread's queue and the loader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/winsock_api.h"

namespace tessaro::platform {
namespace {

// Drives the platform layer's window, message and module functions against the running system
// instead of a fake. The fixture registers a window class whose procedure writes into a record
// found through the window's own data pointer, so a test posts a message, takes it from the queue,
// dispatches it and then reads the record. The message queue belongs to the thread and is shared
// by the window tests, which is why unrelated messages are drained and not treated as errors. The
// module tests need no window and compare lookups in the system's Winsock library with each other.
constexpr const char* kClassName = "__tessaro_backend_test__";
constexpr int kExtraBytes = 12;

struct Received {
    int calls = 0;
    Message last;
};

LResult TESSARO_STDCALL RecordingProc(Hwnd window, uint32_t message, WParam wParam, LParam lParam) {
    auto* received = static_cast<Received*>(GetWindowData(window));
    // Creation messages arrive before SetUp has stored the pointer. They must get the default
    // handling: answering WM_NCCREATE with 0 would make the window creation fail.
    if (!received) return DefWindowProc(window, message, wParam, lParam);
    ++received->calls;
    received->last = Message{window, message, wParam, lParam};
    return 0;
}

class Win32Windows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterWindowClass(kClassName, RecordingProc, kExtraBytes));
        window_ = CreateHiddenWindow(kClassName);
        ASSERT_NE(window_, nullptr);
        // From here on the procedure records instead of passing messages on. The record is a
        // fixture member, so it is still alive for the messages that DestroyWindow sends in
        // TearDown.
        SetWindowData(window_, &received_);
    }
    void TearDown() override {
        // A test may have destroyed the window itself. The window has to go before its class,
        // because Windows refuses to unregister a class that still has windows.
        if (IsWindow(window_)) DestroyWindow(window_);
        UnregisterWindowClass(kClassName);
    }

    // Takes pending messages until `wanted` comes out; false when the queue runs dry first.
    static bool PeekUntil(uint32_t wanted, Message* out) {
        // Other messages are dispatched on the way and may raise received_.calls; the wanted one
        // is handed back undispatched, so the caller decides whether it is delivered.
        while (PeekMessage(out)) {
            if (out->message == wanted) return true;
            TranslateAndDispatch(*out);
        }
        return false;
    }

    Hwnd window_ = nullptr;
    Received received_;
};

TEST_F(Win32Windows, ClassRegistersOnceAndWindowKeepsItsObject) {
    EXPECT_FALSE(RegisterWindowClass(kClassName, RecordingProc, kExtraBytes));
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(GetWindowData(window_), &received_);

    Hwnd second = CreateHiddenWindow(kClassName);
    ASSERT_NE(second, nullptr);
    // The data pointer belongs to the window and not to the class, so a second window starts with
    // null although the first already has its object.
    EXPECT_EQ(GetWindowData(second), nullptr);
    DestroyWindow(second);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(GetWindowData(window_), &received_);
}

TEST_F(Win32Windows, PostedMessageIsPeekedAndDispatchedWithItsValues) {
    const uint32_t message = kWmUser + 0x65;
    // The negative lParam shows that the sign survives the queue, and 0xBEEF, being above 0x7FFF,
    // would change if it were narrowed to a signed 16-bit value.
    ASSERT_TRUE(PostMessage(window_, message, 0xBEEF, -3));
    Message peeked;
    ASSERT_TRUE(PeekUntil(message, &peeked));
    EXPECT_EQ(peeked.window, window_);
    EXPECT_EQ(peeked.wParam, 0xBEEFu);
    EXPECT_EQ(peeked.lParam, -3);
    EXPECT_EQ(received_.calls, 0);  // peeking alone delivers nothing

    TranslateAndDispatch(peeked);
    EXPECT_EQ(received_.calls, 1);
    EXPECT_EQ(received_.last.window, window_);
    EXPECT_EQ(received_.last.message, message);
    EXPECT_EQ(received_.last.wParam, 0xBEEFu);
    EXPECT_EQ(received_.last.lParam, -3);
}

TEST_F(Win32Windows, QuitIsAThreadMessageWithItsExitCode) {
    PostQuitMessage(42);
    Message quit;
    ASSERT_TRUE(PeekUntil(kWmQuit, &quit));
    EXPECT_EQ(quit.window, nullptr);
    EXPECT_EQ(quit.wParam, 42u);
    Message none;
    // The first search removed the quit message, so this one drains the queue and finds nothing.
    // That also keeps the quit from reaching a later test on the same thread.
    EXPECT_FALSE(PeekUntil(kWmQuit, &none));
}

TEST_F(Win32Windows, NothingIsPostedToADestroyedWindow) {
    DestroyWindow(window_);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_FALSE(PostMessage(window_, kWmUser, 0, 0));
    WaitForMessage(10);  // an empty queue: returns after the limit
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
    // can be, hence the detour through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(Win32Modules, EveryWinsockOrdinalNamesItsEntry) {
    Module winsock = LoadLibrary("WSOCK32.DLL");
    ASSERT_NE(winsock, nullptr);
    int bound = 0;
// Expanded once per entry of the Winsock list; result and args are not needed here. Looking up the
// same entry by number and by name must give one address, so a wrong ordinal in the list shows up
// with its name.
#define TESSARO_CHECK_ORDINAL(ordinal, result, name, args)                               \
    {                                                                                    \
        void* byOrdinal = GetProcByOrdinal(winsock, ordinal);                            \
        EXPECT_NE(byOrdinal, nullptr) << #name;                                          \
        EXPECT_EQ(byOrdinal, GetProcByName(winsock, #name)) << #name << " @" << ordinal; \
        bound += byOrdinal != nullptr;                                                   \
    }
    TESSARO_WINSOCK_ENTRIES(TESSARO_CHECK_ORDINAL)
#undef TESSARO_CHECK_ORDINAL
    EXPECT_EQ(bound, ws::kWinsockEntryCount);

    // Ordinals are 16-bit and start at 1. GetProcAddress would take 0x10000 for a pointer to a
    // name, so the wrapper has to turn it down.
    EXPECT_EQ(GetProcByOrdinal(winsock, 0), nullptr);
    EXPECT_EQ(GetProcByOrdinal(winsock, 0x10000), nullptr);
    EXPECT_EQ(GetProcByName(winsock, "no_such_entry"), nullptr);
}

TEST(Win32Modules, FileNameIsTheFullPathAndNeverCut) {
    Module winsock = LoadLibrary("WSOCK32.DLL");
    ASSERT_NE(winsock, nullptr);
    char path[260] = {};
    ASSERT_TRUE(GetModuleFileName(winsock, path, sizeof path));
    std::string lower = Lower(path);
    EXPECT_EQ(lower.find(":\\"), 1u) << path;
    // The file name must be the very end: in "c:\windows\system32\wsock32.dll", 31 characters
    // long, the 12-character tail is found at 19.
    EXPECT_EQ(lower.rfind("\\wsock32.dll"), lower.size() - std::strlen("\\wsock32.dll")) << path;

    char small[8] = {};
    EXPECT_FALSE(GetModuleFileName(winsock, small, sizeof small));
}

TEST(Win32Modules, MissingLibraryGivesNull) {
    EXPECT_EQ(LoadLibrary("tessaro_no_such_library.dll"), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
}

}  // namespace
}  // namespace tessaro::platform

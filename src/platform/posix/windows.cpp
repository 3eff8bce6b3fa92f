// Hidden windows and per-thread message queues: our stand-in for the window services of Win32.
//
// A window is a numbered endpoint owned by the thread that created it; handles are never
// reused, so IsWindow on a destroyed window is safely false. Posted messages go to the queue
// of the window's thread. Peeking and waiting first ask every readiness source (the Winsock
// provider) to turn ready sockets into messages, in one poll() call.
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/readiness.h"

namespace tessaro::platform {
namespace {

struct WindowClass {
    WindowProc proc = nullptr;
    int extraBytes = 0;
};

struct Window {
    std::string className;
    WindowProc proc = nullptr;
    uint64_t thread = 0;
    std::vector<unsigned char> extra;
};

// Window records are shared by all threads (a window can be posted to from anywhere); the
// queues are per thread. The lock only guards against a host that uses several threads.
struct WindowTable {
    std::mutex lock;
    std::map<std::string, WindowClass> classes;
    std::unordered_map<uintptr_t, Window> windows;
    uintptr_t nextHandle = 0x10000;
    std::unordered_map<uint64_t, std::deque<Message>> queues;
    std::vector<posix::ReadinessSource*> sources;
    // Registered message names, case-insensitive as on Windows, numbered from 0xC000.
    std::map<std::string, uint32_t> registeredMessages;
};

constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

WindowTable& Table() {
    // Never destroyed: the library's detach still unregisters its class after the exit
    // handlers have run the destructors of function-local statics.
    static WindowTable& table = *new WindowTable;
    return table;
}

uint64_t ThreadId() {
    static_assert(sizeof(pthread_t) <= sizeof(uint64_t));
    return static_cast<uint64_t>(pthread_self());
}

uintptr_t Key(Hwnd window) {
    return reinterpret_cast<uintptr_t>(window);
}

// Lets the readiness sources post what became ready; timeoutMs 0 only looks.
void PollSources(int timeoutMs) {
    auto& t = Table();
    std::vector<posix::ReadinessSource*> sources;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        sources = t.sources;
    }
    std::vector<pollfd> fds;
    std::vector<size_t> starts;
    int timeout = timeoutMs;
    for (auto* source : sources) {
        starts.push_back(fds.size());
        source->Prepare(fds, &timeout);
    }
    starts.push_back(fds.size());
    // A failed poll leaves every revents 0: the sources then find nothing ready.
    ::poll(fds.empty() ? nullptr : fds.data(), fds.size(), timeout);
    for (size_t i = 0; i < sources.size(); ++i) {
        size_t begin = starts[i];
        sources[i]->Process(fds.data() + begin, starts[i + 1] - begin);
    }
}

bool QueueEmpty() {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.queues.find(ThreadId());
    return it == t.queues.end() || it->second.empty();
}

}  // namespace

bool RegisterWindowClass(const char* className, WindowProc proc, int extraBytes) {
    if (!className || !proc || extraBytes < 0) return false;
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.classes.emplace(className, WindowClass{proc, extraBytes}).second;
}

void UnregisterWindowClass(const char* className) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.classes.erase(className ? className : "");
}

Hwnd CreateHiddenWindow(const char* className) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto cls = t.classes.find(className ? className : "");
    if (cls == t.classes.end()) return nullptr;
    uintptr_t handle = t.nextHandle++;
    Window w;
    w.className = cls->first;
    w.proc = cls->second.proc;
    w.thread = ThreadId();
    w.extra.assign(std::max<size_t>(cls->second.extraBytes, sizeof(void*)), 0);
    t.windows.emplace(handle, std::move(w));
    return reinterpret_cast<Hwnd>(handle);
}

void DestroyWindow(Hwnd window) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.windows.erase(Key(window));
}

bool IsWindow(Hwnd window) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.windows.count(Key(window)) != 0;
}

void SetWindowData(Hwnd window, void* data) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.windows.find(Key(window));
    if (it != t.windows.end()) std::memcpy(it->second.extra.data(), &data, sizeof data);
}

void* GetWindowData(Hwnd window) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.windows.find(Key(window));
    void* data = nullptr;
    if (it != t.windows.end()) std::memcpy(&data, it->second.extra.data(), sizeof data);
    return data;
}

LResult DefWindowProc(Hwnd, uint32_t, WParam, LParam) {
    return 0;
}

bool PostMessage(Hwnd window, uint32_t message, WParam wParam, LParam lParam) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // No window: a message for the calling thread itself.
    if (!window) {
        t.queues[ThreadId()].push_back(Message{nullptr, message, wParam, lParam});
        return true;
    }
    auto it = t.windows.find(Key(window));
    if (it == t.windows.end()) return false;
    t.queues[it->second.thread].push_back(Message{window, message, wParam, lParam});
    return true;
}

bool PeekMessage(Message* out) {
    if (QueueEmpty()) PollSources(0);
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.queues.find(ThreadId());
    if (it == t.queues.end() || it->second.empty()) return false;
    *out = it->second.front();
    it->second.pop_front();
    return true;
}

void TranslateAndDispatch(const Message& message) {
    WindowProc proc = nullptr;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.windows.find(Key(message.window));
        if (it != t.windows.end()) proc = it->second.proc;
    }
    // Thread messages (no window) and messages for destroyed windows are dropped.
    if (proc) proc(message.window, message.message, message.wParam, message.lParam);
}

void WaitForMessage(uint32_t milliseconds) {
    if (!QueueEmpty()) return;
    PollSources(static_cast<int>(milliseconds));
}

void PostQuitMessage(int exitCode) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.queues[ThreadId()].push_back(
        Message{nullptr, kWmQuit, static_cast<WParam>(static_cast<intptr_t>(exitCode)), 0});
}

uint32_t RegisterWindowMessage(const char* name) {
    if (!name || !*name) return 0;
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.registeredMessages.find(key);
    if (it != t.registeredMessages.end()) return it->second;
    const uint32_t number =
        kFirstRegisteredMessage + static_cast<uint32_t>(t.registeredMessages.size());
    if (number > kLastRegisteredMessage) return 0;
    t.registeredMessages.emplace(std::move(key), number);
    return number;
}

namespace posix {

void AddReadinessSource(ReadinessSource* source) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (std::find(t.sources.begin(), t.sources.end(), source) == t.sources.end())
        t.sources.push_back(source);
}

void RemoveReadinessSource(ReadinessSource* source) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.sources.erase(std::remove(t.sources.begin(), t.sources.end(), source), t.sources.end());
}

uint64_t WindowThread(Hwnd window) {
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.windows.find(Key(window));
    return it == t.windows.end() ? 0 : it->second.thread;
}

uint64_t CurrentThread() {
    return ThreadId();
}

}  // namespace posix
}  // namespace tessaro::platform

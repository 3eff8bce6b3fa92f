// The built DLL as a host sees it: loaded by name, every component reached through its
// undecorated exports, and unloaded and loaded again within one process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/messages.h"
#include "tessaro/tessaro.h"

namespace {

// Loads the built library at run time, looks up each component's functions as the component name
// plus a suffix, and runs one instance from Init to Close. The component names come from a list
// the build passes in. Problems are gathered into one string, so a single run reports all failing
// components, and an empty string means success. The whole cycle runs twice to show that unloading
// leaves nothing that disturbs the next load.
constexpr const char* kLibrary = "tessaro.dll";

// The build's list of components, "A,B,C".
std::vector<std::string> Components() {
    std::vector<std::string> names;
    std::stringstream list(TESSARO_DLL_COMPONENTS);
    // Empty pieces are dropped: "A,,B" gives A and B, and an empty list gives no names at all.
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

using InitFn = TessaroInstance*(TESSARO_CALL*)(intptr_t, EventCallback);
using CloseFn = intptr_t(TESSARO_CALL*)(TessaroInstance*);
using LastErrorFn = const char*(TESSARO_CALL*)(TessaroInstance*);
using CheckIndexFn = intptr_t(TESSARO_CALL*)(TessaroInstance*, int32_t, int32_t);

template <class Fn>
Fn Export(HMODULE dll, const std::string& name) {
    // A missing export comes back as null, which the caller must check. Fn has to match the
    // export's real signature and calling convention, since the cast checks neither.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name.c_str())));
}

// Creates and closes one instance of every component; returns what went wrong.
std::string ExerciseEveryComponent(HMODULE dll) {
    std::string problems;
    for (const std::string& name : Components()) {
        auto init = Export<InitFn>(dll, name + "_Init");
        auto close = Export<CloseFn>(dll, name + "_Close");
        auto lastError = Export<LastErrorFn>(dll, name + "_GetLastError");
        auto checkIndex = Export<CheckIndexFn>(dll, name + "_CheckIndex");
        if (!init || !close || !lastError || !checkIndex) {
            problems += " " + name + ": export missing;";
            continue;
        }
        // On 32-bit x86 a stdcall function with 8 bytes of arguments is decorated as "@8"; that
        // form must not be exported.
        if (GetProcAddress(dll, (name + "_Init@8").c_str()))
            problems += " " + name + ": decorated;";
        TessaroInstance* instance = init(0, nullptr);
        if (!instance) {
            problems += " " + name + ": Init failed;";
            continue;
        }
        lastError(instance);
        if (checkIndex(instance, 9999, -1) != 0) problems += " " + name + ": CheckIndex;";
        if (close(instance) != 0) problems += " " + name + ": Close;";
    }
    return problems;
}

TEST(Dll, LoadsWithoutRuntimeDllsAndUnloads) {
    HMODULE dll = LoadLibraryA(kLibrary);
    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    EXPECT_TRUE(FreeLibrary(dll));
}

TEST(Dll, EveryComponentWorksAgainAfterAnUnload) {
    // Without this the loop below would pass without having tested a component.
    if (Components().empty()) GTEST_SKIP() << "the library has no components yet";
    for (int round = 1; round <= 2; ++round) {
        HMODULE dll = LoadLibraryA(kLibrary);
        ASSERT_NE(dll, nullptr) << "round " << round;
        EXPECT_EQ(ExerciseEveryComponent(dll), "") << "round " << round;
        EXPECT_TRUE(FreeLibrary(dll));
        // FreeLibrary only drops one reference. A null handle here proves that the module has
        // really left the process, so the second round starts from a fresh load.
        ASSERT_EQ(GetModuleHandleA(kLibrary), nullptr) << "still loaded";
        // A class left behind would outlive its window procedure.
        WNDCLASSA cls{};
        EXPECT_FALSE(GetClassInfoA(dll, tessaro::kSocketWindowClass, &cls)) << "round " << round;
    }
}

}  // namespace

# Cross build of the 32-bit Windows DLL and its tests with MinGW-w64 (i686). Pass it as an
# absolute path: -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_tc i686-w64-mingw32)

# The -posix variant: the -win32 one has no std::mutex/std::thread, which googletest needs.
# Debian's unsuffixed i686-w64-mingw32-g++ points to -win32, so name them explicitly.
set(CMAKE_C_COMPILER ${_tc}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tc}-g++-posix)
set(CMAKE_RC_COMPILER ${_tc}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_tc})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libgcc, libstdc++ and winpthread: the DLL and the test executables import only
# system DLLs, so nothing has to be copied beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests run the executables through Wine, by a wrapper that tells
# a crash of Wine itself after a finished test from a failure (tools/wine-test.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-test.sh CACHE FILEPATH
    "runs the Windows executables" FORCE)

// Local file services: opening, creating, reading, writing, seeking, sizing and deleting files,
// temporary file names and the path separator rule. Shaped after the Win32 file functions;
// win32/ passes them through, posix/ maps them onto file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro::platform {

using FileHandle = intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

// Longest file name the services take, without its NUL (the system's MAX_PATH less one).
inline constexpr size_t kMaxFileName = 259;

// Who else may open a file while we hold it open for reading.
enum FileShare : uint32_t {
    kShareNone = 0,
    kShareRead = 1,
    kShareWrite = 2,
};

enum class CreateStatus {
    Created,
    Exists,  // the file exists and replacing it was not asked for
    Failed,
};

// Opens an existing regular file for reading, with the sequential-scan hint.
FileHandle FileOpenForRead(const char* name, uint32_t share = kShareRead);
// Creates a file for exclusive writing with the sequential-scan hint: replaces an existing
// file when `replace` is true, refuses to (CreateStatus::Exists) when it is false.
FileHandle FileCreateForWrite(const char* name, bool replace, CreateStatus* status = nullptr);
// Opens an existing regular file for exclusive writing, at its start and without cutting it
// (a transfer that resumes in the middle of it).
FileHandle FileOpenForWrite(const char* name);
// Reads up to `size` bytes; `*done` is 0 at the end of the file. False on a read error.
bool FileRead(FileHandle file, void* buffer, uint32_t size, uint32_t* done);
// Writes all `size` bytes or fails.
bool FileWrite(FileHandle file, const void* data, uint32_t size);
enum class SeekFrom { Begin, Current, End };
bool FileSeek(FileHandle file, int64_t offset, SeekFrom from = SeekFrom::Begin);
bool FileSize(FileHandle file, uint64_t* size);
void FileClose(FileHandle file);
bool FileDelete(const char* name);

// Creates a new file for reading and writing, exclusively (it never opens one that exists, a
// link included), under a name nobody can predict in the system's temporary directory, the
// name starting with `prefix`; only the process's own user may open it. The name goes to
// `name` (`size` bytes, at least kMaxFileName + 1). kInvalidFile when no file could be made.
FileHandle FileCreateTemporary(const char* prefix, char* name, size_t size);
// The same file, closed at once: only its name is returned.
bool MakeTemporaryFileName(const char* prefix, char* buffer, size_t size);

// Characters that end a directory part of a path. The backslash and the slash on every
// platform (a name from foreign data must not pass either), and on Win32 also the colon of a
// drive or stream name.
bool IsPathSeparator(char c);

}  // namespace tessaro::platform

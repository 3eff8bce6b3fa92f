/*
 * Puts the program's file calls on top of the Win32 ANSI file functions. A FileHandle is the Win32
 * HANDLE in another type: FromHandle turns INVALID_HANDLE_VALUE into kInvalidFile, and Handle
 * converts back for each call. The caller owns what an open or create returns and ends it with
 * FileClose. Temporary files combine a random name, create-new semantics and the OwnerOnly access
 * list.
 */
#include "platform/win32/win32.h"

#include "platform/files.h"

#include <cstdio>

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);  // RtlGenRandom

namespace tessaro::platform {
namespace {

// Only a name collision uses up another try; other errors end the loop at once.
constexpr int kTemporaryNameTries = 16;

// A security descriptor whose access list grants everything to the process's user and
// nothing to anybody else, inherited from nowhere.
class OwnerOnly {
public:
    // An early return leaves ok_ false. The descriptor keeps pointers into this object, so it must
    // stay in place, uncopied, while in use.
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD needed = 0;
        GetTokenInformation(token, TokenUser, user_, sizeof user_, &needed);
        const bool haveUser = GetTokenInformation(token, TokenUser, user_, sizeof user_, &needed);
        CloseHandle(token);
        if (!haveUser) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        // Order matters: the list is initialised before its entry is added, and the descriptor
        // before the list is attached. SE_DACL_PROTECTED keeps the directory's inheritable entries
        // out.
        ok_ = InitializeAcl(reinterpret_cast<PACL>(acl_), sizeof acl_, ACL_REVISION) &&
              AddAccessAllowedAce(reinterpret_cast<PACL>(acl_), ACL_REVISION, GENERIC_ALL, sid) &&
              InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<PACL>(acl_), FALSE) &&
              SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    }
    // Null would mean default security to CreateFileA, so callers check Ok() first.
    SECURITY_ATTRIBUTES* Attributes() { return ok_ ? &attributes_ : nullptr; }
    bool Ok() const { return ok_; }

private:
    // The longest SID is 68 bytes: with a 16-byte TOKEN_USER that makes 84, and as the single
    // entry of acl_ also 84.
    alignas(8) char user_[128] = {};
    alignas(8) char acl_[256] = {};
    SECURITY_DESCRIPTOR descriptor_ = {};
    SECURITY_ATTRIBUTES attributes_ = {};
    bool ok_ = false;
};

HANDLE Handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}
FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(handle);
}

}  // namespace

// Share bits say what other openers may do meanwhile; 0 makes the open exclusive.
FileHandle FileOpenForRead(const char* name, uint32_t share) {
    if (!name || !*name) return kInvalidFile;
    DWORD mode = ((share & kShareRead) ? FILE_SHARE_READ : 0) |
                 ((share & kShareWrite) ? FILE_SHARE_WRITE : 0);
    return FromHandle(CreateFileA(name, GENERIC_READ, mode, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

FileHandle FileCreateForWrite(const char* name, bool replace, CreateStatus* status) {
    CreateStatus ignored;
    if (!status) status = &ignored;
    *status = CreateStatus::Failed;
    if (!name || !*name) return kInvalidFile;
    HANDLE handle =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Exists can only come from CREATE_NEW: CREATE_ALWAYS also sets ERROR_ALREADY_EXISTS when it
    // replaces a file, but then the handle is valid.
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            *status = CreateStatus::Exists;
        return kInvalidFile;
    }
    *status = CreateStatus::Created;
    return FromHandle(handle);
}

// Existing content is kept, so writing starts over it at offset 0 without truncating.
FileHandle FileOpenForWrite(const char* name) {
    if (!name || !*name) return kInvalidFile;
    return FromHandle(CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// End of file is success with *done set to 0.
bool FileRead(FileHandle file, void* buffer, uint32_t size, uint32_t* done) {
    DWORD n = 0;
    BOOL ok = ReadFile(Handle(file), buffer, size, &n, nullptr);
    *done = ok ? n : 0;
    return ok != FALSE;
}

bool FileWrite(FileHandle file, const void* data, uint32_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD n = 0;
        // Treating zero bytes written as failure keeps the loop from spinning; earlier pieces may
        // already be in the file.
        if (!WriteFile(Handle(file), p, size, &n, nullptr) || n == 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

bool FileSeek(FileHandle file, int64_t offset, SeekFrom from) {
    DWORD method = from == SeekFrom::Begin     ? FILE_BEGIN
                   : from == SeekFrom::Current ? FILE_CURRENT
                                               : FILE_END;
    // The offset travels as two halves: 0x100000005 becomes high 1 and low 5.
    LONG high = static_cast<LONG>(offset >> 32);
    // 0xFFFFFFFF is also a valid low half, so only a last error cleared beforehand tells failure
    // from success.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(Handle(file), static_cast<LONG>(offset & 0xffffffff), &high, method);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool FileSize(FileHandle file, uint64_t* size) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(Handle(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

void FileClose(FileHandle file) {
    if (file != kInvalidFile) CloseHandle(Handle(file));
}

bool FileDelete(const char* name) {
    return name && DeleteFileA(name) != FALSE;
}

FileHandle FileCreateTemporary(const char* prefix, char* name, size_t size) {
    if (!name || size == 0) return kInvalidFile;
    name[0] = '\0';
    char dir[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, dir);
    // A result of MAX_PATH or more is the size needed, and dir was not filled.
    if (n == 0 || n >= MAX_PATH) return kInvalidFile;
    OwnerOnly security;
    if (!security.Ok()) return kInvalidFile;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        unsigned char random[8];
        if (!SystemFunction036(random, sizeof random)) return kInvalidFile;
        // Eight bytes give 16 hex digits plus a NUL; each snprintf overwrites the previous NUL.
        char unique[2 * sizeof random + 1];
        for (size_t i = 0; i < sizeof random; ++i)
            std::snprintf(unique + 2 * i, 3, "%02x", static_cast<unsigned>(random[i]));
        const int length =
            std::snprintf(name, size, "%s%s%s.tmp", dir, prefix ? prefix : "", unique);
        // Another random name has the same length, so retrying would not help.
        if (length < 0 || static_cast<size_t>(length) >= size) break;
        // CREATE_NEW never opens what exists, so nothing planted under the name is used.
        HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, security.Attributes(),
                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return FromHandle(handle);
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    name[0] = '\0';
    return kInvalidFile;
}

// Leaves the empty file on disk to hold the name; deleting it is up to the caller.
bool MakeTemporaryFileName(const char* prefix, char* buffer, size_t size) {
    const FileHandle file = FileCreateTemporary(prefix, buffer, size);
    FileClose(file);
    return file != kInvalidFile;
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/' || c == ':';
}

}  // namespace tessaro::platform

/*
 * Implements the file services on plain descriptors, with the descriptor itself carried in the
 * handle. Opening an existing file goes through one helper that admits regular files only, while
 * creation calls the system directly. Reads and writes hide interruptions by signals, and failures
 * come back as false or kInvalidFile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace tessaro::platform {
namespace {

constexpr const char* kTempDirVariable = "TMPDIR";
constexpr const char* kDefaultTempDir = "/tmp";
constexpr mode_t kCreateMode = 0666;  // less the umask, as for any new file

int Fd(FileHandle file) {
    return static_cast<int>(file);
}

// An existing file opened with `flags`, or -1. Like the system this is shaped after, only
// regular files open: a directory or a pipe has no size to read to or a place to resume at.
int OpenRegular(const char* name, int flags) {
    if (!name || !*name) return -1;
    const int fd = open(name, flags | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    // Checks the open descriptor instead of the name, so the file examined is surely the one
    // opened, even if the name is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The share mode has no effect here. A length of 0 extends the hint to the end of the file, and
// its result is ignored because reading works without it.
FileHandle FileOpenForRead(const char* name, uint32_t) {
    const int fd = OpenRegular(name, O_RDONLY);
    if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd >= 0 ? fd : kInvalidFile;
}

FileHandle FileCreateForWrite(const char* name, bool replace, CreateStatus* status) {
    CreateStatus ignored;
    if (!status) status = &ignored;
    *status = CreateStatus::Failed;
    if (!name || !*name) return kInvalidFile;
    // O_EXCL makes the existence test and the creation one step, so two processes cannot both
    // create the file. That is where EEXIST below comes from.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    int fd = open(name, flags, kCreateMode);
    if (fd < 0) {
        if (errno == EEXIST) *status = CreateStatus::Exists;
        return kInvalidFile;
    }
    *status = CreateStatus::Created;
    return fd;
}

FileHandle FileOpenForWrite(const char* name) {
    const int fd = OpenRegular(name, O_WRONLY);
    return fd >= 0 ? fd : kInvalidFile;
}

// May deliver fewer bytes than asked before the end of the file; only a `*done` of 0 for a nonzero
// size means the end.
bool FileRead(FileHandle file, void* buffer, uint32_t size, uint32_t* done) {
    *done = 0;
    for (;;) {
        ssize_t n = read(Fd(file), buffer, size);
        if (n >= 0) {
            *done = static_cast<uint32_t>(n);
            return true;
        }
        if (errno != EINTR) return false;
    }
}

// Loops because the system may take only a part: of 10 bytes with 4 accepted, the next round
// starts 4 further on with 6 left. A failure can leave some of the data written.
bool FileWrite(FileHandle file, const void* data, uint32_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(Fd(file), p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress and no error would otherwise repeat forever.
        if (n == 0) return false;
        p += n;
        size -= static_cast<uint32_t>(n);
    }
    return true;
}

bool FileSeek(FileHandle file, int64_t offset, SeekFrom from) {
    int whence = from == SeekFrom::Begin     ? SEEK_SET
                 : from == SeekFrom::Current ? SEEK_CUR
                                             : SEEK_END;
    return lseek(Fd(file), static_cast<off_t>(offset), whence) != static_cast<off_t>(-1);
}

// Leaves the file position where it is, and `*size` untouched on failure.
bool FileSize(FileHandle file, uint64_t* size) {
    struct stat info {};
    if (fstat(Fd(file), &info) != 0) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

void FileClose(FileHandle file) {
    if (file != kInvalidFile) close(Fd(file));
}

bool FileDelete(const char* name) {
    return name && unlink(name) == 0;
}

// With TMPDIR "/var/tmp" and prefix "ab" the pattern is "/var/tmp/abXXXXXX", 17 characters, so
// `size` must be at least 18. Once `name` is known to be usable, every failure leaves it empty.
FileHandle FileCreateTemporary(const char* prefix, char* name, size_t size) {
    if (!name || size == 0) return kInvalidFile;
    name[0] = '\0';
    const char* dir = std::getenv(kTempDirVariable);
    if (!dir || !*dir) dir = kDefaultTempDir;
    std::string pattern = dir;
    if (pattern.back() != '/') pattern += '/';
    pattern += prefix ? prefix : "";
    pattern += "XXXXXX";
    if (pattern.size() + 1 > size) return kInvalidFile;
    // mkostemp writes the final name over the six X's, so the pattern has to sit in the caller's
    // writable buffer.
    std::memcpy(name, pattern.c_str(), pattern.size() + 1);
    // O_EXCL creation with mode 0600 and a random name.
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        name[0] = '\0';
        return kInvalidFile;
    }
    return fd;
}

// The empty file stays on disk and keeps the name taken; removing it is up to the caller.
// FileClose ignores kInvalidFile, so the failure case needs no branch.
bool MakeTemporaryFileName(const char* prefix, char* buffer, size_t size) {
    const FileHandle file = FileCreateTemporary(prefix, buffer, size);
    FileClose(file);
    return file != kInvalidFile;
}

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace tessaro::platform

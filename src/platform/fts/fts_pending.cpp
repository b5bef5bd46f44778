// Entries left for later: the marks file "<index>-pending" beside an index
// (see fts.h). Its first line is a tag of its own ("#" and random digits),
// new for every file made, then one record number a line. A drop removes the
// lines that were read by putting a new file with the rest in place (or
// removing the file when nothing else is in it), so a drop that comes late
// finds another tag and removes nothing.

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "platform/fts/fts.h"

namespace {

// The lock of the marks file is held for one read or write of it; a
// program that holds it longer is stuck.
constexpr std::chrono::seconds kLockLimit{5};

std::string MarksFile(const char* indexFileName) { return std::string(indexFileName) + "-pending"; }

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The answer to an open of the marks file that failed with `error`.
int OpenError(int error) {
    switch (error) {
        case ELOOP:   // a symbolic link (O_NOFOLLOW)
        case EISDIR:  // a folder opened for writing
        case ENXIO:   // a FIFO without reader, a device without its driver
            return kFtsErrNotAFile;
        case EACCES:
        case EPERM:
        case EROFS:
            return kFtsErrReadOnly;
        default:
            return kFtsErrWrite;
    }
}

// Opens the marks file and locks it (F_RDLCK to read, F_WRLCK to change it),
// made when missing with `create`. Only a regular file is opened as the
// marks: the name is not followed when it is a symbolic link (its marks
// would go to the file it points to, and a drop would remove the link), and
// the open does not wait (a FIFO's open waits for its other end); anything
// but a regular file answers kFtsErrNotAFile. The file locked is the one at
// the name: one that a drop removed or replaced meanwhile is left for the
// new one. False with `err` 0 when there is no file (and none is to be
// made), or a negative error code.
bool OpenLocked(const std::string& path, short type, bool create, Descriptor& file, int& err) {
    err = 0;
    const auto until = std::chrono::steady_clock::now() + kLockLimit;
    for (;;) {
        const int flags = (type == F_WRLCK ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0) | O_NOFOLLOW |
                          O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        file.fd = ::open(path.c_str(), flags, 0644);
        if (file.fd < 0) {
            if (errno != ENOENT || create) err = OpenError(errno);
            return false;
        }
        struct stat held {};
        if (::fstat(file.fd, &held) != 0) {
            err = kFtsErrWrite;
            return false;
        }
        if (!S_ISREG(held.st_mode)) {
            err = kFtsErrNotAFile;
            return false;
        }
        // A regular file's reads and writes wait as usual.
        const int status = ::fcntl(file.fd, F_GETFL);
        if (status < 0 || ::fcntl(file.fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            err = kFtsErrWrite;
            return false;
        }
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        while (::fcntl(file.fd, F_OFD_SETLK, &lock) != 0) {
            if (errno != EAGAIN && errno != EACCES) break;  // no such locks here: without
            if (std::chrono::steady_clock::now() >= until) {
                err = kFtsErrBusy;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        struct stat named {};
        if (::fstat(file.fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return true;
        ::close(file.fd);
        file.fd = -1;
        if (std::chrono::steady_clock::now() >= until) {
            err = kFtsErrBusy;
            return false;
        }
    }
}

bool ReadAll(int fd, std::string& out) {
    out.clear();
    char part[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, part, sizeof part, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(part, size_t(n));
        at += n;
    }
}

bool WriteAll(int fd, const std::string& bytes, off_t at) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The first line of a new marks file.
std::string NewGeneration() {
    std::random_device random;
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    std::string line(1, '#');
    line += std::to_string(tag);
    line.push_back('\n');
    return line;
}

// The tag of a marks file's bytes (its first line, if it is one).
std::string GenerationOf(const std::string& bytes) {
    if (bytes.empty() || bytes[0] != '#') return {};
    const size_t end = bytes.find('\n');
    return end == std::string::npos ? std::string() : bytes.substr(0, end + 1);
}

}  // namespace

int FtsMarkPending(const char* indexFileName, int recNo) {
    if (!indexFileName || !*indexFileName || recNo < 1) return kFtsErrArgument;
    Descriptor file;
    int err = 0;
    if (!OpenLocked(MarksFile(indexFileName), F_WRLCK, true, file, err)) return err;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return kFtsErrWrite;
    std::string line;
    if (info.st_size == 0) {
        line = NewGeneration();
    } else {
        // A line cut short (its writer died) does not swallow this one.
        char last = '\n';
        if (::pread(file.fd, &last, 1, info.st_size - 1) != 1) return kFtsErrWrite;
        if (last != '\n') line.push_back('\n');
    }
    line += std::to_string(recNo);
    line.push_back('\n');
    if (WriteAll(file.fd, line, info.st_size)) return 0;
    // No part of the line stays: a later mark would complete it into
    // another number.
    (void)!::ftruncate(file.fd, info.st_size);
    return kFtsErrWrite;
}

int FtsPending(const char* indexFileName, FtsPendingMarks& marks) {
    marks = {};
    if (!indexFileName || !*indexFileName) return kFtsErrArgument;
    Descriptor file;
    int err = 0;
    if (!OpenLocked(MarksFile(indexFileName), F_RDLCK, false, file, err)) return err;
    std::string bytes;
    if (!ReadAll(file.fd, bytes)) return kFtsErrUnusable;
    marks.generation = GenerationOf(bytes);
    // Whole lines only.
    const size_t end = bytes.rfind('\n');
    marks.end = end == std::string::npos ? 0 : static_cast<long long>(end + 1);
    for (size_t at = marks.generation.size(); at < size_t(marks.end);) {
        const size_t next = bytes.find('\n', at);
        int recNo = 0;
        const auto [stop, ec] = std::from_chars(bytes.data() + at, bytes.data() + next, recNo);
        if (ec == std::errc() && stop == bytes.data() + next && recNo > 0) marks.recNos.push_back(recNo);
        at = next + 1;
    }
    std::sort(marks.recNos.begin(), marks.recNos.end());
    marks.recNos.erase(std::unique(marks.recNos.begin(), marks.recNos.end()), marks.recNos.end());
    return 0;
}

int FtsDropPending(const char* indexFileName, const FtsPendingMarks& marks) {
    if (!indexFileName || !*indexFileName) return kFtsErrArgument;
    if (marks.end == 0) return 0;
    const std::string path = MarksFile(indexFileName);
    Descriptor file;
    int err = 0;
    if (!OpenLocked(path, F_WRLCK, false, file, err)) return err;
    std::string bytes;
    if (!ReadAll(file.fd, bytes)) return kFtsErrUnusable;
    // Another file than the one read: those marks were dropped already, and
    // the ones now there came later.
    if (GenerationOf(bytes) != marks.generation || bytes.size() < size_t(marks.end)) return 0;
    if (bytes.size() == size_t(marks.end))
        return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : kFtsErrWrite;
    // Marks made after the read stay, in a new file put in its place.
    const std::string rest = NewGeneration() + bytes.substr(size_t(marks.end));
    // (Whatever a drop that died left under the new file's name goes first;
    // the new file is made by this drop, never an existing one opened.)
    const std::string made = path + ".new";
    if (::unlink(made.c_str()) != 0 && errno != ENOENT) return OpenError(errno);
    Descriptor neu;
    neu.fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (neu.fd < 0) return OpenError(errno);
    if (!WriteAll(neu.fd, rest, 0) || ::fsync(neu.fd) != 0 || ::rename(made.c_str(), path.c_str()) != 0) {
        ::unlink(made.c_str());
        return kFtsErrWrite;
    }
    return 0;
}

// Entries left for later: the marks file "<index>-pending" beside an index
// (see fts.h). Its first line is a tag of its own ("#" and random digits),
// new for every file made, then one mark a line: the record number, a blank,
// the kind ("w" the record is written, "o" owned by the program that is
// about to write it) and the mark's identity (its program, "/", a number
// counted up in that program); a line of a number alone (an older file's)
// counts as "w". A drop removes the lines that were read by putting a new
// file with the rest in place (or, when nothing else is in it, by writing
// the file anew in place with a new tag alone: the file is made once, and
// only then is its folder synced): the marked lines by their identity, a
// number alone by its place in the file read, so a drop that comes late
// finds another tag and removes none of those.
#include "platform/core/child_start.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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
        if (fd >= 0) lx::OfdClose(fd);  // (it may hold the marks file's lock)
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

// ---------------------------------------------------------------- who marks
//
// A mark's identity names its program: this machine (a hash of its name),
// its boot (the kernel's boot id), the process id and the process's start
// time. A program on this machine and boot is alive while a process of that
// id with that start time runs; one of another boot of this machine has
// ended. Of a program on another machine nothing can be told: it counts as
// alive.

uint64_t Fnv(std::string_view text) {
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string ReadSmallFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Hex(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[size_t(i)] = kDigits[value & 15];
    return text;
}

// The start time of process `pid` (field 22 of its stat), empty when it
// does not run.
std::string StartTime(pid_t pid) {
    const std::string stat = ReadSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // The name in brackets may hold blanks: the fields are counted after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int n = 3; n <= 22 && (fields >> field); ++n)
        if (n == 22) return field;
    return {};
}

struct Machine {
    std::string host, boot;
};

const Machine& ThisMachine() {
    static const Machine machine = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        std::string boot = ReadSmallFile("/proc/sys/kernel/random/boot_id");
        boot.erase(std::remove_if(boot.begin(), boot.end(), [](char c) { return !std::isxdigit(uint8_t(c)); }),
                   boot.end());
        return Machine{Hex(Fnv(name), 16), boot.substr(0, 16)};
    }();
    return machine;
}

// This program's part of a mark's identity ("host.boot.pid.start"); made
// anew in a forked child.
std::string ThisProgram() {
    static std::mutex guard;
    static pid_t madeFor = 0;
    static std::string program;
    const std::lock_guard lock(guard);
    const pid_t pid = ::getpid();
    if (madeFor != pid) {
        const Machine& m = ThisMachine();
        program = m.host + "." + m.boot + "." + std::to_string(pid) + "." + StartTime(pid);
        madeFor = pid;
    }
    return program;
}

std::atomic<unsigned long long> gMarkNumber{0};

// Whether the program of a mark's identity may still write its record.
bool StillAtWork(std::string_view program, std::map<std::string, bool, std::less<>>& known) {
    if (const auto it = known.find(program); it != known.end()) return it->second;
    bool alive = true;
    const Machine& m = ThisMachine();
    std::vector<std::string_view> parts;
    for (size_t at = 0; parts.size() < 4;) {
        const size_t dot = program.find('.', at);
        parts.push_back(program.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    if (parts.size() == 4 && parts[0] == m.host) {
        if (parts[1] != m.boot) {
            alive = false;  // this machine was started again since
        } else {
            pid_t pid = 0;
            const auto [end, ec] = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), pid);
            alive = ec == std::errc() && pid > 0 && StartTime(pid) == parts[3];
        }
    }
    known.emplace(std::string(program), alive);
    return alive;
}

// ---------------------------------------------------------------- the file

// Opens the marks file and locks it (F_RDLCK to read, F_WRLCK to change it),
// made when missing with `create`. Only a regular file of one name is
// opened as the marks: the name is not followed when it is a symbolic link
// (its marks would go to the file it points to, and a drop would remove the
// link), a file with another name as well (a hard link: the marks would be
// written into that other file) is left alone, and the open does not wait
// (a FIFO's open waits for its other end); anything else answers
// kFtsErrNotAFile. The file locked is the one at the name: one that a drop
// removed or replaced meanwhile is left for the new one. False with `err` 0
// when there is no file (and none is to be made), or a negative error code.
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
        if (!S_ISREG(held.st_mode) || held.st_nlink > 1) {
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
        while (lx::OfdLockCall(file.fd, F_OFD_SETLK, &lock) != 0) {
            if (errno != EAGAIN && errno != EACCES) break;  // no such locks here: without
            if (std::chrono::steady_clock::now() >= until) {
                err = kFtsErrBusy;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        struct stat named {};
        if (::fstat(file.fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            // (A second name given while the lock was waited for.)
            if (held.st_nlink > 1) {
                err = kFtsErrNotAFile;
                return false;
            }
            return true;
        }
        lx::OfdClose(file.fd);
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

bool SyncFolderOf(const std::string& path) {
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    FtsNoteSync(folder);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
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

// One line of the marks.
struct Line {
    int recNo = 0;
    char kind = 'w';
    std::string_view id;       // empty for a number alone
    std::string_view program;  // the part of `id` before "/"
    size_t at = 0, end = 0;    // its bytes (with the line end)
};

// The whole mark lines of a marks file's bytes after its tag, up to `stop`.
std::vector<Line> Lines(const std::string& bytes, size_t from, size_t stop) {
    std::vector<Line> lines;
    for (size_t at = from; at < stop;) {
        const size_t next = bytes.find('\n', at);
        if (next == std::string::npos || next >= stop) break;
        const std::string_view text(bytes.data() + at, next - at);
        Line line;
        line.at = at;
        line.end = next + 1;
        at = next + 1;
        const size_t blank = text.find(' ');
        const std::string_view number = text.substr(0, blank);
        const auto [stop2, ec] = std::from_chars(number.data(), number.data() + number.size(), line.recNo);
        if (ec != std::errc() || stop2 != number.data() + number.size() || line.recNo < 1) continue;
        if (blank != std::string_view::npos) {
            const std::string_view rest = text.substr(blank + 1);
            if (rest.size() < 2 || (rest[0] != 'w' && rest[0] != 'o')) continue;
            line.kind = rest[0];
            line.id = rest.substr(1);
            line.program = line.id.substr(0, line.id.find('/'));
        }
        lines.push_back(line);
    }
    return lines;
}

// The identity by which a drop finds a line it read: the mark's own, or for
// a number alone its place in the file (valid in that file only).
std::string DropId(const Line& line) {
    if (!line.id.empty()) return std::string(line.id);
    std::string id(1, '@');
    id.append(std::to_string(line.at));
    return id;
}

}  // namespace

int FtsMarkPending(const char* indexFileName, const std::vector<int>& recNos, bool owned, FtsPendingMarks* made) {
    if (made) *made = {};
    if (!indexFileName || !*indexFileName) return kFtsErrArgument;
    if (std::any_of(recNos.begin(), recNos.end(), [](int r) { return r < 1; })) return kFtsErrArgument;
    if (recNos.empty()) return 0;
    const std::string path = MarksFile(indexFileName);
    Descriptor file;
    int err = 0;
    if (!OpenLocked(path, F_WRLCK, true, file, err)) return err;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return kFtsErrWrite;
    std::string lines;
    if (info.st_size == 0) {
        lines = NewGeneration();
    } else {
        // A line cut short (its writer died) does not swallow these.
        char last = '\n';
        if (::pread(file.fd, &last, 1, info.st_size - 1) != 1) return kFtsErrWrite;
        if (last != '\n') lines.push_back('\n');
    }
    const std::string program = ThisProgram();
    FtsPendingMarks marks;
    for (const int recNo : recNos) {
        std::string id = program + "/" + std::to_string(++gMarkNumber);
        lines += std::to_string(recNo) + ' ' + (owned ? 'o' : 'w') + id + '\n';
        marks.ids.push_back(std::move(id));
        marks.recNos.push_back(recNo);
    }
    // The marks are on the disk before the call returns: a record written
    // after it is never on the disk without them.
    if (WriteAll(file.fd, lines, info.st_size) && (FtsNoteSync(path), ::fdatasync(file.fd) == 0) &&
        (info.st_size > 0 || SyncFolderOf(path))) {
        std::sort(marks.recNos.begin(), marks.recNos.end());
        marks.recNos.erase(std::unique(marks.recNos.begin(), marks.recNos.end()), marks.recNos.end());
        if (!owned) marks.free = marks.recNos;
        if (made) *made = std::move(marks);
        return 0;
    }
    // No part of the lines stays: a later mark would complete one into
    // another number.
    (void)!::ftruncate(file.fd, info.st_size);
    return kFtsErrWrite;
}

int FtsMarkPending(const char* indexFileName, int recNo) {
    if (recNo < 1) return kFtsErrArgument;
    return FtsMarkPending(indexFileName, std::vector<int>{recNo}, false, nullptr);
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
    std::map<std::string, bool, std::less<>> atWork;
    const std::string self = ThisProgram();
    for (const Line& line : Lines(bytes, marks.generation.size(), size_t(marks.end))) {
        marks.recNos.push_back(line.recNo);
        // A mark owned by a program still at work (this one included) is
        // its own: that program may not have written the record yet.
        if (line.kind == 'o' && (line.program == self || StillAtWork(line.program, atWork))) continue;
        marks.free.push_back(line.recNo);
        marks.ids.push_back(DropId(line));
    }
    for (std::vector<int>* list : {&marks.recNos, &marks.free}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return 0;
}

int FtsDropPending(const char* indexFileName, const FtsPendingMarks& marks) {
    if (!indexFileName || !*indexFileName) return kFtsErrArgument;
    if (marks.ids.empty()) return 0;
    const std::string path = MarksFile(indexFileName);
    Descriptor file;
    int err = 0;
    if (!OpenLocked(path, F_WRLCK, false, file, err)) return err;
    std::string bytes;
    if (!ReadAll(file.fd, bytes)) return kFtsErrUnusable;
    const std::string generation = GenerationOf(bytes);
    // A number alone is found by its place in the file that was read; in
    // another file those marks were dropped already, and the ones now there
    // came later.
    const bool sameFile = generation == marks.generation && bytes.size() >= size_t(marks.end);
    const std::set<std::string_view> gone(marks.ids.begin(), marks.ids.end());
    std::string rest;
    bool dropped = false;
    size_t last = generation.size();
    for (const Line& line : Lines(bytes, generation.size(), bytes.size())) {
        const bool drop = line.id.empty() ? sameFile && line.at < size_t(marks.end) && gone.count(DropId(line))
                                          : gone.count(line.id) > 0;
        if (drop)
            dropped = true;
        else
            rest.append(bytes, line.at, line.end - line.at);
        last = line.end;
    }
    if (!dropped) return 0;
    // (A line cut short at the end stays as it is: its writer may still add
    // to it.)
    rest.append(bytes, last, std::string::npos);
    if (rest.empty()) {
        // The file stays for the next mark, which then needs no sync of the
        // folder: emptied first, so a cut in between leaves no mark at all
        // (an empty file, which the next mark takes as made anew) or the
        // old ones (put again, and dropped once more).
        const std::string tag = NewGeneration();
        return ::ftruncate(file.fd, 0) == 0 && WriteAll(file.fd, tag, 0) ? 0 : kFtsErrWrite;
    }
    // The marks that stay, in a new file put in its place.
    rest = NewGeneration() + rest;
    // (Whatever a drop that died left under the new file's name goes first;
    // the new file is made by this drop, never an existing one opened.)
    const std::string made = path + ".new";
    if (::unlink(made.c_str()) != 0 && errno != ENOENT) return OpenError(errno);
    Descriptor neu;
    neu.fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (neu.fd < 0) return OpenError(errno);
    if (!WriteAll(neu.fd, rest, 0) || (FtsNoteSync(made), ::fsync(neu.fd) != 0) ||
        ::rename(made.c_str(), path.c_str()) != 0) {
        ::unlink(made.c_str());
        return kFtsErrWrite;
    }
    // The new name on the disk too: the next mark goes into the new file
    // without a sync of the folder. (The drop is made whatever this answers;
    // a folder that cannot be synced is a disk that fails the next write.)
    (void)SyncFolderOf(path);
    return 0;
}

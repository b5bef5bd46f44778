// slow_medium_fs: a slow medium for the benchmarks. A FUSE file system that
// serves a folder for reading and writing and reads its files no faster
// than a given rate, as a CD drive or a slow stick would, and counts the
// bytes it read.
//
//   slow_medium_fs <folder> <mount point> <bytes per second, 0: no limit>
//
// It runs in the foreground until it is unmounted or ended (SIGTERM, SIGINT
// or SIGHUP unmount it; "auto_unmount" has fusermount3 unmount it when it
// dies any other way). The medium reads one request at a time: each read
// waits until the reads before it are done and its own bytes have passed at
// the rate, so readahead and parallel page faults queue as on a drive.
//
// The file ".gelesen" in the mount's root (not listed) reads as
// "<bytes> <requests>\n": the bytes and read requests the medium served
// since it was mounted, followed by one such line per file read, with its
// path ("<bytes> <requests> /BILDER.DBF"). Reading it is neither slowed nor
// counted.
//
// The kernel keeps what it read of a file in its page cache across opens
// (kernel_cache), as for a kernel file system; a fresh mount starts with an
// empty cache.

#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kZaehler = "/.gelesen";

std::string gOrdner;
double gRate = 0;  // bytes per second; 0: no limit

std::mutex gMedium;
Clock::time_point gFreiAb;  // when the reads queued so far are done
struct TGelesen {
    std::uint64_t bytes = 0;
    std::uint64_t anfragen = 0;
};
TGelesen gSumme;
std::map<std::string, TGelesen> gJeDatei;

std::string Echt(const char* path) { return gOrdner + path; }

bool IstZaehler(const char* path) { return std::strcmp(path, kZaehler) == 0; }

std::string Zeile(const TGelesen& g, const std::string& pfad)
{
    char text[64];
    std::snprintf(text, sizeof text, "%20llu %20llu", static_cast<unsigned long long>(g.bytes),
                  static_cast<unsigned long long>(g.anfragen));
    return text + (pfad.empty() ? std::string() : " " + pfad) + "\n";
}

std::string ZaehlerText()
{
    std::lock_guard<std::mutex> lock(gMedium);
    std::string text = Zeile(gSumme, std::string());
    for (const auto& [pfad, g] : gJeDatei)
        text += Zeile(g, pfad);
    return text;
}

// `n` bytes of `path` were read: wait as long as the medium takes for them.
void Bremsen(const char* path, std::size_t n)
{
    Clock::time_point fertig;
    {
        std::lock_guard<std::mutex> lock(gMedium);
        gSumme.bytes += n;
        ++gSumme.anfragen;
        TGelesen& datei = gJeDatei[path];
        datei.bytes += n;
        ++datei.anfragen;
        if (gRate <= 0)
            return;
        const auto dauer = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / gRate));
        gFreiAb = std::max(gFreiAb, Clock::now()) + dauer;
        fertig = gFreiAb;
    }
    std::this_thread::sleep_until(fertig);
}

int Fehler(int ergebnis) { return ergebnis < 0 ? -errno : ergebnis; }

void* Init(fuse_conn_info*, fuse_config* cfg)
{
    // The kernel's page cache stays across opens, as on a kernel file
    // system; attributes and names are kept a second.
    cfg->kernel_cache = 1;
    cfg->use_ino = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*)
{
    if (IstZaehler(path)) {
        std::memset(st, 0, sizeof *st);
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        // Read past its end: it is read without the page cache (direct_io),
        // and a read ends where the text ends.
        st->st_size = 1 << 20;
        return 0;
    }
    return Fehler(::lstat(Echt(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* dir = ::opendir(Echt(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    ::closedir(dir);
    return 0;
}

int Open(const char* path, fuse_file_info* fi)
{
    if (IstZaehler(path)) {
        if ((fi->flags & O_ACCMODE) != O_RDONLY)
            return -EACCES;
        fi->direct_io = 1;  // read anew every time
        fi->fh = 0;
        return 0;
    }
    const int fd = ::open(Echt(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi)
{
    const int fd = ::open(Echt(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    if (IstZaehler(path)) {
        const std::string text = ZaehlerText();
        if (offset >= static_cast<off_t>(text.size()))
            return 0;
        const size_t n = std::min(size, text.size() - static_cast<size_t>(offset));
        std::memcpy(buf, text.data() + offset, n);
        return static_cast<int>(n);
    }
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
    if (n < 0)
        return -errno;
    Bremsen(path, static_cast<std::size_t>(n));
    return static_cast<int>(n);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char* path, fuse_file_info* fi)
{
    if (!IstZaehler(path))
        ::close(static_cast<int>(fi->fh));
    return 0;
}

int Flush(const char*, fuse_file_info*) { return 0; }

int Fsync(const char* path, int dataOnly, fuse_file_info* fi)
{
    if (IstZaehler(path))
        return 0;
    const int fd = static_cast<int>(fi->fh);
    return Fehler(dataOnly ? ::fdatasync(fd) : ::fsync(fd));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (fi)
        return Fehler(::ftruncate(static_cast<int>(fi->fh), size));
    return Fehler(::truncate(Echt(path).c_str(), size));
}

int Unlink(const char* path) { return Fehler(::unlink(Echt(path).c_str())); }
int MkDir(const char* path, mode_t mode) { return Fehler(::mkdir(Echt(path).c_str(), mode)); }
int RmDir(const char* path) { return Fehler(::rmdir(Echt(path).c_str())); }

int Rename(const char* from, const char* to, unsigned int flags)
{
    if (flags)
        return -EINVAL;
    return Fehler(::rename(Echt(from).c_str(), Echt(to).c_str()));
}

int ChMod(const char* path, mode_t mode, fuse_file_info*) { return Fehler(::chmod(Echt(path).c_str(), mode)); }

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info*)
{
    return Fehler(::lchown(Echt(path).c_str(), uid, gid));
}

int UTimeNs(const char* path, const timespec ts[2], fuse_file_info*)
{
    return Fehler(::utimensat(AT_FDCWD, Echt(path).c_str(), ts, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask)
{
    if (IstZaehler(path))
        return (mask & W_OK) ? -EACCES : 0;
    return Fehler(::access(Echt(path).c_str(), mask));
}

int StatFs(const char* path, struct statvfs* st) { return Fehler(::statvfs(Echt(path).c_str(), st)); }

}  // namespace

int main(int argc, char** argv)
{
    const bool nurLesen = argc == 5 && std::strcmp(argv[4], "ro") == 0;
    if (argc != 4 && !nurLesen) {
        std::fprintf(stderr, "Aufruf: %s <Ordner> <Einhängepunkt> <Bytes je Sekunde, 0: unbegrenzt> [ro]\n", argv[0]);
        return 2;
    }
    char* echt = ::realpath(argv[1], nullptr);
    if (!echt) {
        std::perror(argv[1]);
        return 2;
    }
    gOrdner = echt;
    std::free(echt);
    gRate = std::strtod(argv[3], nullptr);
    gFreiAb = Clock::now();

    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.flush = Flush;
    ops.fsync = Fsync;
    ops.truncate = Truncate;
    ops.unlink = Unlink;
    ops.mkdir = MkDir;
    ops.rmdir = RmDir;
    ops.rename = Rename;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.utimens = UTimeNs;
    ops.access = Access;
    ops.statfs = StatFs;

    // Foreground, one request at a time (a medium reads one thing at a
    // time), unmounted by fusermount3 when this process dies.
    // "ro": mounted read-only, as a CD is (every open for writing fails).
    std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                               const_cast<char*>(nurLesen ? "auto_unmount,ro,fsname=slow_medium,subtype=slow_medium"
                                                          : "auto_unmount,fsname=slow_medium,subtype=slow_medium"),
                               argv[2]};
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}

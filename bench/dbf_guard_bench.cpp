// The guards of an index that another program wrote (its trees carry no
// page checks, its headers none of the engine's counts) cost no more than
// the reads asked for: the same 100 000-entry album with the album's 43
// tags, once with this engine's own index (the reference), once with that
// index as another program leaves it (the engine's header bytes 456-501
// cleared), measured in the same run.
//
// - BM_NurLesenErsteOrdnung/<index>: a read-only open of the album from a
//   6 MB/s medium (slow_medium_fs, mounted afresh for every open: nothing
//   cached), the description's order set, the first 30 rows shown (GoTop,
//   29 skips), closed. Counter: MB the medium read.
// - BM_BewegungNachFremdemSichern/<index>: on the local disk, beside
//   another process that appends a record and commits before each move, a
//   move (one skip) in the description's order of this process's shared
//   area. A third process holds the album read-only all along, so the
//   other program's index cannot be made anew by any opener.
// - BM_ZaehlungNachFremdemSichern/<index>: the same, with the count of the
//   shown entries in that order after each commit (the first count after
//   the open, before the first commit, not timed).
//   In these two, both processes have the engine's kept folder set, as the
//   program does.
// - BM_ErsteZaehlungNachFruehererStart/<index>: a start of the program (a
//   process of its own) opens the album read-only from the 6 MB/s medium
//   and counts the shown entries in the description's order, after an
//   earlier start did the same (what it found is kept across starts;
//   LUMADEX_BENCH_KEPT=0: nothing kept). Counter: MB the medium read.
// <index>: 0 this engine's own, 1 another program's.
//
// LUMADEX_BENCH_RECORDS sets the entries (100000); files go to a fresh
// folder under $TMPDIR (default /tmp), removed at the end of the run.
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "slow_medium.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "album_layout.h"
#include "platform/dbf/dbe.h"

namespace {

namespace fs = std::filesystem;

using Field = lxtest::AlbumLayoutField;
constexpr const Field (&kAlbum)[lxtest::kAlbumLayoutFieldCount] = lxtest::kAlbumLayout;
constexpr int kFieldCount = lxtest::kAlbumLayoutFieldCount;
constexpr double kBytesPerSecond = 6e6;  // a CD drive
constexpr double kMB = 1e6;

int Records()
{
    const char* env = std::getenv("LUMADEX_BENCH_RECORDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 100000;
}

// The run's folder, removed with everything in it when the program ends
// (its child processes end with _exit and leave it alone).
class RunFolder {
public:
    RunFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        path_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("lumadex-guard-bench-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~RunFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

fs::path Folder()
{
    static const RunFolder folder;
    return folder.path();
}

// The album's folder per index: "eigen" this engine's, "fremd" another
// program's.
fs::path AlbumFolder(int index) { return Folder() / (index ? "fremd" : "eigen"); }

// One record's image in the engine's layout (flag byte, fields).
std::vector<char> Image(int n, int recSize)
{
    std::vector<char> image(std::size_t(recSize), ' ');
    int offset = 1;
    for (int f = 0; f < kFieldCount; ++f) {
        const Field& d = kAlbum[f];
        const int width = d.type == 'D' ? 8 : d.type == 'L' ? 1 : d.type == 'M' ? 10 : d.width;
        std::string t;
        switch (d.type) {
        case 'C': t = std::string(d.name) + " " + std::to_string((n * 7919) % 100003); break;
        case 'N': t = std::to_string((n * 37 + f) % 9000); break;
        case 'D': t = "20240" + std::to_string(1 + n % 9) + "15"; break;
        case 'L': t.assign(1, (n + f) % 3 ? 'T' : 'F'); break;
        default: break;
        }
        if (d.type == 'N') {
            const std::size_t len = std::min<std::size_t>(t.size(), std::size_t(width));
            std::memcpy(image.data() + offset + width - int(len), t.data(), len);
        } else if (d.type != 'M') {
            std::memcpy(image.data() + offset, t.data(), std::min<std::size_t>(t.size(), std::size_t(width)));
        }
        offset += width;
    }
    return image;
}

void Append(int n)
{
    const std::vector<char> image = Image(n, dbe_RecSize());
    if (!dbe_AppendBlank() || !dbe_PutRecord(image.data())) std::abort();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// The album with its 43 tags (this engine's index), and a copy whose index
// is as another program leaves it: none of the engine's header bytes.
void MakeAlbums()
{
    static bool made = false;
    if (made) return;
    made = true;
    const fs::path own = AlbumFolder(0);
    fs::create_directories(own);
    const std::string file = (own / "ALBUM.DBF").string();
    dbe_CloseAll();
    dbe_CreateNew(file.c_str(), "XXXXXXXXXX", 2, kFieldCount);
    for (const Field& f : kAlbum) dbe_CreateField(f.name, f.type, f.width, f.decimals);
    if (!dbe_CreateExec()) std::abort();
    dbe_Close();
    if (!dbe_Use(file.c_str(), nullptr, DBE_EXCLUSIVE, DBE_TYPE_FOX)) std::abort();
    for (int i = 1; i <= Records(); ++i) Append(i);
    for (auto& k : lxtest::kAlbumTagKeys)
        if (!dbe_IndexTag("", k[0], k[1], 0, 0, ".not. deleted()")) std::abort();
    for (auto& k : lxtest::kAlbumTagKeys) {
        const std::string name = std::string(k[0]) + "2";
        if (!dbe_IndexTag("", name.c_str(), k[1], 0, 0, "(.not. deleted()) .and. (Zugriff)")) std::abort();
    }
    if (!dbe_IndexTag("", "Zugriff", "Zugriff", 0, 0, ".not. deleted()")) std::abort();
    if (!dbe_Close()) std::abort();
    fs::copy(own, AlbumFolder(1), fs::copy_options::recursive);
    // The headers as another program writes them: the directory's and each
    // tag's (read from the tag directory, one leaf here).
    const fs::path cdxPath = AlbumFolder(1) / "ALBUM.CDX";
    std::string cdx = ReadFile(cdxPath);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(cdx[at])) | std::uint32_t(std::uint8_t(cdx[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(cdx[at + 2])) << 16 | std::uint32_t(std::uint8_t(cdx[at + 3])) << 24;
    };
    std::vector<std::uint32_t> headers{0};
    const std::uint32_t root = le32(0);
    const int count = std::uint8_t(cdx[root + 2]) | std::uint8_t(cdx[root + 3]) << 8;
    const int bytes = std::uint8_t(cdx[root + 23]), bits = std::uint8_t(cdx[root + 20]);
    for (int i = 0; i < count; ++i) {
        std::uint64_t packed = 0;
        for (int b = 0; b < bytes; ++b) packed |= std::uint64_t(std::uint8_t(cdx[root + 24 + i * bytes + b])) << (8 * b);
        headers.push_back(std::uint32_t(packed & ((std::uint64_t(1) << bits) - 1)));
    }
    for (const std::uint32_t h : headers) std::fill(cdx.begin() + h + 456, cdx.begin() + h + 502, '\0');
    WriteFile(cdxPath, cdx);
}

void BM_NurLesenErsteOrdnung(benchmark::State& state)
{
    MakeAlbums();
    const int index = int(state.range(0));
    const fs::path mount = Folder() / ("mnt" + std::to_string(index));
    fs::create_directories(mount);
    double read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dbe_CloseAll();
        auto medium = std::make_unique<TLangsamesMedium>(LX_SLOW_MEDIUM_FS, AlbumFolder(index), mount, kBytesPerSecond);
        const std::string file = (mount / "ALBUM.DBF").string();
        state.ResumeTiming();
        if (!dbe_Use(file.c_str(), nullptr, DBE_READONLY, DBE_TYPE_FOX)) {
            state.SkipWithError(dbe_LastError());
            break;
        }
        dbe_SetDeleted(1);
        dbe_SetOrder(dbe_TagArea("ShortDesc"));
        bool ok = dbe_GoTop() == 1;
        for (int i = 0; i < 29 && ok; ++i) ok = dbe_Skip(1) == 1;
        if (!ok) {
            state.SkipWithError(dbe_LastError());
            break;
        }
        dbe_Close();
        state.PauseTiming();
        read += double(medium->GeleseneBytes());
        medium.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = benchmark::Counter(read / kMB, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NurLesenErsteOrdnung)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A child process that dies with this one.
template <typename Body>
pid_t Child(Body body);

// The first count of the shown entries (deleted ones hidden) in the
// description's order at a start of the program: a process of its own opens
// the album read-only from the 6 MB/s medium (mounted afresh: nothing
// cached), counts and ends. An earlier start (not timed) counted before, so
// what it found by reading the table is kept in the engine's kept folder,
// unless LUMADEX_BENCH_KEPT=0 (then every start reads the table, as before
// the engine kept anything across starts). Counter MB: what the medium read.
void BM_ErsteZaehlungNachFruehererStart(benchmark::State& state)
{
    MakeAlbums();
    const int index = int(state.range(0));
    const fs::path mount = Folder() / ("start" + std::to_string(index));
    const fs::path kept = Folder() / ("gemerkt" + std::to_string(index));
    fs::create_directories(mount);
    fs::create_directories(kept);
    const char* keptSetting = std::getenv("LUMADEX_BENCH_KEPT");
    const bool keep = !keptSetting || std::strcmp(keptSetting, "0") != 0;
    const std::string file = (mount / "ALBUM.DBF").string();
    dbe_CloseAll();
    auto start = [&] {
        const pid_t pid = Child([&] {
            if (keep) dbe_SetKeptFolder(kept.string());
            if (!dbe_Use(file.c_str(), nullptr, DBE_READONLY, DBE_TYPE_FOX)) ::_exit(2);
            dbe_SetDeleted(1);
            dbe_SetOrder(dbe_TagArea("ShortDesc"));
            if (dbe_QueryRecCount() == 0) ::_exit(3);
            dbe_CloseAll();
        });
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    {
        const TLangsamesMedium earlier(LX_SLOW_MEDIUM_FS, AlbumFolder(index), mount, kBytesPerSecond);
        if (!start()) {
            state.SkipWithError("the earlier start failed");
            return;
        }
    }
    double read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto medium = std::make_unique<TLangsamesMedium>(LX_SLOW_MEDIUM_FS, AlbumFolder(index), mount, kBytesPerSecond);
        state.ResumeTiming();
        if (!start()) {
            state.SkipWithError("a start failed");
            break;
        }
        state.PauseTiming();
        read += double(medium->GeleseneBytes());
        medium.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = benchmark::Counter(read / kMB, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ErsteZaehlungNachFruehererStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

template <typename Body>
pid_t Child(Body body)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        body();
        ::_exit(0);
    }
    return pid;
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        if (::pipe(fd) != 0) std::abort();
    }
    ~Pipe()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void Send(char c) const { (void)!::write(fd[1], &c, 1); }
    char Receive() const
    {
        char c = 0;
        return ::read(fd[0], &c, 1) == 1 ? c : '?';
    }
};

// Another process that appends and commits on call, beside this one's
// shared area, and a third that holds the album read-only all along.
class Schreiber {
public:
    explicit Schreiber(const std::string& file)
    {
        holder_ = Child([&] {
            if (!dbe_Use(file.c_str(), "HALTER", DBE_READONLY, DBE_TYPE_FOX)) ::_exit(2);
            holderReady_.Send('h');
            holderEnd_.Receive();
            dbe_CloseAll();
        });
        if (holderReady_.Receive() != 'h') std::abort();
        writer_ = Child([&] {
            if (!dbe_Use(file.c_str(), "SCHREIBER", DBE_SHARED, DBE_TYPE_FOX)) ::_exit(2);
            fromWriter_.Send('w');
            for (int n = Records() + 1; toWriter_.Receive() == 'a'; ++n) {
                Append(n);
                fromWriter_.Send(dbe_Commit() ? 'k' : 'f');
            }
            dbe_CloseAll();
        });
        if (fromWriter_.Receive() != 'w') std::abort();
    }
    ~Schreiber()
    {
        toWriter_.Send('e');
        holderEnd_.Send('e');
        int status = 0;
        ::waitpid(writer_, &status, 0);
        ::waitpid(holder_, &status, 0);
    }
    bool AppendAndCommit() const
    {
        toWriter_.Send('a');
        return fromWriter_.Receive() == 'k';
    }

private:
    Pipe holderReady_, holderEnd_, toWriter_, fromWriter_;
    pid_t holder_ = -1, writer_ = -1;
};

// The album (a copy of it for one benchmark: the writer changes it).
std::string Copy(int index, const char* name)
{
    const fs::path folder = Folder() / (name + std::to_string(index));
    fs::remove_all(folder);
    fs::copy(AlbumFolder(index), folder, fs::copy_options::recursive);
    return (folder / "ALBUM.DBF").string();
}

// Beside the writer, in this process's shared area on a copy of the album
// (the description's order, deleted entries hidden): `step` after each of
// the writer's commits, timed (false: it failed, with the engine's reason).
// `stepFirst`: `step` once before the writer's first commit, not timed (the
// first count after the open reads the whole table: what is measured is
// what each commit costs after it).
template <typename Step>
void AfterEachCommit(benchmark::State& state, const char* name, Step step, bool stepFirst = false)
{
    MakeAlbums();
    const std::string file = Copy(int(state.range(0)), name);
    dbe_CloseAll();
    // The engine's kept folder, as the program sets it at its start (the
    // writer, forked below, has it too).
    const fs::path kept = Folder() / (std::string("gemerkt-") + name + std::to_string(state.range(0)));
    fs::create_directories(kept);
    dbe_SetKeptFolder(kept.string());
    const Schreiber writer(file);
    if (!dbe_Use(file.c_str(), nullptr, DBE_SHARED, DBE_TYPE_FOX)) std::abort();
    dbe_SetDeleted(1);
    dbe_SetOrder(dbe_TagArea("ShortDesc"));
    if (!dbe_GoTop()) std::abort();
    if (stepFirst && !step()) {
        state.SkipWithError(dbe_LastError());
        dbe_CloseAll();
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!writer.AppendAndCommit()) {
            state.SkipWithError("the writer's commit failed");
            break;
        }
        state.ResumeTiming();
        if (!step()) {
            state.SkipWithError(dbe_LastError());
            break;
        }
    }
    dbe_CloseAll();
    dbe_SetKeptFolder({});
}

void BM_BewegungNachFremdemSichern(benchmark::State& state)
{
    AfterEachCommit(state, "bewegung", [] {
        if (!dbe_Skip(1)) return false;
        if (dbe_Eof()) dbe_GoTop();
        return true;
    });
}
BENCHMARK(BM_BewegungNachFremdemSichern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// The same beside the writer: the count of the shown entries (deleted ones
// hidden) in the description's order after each of its commits.
void BM_ZaehlungNachFremdemSichern(benchmark::State& state)
{
    AfterEachCommit(state, "zaehlung", [] { return dbe_QueryRecCount() != 0; }, true);
}
BENCHMARK(BM_ZaehlungNachFremdemSichern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

LUMADEX_BENCH_MAIN();

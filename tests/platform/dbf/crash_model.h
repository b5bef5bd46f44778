// Crash tests of the engine, as SQLite's crash tests and LevelDB's
// fault-injection Env test run theirs. A child process (or two sharing the
// table) makes random changes: appends, replaces, deletes and recalls, with
// memos, on narrow or wide records (keys of 240 bytes), under the program's
// sort-weight table, with six tags (descending, FOR, UNIQUE, numeric and
// composed keys), in one transaction, with random commits or a commit per
// change. It is stopped at a random point, also inside a commit:
// - killed (SIGKILL) at its n-th changing file operation, or after a time;
// - or a power cut is played through the I/O seam (dbf::SetIoChangeObserver):
//   of the writes since each file's last sync, all, none, a random part, or
//   a random part with one page torn reach the disk; or each file keeps its
//   length, but what was appended to it reads as zero bytes (but for some
//   of its blocks: none, the first few, or any).
// Then a writer opens the table and the check runs: no record is counted
// whose deletion flag is neither blank nor "*"; every record's key is
// sought in every tag that should hold it before any walk; every order is
// walked forwards and backwards and equals its walk after a rebuild
// (dbe_Reindex); the index file's trees are whole; no committed record or
// memo is lost.
//
// Each writer notes every change in its log before it makes it, and each
// commit once it returned: a record whose last change was committed must
// read as committed; one changed after the last commit may read as any of
// its states (the index must agree with whatever the table holds).
//
// Shared by the engine's tests (a short seeded table) and its benchmarks
// (long runs); no test framework here: a check gives "" or what was wrong.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dbf/cdx_file.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"

namespace crashmodel {

enum class Sharing { Exclusive, Shared, TwoProcesses };
enum class Commits { OneTransaction, Random, EveryChange };

struct Case {
    const char* name;
    Sharing sharing;
    int width;  // of the path field: 20 (narrow) or 240 (wide: keys of 240 bytes)
    Commits commits;
    int changes;  // per writer
};

// How the writers are stopped.
enum class Stop {
    None,           // they run to their end (counts their file operations)
    KillAtOp,       // SIGKILL at the first writer's n-th changing file operation
    KillAfterTime,  // SIGKILL from outside after n microseconds
    PowerCut,       // the first writer's n-th changing file operation never happens,
                    // nor any part of the writes since each file's last sync
                    // that the variant drops
};

// The check of one table as a writer opens it after the stop.
struct Outcome {
    std::string variant;  // "kill", or what of the unsynced writes a power cut kept
    bool stopped = false;  // a writer was stopped before its end
    std::string wrong;     // "" when every answer was right
    bool silent = false;   // wrong without an error: a key not found, a walk that differs
};

// The program's sort-weight table: the codes in ascending order, with the
// OEM umlauts and sharp s moved right behind their base letters.
inline const std::array<unsigned char, 256>& ProgramWeights()
{
    static const std::array<unsigned char, 256> table = [] {
        struct Move {
            unsigned char code, behind;
        };
        constexpr Move moves[] = {{0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}, {0x84, 'a'},
                                  {0x94, 'o'}, {0xE1, 's'}, {0x81, 'u'}};
        std::array<unsigned char, 256> weights{};
        int position = 0;
        for (int c = 0; c < 256; ++c) {
            if (std::any_of(std::begin(moves), std::end(moves), [&](const Move& m) { return m.code == c; }))
                continue;
            weights[std::size_t(c)] = static_cast<unsigned char>(position++);
            for (const Move& m : moves)
                if (m.behind == c) weights[m.code] = static_cast<unsigned char>(position++);
        }
        return weights;
    }();
    return table;
}

inline void SetProgramWeights()
{
    static std::array<unsigned char, 256> copy = ProgramWeights();
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, reinterpret_cast<intptr_t>(copy.data()));
}

struct TagDef {
    const char* name;
    const char* key;
    const char* condition;
    int descending;
    int unique;
};

// GRUPPE (10 characters, as the album's short fields) is set at the append
// and never changed, and a writer's groups are its own: the unique tag then
// keeps the lowest record of each key whether it was kept up change by
// change or rebuilt.
inline const std::vector<TagDef>& Tags()
{
    static const std::vector<TagDef> tags = {
        {"KU", "UPPER(PFAD)", "", 0, 0},
        {"KD", "PFAD", "", 1, 0},
        {"KF", "PFAD", ".NOT. DELETED()", 0, 0},
        {"KG", "GRUPPE", "", 0, 1},
        {"KN", "NUM", "FLAG", 1, 0},
        {"KS", "STR(NUM,6)+LEFT(PFAD,16)", "", 0, 0},
    };
    return tags;
}

// What a writer means a record to hold.
struct State {
    bool deleted = false;
    int num = 0;
    bool flag = false;
    std::string group;
    int memoStep = 0;  // the memo text is MemoText(writer, memoStep, memoLength)
    int memoLength = 0;
    std::string path;
    int writer = 0;
};

inline std::string MemoText(int writer, int step, int length)
{
    if (length <= 0) return {};
    std::string text = "w" + std::to_string(writer) + "s" + std::to_string(step) + ":";
    while (int(text.size()) < length) text += char('a' + (text.size() * 7 + std::size_t(step)) % 26);
    text.resize(std::size_t(length));
    return text;
}

inline std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

inline std::string Unhex(const std::string& s)
{
    if (s == "-") return {};
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += char(std::stoi(s.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string TablePath(const std::string& folder) { return folder + "/MODEL.DBF"; }

// Makes the table with its tags in `folder` (under the program's weights).
inline std::string MakeTable(const std::string& folder, int width)
{
    dbe_CloseAll();
    SetProgramWeights();
    std::filesystem::create_directories(folder);
    const std::string file = TablePath(folder);
    if (!dbe_CreateNew(file.c_str(), "XXXXXXXXXX", 2, 5) || dbe_CreateField("PFAD", 'C', width, 0) != 1 ||
        dbe_CreateField("GRUPPE", 'C', 10, 0) != 1 || dbe_CreateField("NUM", 'N', 8, 0) != 1 ||
        dbe_CreateField("FLAG", 'L', 1, 0) != 1 || dbe_CreateField("NOTIZ", 'M', 10, 0) != 1 ||
        dbe_CreateExec() != 1 || dbe_Close() != 1)
        return std::string("anlegen: ") + dbe_LastError();
    if (!dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX)) return std::string("öffnen: ") + dbe_LastError();
    for (const TagDef& t : Tags())
        if (!dbe_IndexTag("", t.name, t.key, t.descending, t.unique, t.condition))
            return std::string("Tag ") + t.name + ": " + dbe_LastError();
    if (dbe_Close() != 1) return std::string("schließen: ") + dbe_LastError();
    return "";
}

// ---------------------------------------------------------------------------
// Kills in a row: each writer killed in the middle of a change.

// Fills the record the area stands on (every field a tag reads) with random
// values; `n` goes into the path.
inline bool FillRecord(std::mt19937& rng, int n)
{
    const std::string path = "P" + std::to_string(rng() % 100000) + "_" + std::to_string(n);
    const std::string group = std::to_string(rng() % 40);
    const std::int32_t num = std::int32_t(rng() % 500);
    const char flag = rng() % 3 ? 'T' : 'F';
    return dbe_Replace("PFAD", DBE_REPL_TEXT, path.c_str()) == 1 &&
           dbe_Replace("GRUPPE", DBE_REPL_TEXT, group.c_str()) == 1 &&
           dbe_Replace("NUM", DBE_REPL_LONG, &num) == 1 && dbe_Replace("FLAG", DBE_REPL_LOGICAL, &flag) == 1;
}

// Appends `count` records with random fields and commits; false on failure.
inline bool AppendRecords(std::mt19937& rng, int count)
{
    for (int n = 1; n <= count; ++n)
        if (dbe_AppendBlank() != 1 || !FillRecord(rng, n)) return false;
    return dbe_Commit() == 1;
}

// In a child: opens the table of `file` (mode DBE_EXCLUSIVE or DBE_SHARED;
// the open repairs what the writer before left), appends and commits
// `appends` records, then changes the keys of a record and is killed
// before the change is committed: the index's dirty mark is on disk, its
// pages are not. Ends with exit code 2 to 5 when a call failed first.
[[noreturn]] inline void KilledMidChange(const std::string& file, int mode, unsigned seed, int appends)
{
    std::mt19937 rng(seed);
    SetProgramWeights();
    dbe_SetLockTimeout(30);
    if (!dbe_Use(file.c_str(), "", mode, DBE_TYPE_FOX)) ::_exit(2);
    if (!AppendRecords(rng, appends)) ::_exit(3);
    if (dbe_Go(1 + rng() % dbe_RecCount()) != 1 || !FillRecord(rng, -1)) ::_exit(4);
    ::raise(SIGKILL);
    ::_exit(5);
}

// ---------------------------------------------------------------------------
// The power cut: what each file held at its last sync.

// Lives in the writer: told of every changing file operation before it is
// made, it keeps of each file the blocks the writes since its last sync
// changed, as they were then, and the size then. A file is taken as on disk
// when first seen.
class DiskModel {
public:
    static constexpr std::uint64_t kBlock = 512;

    void Observe(const dbf::IoChange& change)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (change.fd < 0) {
            // A rename or unlink changes which bytes a name stands for: not
            // modelled (the writers make none).
            if (change.op == dbf::IoOp::Rename || change.op == dbf::IoOp::Unlink) unsupported_ = true;
            return;
        }
        File& file = Track(change.fd);
        switch (change.op) {
        case dbf::IoOp::Write:
            if (change.size > 0) Keep(file, change.fd, change.offset / kBlock, (change.offset + change.size - 1) / kBlock);
            break;
        case dbf::IoOp::Truncate:
            if (change.offset < file.syncedSize)
                Keep(file, change.fd, change.offset / kBlock, (file.syncedSize - 1) / kBlock);
            break;
        case dbf::IoOp::Sync: {
            struct stat st {};
            if (::fstat(change.fd, &st) == 0) file.syncedSize = std::uint64_t(st.st_size);
            file.synced.clear();
            break;
        }
        default: break;
        }
    }

    // Writes `name`.now (the file as it stands) and `name`.synced (as at its
    // last sync) into `out` for each of `paths`; false when a change was
    // made that the model does not follow.
    bool Dump(const std::vector<std::string>& paths, const std::string& out)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& path : paths) {
            const std::string now = Read(path);
            std::string synced = now;
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                auto it = files_.find({st.st_dev, st.st_ino});
                if (it != files_.end()) {
                    synced.resize(it->second.syncedSize, '\0');
                    for (const auto& [block, bytes] : it->second.synced)
                        synced.replace(block * kBlock, bytes.size(), bytes);
                }
            }
            const std::string name = std::filesystem::path(path).filename().string();
            std::ofstream(out + "/" + name + ".now", std::ios::binary) << now;
            std::ofstream(out + "/" + name + ".synced", std::ios::binary) << synced;
        }
        return !unsupported_;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    struct File {
        std::uint64_t syncedSize = 0;
        std::map<std::uint64_t, std::string> synced;  // block -> its bytes at the last sync
    };

    File& Track(int fd)
    {
        struct stat st {};
        ::fstat(fd, &st);
        auto [it, fresh] = files_.try_emplace({st.st_dev, st.st_ino});
        if (fresh) it->second.syncedSize = std::uint64_t(st.st_size);
        return it->second;
    }

    // Keeps blocks first..last as the file holds them now (the first change
    // of each since the sync), where they lie within the synced size.
    void Keep(File& file, int fd, std::uint64_t first, std::uint64_t last)
    {
        for (std::uint64_t block = first; block <= last && block * kBlock < file.syncedSize; ++block) {
            if (file.synced.count(block)) continue;
            const std::uint64_t length = std::min(kBlock, file.syncedSize - block * kBlock);
            std::string bytes(length, '\0');
            const ssize_t n = ::pread(fd, bytes.data(), length, off_t(block * kBlock));
            bytes.resize(n > 0 ? std::size_t(n) : 0);
            bytes.resize(length, '\0');
            file.synced.emplace(block, std::move(bytes));
        }
    }

    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, File> files_;
    bool unsupported_ = false;
};

// What of the writes since the last sync a power cut keeps. LengthOnly:
// what a file system keeps that writes a file's new length before its new
// data (a FAT stick may): the blocks within the synced size as written, the
// file as long as it was, but of what was appended only some blocks, the
// rest zero bytes.
enum class Kept { All, None, Part, Torn, LengthOnly };

inline const char* KeptName(Kept kept)
{
    switch (kept) {
    case Kept::All: return "alles";
    case Kept::None: return "nichts";
    case Kept::Part: return "ein Teil";
    case Kept::LengthOnly: return "die Länge, ohne die angefügten Daten";
    default: return "ein Teil, eine Seite zerrissen";
    }
}

// The file as a power cut leaves it that kept its length but not all that
// was appended since the last sync (`synced`): the blocks wholly within the
// synced size as `now`; of the blocks from there on (the one that held the
// synced end is block 0), those that `kept` names as `now` too, the others
// as at the sync (the block that held its end) or zero bytes.
inline std::string LengthWithBlocks(const std::string& synced, const std::string& now,
                                    const std::function<bool(std::size_t block)>& kept)
{
    if (now.size() <= synced.size()) return now;
    std::string out = now;
    const std::size_t block = DiskModel::kBlock;
    for (std::size_t at = synced.size() / block * block; at < out.size(); ++at)
        if (!kept(at / block - synced.size() / block)) out[at] = at < synced.size() ? synced[at] : '\0';
    return out;
}

// The same with the first `keptBlocks` of those blocks kept.
inline std::string LengthWithoutData(const std::string& synced, const std::string& now, std::size_t keptBlocks)
{
    return LengthWithBlocks(synced, now, [&](std::size_t b) { return b < keptBlocks; });
}

// The file after a power cut, from its state at the last sync and now. Of
// the blocks written since, each is kept or not; of what was appended, a
// piece from the old end on, in steps of `granule` bytes (the size moves
// only over written data, as ext4 orders it, and to the end of a write:
// the index file is written in whole pages); torn: one written block holds
// only the first part of its new bytes. False when there is nothing to
// tear.
inline bool Mix(const std::string& synced, const std::string& now, Kept kept, std::size_t granule, std::mt19937& rng,
                std::string& out)
{
    if (kept == Kept::All || kept == Kept::None) {
        out = kept == Kept::All ? now : synced;
        return true;
    }
    const std::size_t block = DiskModel::kBlock;
    if (kept == Kept::LengthOnly) {
        // None of the appended blocks, the first few, or any of them.
        const std::size_t blocks = now.size() > synced.size() ? (now.size() - synced.size()) / block + 1 : 0;
        switch (rng() % 3) {
        case 0: out = LengthWithoutData(synced, now, 0); break;
        case 1: out = LengthWithoutData(synced, now, rng() % (blocks + 1)); break;
        default: {
            std::vector<bool> any(blocks + 1);
            for (std::size_t b = 0; b < any.size(); ++b) any[b] = rng() % 2 == 0;
            out = LengthWithBlocks(synced, now, [&](std::size_t b) { return b < any.size() && any[b]; });
        }
        }
        return true;
    }
    out = synced;
    const std::size_t common = std::min(synced.size(), now.size());
    std::vector<std::size_t> written;
    for (std::size_t at = 0; at < common; at += block) {
        const std::size_t length = std::min(block, common - at);
        if (synced.compare(at, length, now, at, length) == 0) continue;
        written.push_back(at);
        if (rng() % 2) out.replace(at, length, now, at, length);
    }
    if (now.size() > synced.size()) {
        const std::size_t tail = now.size() - synced.size();
        const std::size_t keep = rng() % 3 == 0 ? tail : rng() % (tail / granule + 1) * granule;
        out.append(now, synced.size(), keep);
    } else if (now.size() < synced.size() && rng() % 2) {
        out.resize(now.size());
    }
    if (kept == Kept::Torn) {
        if (written.empty()) return false;
        const std::size_t at = written[rng() % written.size()];
        const std::size_t length = std::min(block, common - at);
        // (The file holds the whole block: it lies within both sizes.)
        const std::size_t cut = std::min(length, 1 + rng() % std::max<std::size_t>(length - 1, 1));
        out.replace(at, cut, now, at, cut);
        out.replace(at + cut, length - cut, synced, at + cut, length - cut);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The writers.

class Writer {
public:
    Writer(const Case& c, int writer, unsigned seed, std::string folder)
        : c_(c), writer_(writer), rng_(seed * 7919u + unsigned(writer)), folder_(std::move(folder))
    {
    }

    // Runs in a child: makes the changes, noted in the log, and ends the
    // process (stopped at file operation `at` as `stop` says; its count of
    // operations goes to the log at the end).
    [[noreturn]] void Run(Stop stop, long at)
    {
        static DiskModel disk;
        static std::string cutFolder;
        static long cutAt = 0;
        ops_ = 0;
        cutFolder = folder_ + "/cut";
        cutAt = at;
        static std::vector<std::string> paths;
        paths = {TablePath(folder_), folder_ + "/MODEL.FPT", folder_ + "/MODEL.CDX"};
        if (stop == Stop::KillAtOp)
            dbf::SetIoFaultHook([](dbf::IoOp, const std::string&) {
                if (++ops_ == cutAt) ::raise(SIGKILL);
                return false;
            });
        else if (stop == Stop::PowerCut)
            dbf::SetIoChangeObserver([](const dbf::IoChange& change) {
                if (++ops_ == cutAt) {
                    std::filesystem::create_directories(cutFolder);
                    const bool followed = disk.Dump(paths, cutFolder);
                    std::ofstream(cutFolder + "/done") << (followed ? "ok" : "unsupported");
                    ::_exit(0);
                }
                disk.Observe(change);
            });
        else
            dbf::SetIoFaultHook([](dbf::IoOp, const std::string&) {
                ++ops_;
                return false;
            });
        log_ = ::open((folder_ + "/log" + std::to_string(writer_) + ".txt").c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (log_ < 0) ::_exit(3);
        dbe_SetLockTimeout(30);
        dbe_SetDeleted(0);
        SetProgramWeights();
        const int mode = c_.sharing == Sharing::Exclusive ? DBE_EXCLUSIVE : DBE_SHARED;
        if (!dbe_Use(TablePath(folder_).c_str(), "", mode, DBE_TYPE_FOX)) Fail("öffnen");
        const int commitOdds = 2 + int(rng_() % 10);
        for (step_ = 1; step_ <= c_.changes; ++step_) {
            Change();
            const bool commit = c_.commits == Commits::EveryChange ||
                                (c_.commits == Commits::Random && Pick(commitOdds) == 0);
            if (commit) Commit();
        }
        Commit();
        if (dbe_Close() != 1) Fail("schließen");
        Note("E " + std::to_string(Ops()) + "\n");
        ::_exit(0);
    }

private:
    std::uint32_t Pick(std::uint32_t n) { return std::uint32_t(rng_() % n); }

    void Note(const std::string& line)
    {
        if (::write(log_, line.data(), line.size()) != ssize_t(line.size())) ::_exit(3);
    }
    [[noreturn]] void Fail(const std::string& what)
    {
        std::string reason = std::string(dbe_LastError());
        for (char& ch : reason)
            if (ch == '\n') ch = ' ';
        Note("F " + std::to_string(step_) + " " + what + ": " + reason + "\n");
        ::_exit(2);
    }
    // Noted with the count of file operations before and after, so stops
    // can be put inside commits.
    void Commit()
    {
        Note("B " + std::to_string(Ops()) + "\n");
        if (dbe_Commit() != 1) Fail("Commit");
        Note("C " + std::to_string(Ops()) + "\n");
    }
    static long Ops() { return ops_; }

    std::string NewPath()
    {
        if (Pick(30) == 0) return "";
        if (!paths_.empty() && Pick(8) == 0) return paths_[Pick(std::uint32_t(paths_.size()))];
        static const char letters[] = "abcxyzABCXYZ019_ \x84\x94\x81\xE1\x8E\x99\x9A";
        std::string path;
        if (c_.width > 100) {
            path = "C:\\Users\\Anna\\Bilder\\Urlaub in den Bergen mit der ganzen Familie\\Ordner " +
                   std::to_string(Pick(40)) + "\\Tag f\x81r Tag und Bild f\x81r Bild\\";
            if (Pick(3) == 0) path += std::string(std::size_t(Pick(120)), 'x');
        } else {
            path = std::string(1, "ABC\x8E"[Pick(4)]) + ":\\";
        }
        const std::size_t length = 1 + Pick(Pick(4) == 0 ? 60 : 12);
        for (std::size_t i = 0; i < length; ++i) path += letters[Pick(sizeof letters - 1)];
        if (path.size() > std::size_t(c_.width)) path.resize(std::size_t(c_.width));
        while (!path.empty() && path.back() == ' ') path.pop_back();
        paths_.push_back(path);
        return path;
    }

    void Log(std::uint32_t recno, const State& s)
    {
        Note("S " + std::to_string(recno) + " " + (s.deleted ? "1" : "0") + " " + std::to_string(s.num) + " " +
             (s.flag ? "1" : "0") + " " + Hex(s.group) + " " + std::to_string(s.memoStep) + " " +
             std::to_string(s.memoLength) + " " + Hex(s.path) + "\n");
    }

    void Write(const State& s, bool path, bool numbers, bool memo)
    {
        if (path && dbe_Replace("PFAD", DBE_REPL_TEXT, s.path.c_str()) != 1) Fail("PFAD");
        if (numbers) {
            const std::int32_t num = s.num;
            const char flag = s.flag ? 'T' : 'F';
            if (dbe_Replace("NUM", DBE_REPL_LONG, &num) != 1) Fail("NUM");
            if (dbe_Replace("FLAG", DBE_REPL_LOGICAL, &flag) != 1) Fail("FLAG");
        }
        if (memo) {
            const std::string text = MemoText(writer_, s.memoStep, s.memoLength);
            if (dbe_Replace("NOTIZ", DBE_REPL_MEMO, text.c_str()) != 1) Fail("NOTIZ");
        }
    }

    void Change()
    {
        const std::uint32_t what = Pick(100);
        if (own_.empty() || what < 45) {
            if (dbe_AppendBlank() != 1) Fail("AppendBlank");
            State s;
            s.writer = writer_;
            s.path = NewPath();
            s.num = int(Pick(500));
            s.flag = Pick(3) != 0;
            s.group = std::to_string(writer_) + std::to_string(Pick(40));
            s.memoStep = step_;
            s.memoLength = Pick(4) == 0 ? 0 : int(Pick(Pick(5) == 0 ? 3000 : 200));
            const std::uint32_t recno = dbe_RecNo();
            Log(recno, s);
            if (dbe_Replace("GRUPPE", DBE_REPL_TEXT, s.group.c_str()) != 1) Fail("GRUPPE");
            Write(s, true, true, s.memoLength > 0);
            own_.emplace_back(recno, s);
            return;
        }
        // Changes fall on any of the writer's records, on those just
        // appended more often.
        const auto count = std::uint32_t(own_.size());
        auto& [recno, s] = own_[Pick(2) ? Pick(count) : count - 1 - Pick(std::min<std::uint32_t>(count, 10))];
        if (dbe_Go(recno) != 1) Fail("Go " + std::to_string(recno));
        if (what < 65) {
            s.path = NewPath();
            Log(recno, s);
            Write(s, true, false, false);
        } else if (what < 75) {
            s.num = int(Pick(500));
            s.flag = Pick(3) != 0;
            Log(recno, s);
            Write(s, false, true, false);
        } else if (what < 82) {
            s.memoStep = step_;
            s.memoLength = int(Pick(600));
            Log(recno, s);
            Write(s, false, false, true);
        } else if (what < 92) {
            s.deleted = true;
            Log(recno, s);
            if (dbe_Delete() != 1) Fail("Delete");
        } else {
            s.deleted = false;
            Log(recno, s);
            if (dbe_Recall() != 1) Fail("Recall");
        }
    }

    Case c_;
    int writer_;
    std::mt19937 rng_;
    std::string folder_;
    int log_ = -1;
    int step_ = 0;
    std::vector<std::pair<std::uint32_t, State>> own_;
    std::vector<std::string> paths_;
    // The process's changing file operations so far (also those of the
    // engine's background thread).
    static inline std::atomic<long> ops_{0};
};

// What the logs say the table must hold.
struct Expected {
    std::map<std::uint32_t, State> exact;  // records whose last change was committed
    std::uint32_t committedRecords = 0;    // the table holds at least these
    std::string failure;                   // a writer's own call failed
    bool ended = true;                     // every writer ran to its end
    long ops = 0;                          // the first writer's file operations (when it ended)
    // The first writer's commits: file operations before and after each.
    std::vector<std::pair<long, long>> commits;
};

inline Expected ReadLogs(const std::string& folder, int writers)
{
    Expected e;
    for (int w = 1; w <= writers; ++w) {
        std::ifstream log(folder + "/log" + std::to_string(w) + ".txt");
        std::map<std::uint32_t, State> committed;
        std::vector<std::pair<std::uint32_t, State>> pending;
        bool ended = false;
        for (std::string line; std::getline(log, line);) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "S") {
                std::uint32_t recno = 0;
                int deleted = 0, flag = 0;
                std::string group, path;
                State s;
                in >> recno >> deleted >> s.num >> flag >> group >> s.memoStep >> s.memoLength >> path;
                s.deleted = deleted != 0;
                s.flag = flag != 0;
                s.group = Unhex(group);
                s.path = Unhex(path);
                s.writer = w;
                pending.emplace_back(recno, s);
            } else if (kind == "B") {
                if (w == 1) {
                    e.commits.emplace_back(0, 0);
                    in >> e.commits.back().first;
                }
            } else if (kind == "C") {
                for (auto& [recno, s] : pending) committed[recno] = s;
                pending.clear();
                if (w == 1 && !e.commits.empty()) in >> e.commits.back().second;
            } else if (kind == "E") {
                ended = true;
                if (w == 1) in >> e.ops;
            } else if (kind == "F" && e.failure.empty()) {
                e.failure = "Schreiber " + std::to_string(w) + ": " + line.substr(2);
            }
        }
        e.ended = e.ended && ended;
        for (const auto& [recno, s] : committed) e.committedRecords = std::max(e.committedRecords, recno);
        for (const auto& [recno, s] : pending) committed.erase(recno);
        e.exact.insert(committed.begin(), committed.end());
    }
    return e;
}

// ---------------------------------------------------------------------------
// The check after the stop.

class Check {
public:
    Check(const std::string& folder, const Expected& e) : folder_(folder), e_(e) {}

    // "" when every answer is right; else the first wrong one (`silent`:
    // given without an error).
    std::string Go(bool& silent)
    {
        silent = false;
        dbe_CloseAll();
        dbe_SetDeleted(0);
        dbe_SetExact(1);
        dbe_SetSoftSeek(0);
        SetProgramWeights();
        const std::string file = TablePath(folder_);
        if (!dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX)) return Failed("öffnen");
        std::string wrong = Records();
        if (wrong.empty()) wrong = Seeks(silent);
        std::vector<std::vector<std::uint32_t>> walks;
        if (wrong.empty()) wrong = Walks(walks, silent);
        dbe_SetOrder(0);
        if (dbe_Close() != 1 && wrong.empty()) wrong = Failed("schließen");
        if (!wrong.empty()) return wrong;
        // The trees are whole, no page used twice, none waiting for a rebuild.
        try {
            auto cdx = dbfcdx::CdxFile::Open(folder_ + "/MODEL.CDX", true,
                                             dbfcdx::CdxCollation::FromBytes(ProgramWeights().data()));
            cdx->Verify();
        } catch (const std::exception& error) {
            return std::string("Prüfung der Indexdatei: ") + error.what();
        }
        if (!dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX)) return Failed("wieder öffnen");
        if (dbe_Reindex() != 1) return Failed("Reindex");
        std::vector<std::vector<std::uint32_t>> rebuilt;
        wrong = Walks(rebuilt, silent);
        for (std::size_t o = 0; wrong.empty() && o < walks.size(); ++o)
            if (walks[o] != rebuilt[o]) {
                silent = true;
                wrong = std::string("Tag ") + Tags()[o].name + ": " + std::to_string(walks[o].size()) +
                        " Sätze, nach dem Neuaufbau " + std::to_string(rebuilt[o].size()) + Difference(walks[o], rebuilt[o]);
            }
        dbe_Close();
        return wrong;
    }

private:
    static std::string Failed(const std::string& what) { return what + ": " + dbe_LastError(); }

    static std::string Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
    {
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        auto at = [](const std::vector<std::uint32_t>& v, std::size_t i) {
            return i < v.size() ? std::to_string(v[i]) : std::string("Ende");
        };
        return ", an Stelle " + std::to_string(i) + " Satz " + at(a, i) + " statt " + at(b, i);
    }

    // Every committed record and memo as committed; every record counted
    // has a deletion flag blank or "*" and no zero byte, which no record as
    // written holds (records with another flag, or whose end is zero bytes,
    // are the remains of an append cut short: zero bytes where the file
    // kept its length only, also before records whose blocks it kept).
    std::string Records()
    {
        const std::uint32_t count = dbe_RecCount();
        if (count < e_.committedRecords)
            return std::to_string(count) + " Sätze, " + std::to_string(e_.committedRecords) + " bestätigt";
        const std::string bytes = DiskModel::Read(TablePath(folder_));
        const std::size_t header = std::size_t(std::uint8_t(bytes.at(8))) | std::size_t(std::uint8_t(bytes.at(9))) << 8;
        const std::size_t length = std::size_t(std::uint8_t(bytes.at(10))) | std::size_t(std::uint8_t(bytes.at(11))) << 8;
        for (std::uint32_t recno = 1; recno <= count; ++recno) {
            const std::size_t at = header + std::size_t(recno - 1) * length;
            const char flag = at < bytes.size() ? bytes[at] : '\0';
            if (flag != ' ' && flag != '*')
                return "Satz " + std::to_string(recno) + " von " + std::to_string(count) + ": Löschmarke " +
                       std::to_string(int(std::uint8_t(flag))) + " gezählt";
            if (bytes.find('\0', at) < std::min(at + length, bytes.size()))
                return "Satz " + std::to_string(recno) + " von " + std::to_string(count) + ": mit Nullbytes gezählt";
        }
        for (const auto& [recno, s] : e_.exact) {
            if (dbe_Go(recno) != 1) return Failed("Go " + std::to_string(recno));
            const std::string where = "Satz " + std::to_string(recno) + ": ";
            if (dbe_GetTrimString("PFAD") != s.path) return where + "PFAD \"" + dbe_GetTrimString("PFAD") + "\"";
            if (dbe_GetTrimString("GRUPPE") != s.group) return where + "GRUPPE";
            if (std::atoi(dbe_GetTrimString("NUM")) != s.num) return where + "NUM";
            if ((dbe_GetLogical("FLAG") != 0) != s.flag) return where + "FLAG";
            if ((dbe_Deleted() != 0) != s.deleted) return where + "Löschmarke";
            char* memo = dbe_GetMemo("NOTIZ", 0);
            const std::string text = memo ? memo : "";
            dbe_MemDealloc(memo);
            if (text != MemoText(s.writer, s.memoStep, s.memoLength))
                return where + "Memo verloren (" + std::to_string(text.size()) + " Zeichen) " + dbe_LastError();
        }
        return "";
    }

    // Every record's key, in every tag that should hold it, found by a seek
    // before any walk.
    std::string Seeks(bool& silent)
    {
        const std::uint32_t count = dbe_RecCount();
        for (std::size_t o = 0; o < Tags().size(); ++o) {
            const TagDef& t = Tags()[o];
            const int order = int(o) + 1;
            dbe_SetOrder(order);
            if (dbe_IndexOrd() != order || std::string(dbe_TagName(order)) != t.name)
                return std::string("Tag ") + t.name + " fehlt: " + dbe_LastError();
            // The keys (as the order shows them) of the records it holds.
            std::vector<std::pair<std::uint32_t, std::string>> held;
            std::map<std::string, std::uint32_t> firstOfKey;
            for (std::uint32_t r = 1; r <= count; ++r) {
                if (dbe_Go(r) != 1) return Failed("Go " + std::to_string(r));
                if (*t.condition && !dbe_EvalLogical(t.condition)) continue;
                const std::string key = dbe_KeyData();
                held.emplace_back(r, key);
                firstOfKey.emplace(key, r);
            }
            for (const auto& [r, key] : held) {
                const std::string where = std::string("Tag ") + t.name + ", Satz " + std::to_string(r) + ": ";
                if (!dbe_Seek(key.c_str())) {
                    silent = dbe_LastErrorCode() == DBE_ERR_NONE;
                    return where + "Schlüssel nicht gefunden " + dbe_LastError();
                }
                if (t.unique) {
                    if (dbe_RecNo() != firstOfKey[key]) {
                        silent = true;
                        return where + "eindeutiger Schlüssel steht auf Satz " + std::to_string(dbe_RecNo());
                    }
                    continue;
                }
                // Among the records of its key: the seek stands on the one
                // first in stored order, so in a descending order on the last
                // of them.
                const long step = t.descending ? -1 : 1;
                for (int guard = 0; dbe_RecNo() != r; ++guard) {
                    if (dbe_Skip(step) != 1 && dbe_LastErrorCode() != DBE_ERR_NONE) return Failed(where + "Skip");
                    if (dbe_Eof() || dbe_Bof() || dbe_KeyData() != key || guard > 100000) {
                        silent = true;
                        return where + "nicht unter seinem Schlüssel";
                    }
                }
            }
        }
        return "";
    }

    // Every order walked forwards, and backwards to the same records.
    std::string Walks(std::vector<std::vector<std::uint32_t>>& walks, bool& silent)
    {
        walks.clear();
        const std::uint32_t count = dbe_RecCount();
        for (std::size_t o = 0; o < Tags().size(); ++o) {
            const int order = int(o) + 1;
            dbe_SetOrder(order);
            const std::string tag = Tags()[o].name;
            std::vector<std::uint32_t> forwards, backwards;
            int ok = dbe_GoTop();
            for (; ok && !dbe_Eof() && forwards.size() <= count; ok = dbe_Skip(1)) forwards.push_back(dbe_RecNo());
            if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) return Failed("Tag " + tag + ", vorwärts");
            ok = dbe_GoBottom();
            for (; ok && !dbe_Bof() && backwards.size() <= count; ok = dbe_Skip(-1)) backwards.push_back(dbe_RecNo());
            if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) return Failed("Tag " + tag + ", rückwärts");
            std::reverse(backwards.begin(), backwards.end());
            if (forwards != backwards) {
                silent = true;
                return "Tag " + tag + ": vorwärts " + std::to_string(forwards.size()) + " Sätze, rückwärts " +
                       std::to_string(backwards.size()) + Difference(forwards, backwards);
            }
            walks.push_back(std::move(forwards));
        }
        return "";
    }

    std::string folder_;
    const Expected& e_;
};

// The session of the page cache (dbf::CacheSessionOf) the writers run in,
// and the one a check after a power cut runs in: the cut ended the writers'
// (the machine was started again), so what they left unsynced may be lost.
// A check after a kill runs in the writers' session.
inline constexpr std::uint64_t kWritersSession = 0x5E55105A;
inline constexpr std::uint64_t kSessionAfterCut = 0x5E55105B;
inline void RunInSession(std::uint64_t session)
{
    dbf::SetCacheSessionRule([session](int) { return session; });
}

// The hooks a writer sets, cleared (in the process that checks).
inline void ResetHooks()
{
    dbf::SetIoFaultHook(nullptr);
    dbf::SetIoChangeObserver(nullptr);
    dbf::SetCacheSessionRule(nullptr);
}

// ---------------------------------------------------------------------------
// One run: a fresh table, the writers, the stop, the check.

class Run {
public:
    Run(const Case& c, unsigned seed, std::string folder) : c_(c), seed_(seed), folder_(std::move(folder)) {}

    // Runs the writers to their end; gives the first writer's count of file
    // operations (0 with the reason in `error` on failure).
    long CountOps(std::string& error)
    {
        std::vector<Outcome> outcomes = Go(Stop::None, 0);
        error = outcomes.empty() ? "kein Ergebnis" : outcomes.front().wrong;
        if (error.empty() && ops_ <= 0) error = "keine Dateioperation gezählt";
        commits_ = std::move(last_.commits);
        total_ = error.empty() ? ops_ : 0;
        return total_;
    }

    // The first writer's commits in the whole run (after CountOps): its file
    // operations before and after each.
    const std::vector<std::pair<long, long>>& Commits() const { return commits_; }

    // A file operation of the whole run (after CountOps) to stop at: every
    // other one anywhere, the others inside a commit (most of a commit's
    // writes are few, and the ones that matter most).
    long Pick(std::mt19937& rng) const
    {
        std::vector<std::pair<long, long>> inside;
        for (const auto& [before, after] : commits_)
            if (after > before) inside.emplace_back(before, after);
        if (total_ <= 0) return 1;
        if (inside.empty() || rng() % 2 == 0) return 1 + long(rng() % std::uint64_t(total_));
        const auto& [before, after] = inside[rng() % inside.size()];
        return before + 1 + long(rng() % std::uint64_t(after - before));
    }

    // Stops the writers as `stop` says (at file operation or microsecond
    // `at`; a second writer at its own random point, or not at all) and
    // checks the table: one outcome, for a power cut one per variant.
    std::vector<Outcome> Go(Stop stop, long at)
    {
        // (A power cut keeps what one writer's model of the disk holds.)
        if (stop == Stop::PowerCut && c_.sharing == Sharing::TwoProcesses)
            return {Outcome{"Stromausfall", false, "nur mit einem Schreiber", false}};
        std::vector<Outcome> outcomes;
        std::filesystem::remove_all(folder_);
        RunInSession(kWritersSession);
        const std::string made = MakeTable(folder_, c_.width);
        if (!made.empty()) return {Outcome{"anlegen", false, made, false}};
        dbe_CloseAll();
        const int writers = c_.sharing == Sharing::TwoProcesses ? 2 : 1;
        std::mt19937 rng(seed_ * 31u + 17u);
        std::vector<pid_t> pids;
        for (int w = 1; w <= writers; ++w) {
            // The second writer is killed at a random operation of its own
            // (one in three runs to its end), at a random time.
            Stop own = stop;
            long ownAt = at;
            if (w == 2) {
                own = stop == Stop::None || rng() % 3 == 0 ? Stop::None : Stop::KillAtOp;
                ownAt = 1 + long(rng() % std::uint32_t(std::max(at, 1L) * 2 + 50));
            }
            if (stop == Stop::KillAfterTime) own = Stop::None;
            const pid_t pid = ::fork();
            if (pid == 0) Writer(c_, w, seed_, folder_).Run(own, ownAt);
            pids.push_back(pid);
        }
        if (stop == Stop::KillAfterTime) {
            std::this_thread::sleep_for(std::chrono::microseconds(at));
            for (pid_t pid : pids) ::kill(pid, SIGKILL);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        const Expected e = ReadLogs(folder_, writers);
        ops_ = e.ops;
        last_ = e;
        if (!e.failure.empty()) return {Outcome{"Schreiber", !e.ended, e.failure, false}};
        if (stop != Stop::PowerCut || !std::filesystem::exists(folder_ + "/cut/done")) {
            Outcome o{stop == Stop::PowerCut ? "Stromausfall nach dem Ende" : "kill", !e.ended, "", false};
            o.wrong = Check(folder_, e).Go(o.silent);
            return {o};
        }
        if (DiskModel::Read(folder_ + "/cut/done") != "ok")
            return {Outcome{"Stromausfall", true, "eine Änderung, der das Modell nicht folgt", false}};
        // Each variant from the same cut, in a folder of its own.
        for (Kept kept : {Kept::All, Kept::None, Kept::Part, Kept::Torn, Kept::LengthOnly}) {
            const std::string variant = folder_ + "/v" + std::to_string(int(kept));
            std::filesystem::remove_all(variant);
            std::filesystem::create_directories(variant);
            bool made = true;
            for (const char* name : {"MODEL.DBF", "MODEL.FPT", "MODEL.CDX"}) {
                std::string bytes;
                const std::size_t granule = std::string(name) == "MODEL.CDX" ? DiskModel::kBlock : 1;
                made = made && Mix(DiskModel::Read(folder_ + "/cut/" + name + ".synced"),
                                   DiskModel::Read(folder_ + "/cut/" + name + ".now"), kept, granule, rng, bytes);
                std::ofstream(variant + "/" + name, std::ios::binary) << bytes;
            }
            if (!made) continue;  // nothing to tear
            Outcome o{KeptName(kept), true, "", false};
            RunInSession(kSessionAfterCut);
            o.wrong = Check(variant, e).Go(o.silent);
            RunInSession(kWritersSession);
            outcomes.push_back(o);
            std::filesystem::remove_all(variant);
        }
        return outcomes;
    }

private:
    Case c_;
    unsigned seed_;
    std::string folder_;
    long ops_ = 0;
    long total_ = 0;
    Expected last_;
    std::vector<std::pair<long, long>> commits_;
};

}  // namespace crashmodel

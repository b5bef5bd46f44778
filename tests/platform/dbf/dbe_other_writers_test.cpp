// An album's index written by this engine and, alternately or at once, by a
// writer that knows neither its page checks nor its kept counts: an earlier
// version of the engine (it writes whole headers without those bytes and
// its pages without checks), or another program that writes its pages the
// same way and leaves the header bytes it does not know as it read them
// (the header then still says "checked" and keeps the counts of before).
// Such a file is never taken for damaged while its trees are sound, in
// every open mode, and is not made anew at every open. And such trees are
// guarded at the cost of the reads the caller asked for: a seek or move
// reads no other records than its answer's; what a count or a query needs
// of the whole table is read once and kept while the table is unchanged,
// with the read shown to the program's wait observer, which may stop it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "dbe_test_util.h"
#include "platform/dbf/cdx_file.h"
#include "platform/dbf/dbe_internal.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/kept_record_calls.h"
#include "platform/dbf/lock_wait.h"
#include "platform/dbf/query_plan.h"
#include "shared_album.h"

namespace {

namespace fs = std::filesystem;

using dbetest::Le16;
using dbetest::Le32;

// The header offsets of the file's tags, read from the tag directory (one
// leaf in these files) as the format describes it.
std::vector<std::uint32_t> TagHeaders(const std::string& cdx)
{
    std::vector<std::uint32_t> headers;
    const std::uint32_t root = Le32(cdx, 0);
    const int count = Le16(cdx, root + 2);
    const int bytes = std::uint8_t(cdx[root + 23]), bits = std::uint8_t(cdx[root + 20]);
    for (int i = 0; i < count; ++i) {
        std::uint64_t packed = 0;
        for (int b = 0; b < bytes; ++b) packed |= std::uint64_t(std::uint8_t(cdx[root + 24 + i * bytes + b])) << (8 * b);
        headers.push_back(std::uint32_t(packed & ((std::uint64_t(1) << bits) - 1)));
    }
    return headers;
}

// `prefix` and the number, as a name.
std::string Named(const char* prefix, int number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The tags of the album: NAME holds every record, LIVE the live ones, NUM a
// number, FIRST the first record of each kind (unique), KIND the kinds (a
// tag renames leave alone).
struct TagDef {
    const char* name;
    const char* key;
    int unique;
    const char* condition;
};
const std::vector<TagDef>& Tags()
{
    static const std::vector<TagDef> tags = {{"NAME", "NAME", 0, ""},
                                             {"LIVE", "NAME", 0, ".NOT. DELETED()"},
                                             {"NUM", "NUM", 0, ""},
                                             {"FIRST", "KIND", 1, ""},
                                             {"KIND", "KIND", 0, ""}};
    return tags;
}

// What the open table answers: each order's walk (deleted records shown)
// and its count with deleted records hidden, the record every name is
// found at, the records of a query; "" in `failed`, or the first failure.
struct Answers {
    std::map<std::string, std::vector<std::uint32_t>> walks;
    std::map<std::string, std::uint32_t> counts;
    std::vector<std::uint32_t> sought;
    std::vector<std::uint32_t> query;
    std::string failed;
    bool operator==(const Answers& o) const
    {
        return walks == o.walks && counts == o.counts && sought == o.sought && query == o.query;
    }
};

Answers Read(const std::vector<std::string>& names)
{
    Answers a;
    auto fail = [&](const std::string& what) {
        if (a.failed.empty()) a.failed = what + ": " + dbe_LastError();
    };
    dbe_SetDeleted(0);
    dbe_SetExact(1);
    for (const TagDef& t : Tags()) {
        dbe_SetOrder(dbe_TagArea(t.name));
        std::vector<std::uint32_t>& walk = a.walks[t.name];
        int ok = dbe_GoTop();
        for (; ok && !dbe_Eof() && walk.size() <= dbe_RecCount(); ok = dbe_Skip(1)) walk.push_back(dbe_RecNo());
        if (!ok) fail(std::string("Gang in ") + t.name);
        dbe_SetDeleted(1);
        a.counts[t.name] = dbe_QueryRecCount();
        if (dbe_LastErrorCode() != DBE_ERR_NONE) fail(std::string("Zählung in ") + t.name);
        dbe_SetDeleted(0);
    }
    dbe_SetOrder(dbe_TagArea("NAME"));
    for (const std::string& name : names) {
        if (!dbe_Seek(name.c_str())) {
            if (dbe_LastErrorCode() != DBE_ERR_NONE) fail("Suche nach " + name);
            a.sought.push_back(0);
            continue;
        }
        a.sought.push_back(dbe_RecNo());
    }
    dbe_SetOrder(0);
    if (dbe_Query("NUM = 7 .OR. NAME = 'N10007'") != 1) fail("Abfrage");
    for (int ok = dbe_GoTop(); ok && !dbe_Eof() && a.query.size() <= dbe_RecCount(); ok = dbe_Skip(1))
        a.query.push_back(dbe_RecNo());
    if (dbe_LastErrorCode() != DBE_ERR_NONE) fail("Abfrage");
    dbe_Query("");
    return a;
}

using dbetest::OtherCopy;

// The status of a file as a medium gives it that keeps its times in steps of
// 2 s, as FAT does (rounded down).
bool TimesInStepsOfTwoSeconds(int fd, struct stat& st)
{
    if (::fstat(fd, &st) != 0) return false;
    for (timespec* t : {&st.st_atim, &st.st_mtim, &st.st_ctim}) *t = {t->tv_sec & ~time_t(1), 0};
    return true;
}

// The status of a file as if every change of it had been made a minute
// earlier: an album written long before it is read.
bool ChangedAMinuteEarlier(int fd, struct stat& st)
{
    if (::fstat(fd, &st) != 0) return false;
    for (timespec* t : {&st.st_atim, &st.st_mtim, &st.st_ctim}) t->tv_sec -= 60;
    return true;
}

// The status of a file as a medium gives it that never changes its times
// (all at one moment long ago): a change that keeps the size shows in no
// status field.
bool TimesStandStill(int fd, struct stat& st)
{
    if (::fstat(fd, &st) != 0) return false;
    for (timespec* t : {&st.st_atim, &st.st_mtim, &st.st_ctim}) *t = {1000000000, 0};
    return true;
}

// The records of a table file (its header's lengths), each as its bytes.
std::vector<std::string> RecordsOf(const std::string& table)
{
    const std::string bytes = lxtest::ReadFile(table);
    if (bytes.size() < 12) return {};
    const std::size_t header = std::uint8_t(bytes[8]) | std::size_t(std::uint8_t(bytes[9])) << 8;
    const std::size_t length = std::uint8_t(bytes[10]) | std::size_t(std::uint8_t(bytes[11])) << 8;
    const std::uint32_t count = std::uint32_t(std::uint8_t(bytes[4])) | std::uint32_t(std::uint8_t(bytes[5])) << 8 |
                                std::uint32_t(std::uint8_t(bytes[6])) << 16 | std::uint32_t(std::uint8_t(bytes[7])) << 24;
    std::vector<std::string> records;
    for (std::uint32_t r = 0; r < count && header + (r + 1) * length <= bytes.size(); ++r)
        records.push_back(bytes.substr(header + r * length, length));
    return records;
}

class OtherWritersTest : public dbetest::EngineTest {
protected:
    void TearDown() override
    {
        dbfcdx::CdxFile::SetEarlierEngineForTests(false);
        dbf::SetLockWaitObserver(nullptr);
        dbf::SetLockWaitClock({});
        dbf::SetStepObserver(nullptr);
        dbf::SetFileStatusRule(nullptr);
        dbf::SetScanPieceObserver(nullptr);
        dbe_SetKeptFolder({});
        dbetest::EngineTest::TearDown();
        dbf::ForgetKeptCallsOfThisProcess();
    }

    // Another process of this engine renames record `recno` (shared use)
    // and commits: the table's size stays as it was. A third one holds the
    // album meanwhile, so the writer cannot make the index anew.
    void OtherProcessRenames(std::uint32_t recno, const std::string& name)
    {
        OtherCopy holder(file_, DBE_READONLY);
        ASSERT_TRUE(holder.Open());
        const pid_t writer = ::fork();
        if (writer == 0) {
            dbetest::ForgetWaitsOfTheTest();
            const bool ok = dbe_Use(file_.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) && dbe_Go(recno) == 1 &&
                            dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) == 1 && dbe_Commit() == 1 &&
                            dbe_Close() == 1;
            std::_Exit(ok ? 0 : 2);
        }
        ASSERT_EQ(dbetest::ExitCode(writer), 0);
        ASSERT_EQ(holder.End(), 0);
        names_[recno - 1] = name;
    }

    // The count of each tag with deleted records hidden, as `sound` has
    // them (a failure names the tag and the engine's reason).
    void CountsAre(const Answers& sound)
    {
        dbe_SetDeleted(1);
        for (const TagDef& t : Tags()) {
            dbe_SetOrder(dbe_TagArea(t.name));
            EXPECT_EQ(dbe_QueryRecCount(), sound.counts.at(t.name)) << t.name << ": " << dbe_LastError();
        }
        dbe_SetDeleted(0);
    }

    // `count` records "N<5 digits>" in a scrambled order, a number, one of
    // five kinds; every 9th deleted; the tags of Tags(). `padding`: that
    // many fields of 250 characters more, left empty (a wider record).
    void MakeAlbum(int count, int padding = 0)
    {
        folder_ = Path("album");
        fs::create_directories(folder_);
        file_ = folder_ + "/ALBUM.DBF";
        cdx_ = folder_ + "/ALBUM.CDX";
        std::vector<dbetest::FieldSpec> fields = {{"Name", 'C', 12, 0}, {"Num", 'N', 5, 0}, {"Kind", 'C', 1, 0}};
        static const char* const pads[] = {"Pad1", "Pad2", "Pad3", "Pad4"};
        for (int i = 0; i < padding && i < 4; ++i) fields.push_back({pads[i], 'C', 250, 0});
        Create(file_, fields);
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        names_.clear();
        for (int i = 0; i < count; ++i) {
            names_.push_back(Named("N", 10000 + (i * 37) % count));
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            ASSERT_TRUE(Fill(names_.back(), i)) << dbe_LastError();
        }
        for (std::uint32_t r = 9; r <= std::uint32_t(count); r += 9) {
            ASSERT_EQ(dbe_Go(r), 1);
            ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
        }
        for (const TagDef& t : Tags()) ASSERT_NE(dbe_IndexTag("", t.name, t.key, 0, t.unique, t.condition), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }

    static bool Fill(const std::string& name, int n)
    {
        const std::int32_t num = n % 41;
        const char kind[2] = {char('a' + n % 5), 0};
        return dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) == 1 && dbe_Replace("NUM", DBE_REPL_LONG, &num) == 1 &&
               dbe_Replace("KIND", DBE_REPL_TEXT, kind) == 1;
    }

    // A round of the other writer, in this process as an earlier version of
    // the engine (alone): renames and an appended record. `keepsHeaders`:
    // then every header's bytes 16-501 are put back as they were before
    // (a program that keeps the header bytes it does not know as it read
    // them).
    void OtherWrites(int round, bool keepsHeaders)
    {
        const std::string before = lxtest::ReadFile(cdx_);
        dbfcdx::CdxFile::SetEarlierEngineForTests(true);
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        std::mt19937 rng{unsigned(round)};
        for (int i = 0; i < 6; ++i) {
            const std::uint32_t r = 1 + rng() % std::uint32_t(names_.size());
            names_[r - 1] = Named("M", 20000 + round * 10 + i) + names_[r - 1].substr(1, 3);
            ASSERT_EQ(dbe_Go(r), 1);
            ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, names_[r - 1].c_str()), 1) << dbe_LastError();
        }
        names_.push_back(Named("A", 30000 + round));
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        ASSERT_TRUE(Fill(names_.back(), int(names_.size()))) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        dbfcdx::CdxFile::SetEarlierEngineForTests(false);
        if (!keepsHeaders) return;
        std::string after = lxtest::ReadFile(cdx_);
        std::vector<std::uint32_t> headers{0};
        for (const std::uint32_t h : TagHeaders(before)) headers.push_back(h);
        for (const std::uint32_t h : headers) after.replace(h + 16, 486, before, h + 16, 486);
        lxtest::WriteFile(cdx_, after);
    }

    // The index as another program writes it: none of the engine's header
    // bytes (456-501) in any header.
    void AsAnotherProgramWroteIt()
    {
        std::string cdx = lxtest::ReadFile(cdx_);
        std::vector<std::uint32_t> headers{0};
        for (const std::uint32_t h : TagHeaders(cdx)) headers.push_back(h);
        for (const std::uint32_t h : headers) std::fill(cdx.begin() + h + 456, cdx.begin() + h + 502, '\0');
        lxtest::WriteFile(cdx_, cdx);
    }

    // The answers of the table as it is now, from a copy whose tags are
    // built anew.
    Answers Sound()
    {
        const std::string copy = Path("sound");
        fs::remove_all(copy);
        fs::create_directories(copy);
        fs::copy_file(file_, copy + "/ALBUM.DBF");
        EXPECT_NE(dbe_Use((copy + "/ALBUM.DBF").c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (const TagDef& t : Tags()) EXPECT_NE(dbe_IndexTag("", t.name, t.key, 0, t.unique, t.condition), 0) << dbe_LastError();
        Answers a = Read(names_);
        EXPECT_EQ(a.failed, "");
        dbe_Close();
        return a;
    }

    std::string folder_, file_, cdx_;
    std::vector<std::string> names_;
};

// The album as this engine writes it, then changed by the other writer,
// opened in each mode (read-only; shared beside another process that has
// it open, so it cannot be made anew; exclusive): every answer right, no
// error, the file not made anew; and so again after the other writer's
// next round.
TEST_F(OtherWritersTest, AFileAnotherWriterChangedIsReadRightInEveryModeAndNotMadeAnew)
{
    struct Writer {
        const char* name;
        bool keepsHeaders;
    };
    struct Mode {
        const char* name;
        int mode;
        bool holder;
    };
    const Writer writers[] = {{"frühere Version", false}, {"anderes Programm, Kopfbytes bleiben", true}};
    const Mode modes[] = {{"nur lesen", DBE_READONLY, false},
                          {"geteilt neben einem zweiten Prozess", DBE_SHARED, true},
                          {"exklusiv", DBE_EXCLUSIVE, false}};
    for (const Writer& w : writers) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(w.name) + ", " + m.name);
            MakeAlbum(700);
            if (HasFatalFailure()) return;
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE("Runde " + std::to_string(round));
                OtherWrites(round, w.keepsHeaders);
                if (HasFatalFailure()) return;
                const Answers sound = Sound();
                const ino_t inode = InodeOf(cdx_);
                {
                    std::unique_ptr<OtherCopy> holder;
                    if (m.holder) {
                        holder = std::make_unique<OtherCopy>(file_, DBE_READONLY);
                        ASSERT_TRUE(holder->Open());
                    }
                    ASSERT_NE(dbe_Use(file_.c_str(), "", m.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
                    const Answers answers = Read(names_);
                    EXPECT_EQ(answers.failed, "");
                    EXPECT_TRUE(answers == sound) << "answers differ from a rebuild's";
                    EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
                    if (holder) {
                        EXPECT_EQ(holder->End(), 0);
                    }
                }
                EXPECT_EQ(InodeOf(cdx_), inode) << "the index was made anew";
                const std::string cdx = lxtest::ReadFile(cdx_);
                if (m.mode == DBE_EXCLUSIVE) {
                    // The file says so from now on: no checks, no counts.
                    EXPECT_EQ(cdx[462], 1) << "the mark of another writer";
                    EXPECT_EQ(cdx[492], 0);
                    EXPECT_EQ(cdx[460], 0);
                }
            }
        }
    }
}

// A tree without page checks that cannot be made anew (another program's,
// opened read-only) costs no more than the reads the caller asked for:
// seeks and moves in every order never read the whole table (before: once
// per tag used and again after each change of another process); the first
// count that needs what the records call for reads it for its tag, the
// first count of another tag reads it for every tag of the file, and what
// they found is kept: the counts and the query that follow, and those of a
// later open, read nothing more while the table is unchanged. Once another
// process appended a record, the next count reads it once more, moves
// still never.
TEST_F(OtherWritersTest, ATreeWithoutChecksIsGuardedAtTheCostOfTheReadsAskedFor)
{
    MakeAlbum(3000);
    if (HasFatalFailure()) return;
    AsAnotherProgramWroteIt();
    const Answers sound = Sound();
    // (Written long before it is read: what the read finds may be kept,
    // however soon after the writes the test reads.)
    dbf::SetFileStatusRule(ChangedAMinuteEarlier);
    auto scans = [] { return dbf::engine::Current()->table().ScansDone(); };
    auto moves = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (const TagDef& t : Tags()) {
            dbe_SetOrder(dbe_TagArea(t.name));
            EXPECT_EQ(dbe_GoTop(), 1) << t.name << ": " << dbe_LastError();
            for (int i = 0; i < 30; ++i) EXPECT_EQ(dbe_Skip(1), 1) << t.name << ": " << dbe_LastError();
            EXPECT_EQ(dbe_GoBottom(), 1) << t.name << ": " << dbe_LastError();
            EXPECT_EQ(dbe_Skip(-5), 1) << t.name << ": " << dbe_LastError();
        }
        dbe_SetOrder(dbe_TagArea("NAME"));
        EXPECT_NE(dbe_Seek(names_[17].c_str()), 0) << dbe_LastError();
        EXPECT_EQ(dbe_RecNo(), 18u);
    };
    auto counts = [&](const std::string& when) {
        SCOPED_TRACE(when);
        dbe_SetDeleted(1);
        for (const TagDef& t : Tags()) {
            dbe_SetOrder(dbe_TagArea(t.name));
            EXPECT_EQ(dbe_QueryRecCount(), sound.counts.at(t.name)) << t.name << ": " << dbe_LastError();
        }
        dbe_SetDeleted(0);
    };
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    moves("erste Öffnung");
    EXPECT_EQ(scans(), 0u) << "seeks and moves read the table whole";
    counts("erste Öffnung");
    EXPECT_EQ(scans(), 2u) << "the counts read the table for the first tag, then for all";
    const Answers answers = Read(names_);
    EXPECT_EQ(answers.failed, "");
    EXPECT_TRUE(answers == sound);
    EXPECT_EQ(scans(), 2u) << "a query, walks and seeks read nothing more";
    dbe_Close();
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    counts("zweite Öffnung, Tabelle unverändert");
    EXPECT_EQ(scans(), 0u) << "kept while the table is unchanged";
    // Another process appends a record and commits, beside this open (so
    // the file stays another program's): moves read nothing whole, the
    // next count reads the table once more.
    for (int i = 0; i < 3; ++i) {
        const std::string name = Named("Z", 99990 + i);
        const pid_t writer = ::fork();
        if (writer == 0) {
            dbetest::ForgetWaitsOfTheTest();
            const bool ok = dbe_Use(file_.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) && dbe_AppendBlank() == 1 &&
                            Fill(name, 3000 + i) && dbe_Commit() == 1 && dbe_Close() == 1;
            std::_Exit(ok ? 0 : 2);
        }
        ASSERT_EQ(dbetest::ExitCode(writer), 0);
        names_.push_back(name);
        const std::uint64_t before = scans();
        moves("nach dem Anfügen " + std::to_string(i));
        EXPECT_EQ(scans(), before) << "moves after another process's commit read the table whole";
    }
    dbe_Close();
    const Answers changed = Sound();
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetDeleted(1);
    dbe_SetOrder(dbe_TagArea("LIVE"));
    EXPECT_EQ(dbe_QueryRecCount(), changed.counts.at("LIVE")) << dbe_LastError();
    dbe_SetDeleted(0);
    EXPECT_EQ(scans(), 1u) << "read once more after the change";
    dbe_Close();
}

// The read of the table that a count, or a seek that misses its key, needs
// shows itself to the program's wait observer with its progress (the clock
// moves 30 ms at each look here), and the observer's "stop" (Esc) ends it:
// the call fails as stopped (busy, not damage, nothing kept; a seek never
// answers "not found" unproven); the next one reads it to the end and
// answers.
TEST_F(OtherWritersTest, TheReadOfTheTableIsShownAndEscStopsIt)
{
    struct Call {
        const char* name;
        std::function<std::uint32_t()> call;
        // Once the read ran to its end: the count of the records' answers,
        // or "not found".
        bool counts;
    };
    const std::vector<Call> calls = {
        {"Zählung in LIVE",
         [] {
             dbe_SetDeleted(1);
             dbe_SetOrder(dbe_TagArea("LIVE"));
             const std::uint32_t n = dbe_QueryRecCount();
             dbe_SetDeleted(0);
             return n;
         },
         true},
        {"Suche nach einem Namen, den es nicht gibt",
         [] {
             dbe_SetOrder(dbe_TagArea("NAME"));
             return std::uint32_t(dbe_Seek("N10000X"));
         },
         false},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // (A table of its own: what a read found is kept for the table.)
        MakeAlbum(3000);
        if (HasFatalFailure()) return;
        AsAnotherProgramWroteIt();
        const std::uint32_t answer = c.counts ? Sound().counts.at("LIVE") : 0;
        auto now = std::make_shared<dbf::LockWaitTime>(std::chrono::steady_clock::now());
        dbf::SetLockWaitClock({[now] { return *now += std::chrono::milliseconds(30); }, {}});
        std::vector<dbf::LockWaitState> told;
        bool stop = true;
        dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
            if (state.records) told.push_back(state);
            return !stop;
        });
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(c.call(), 0u);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
        EXPECT_NE(std::string(dbe_LastError()).find("abgebrochen"), std::string::npos) << dbe_LastError();
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(told.back().over) << "the end of the read told";
        EXPECT_NE(told.front().file.find("ALBUM.CDX"), std::string::npos) << told.front().file;
        told.clear();
        stop = false;
        EXPECT_EQ(c.call(), answer);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
        ASSERT_GE(told.size(), 3u);
        for (std::size_t i = 1; i + 1 < told.size(); ++i) EXPECT_GE(told[i].percent, told[i - 1].percent);
        EXPECT_TRUE(told.back().over);
        dbe_Close();
        dbf::SetLockWaitObserver(nullptr);
        dbf::SetLockWaitClock({});
    }
}

// The records a FOR tag holds (another program's tree: no checks, no
// counts), taken for a count while another process appends a record
// between the count's read of the table's record count and its read of the
// tag: the tag then holds an entry past that count. What its entries are
// held against (the records it takes in) is read under the same lock turn
// as the tree: no damage, the count right.
TEST_F(OtherWritersTest, AnEntryAppendedJustBeforeTheTagIsReadIsNoDamage)
{
    MakeAlbum(300);
    if (HasFatalFailure()) return;
    AsAnotherProgramWroteIt();
    const Answers sound = Sound();
    OtherCopy holder(file_, DBE_READONLY);
    ASSERT_TRUE(holder.Open());
    // The writer waits for its turn (a process of its own from the start).
    dbetest::Pipe go, done;
    const pid_t writer = ::fork();
    if (writer == 0) {
        dbetest::ForgetWaitsOfTheTest();
        if (go.Receive() != 'g') std::_Exit(3);
        const bool ok = dbe_Use(file_.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) && dbe_AppendBlank() == 1 &&
                        Fill("Z99999", 1) && dbe_Commit() == 1 && dbe_Close() == 1;
        done.Send(ok ? 'd' : 'f');
        std::_Exit(ok ? 0 : 2);
    }
    ASSERT_GT(writer, 0);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    int appended = 0;
    dbf::SetStepObserver([&](const std::string& step) {
        if (step != dbf::kStepTagEntries || appended++ > 0) return;
        // (This process holds no index lock here: the writer's append goes
        // through.)
        dbf::ReleaseHeldIndexLocks();
        go.Send('g');
        EXPECT_EQ(done.Receive(), 'd');
    });
    dbe_SetDeleted(1);
    dbe_SetOrder(dbe_TagArea("LIVE"));
    const std::uint32_t count = dbe_QueryRecCount();
    dbf::SetStepObserver(nullptr);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
    EXPECT_EQ(appended, 1) << "the tag's entries were read for the count";
    // (Of the records as the count read them, or with the one appended.)
    EXPECT_TRUE(count == sound.counts.at("LIVE") || count == sound.counts.at("LIVE") + 1) << count;
    dbe_SetDeleted(0);
    EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
    EXPECT_EQ(dbetest::ExitCode(writer), 0);
    EXPECT_EQ(holder.End(), 0);
}

// An earlier version of the engine (knowing neither page checks nor
// counts) appends and renames beside this one in shared use, this one
// appends, walks every order, counts and seeks meanwhile: no call of
// either fails (a tree the earlier version changed is never taken for
// damaged, and a walk's key count is held against the table's record
// count as it stood under the same lock turn), and at the end every order
// is a rebuild's. LUMADEX_OLDER_ENGINE_APPENDS sets how many records the
// earlier version appends (3000: about a minute here).
TEST_F(OtherWritersTest, AnEarlierVersionAppendingBesideThisOneFailsNoCall)
{
    MakeAlbum(300);
    if (HasFatalFailure()) return;
    const char* configured = std::getenv("LUMADEX_OLDER_ENGINE_APPENDS");
    const int appends = configured ? std::max(1, std::atoi(configured)) : 3000;
    const pid_t older = ::fork();
    if (older == 0) {
        dbetest::ForgetWaitsOfTheTest();
        dbfcdx::CdxFile::SetEarlierEngineForTests(true);
        int failed = 0;
        if (!dbe_Use(file_.c_str(), "ALT", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        std::mt19937 rng(3);
        for (int i = 0; i < appends; ++i) {
            const std::string name = Named("C", 100000 + i);
            failed += dbe_AppendBlank() != 1 || !Fill(name, i);
            if (i % 5 == 0) {
                const std::uint32_t r = 1 + rng() % 300;
                const std::string renamed = Named("R", 100000 + i);
                failed += dbe_Go(r) != 1 || dbe_Replace("NAME", DBE_REPL_TEXT, renamed.c_str()) != 1;
            }
            failed += dbe_Commit() != 1;
        }
        failed += dbe_Close() != 1;
        std::_Exit(failed > 0 ? 3 : 0);
    }
    ASSERT_GT(older, 0);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    int failed = 0, rounds = 0;
    std::uint64_t stepsTaken = 0;
    std::string firstFailure;
    auto check = [&](bool ok, const std::string& what) {
        if (ok) return;
        if (failed++ == 0) firstFailure = what + ": " + dbe_LastError();
    };
    // (Until the earlier version has ended: its exit seen, not reaped.)
    auto running = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(older), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    for (; running(); ++rounds) {
        // A walk of every record in NAME's and LIVE's order, names ascending.
        for (const char* tag : {"NAME", "LIVE"}) {
            dbe_SetOrder(dbe_TagArea(tag));
            dbe_SetDeleted(0);
            std::string last;
            int ok = dbe_GoTop();
            for (; ok && !dbe_Eof(); ok = dbe_Skip(1)) {
                const std::string name = dbe_GetTrimString("NAME");
                check(last <= name, std::string("Reihenfolge in ") + tag);
                last = name;
                ++stepsTaken;
            }
            check(ok != 0, std::string("Gang in ") + tag);
            dbe_SetDeleted(1);
            dbe_QueryRecCount();
            check(dbe_LastErrorCode() == DBE_ERR_NONE, std::string("Zählung in ") + tag);
            dbe_SetDeleted(0);
        }
        dbe_SetOrder(dbe_TagArea("NUM"));
        const std::int32_t seven = 7;
        check(dbe_Seek(std::to_string(seven).c_str()) != 0 || dbe_LastErrorCode() == DBE_ERR_NONE, "Suche in NUM");
        check(dbe_Query("NUM = 7") == 1, "Abfrage");
        dbe_QueryRecCount();
        check(dbe_LastErrorCode() == DBE_ERR_NONE, "Zählung der Abfrage");
        dbe_Query("");
        if (rounds % 3 == 0) {
            check(dbe_AppendBlank() == 1 && Fill(Named("P", 100000 + rounds), rounds), "Anfügen");
            check(dbe_Commit() == 1, "Sichern");
        }
    }
    EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
    EXPECT_EQ(dbetest::ExitCode(older), 0) << "a call of the earlier version failed";
    EXPECT_EQ(failed, 0) << rounds << " Runden; zuerst " << firstFailure;
    std::printf("Frühere Version: %d Sätze angefügt; diese: %d Runden (%llu Schritte), %d fehlgeschlagene Aufrufe\n",
                appends, rounds, static_cast<unsigned long long>(stepsTaken), failed);
    std::fflush(stdout);
    // Every order as a rebuild's.
    std::vector<std::string> all;
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (std::uint32_t r = 1; r <= dbe_RecCount(); ++r) {
        dbe_Go(r);
        all.push_back(dbe_GetTrimString("NAME"));
    }
    const Answers answers = Read({});
    dbe_Close();
    names_ = {};
    const Answers sound = Sound();
    EXPECT_EQ(answers.failed, "");
    EXPECT_TRUE(answers == sound);
}

// What one read of the table found for a tree without page checks is kept
// only while the table provably stands as it was read. After each count of
// a reader (read-only, in a FOR tag of another program's index), another
// process renames one record: the table's size stays. On a medium that
// keeps its times in steps of 2 s, a rename within the step leaves the
// table's times as they were; a writer of another program may leave the
// index's change counter as it was (put back here). In no round is the
// count failed as damage, and it is right. The converse: a writer that
// leaves the whole index as it was (its tree no longer fits the records)
// is reported as damage at every count after its first rename, never
// hidden behind what was found before.
TEST_F(OtherWritersTest, AReadOfTheRecordsIsKeptOnlyWhileTheTableProvablyStands)
{
    enum class Writer { CountsUp, LeavesCounter, LeavesIndex };
    struct Case {
        const char* name;
        bool coarseTimes;
        Writer writer;
    };
    const Case cases[] = {{"feine Zeiten, Schreiber zählt", false, Writer::CountsUp},
                          {"feine Zeiten, Schreiber zählt nicht", false, Writer::LeavesCounter},
                          {"feine Zeiten, Index bleibt, wie er war", false, Writer::LeavesIndex},
                          {"Zeiten in Schritten von 2 s, Schreiber zählt", true, Writer::CountsUp},
                          {"Zeiten in Schritten von 2 s, Schreiber zählt nicht", true, Writer::LeavesCounter},
                          {"Zeiten in Schritten von 2 s, Index bleibt, wie er war", true, Writer::LeavesIndex}};
    constexpr int kRounds = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbf::SetFileStatusRule(nullptr);
        MakeAlbum(300);
        if (HasFatalFailure()) return;
        AsAnotherProgramWroteIt();
        const std::uint32_t live = Sound().counts.at("LIVE");
        if (c.coarseTimes) dbf::SetFileStatusRule(TimesInStepsOfTwoSeconds);
        int damaged = 0;
        std::string firstDamage;
        for (int round = 1; round <= kRounds; ++round) {
            ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
            dbe_SetDeleted(1);
            dbe_SetOrder(dbe_TagArea("LIVE"));
            const std::uint32_t count = dbe_QueryRecCount();
            const bool damage = dbe_LastErrorCode() != DBE_ERR_NONE;
            if (!damage) {
                EXPECT_EQ(count, live) << "Runde " << round;
            } else {
                EXPECT_NE(std::string(dbe_LastError()).find("beschädigt"), std::string::npos) << dbe_LastError();
                if (damaged++ == 0) firstDamage = dbe_LastError();
            }
            dbe_SetDeleted(0);
            // (The close tells the damage the count found once more.)
            EXPECT_TRUE(dbe_Close() == 1 || damage) << dbe_LastError();
            const std::string before = lxtest::ReadFile(cdx_);
            OtherProcessRenames(std::uint32_t(1 + round * 9), Named("R", 50000 + round));  // a live record
            if (HasFatalFailure()) return;
            std::string after = lxtest::ReadFile(cdx_);
            if (c.writer == Writer::LeavesCounter) after.replace(8, 4, before, 8, 4);
            if (c.writer == Writer::LeavesIndex) after = before;
            lxtest::WriteFile(cdx_, after);
        }
        const int expected = c.writer == Writer::LeavesIndex ? kRounds - 1 : 0;
        EXPECT_EQ(damaged, expected) << "rounds that found damage, of " << kRounds << "; first: " << firstDamage;
    }
}

// A read of the whole table goes in pieces and tells its progress between
// them: its first notice comes when a small part of the table is read, not
// once the whole file is in memory (on a slow medium: seconds later), and
// Esc then stops it at once, no piece read after it.
TEST_F(OtherWritersTest, AReadOfTheWholeTableTellsItsProgressBeforeItHasReadTheTable)
{
    MakeAlbum(3000, 3);  // about 2.3 MB
    if (HasFatalFailure()) return;
    AsAnotherProgramWroteIt();
    auto now = std::make_shared<dbf::LockWaitTime>(std::chrono::steady_clock::now());
    dbf::SetLockWaitClock({[now] { return *now += std::chrono::milliseconds(30); }, {}});
    std::uint64_t read = 0, readWhenTold = 0;
    bool told = false;
    dbf::SetScanPieceObserver([&](const std::string& path, std::uint64_t, std::uint64_t length) {
        if (path.find("ALBUM.DBF") != std::string::npos) read += length;
    });
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
        if (!state.records || state.over) return true;
        if (!told) readWhenTold = read;
        told = true;
        return false;  // Esc
    });
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetDeleted(1);
    dbe_SetOrder(dbe_TagArea("LIVE"));
    EXPECT_EQ(dbe_QueryRecCount(), 0u);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
    dbe_SetDeleted(0);
    dbe_Close();
    const std::uint64_t size = fs::file_size(file_);
    ASSERT_TRUE(told) << "the read told nothing";
    EXPECT_LE(readWhenTold, size / 4) << "bytes read before the first notice, of " << size;
    EXPECT_EQ(read, readWhenTold) << "bytes read after Esc";
}

// What the read of the table found is kept across starts of the program (in
// the engine's kept folder) while the table provably stands: a later
// start's counts read nothing of the table. Once another process renamed a
// record, or the kept file was cut short, the next start reads the table
// again and answers right.
TEST_F(OtherWritersTest, AReadOfTheRecordsIsKeptAcrossStartsWhileTheTableStands)
{
    MakeAlbum(3000);
    if (HasFatalFailure()) return;
    AsAnotherProgramWroteIt();
    const std::string kept = Path("gemerkt");
    fs::create_directories(kept);
    dbe_SetKeptFolder(kept);
    dbf::SetFileStatusRule(ChangedAMinuteEarlier);
    auto scans = [] { return dbf::engine::Current()->table().ScansDone(); };
    Answers sound = Sound();
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    CountsAre(sound);
    EXPECT_EQ(scans(), 2u) << "the first start reads the table for the first tag, then for all";
    dbe_Close();
    struct Case {
        const char* name;
        std::function<void()> before;
        bool readAgain;
    };
    const Case cases[] = {
        {"unverändert", [] {}, false},
        {"ein anderer Prozess benennt einen Satz um", [&] { OtherProcessRenames(40, "R40000"); }, true},
        {"die Merkdatei ist abgeschnitten",
         [&] {
             for (const auto& f : fs::directory_iterator(kept)) fs::resize_file(f.path(), fs::file_size(f.path()) / 2);
         },
         true},
        {"unverändert nach dem neuen Lesen", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        if (HasFatalFailure()) return;
        sound = Sound();
        dbf::ForgetKeptCallsOfThisProcess();  // a new start
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
        CountsAre(sound);
        if (c.readAgain) {
            EXPECT_GE(scans(), 1u) << "the table was not read again";
        } else {
            EXPECT_EQ(scans(), 0u) << "the table was read again";
        }
        const Answers answers = Read(names_);
        EXPECT_EQ(answers.failed, "");
        EXPECT_TRUE(answers == sound);
        dbe_Close();
    }
}

// Beside a read-only open of another program's index (kept open: the
// file is never made anew), another process of the engine commits rounds
// of random changes: renames, new numbers (bytes past the record's first
// eight), deletes and recalls (the size stays), and in
// every other round an appended record; on a medium whose times move and
// on one whose times stand still. After each round every answer is the
// one of a copy whose tags are built anew, and the reads of the records
// worked out again exactly the records whose bytes the round changed.
TEST_F(OtherWritersTest, AReadOfTheRecordsAfterAnotherProcessCommitsWorksOutOnlyTheRecordsItChanged)
{
    enum Change { Rename, Renumber, Delete, Recall, Append };
    struct Case {
        const char* name;
        dbf::FileStatusRule status;
    };
    const Case cases[] = {{"Zeiten, wie die Datei sie hat", nullptr},
                          {"Zeiten, die stehen bleiben", TimesStandStill}};
    constexpr int kRounds = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbf::SetFileStatusRule(nullptr);
        dbf::ForgetKeptCallsOfThisProcess();
        MakeAlbum(400);
        if (HasFatalFailure()) return;
        AsAnotherProgramWroteIt();
        dbf::SetFileStatusRule(c.status);
        Answers sound = Sound();
        const std::uint16_t area = dbe_Use(file_.c_str(), "SICHT", DBE_READONLY, DBE_TYPE_FOX);
        ASSERT_NE(area, 0) << dbe_LastError();
        Answers answers = Read(names_);
        EXPECT_EQ(answers.failed, "");
        EXPECT_TRUE(answers == sound);
        auto worked = [] { return dbf::engine::Current()->table().Indexes().RecordsWorkedOut(); };
        std::mt19937 rng{7};
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE("Runde " + std::to_string(round));
            std::vector<std::pair<Change, std::uint32_t>> changes;
            for (std::uint32_t n = 1 + rng() % 5; n > 0; --n)
                changes.push_back({Change(rng() % 4), 1 + rng() % std::uint32_t(names_.size())});
            if (round % 2 == 0) changes.push_back({Append, 0});
            std::vector<std::string> names = names_;
            for (std::size_t i = 0; i < changes.size(); ++i) {
                const auto [change, recno] = changes[i];
                if (change == Rename) names[recno - 1] = Named("U", 40000 + round * 10 + int(i));
                if (change == Append) names.push_back(Named("V", 60000 + round));
            }
            const std::vector<std::string> before = RecordsOf(file_);
            const pid_t writer = ::fork();
            if (writer == 0) {
                dbetest::ForgetWaitsOfTheTest();
                bool ok = dbe_Use(file_.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) != 0;
                for (const auto& [change, recno] : changes) {
                    if (!ok) break;
                    if (change == Append) {
                        ok = dbe_AppendBlank() == 1 && Fill(names.back(), int(names.size()));
                        continue;
                    }
                    ok = dbe_Go(recno) == 1;
                    if (ok && change == Rename) ok = dbe_Replace("NAME", DBE_REPL_TEXT, names[recno - 1].c_str()) == 1;
                    const std::int32_t number = std::int32_t(recno % 7);  // (NUM = 7 asks the query for none)
                    if (ok && change == Renumber) ok = dbe_Replace("NUM", DBE_REPL_LONG, &number) == 1;
                    if (ok && change == Delete) ok = dbe_Delete() == 1;
                    if (ok && change == Recall) ok = dbe_Recall() == 1;
                }
                std::_Exit(ok && dbe_Commit() == 1 && dbe_Close() == 1 ? 0 : 2);
            }
            ASSERT_EQ(dbetest::ExitCode(writer), 0);
            names_ = names;
            const std::vector<std::string> after = RecordsOf(file_);
            std::uint64_t changed = 0;
            for (std::size_t r = 0; r < after.size(); ++r) changed += r >= before.size() || after[r] != before[r];
            sound = Sound();
            dbe_Select(area);
            const std::uint64_t workedBefore = worked();
            answers = Read(names_);
            EXPECT_EQ(answers.failed, "");
            EXPECT_TRUE(answers == sound);
            EXPECT_EQ(worked() - workedBefore, changed) << "records worked out again, of " << after.size();
        }
        dbe_Close();
    }
}

// With the engine's kept folder set (as the program sets it), another
// process of this engine that commits beside a read-only open of another
// program's index names the records it wrote in the table's journal: the
// next read of the records looks at those alone (and works out the ones
// whose bytes changed), not at the whole table, and the records a tag holds
// follow them without a walk of its tree. Where the journal cannot prove
// that it names every change since the last read (another program moved
// the change counter or wrote the table, an entry is missing, the file is
// cut short or changed, a commit wrote too many records to name, the
// medium keeps its times in whole seconds), the read looks at the whole
// table. Every answer is the one of a copy whose tags are built anew.
TEST_F(OtherWritersTest, AfterAnotherProcessCommitsTheReadOfTheRecordsLooksOnlyAtWhatItsJournalNames)
{
    const std::string kept = Path("gemerkt");
    auto journal = [&] {
        for (const auto& f : fs::directory_iterator(kept))
            if (f.path().extension() == ".lxj") return f.path();
        return fs::path();
    };
    auto counterUp = [&] {
        std::string cdx = lxtest::ReadFile(cdx_);
        const std::uint32_t counter = Le32(cdx, 8) + 1;
        for (int i = 0; i < 4; ++i) cdx[8 + i] = char(counter >> (8 * i));
        lxtest::WriteFile(cdx_, cdx);
    };
    struct Case {
        const char* name;
        dbf::FileStatusRule status;
        std::function<void()> between, after;  // around the second commit
        bool many;  // the second commit renames more records than an entry names
        bool wholeTable;
    };
    const Case cases[] = {
        {"nur die Sätze der Einträge", nullptr, {}, {}, false, false},
        {"ein anderes Programm zählt den Zähler hoch", nullptr, {}, counterUp, false, true},
        {"ein anderes Programm schreibt die Tabelle (ein Dateiende-Zeichen mehr)", nullptr, {},
         [&] { std::ofstream(file_, std::ios::binary | std::ios::app) << '\x1a'; }, false, true},
        {"der erste Eintrag fehlt", nullptr, [&] { fs::remove(journal()); }, {}, false, true},
        {"die Datei ist abgeschnitten", nullptr, {},
         [&] { fs::resize_file(journal(), fs::file_size(journal()) - 5); }, false, true},
        {"ein Byte der Datei ist anders", nullptr, {},
         [&] {
             std::string bytes = lxtest::ReadFile(journal().string());
             bytes[bytes.size() / 2] ^= 0x10;
             lxtest::WriteFile(journal().string(), bytes);
         },
         false, true},
        {"zu viele Sätze", nullptr, {}, {}, true, true},
        {"Zeiten auf ganzen Sekunden", TimesInStepsOfTwoSeconds, {}, {}, false, true},
    };
    constexpr std::uint32_t kRecords = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbf::SetFileStatusRule(nullptr);
        dbf::ForgetKeptCallsOfThisProcess();
        dbe_SetKeptFolder({});
        MakeAlbum(int(kRecords));
        if (HasFatalFailure()) return;
        AsAnotherProgramWroteIt();
        fs::remove_all(kept);
        fs::create_directories(kept);
        dbe_SetKeptFolder(kept);
        dbf::SetFileStatusRule(c.status);
        Answers sound = Sound();
        const std::uint16_t area = dbe_Use(file_.c_str(), "SICHT", DBE_READONLY, DBE_TYPE_FOX);
        ASSERT_NE(area, 0) << dbe_LastError();
        Answers answers = Read(names_);
        EXPECT_EQ(answers.failed, "");
        EXPECT_TRUE(answers == sound);
        // Another process renames `renamed`, deletes `deleted`, appends a
        // record where asked, and commits.
        auto commit = [&](const std::vector<std::uint32_t>& renamed, std::uint32_t deleted, bool append) {
            for (const std::uint32_t r : renamed) names_[r - 1] = Named("U", 40000 + int(r));
            if (append) names_.push_back(Named("V", 60000));
            const std::vector<std::string> names = names_;
            const pid_t writer = ::fork();
            if (writer == 0) {
                dbetest::ForgetWaitsOfTheTest();
                bool ok = dbe_Use(file_.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) != 0;
                for (const std::uint32_t r : renamed)
                    ok = ok && dbe_Go(r) == 1 && dbe_Replace("NAME", DBE_REPL_TEXT, names[r - 1].c_str()) == 1;
                if (deleted != 0) ok = ok && dbe_Go(deleted) == 1 && dbe_Delete() == 1;
                if (append) ok = ok && dbe_AppendBlank() == 1 && Fill(names.back(), int(names.size()));
                std::_Exit(ok && dbe_Commit() == 1 && dbe_Close() == 1 ? 0 : 2);
            }
            ASSERT_EQ(dbetest::ExitCode(writer), 0);
        };
        std::vector<std::uint32_t> second = {5};
        if (c.many)
            for (std::uint32_t r = 3; r <= 3 * (dbf::kJournalRuns + 2); r += 3) second.push_back(r);
        commit({40}, 0, true);
        if (HasFatalFailure()) return;
        if (c.between) c.between();
        commit(second, 120, false);
        if (HasFatalFailure()) return;
        if (c.after) c.after();
        sound = Sound();
        dbe_Select(area);
        const dbf::TableIndexes& indexes = dbf::engine::Current()->table().Indexes();
        const std::uint64_t lookedBefore = indexes.RecordsLookedAt(), followedBefore = indexes.EntriesFollowed();
        answers = Read(names_);
        EXPECT_EQ(answers.failed, "");
        EXPECT_TRUE(answers == sound);
        const std::uint64_t looked = indexes.RecordsLookedAt() - lookedBefore;
        const std::uint64_t followed = indexes.EntriesFollowed() - followedBefore;
        if (c.wholeTable) {
            EXPECT_GE(looked, kRecords) << "records looked at";
            EXPECT_EQ(followed, 0u) << "tags whose records followed the journal";
        } else {
            EXPECT_EQ(looked, 4u) << "records looked at: 40, the appended one, 5 and 120";
            EXPECT_GT(followed, 0u) << "tags whose records followed the journal";
        }
        dbe_Close();
    }
}

}  // namespace

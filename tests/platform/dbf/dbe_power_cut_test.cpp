// Guards the album against a power cut or a crash of the machine, which
// keeps of the writes since the last sync any part the disk got to: the
// index's dirty mark is on disk before the table changes and cleared only
// after the table's records and the index pages are, and an index that
// covers another record count than its table (the files such a cut leaves
// when the marks lie) is rebuilt, never read with keys past the table's
// end or without keys of records the table holds.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "crash_model.h"
#include "dbe_test_util.h"
#include "platform/dbf/file_io.h"

namespace {

using dbetest::EngineTest;

constexpr int kRecords = 20;
constexpr int kRecordLength = 1 + 20 + 6;  // deletion flag, NAME, NR

// NAME of record nr: "N01", "N02", ... (so both tags have one order).
std::string NameOf(int nr) { return (nr < 10 ? "N0" : "N") + std::to_string(nr); }

class PowerCutTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file_ = Path("ALBUM.DBF");
        cdx_ = Path("ALBUM.CDX");
        Create(file_, {{"Name", 'C', 20, 0}, {"Nr", 'N', 6, 0}});
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "NR", "NR", 0, 0, ""), 0) << dbe_LastError();
        Append(1, kRecords);
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
    void TearDown() override
    {
        dbf::SetIoFaultHook(nullptr);
        EngineTest::TearDown();
    }

    // Appends records first..last, NAME NameOf(nr) and NR nr, and commits.
    static void Append(int first, int last)
    {
        for (int nr = first; nr <= last; ++nr) {
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            const std::string name = NameOf(nr);
            ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()), 1) << dbe_LastError();
            const int32_t value = nr;
            ASSERT_EQ(dbe_Replace("NR", DBE_REPL_LONG, &value), 1) << dbe_LastError();
        }
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    }

    // The table cut to its first `records` records, header count included
    // (what a cut leaves when the appends after them never reached the disk).
    void CutTable(int records) const
    {
        std::string bytes = lxtest::ReadFile(file_);
        const std::size_t header = std::size_t(uint8_t(bytes[8])) | std::size_t(uint8_t(bytes[9])) << 8;
        bytes.resize(header + std::size_t(records) * kRecordLength);
        bytes.push_back('\x1A');
        for (int i = 0; i < 4; ++i) bytes[4 + i] = char((records >> (8 * i)) & 0xFF);
        lxtest::WriteFile(file_, bytes);
    }

    // The table's records after its first `records` as zero bytes, the
    // file as long as before and its header count as it was (what a file
    // system that keeps a length without its data leaves of records whose
    // data never reached the disk).
    void ZeroTableAfter(int records) const
    {
        std::string bytes = lxtest::ReadFile(file_);
        const std::size_t header = std::size_t(uint8_t(bytes[8])) | std::size_t(uint8_t(bytes[9])) << 8;
        std::fill(bytes.begin() + std::ptrdiff_t(header + std::size_t(records) * kRecordLength), bytes.end(), '\0');
        lxtest::WriteFile(file_, bytes);
    }

    // The record count the table's header holds.
    int HeaderCount() const
    {
        const std::string bytes = lxtest::ReadFile(file_);
        return int(uint8_t(bytes[4])) | int(uint8_t(bytes[5])) << 8 | int(uint8_t(bytes[6])) << 16;
    }

    // The index as an engine before the record count was recorded wrote it.
    void ForgetRecordedCount() const
    {
        std::string bytes = lxtest::ReadFile(cdx_);
        for (int i = 482; i < 488; ++i) bytes[std::size_t(i)] = 0;
        lxtest::WriteFile(cdx_, bytes);
    }

    // NAME of every record of `order`, in its order; the first walk may
    // fail once (the damage found and reported, the index rebuilt).
    static std::vector<std::string> Walk(int order)
    {
        dbe_SetOrder(order);
        EXPECT_EQ(dbe_IndexOrd(), order) << dbe_LastError();
        std::vector<std::string> names;
        for (int attempt = 0; attempt < 2; ++attempt) {
            names.clear();
            bool failed = dbe_GoTop() == 0;
            for (; !failed && !dbe_Eof() && names.size() < 100; failed = dbe_Skip(1) == 0) names.push_back(Name());
            if (!failed) return names;
            EXPECT_EQ(attempt, 0) << dbe_LastError();
        }
        return names;
    }

    // Every order shows records 1..count once each, in its order, and
    // finds each by its key; the index file is sound.
    static void ExpectWholeOrders(int count)
    {
        std::vector<std::string> expected;
        for (int nr = 1; nr <= count; ++nr) expected.push_back(NameOf(nr));
        EXPECT_EQ(Walk(1), expected);
        EXPECT_EQ(Walk(2), expected);
        dbe_SetOrder(1);
        for (const std::string& name : expected) EXPECT_NE(dbe_Seek(name.c_str()), 0) << name << dbe_LastError();
    }

    std::string file_, cdx_;
};

struct Opening {
    const char* name;
    int mode;
    bool recordedCount;  // the index records the record count it covers
};

const Opening kOpenings[] = {
    {"exclusive", DBE_EXCLUSIVE, true},
    {"shared", DBE_SHARED, true},
    {"exclusive, index of an earlier engine", DBE_EXCLUSIVE, false},
    {"shared, index of an earlier engine", DBE_SHARED, false},
};

// The last records never reached the disk, their keys did: keys past the
// table's end under a clean mark. They are found out and rebuilt, and the
// next append takes its record number once, never the old key with it.
// So too where the file kept its length and header count and the records
// read as zero bytes (counted out as the remains of an append cut short).
TEST_F(PowerCutTest, TableCutShortUnderACleanIndex)
{
    const std::string pristine = lxtest::ReadFile(file_), index = lxtest::ReadFile(cdx_);
    for (const bool zeroed : {false, true})
    for (const Opening& opening : kOpenings) {
        SCOPED_TRACE(std::string(opening.name) + (zeroed ? ", records of zero bytes" : ", file cut"));
        lxtest::WriteFile(file_, pristine);
        lxtest::WriteFile(cdx_, index);
        if (zeroed) ZeroTableAfter(15);
        else CutTable(15);
        if (!opening.recordedCount) ForgetRecordedCount();
        ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_RecCount(), 15u);
        ExpectWholeOrders(15);
        Append(16, 16);
        ExpectWholeOrders(16);
        dbe_SetOrder(2);
        EXPECT_NE(dbe_Seek("16"), 0);
        EXPECT_EQ(dbe_Seek("17"), 0);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
        dbe_CloseAll();
        dbetest::ExpectSoundIndex(cdx_);
    }
}

// A power cut on a file system that keeps a file's new length without its
// data (a FAT stick may), played through the I/O seam: of the records
// appended after the last commit, those whose blocks the disk did not get
// come back as zero bytes (or the old end-of-file byte), the header
// counting them all; the disk may have got later blocks and not earlier
// ones. The open counts out every record from the first such one on as the
// remains of an append cut short, and so the record before it whose start
// the disk got and whose end it did not (its deletion flag is as written,
// its end zero bytes): the tags hold none of their keys (the index's dirty
// mark makes every tag be rebuilt from the records counted), the open says
// so, and the next append takes their place.
TEST_F(PowerCutTest, AppendedRecordsThatCameBackAsZeroBytesAreCountedOut)
{
    const std::string pristine = lxtest::ReadFile(file_), index = lxtest::ReadFile(cdx_);
    const std::string cut = Path("cut");
    struct Kept {
        const char* name;
        std::function<bool(std::size_t block)> kept;  // of the 512-byte blocks from the one that held the synced end
        int counted;
        const char* note;
    };
    // (The synced end lies in the block of bytes 512-1023; record 35 holds
    // bytes 1015-1041.)
    const Kept kKept[] = {
        {"no appended block reached the disk", [](std::size_t) { return false; }, kRecords,
         "die letzten 37 davon ohne gültige Löschmarke (Reste"},
        {"every block but the first reached the disk", [](std::size_t block) { return block > 0; }, kRecords,
         "die letzten 37 davon ohne gültige Löschmarke oder hinter einem Satz ohne sie (Reste"},
        {"the first block reached the disk, the next not", [](std::size_t block) { return block == 0; }, 34,
         "die letzten 23 davon ohne gültige Löschmarke oder mit ungeschriebenem Ende (Reste"},
    };
    for (const Kept& k : kKept)
    for (const Opening& opening : kOpenings) {
        if (!opening.recordedCount) continue;
        SCOPED_TRACE(std::string(opening.name) + ", " + k.name);
        lxtest::WriteFile(file_, pristine);
        lxtest::WriteFile(cdx_, index);
        // What each file held at its last sync, followed through the seam.
        auto disk = std::make_shared<crashmodel::DiskModel>();
        ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbf::SetIoChangeObserver([disk](const dbf::IoChange& change) { disk->Observe(change); });
        for (int nr = kRecords + 1; nr <= kRecords + 37; ++nr) {
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            const std::string name = NameOf(nr);
            ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()), 1) << dbe_LastError();
            const int32_t value = nr;
            ASSERT_EQ(dbe_Replace("NR", DBE_REPL_LONG, &value), 1) << dbe_LastError();
        }
        ASSERT_EQ(dbe_WriteAppended(), 1) << dbe_LastError();
        std::filesystem::remove_all(cut);
        std::filesystem::create_directories(cut);
        ASSERT_TRUE(disk->Dump({file_, cdx_}, cut));
        dbf::SetIoChangeObserver(nullptr);
        dbe_CloseAll();
        for (const std::string& name : {std::string("ALBUM.DBF"), std::string("ALBUM.CDX")})
            lxtest::WriteFile(Path(name), crashmodel::LengthWithBlocks(lxtest::ReadFile(cut + "/" + name + ".synced"),
                                                                      lxtest::ReadFile(cut + "/" + name +
                                                                              ".now"), k.kept));
        ASSERT_EQ(HeaderCount(), kRecords + 37);
        ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_RecCount(), uint32_t(k.counted));
        EXPECT_EQ(dbe_SysProp(DBE_PROP_REPAIRED, 0), 1);
        EXPECT_NE(std::string(dbe_LastError()).find(k.note), std::string::npos) << dbe_LastError();
        ExpectWholeOrders(k.counted);
        Append(k.counted + 1, k.counted + 1);
        ExpectWholeOrders(k.counted + 1);
        dbe_CloseAll();
        EXPECT_EQ(HeaderCount(), k.counted + 1);
        dbetest::ExpectSoundIndex(cdx_);
        ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_SysProp(DBE_PROP_REPAIRED, 0), 0);
        ExpectWholeOrders(k.counted + 1);
        dbe_CloseAll();
    }
}

// A record that ends in zero bytes across a block boundary (another program
// may pad a text field with them) is a record as written wherever the bytes
// after it are the end-of-file byte, the next record, or nothing: it is
// counted, and only where the zero bytes run on past its end (its
// end-of-file byte lost with the block) is it taken for the remains of an
// append cut short.
TEST_F(PowerCutTest, ARecordEndingInZeroBytesCountsWhereItsBlockWasWritten)
{
    const std::string table = Path("PADDED.DBF");
    Create(table, {{"Nr", 'N', 6, 0}, {"Name", 'C', 20, 0}});
    ASSERT_NE(dbe_Use(table.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (int nr = 1; nr <= 36; ++nr) {
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        const int32_t value = nr;
        ASSERT_EQ(dbe_Replace("NR", DBE_REPL_LONG, &value), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, NameOf(nr).c_str()), 1) << dbe_LastError();
    }
    dbe_CloseAll();
    // Record 35 holds bytes 1015-1041, its NAME 1022-1041: "N3" and zero
    // bytes from the block boundary 1024 on.
    std::string bytes = lxtest::ReadFile(table);
    ASSERT_EQ(bytes.size(), 97u + 36u * 27u + 1u);
    std::fill(bytes.begin() + 1024, bytes.begin() + 1042, '\0');
    struct Row {
        const char* name;
        std::string bytes;
        uint32_t counted;
    };
    std::string atTheEnd = bytes.substr(0, 1042) + '\x1A', fileEnds = bytes.substr(0, 1042),
                endLost = bytes.substr(0, 1042) + '\0';
    for (std::string* last : {&atTheEnd, &fileEnds, &endLost}) (*last)[4] = 35;  // the header's count
    const Row rows[] = {
        {"the end-of-file byte after it", atTheEnd, 35},
        {"the file ends with it", fileEnds, 35},
        {"the next record after it", bytes, 36},
        {"zero bytes after it", endLost, 34},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lxtest::WriteFile(table, row.bytes);
        ASSERT_NE(dbe_Use(table.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_RecCount(), row.counted);
        const bool cut = row.counted < 35;
        EXPECT_EQ(dbe_SysProp(DBE_PROP_REPAIRED, 0), cut ? 1 : 0);
        EXPECT_EQ(std::string(dbe_LastError()).find("oder mit ungeschriebenem Ende") != std::string::npos, cut)
            << dbe_LastError();
        dbe_CloseAll();
    }
}

// A reader that cannot write the corrected count keeps the remains out
// each time it reads the header's count again, and sees the record that a
// writer (another process, which puts the count right) appends over them.
TEST_F(PowerCutTest, AReaderKeepsTheRemainsOutUntilAWriterAppendsOverThem)
{
    ZeroTableAfter(15);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    EXPECT_EQ(dbe_SysProp(DBE_PROP_REPAIRED, 0), 1);
    EXPECT_EQ(dbe_RecCount(), 15u);
    EXPECT_EQ(HeaderCount(), kRecords);
    EXPECT_EQ(dbe_RecCount(), 15u);
    ASSERT_EQ(dbe_GoBottom(), 1) << dbe_LastError();
    EXPECT_EQ(Name(), NameOf(15));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int32_t value = 16;
        const bool ok = dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX) && dbe_RecCount() == 15 &&
                        dbe_AppendBlank() == 1 && dbe_Replace("NAME", DBE_REPL_TEXT, NameOf(16).c_str()) == 1 &&
                        dbe_Replace("NR", DBE_REPL_LONG, &value) == 1 && dbe_Commit() == 1 && dbe_Close() == 1;
        std::_Exit(ok ? 0 : 1);
    }
    ASSERT_EQ(dbetest::ExitCode(pid), 0);
    EXPECT_EQ(HeaderCount(), 16);
    EXPECT_EQ(dbe_RecCount(), 16u);
    ASSERT_EQ(dbe_GoBottom(), 1) << dbe_LastError();
    EXPECT_EQ(Name(), NameOf(16));
    dbe_CloseAll();
}

// The index from before a committed append (its pages and clean mark on
// disk, the append's keys not): records without keys under a clean mark.
// The recorded count finds them out: every order shows them again.
TEST_F(PowerCutTest, IndexFromBeforeACommittedAppend)
{
    const std::string before = lxtest::ReadFile(cdx_);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    Append(kRecords + 1, kRecords + 5);
    dbe_CloseAll();
    const std::string table = lxtest::ReadFile(file_);
    for (const Opening& opening : kOpenings) {
        if (!opening.recordedCount) continue;  // (nothing in such a file tells)
        SCOPED_TRACE(opening.name);
        lxtest::WriteFile(file_, table);
        lxtest::WriteFile(cdx_, before);
        ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        ExpectWholeOrders(kRecords + 5);
        dbe_CloseAll();
        dbetest::ExpectSoundIndex(cdx_);
    }
}

// The writes and syncs of an append with its commit, shared and exclusive,
// in their order: the index's dirty mark (a header write) is on disk before
// the table changes, and the clean mark is written only after the table's
// records and the index's pages are synced, as the commit's last step.
TEST_F(PowerCutTest, CommitSyncsTheMarkFirstAndCleansItLast)
{
    int nr = kRecords;
    for (const Opening& opening : kOpenings) {
        if (!opening.recordedCount) continue;
        SCOPED_TRACE(opening.name);
        ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        struct Step {
            dbf::IoOp op;
            std::string kind;
        };
        auto steps = std::make_shared<std::vector<Step>>();
        dbf::SetIoFaultHook([steps](dbf::IoOp op, const std::string& path) {
            steps->push_back({op, dbetest::KindOfIoPath(path)});
            return false;
        });
        ++nr;
        Append(nr, nr);
        dbf::SetIoFaultHook(nullptr);
        dbe_CloseAll();
        const std::vector<Step>& s = *steps;
        auto first = [&](dbf::IoOp op, const std::string& kind, std::size_t from = 0) {
            for (std::size_t i = from; i < s.size(); ++i)
                if (s[i].op == op && s[i].kind == kind) return i;
            return s.size();
        };
        auto last = [&](dbf::IoOp op, const std::string& kind, std::size_t before) {
            std::size_t found = s.size();
            for (std::size_t i = 0; i < before && i < s.size(); ++i)
                if (s[i].op == op && s[i].kind == kind) found = i;
            return found;
        };
        std::string trace;
        for (const Step& step : s) trace += (step.op == dbf::IoOp::Sync ? "sync " : "write ") + step.kind + "\n";
        SCOPED_TRACE(trace);
        const std::size_t mark = first(dbf::IoOp::Write, ".CDX");
        const std::size_t markSynced = first(dbf::IoOp::Sync, ".CDX", mark);
        const std::size_t tableWrite = first(dbf::IoOp::Write, ".DBF");
        ASSERT_LT(mark, s.size());
        EXPECT_LT(markSynced, tableWrite) << "the dirty mark is not on disk before the table changes";
        // The last index write is the clean mark; the table and the index
        // pages were synced before it.
        const std::size_t clean = last(dbf::IoOp::Write, ".CDX", s.size());
        ASSERT_LT(clean, s.size());
        const std::size_t tableSynced = last(dbf::IoOp::Sync, ".DBF", clean);
        const std::size_t pagesSynced = last(dbf::IoOp::Sync, ".CDX", clean);
        EXPECT_LT(tableSynced, clean) << "the clean mark before the table's records are on disk";
        EXPECT_LT(pagesSynced, clean) << "the clean mark before the index pages are on disk";
        EXPECT_LT(last(dbf::IoOp::Write, ".DBF", clean), tableSynced);
        // After the two syncs only the clean headers are written.
        for (std::size_t i = std::max(tableSynced, pagesSynced) + 1; i <= clean; ++i)
            EXPECT_TRUE(s[i].op == dbf::IoOp::Write && s[i].kind == ".CDX") << i;
        // Nothing follows it, no sync either: a clean mark the disk lost
        // leaves the dirty one, which only makes the next open rebuild.
        EXPECT_EQ(clean, s.size() - 1);
    }
}

// The index a program leaves that ended without closing it (killed) after
// later commits of its session, whose dirty marks were not synced: the clean
// mark vouches within the session of the page cache it was written in
// (dbf::CacheSessionOf). In that session (a kill loses nothing unsynced)
// the index is used as it is; in a new one (the machine was started again,
// the disk attached anew) every tag is rebuilt, unless a process of the
// mark's session still has the file open (its writer may be at work on the
// machine that serves the file). A process of the new session proves
// nothing, and an opener of the new session never seals the mark of the
// other: once that session's process is gone, the mark is questioned
// again.
TEST_F(PowerCutTest, ACleanMarkOfASessionVouchesWithinItOnly)
{
    struct Row {
        const char* name;
        std::uint64_t session;
        std::uint64_t otherOpener;  // its session; 0: none
        bool trusted;
        int mode = DBE_READONLY;  // of the opener
    };
    const Row rows[] = {
        {"the same session", 1, 0, true},
        {"a new session", 2, 0, false},
        {"a new session, a process of the mark's session has the table open", 2, 1, true},
        {"a new session, a process of the new session has the table open", 2, 2, false},
        {"a new session, a writer beside a process of the mark's session", 2, 1, true, DBE_SHARED},
    };
    const std::string pristine = lxtest::ReadFile(file_), pristineIndex = lxtest::ReadFile(cdx_);
    for (const Opening& opening : kOpenings) {
        if (!opening.recordedCount) continue;
        SCOPED_TRACE(opening.name);
        lxtest::WriteFile(file_, pristine);
        lxtest::WriteFile(cdx_, pristineIndex);
        crashmodel::RunInSession(1);
        const pid_t writer = ::fork();
        if (writer == 0) {
            dbe_CloseAll();
            const int32_t value = 99;
            const bool ok = dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX) && dbe_Go(3) == 1 &&
                            dbe_Replace("NR", DBE_REPL_LONG, &value) == 1 && dbe_Commit() == 1 && dbe_Go(5) == 1 &&
                            dbe_Replace("NAME", DBE_REPL_TEXT, "N00") == 1 && dbe_Commit() == 1;
            if (!ok) std::_Exit(1);
            ::raise(SIGKILL);
        }
        ASSERT_EQ(dbetest::ExitCode(writer), 100 + SIGKILL);
        const std::string table = lxtest::ReadFile(file_), index = lxtest::ReadFile(cdx_);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            lxtest::WriteFile(file_, table);
            lxtest::WriteFile(cdx_, index);
            crashmodel::RunInSession(row.session);
            dbetest::Pipe toHolder, fromHolder;
            pid_t holder = 0;
            if (row.otherOpener) {
                holder = ::fork();
                if (holder == 0) {
                    dbe_CloseAll();
                    crashmodel::RunInSession(row.otherOpener);
                    const bool ok = dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX) != 0;
                    fromHolder.Send(ok ? 'o' : 'f');
                    toHolder.Receive();
                    std::_Exit(0);
                }
                ASSERT_EQ(fromHolder.Receive(), 'o');
            }
            ASSERT_NE(dbe_Use(file_.c_str(), "", row.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            const std::string note = dbe_LastError();
            if (row.trusted) {
                EXPECT_EQ(std::string(dbe_TagName(1)), "NAME") << note;
                EXPECT_EQ(note.find("neu gestartet"), std::string::npos) << note;
                dbe_SetOrder(2);
                EXPECT_NE(dbe_Seek("99"), 0) << dbe_LastError();
            } else {
                EXPECT_NE(note.find("nicht geschlossen, und der Rechner wurde seither neu gestartet"),
                          std::string::npos)
                    << note;
            }
            dbe_CloseAll();
            if (holder > 0) {
                toHolder.Send('q');
                EXPECT_EQ(dbetest::ExitCode(holder), 0);
                // Gone, it proves its session no longer.
                ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
                EXPECT_EQ(std::string(dbe_LastError()).find("neu gestartet") != std::string::npos, row.session != 1)
                    << "then: " << dbe_LastError();
                dbe_CloseAll();
            }
            // A writer of that session uses or rebuilds the index: every
            // record in every order.
            ASSERT_NE(dbe_Use(file_.c_str(), "", opening.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            std::vector<std::string> names;
            for (int nr = 1; nr <= kRecords; ++nr) names.push_back(nr == 5 ? "N00" : NameOf(nr));
            std::vector<std::string> sorted = names;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(Walk(1), sorted);
            EXPECT_EQ(Walk(2).size(), names.size());
            dbe_SetOrder(2);
            EXPECT_NE(dbe_Seek("99"), 0) << dbe_LastError();
            dbe_CloseAll();
            dbetest::ExpectSoundIndex(cdx_);
        }
        crashmodel::ResetHooks();
    }
}


// A power cut in the middle of a session: the table as it stood after the
// session's second commit (records 11-20 renamed), the index as it stood
// after its first (the second's pages and dirty mark lost), under the clean
// mark of that session, the record count alike. Openers of the next session
// come one beside the other, a read-only one first, which cannot rebuild and
// opens without the index. None of them trusts the mark because another
// holds the table (only a holder of the mark's session proves the session
// alive), and a writer's close never seals the stale index as clean: every
// answer of every opener, beside the read-only one and after it, is right,
// or the opener has no index and says so.
TEST_F(PowerCutTest, AMarkOfAnEndedSessionIsNeverTrustedBesideAReadOnlyOpener)
{
    constexpr std::uint64_t kEnded = 111, kNext = 222, kLater = 333;
    auto renamed = [](int nr) { return "ZZ" + std::to_string(nr); };
    crashmodel::RunInSession(kEnded);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    const int32_t first = 21;
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NR", DBE_REPL_LONG, &first), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    const std::string indexAfterFirst = lxtest::ReadFile(cdx_);
    for (int nr = 11; nr <= kRecords; ++nr) {
        ASSERT_EQ(dbe_Go(uint32_t(nr)), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, renamed(nr).c_str()), 1) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    const std::string tableAfterSecond = lxtest::ReadFile(file_);
    dbe_CloseAll();

    // Right answers of the selected area for `renames` renamed records (the
    // last ones appended here): a query for them counts them all, and where
    // the area has the NAME order, every one is found in it and none by its
    // old name; without it, its open said that it has no index.
    auto expectRight = [&](const std::string& note, int renames) {
        ASSERT_EQ(dbe_Query("NAME = 'ZZ'"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_QueryRecCount(), uint32_t(renames)) << dbe_LastError();
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
        ASSERT_EQ(dbe_Query(""), 1);
        if (std::string(dbe_TagName(1)) != "NAME") {
            EXPECT_NE(note.find("ohne Index"), std::string::npos) << note;
            return;
        }
        dbe_SetOrder(1);
        for (int nr = 11; nr < 11 + renames; ++nr) {
            EXPECT_NE(dbe_Seek(renamed(nr).c_str()), 0) << renamed(nr) << ": " << dbe_LastError();
            if (nr <= kRecords) {
                EXPECT_EQ(dbe_Seek(NameOf(nr).c_str()), 0) << NameOf(nr);
            }
        }
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
    };

    struct Row {
        const char* name;
        int mode;  // of the opener beside the read-only one
    };
    const Row rows[] = {
        {"shared beside it", DBE_SHARED},
        {"read-only beside it", DBE_READONLY},
        {"exclusive beside it (refused)", DBE_EXCLUSIVE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lxtest::WriteFile(file_, tableAfterSecond);
        lxtest::WriteFile(cdx_, indexAfterFirst);
        crashmodel::RunInSession(kNext);
        dbetest::Pipe toHolder, fromHolder;
        const pid_t holder = ::fork();
        if (holder == 0) {
            dbe_CloseAll();
            const bool ok = dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX) != 0 &&
                            std::string(dbe_LastError()).find("ohne Index") != std::string::npos;
            fromHolder.Send(ok ? 'o' : 'f');
            toHolder.Receive();
            std::_Exit(0);
        }
        ASSERT_EQ(fromHolder.Receive(), 'o') << "the read-only opener did not open without the index";
        int renames = kRecords - 10;
        const uint16_t area = dbe_Use(file_.c_str(), "", row.mode, DBE_TYPE_FOX);
        if (row.mode == DBE_EXCLUSIVE) {
            EXPECT_EQ(area, 0);
            EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
        } else {
            ASSERT_NE(area, 0) << dbe_LastError();
            expectRight(dbe_LastError(), renames);
            if (row.mode == DBE_SHARED) {
                // A writer beside it appends and closes.
                ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
                ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, renamed(kRecords + 1).c_str()), 1)
                    << dbe_LastError();
                ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
                ++renames;
                expectRight("", renames);
            }
            dbe_CloseAll();
        }
        toHolder.Send('q');
        ASSERT_EQ(dbetest::ExitCode(holder), 0);
        // After it: the same mode alone, then an exclusive opener of this
        // session and of a later one.
        for (const auto& [mode, session] : {std::pair{row.mode, kNext}, std::pair{int(DBE_EXCLUSIVE), kNext},
                                            std::pair{int(DBE_EXCLUSIVE), kLater}}) {
            SCOPED_TRACE("then alone, mode " + std::to_string(mode) + ", session " + std::to_string(session));
            crashmodel::RunInSession(session);
            ASSERT_NE(dbe_Use(file_.c_str(), "", mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            expectRight(dbe_LastError(), renames);
            dbe_CloseAll();
        }
        dbetest::ExpectSoundIndex(cdx_);
    }
    crashmodel::ResetHooks();
}

}  // namespace

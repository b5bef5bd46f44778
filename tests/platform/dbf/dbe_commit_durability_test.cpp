// What a commit leaves on disk, and what a power cut during it can leave:
// memo blocks reach the disk before the records that point to them, a
// commit of one record costs four syncs (dirty mark, memo, table, index
// pages), and whatever part of the unsynced writes a cut keeps, the next
// open finds every saved entry with its memo, an index that is correct or
// marked dirty, and never hands out a memo block a record points to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "child_process.h"
#include "dbe_test_util.h"
#include "platform/dbf/file_io.h"

namespace {

namespace fs = std::filesystem;
using dbetest::EngineTest;

const char* const kFiles[] = {"ALBUM.DBF", "ALBUM.FPT", "ALBUM.CDX"};
using FileSet = std::array<std::string, 3>;  // contents, in the order of kFiles

// `synced` with the one write that turned `before` into `after` (the bytes
// that differ, and what the file grew by).
std::string WithWrite(std::string synced, const std::string& before, const std::string& after)
{
    std::size_t first = 0, last = after.size();
    while (first < after.size() && first < before.size() && after[first] == before[first]) ++first;
    while (last > first && last <= before.size() && after[last - 1] == before[last - 1]) --last;
    if (synced.size() < last) synced.resize(last, '\0');
    std::copy(after.begin() + std::ptrdiff_t(first), after.begin() + std::ptrdiff_t(last),
              synced.begin() + std::ptrdiff_t(first));
    return synced;
}

// A memo read's result: the text, or this when the read failed.
const std::string kDamaged = "<beschädigt>";

struct Mode {
    const char* name;
    int mode;
};
const Mode kModes[] = {{"exclusive", DBE_EXCLUSIVE}, {"shared", DBE_SHARED}};

class CommitDurabilityTest : public EngineTest {
protected:
    // Records R1..R121 with memos, a tag on NAME whose root is a leaf that
    // one more key splits; committed and closed.
    void SetUp() override
    {
        EngineTest::SetUp();
        file_ = Path("ALBUM.DBF");
        Create(file_, {{"Name", 'C', 20, 0}, {"Notiz", 'M', 10, 0}});
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        for (int nr = 1; nr <= kRecords; ++nr) Add(NameOf(nr), MemoOf(nr));
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        before_ = Read(dir_.path());
    }
    void TearDown() override
    {
        dbf::SetIoFaultHook(nullptr);
        dbf::SetIoReadFaultHook(nullptr);
        EngineTest::TearDown();
    }

    static constexpr int kRecords = 121;
    // Memo texts of one to four blocks (blocks of 64 bytes).
    static std::string MemoOf(int nr) { return std::string("Notiz ").append(std::to_string(nr)).append(nr % 4 * 40, 'x'); }
    static std::string NameOf(int nr) { return std::string("R").append(std::to_string(nr)); }

    static void Add(const std::string& name, const std::string& memo)
    {
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, memo.c_str()), 1) << dbe_LastError();
    }

    static FileSet Read(const fs::path& folder)
    {
        FileSet files;
        for (std::size_t i = 0; i < files.size(); ++i) files[i] = lxtest::ReadFile((folder / kFiles[i]).string());
        return files;
    }
    static void Write(const fs::path& folder, const FileSet& files)
    {
        fs::create_directories(folder);
        for (std::size_t i = 0; i < files.size(); ++i) lxtest::WriteFile((folder / kFiles[i]).string(), files[i]);
    }

    using Entries = std::vector<std::pair<std::string, std::string>>;

    // NAME and memo of every record in natural order.
    static Entries ReadEntries()
    {
        dbe_SetOrder(0);
        Entries entries;
        for (uint32_t r = 1; r <= dbe_RecCount(); ++r) {
            EXPECT_EQ(dbe_Go(r), 1) << dbe_LastError();
            char* memo = dbe_GetMemo("NOTIZ", 0);  // null: unreadable
            entries.emplace_back(Name(), memo ? std::string(memo) : kDamaged);
            if (memo) dbe_MemDealloc(memo);
        }
        return entries;
    }

    // Runs `change` on the table opened in `mode`, then commits and closes,
    // with every write and sync recorded, and opens every file set a power
    // cut during that can leave: for every point between two file
    // operations, each file as its last sync left it, with every write
    // since, with only the newest write since (the disk wrote it first), or
    // as it stood after an earlier write since (the disk wrote it back then
    // and not again), the others with every write.
    // The table file gets the time of last change that the memo file's clean
    // mark names, if it has one (a cut may keep the table's bytes and lose
    // the time it got later). `check` gets the entries each state shows
    // (`committed`: the cut came after the commit returned). Then the index
    // shows every record in its order, and a memo stored next goes to a
    // block of its own: no record shows it but the new entry, and a damaged
    // memo stays damaged or reads as empty.
    void ForEachCutState(int mode, const std::function<void()>& change,
                         const std::function<void(const Entries& entries, bool committed)>& check)
    {
        ForEachCutState(mode, std::vector<std::function<void()>>{change},
                        [&](const Entries& entries, std::size_t committed) { check(entries, committed == 1); });
    }
    // The same for `changes`, each committed on its own in one session of
    // the page cache (see dbf::CacheSessionOf); the files a cut leaves open
    // in a new one (the machine was started again). `check` gets how many
    // of the commits had returned.
    void ForEachCutState(int mode, const std::vector<std::function<void()>>& changes,
                         const std::function<void(const Entries& entries, std::size_t committed)>& check)
    {
        const fs::path folder = dir_.path();
        Write(folder, before_);
        SetTimeTheMarkNames(file_, before_[1]);
        struct Sessions {
            Sessions() { dbf::SetCacheSessionRule([](int) { return std::uint64_t(1); }); }
            ~Sessions() { dbf::SetCacheSessionRule(nullptr); }
        } sessions;
        // The files before every write and sync, and after the close.
        struct Step {
            bool sync;
            std::size_t file;
            FileSet files;
        };
        auto steps = std::make_shared<std::vector<Step>>();
        ASSERT_NE(dbe_Use(file_.c_str(), "", mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbf::SetIoFaultHook([steps, folder](dbf::IoOp op, const std::string& path) {
            const std::string kind = dbetest::KindOfIoPath(path);
            const std::size_t file = kind == ".DBF" ? 0 : kind == ".FPT" ? 1 : 2;
            EXPECT_TRUE(op == dbf::IoOp::Write || op == dbf::IoOp::Sync) << int(op);
            steps->push_back({op == dbf::IoOp::Sync, file, Read(folder)});
            return false;
        });
        std::vector<std::size_t> committedAt;  // the steps made when each commit returned
        for (const auto& change : changes) {
            change();
            ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
            committedAt.push_back(steps->size());
        }
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        dbf::SetIoFaultHook(nullptr);
        const FileSet after = Read(folder);
        dbf::SetCacheSessionRule([](int) { return std::uint64_t(2); });

        std::set<FileSet> seen;
        for (std::size_t point = 0; point <= steps->size(); ++point) {
            const FileSet& current = point < steps->size() ? (*steps)[point].files : after;
            FileSet synced = before_, newestOnly = before_;
            for (std::size_t i = 0; i < point; ++i) {
                const Step& step = (*steps)[i];
                const FileSet& next = i + 1 < steps->size() ? (*steps)[i + 1].files : after;
                if (step.sync) synced[step.file] = newestOnly[step.file] = step.files[step.file];
                else newestOnly[step.file] = WithWrite(synced[step.file], step.files[step.file], next[step.file]);
            }
            std::vector<std::pair<FileSet, std::string>> states;
            for (int kept = 0; kept < 27; ++kept) {
                FileSet state = synced;
                std::string how;
                for (std::size_t f = 0, k = std::size_t(kept); f < state.size(); ++f, k /= 3) {
                    if (k % 3 == 1) state[f] = current[f];
                    if (k % 3 == 2) state[f] = newestOnly[f];
                    how += "-an"[k % 3];
                }
                states.emplace_back(std::move(state), how);
            }
            // A file the disk wrote back at an earlier step and not since
            // (a block written twice since its sync may be on the disk in
            // its first form), beside the others' every write.
            for (std::size_t f = 0; f < current.size(); ++f) {
                std::size_t since = 0;  // the first step after the file's last sync
                for (std::size_t i = 0; i < point; ++i)
                    if ((*steps)[i].sync && (*steps)[i].file == f) since = i + 1;
                for (std::size_t i = since; i < point; ++i) {
                    if ((*steps)[i].sync || (*steps)[i].file != f) continue;
                    FileSet state = current;
                    state[f] = i + 1 < steps->size() ? (*steps)[i + 1].files[f] : after[f];
                    states.emplace_back(std::move(state), std::string("aaa").replace(f, 1, 1, 'w') +
                                                              " (as after step " + std::to_string(i) + ")");
                }
            }
            for (const auto& [state, how] : states) {
                if (!seen.insert(state).second) continue;
                SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(steps->size()) +
                             ", unsynced writes kept (DBF FPT CDX; a all, n newest, w written back earlier): " + how);
                const fs::path cut = folder / std::string("cut").append(std::to_string(seen.size()));
                Write(cut, state);
                const std::string table = (cut / "ALBUM.DBF").string();
                SetTimeTheMarkNames(table, state[1]);
                ASSERT_NE(dbe_Use(table.c_str(), "", mode, DBE_TYPE_FOX), 0) << dbe_LastError();
                const Entries entries = ReadEntries();
                check(entries, std::size_t(std::count_if(committedAt.begin(), committedAt.end(),
                                                         [&](std::size_t at) { return point >= at; })));
                if (::testing::Test::HasFatalFailure()) return;
                // The index shows every record in its order (rebuilt where
                // the cut left it marked dirty).
                std::vector<std::string> names;
                for (const auto& entry : entries) names.push_back(entry.first);
                std::sort(names.begin(), names.end());
                dbe_SetOrder(1);
                std::vector<std::string> walked;
                EXPECT_EQ(dbe_GoTop(), 1) << dbe_LastError();
                for (; !dbe_Eof() && walked.size() <= names.size(); dbe_Skip(1)) walked.push_back(Name());
                EXPECT_EQ(walked, names);

                // The next entry's memo goes to a block of its own.
                Add("Danach", "Notiz danach");
                ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
                const Entries later = ReadEntries();
                ASSERT_EQ(later.size(), entries.size() + 1);
                EXPECT_EQ(later.back(), std::make_pair(std::string("Danach"), std::string("Notiz danach")));
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    if (entries[i].second == kDamaged)
                        EXPECT_TRUE(later[i].second == kDamaged || later[i].second.empty()) << later[i].second;
                    else
                        EXPECT_EQ(later[i], entries[i]);
                }
                ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
                dbetest::ExpectSoundIndex((cut / "ALBUM.CDX").string());
            }
        }
    }

    // How often `calls` read records of the table (a look at all of them
    // counts once).
    static int TableReadsOf(const std::function<void()>& calls)
    {
        auto reads = std::make_shared<int>(0);
        dbf::SetIoReadFaultHook([reads](const std::string& path) {
            if (dbetest::KindOfIoPath(path) == ".DBF") ++*reads;
            return false;
        });
        calls();
        dbf::SetIoReadFaultHook(nullptr);
        return *reads;
    }

    // Gives `table` the time of last change that the clean mark of the memo
    // file bytes `memo` names (seconds and nanoseconds, big-endian, at 488
    // and 496), where they hold one.
    static void SetTimeTheMarkNames(const std::string& table, const std::string& memo)
    {
        if (memo.size() < 500 || memo.compare(472, 4, "LXMF") != 0) return;
        auto number = [&](std::size_t at, int bytes) {
            std::int64_t n = 0;
            for (int i = 0; i < bytes; ++i) n = n << 8 | std::uint8_t(memo[at + std::size_t(i)]);
            return n;
        };
        const timespec times[2] = {{0, UTIME_OMIT}, {number(488, 8), long(number(496, 4))}};
        ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0) << table;
    }

    std::string file_;
    FileSet before_;  // the files as SetUp left them
};

// One record appended with its memo and committed: the memo file is synced
// before the table, and the commit makes four syncs, no more.
TEST_F(CommitDurabilityTest, ACommitSyncsTheMarkTheMemoTheTableAndTheIndexPages)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ASSERT_NE(dbe_Use(file_.c_str(), "", mode.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        auto syncs = std::make_shared<std::vector<std::string>>();
        dbf::SetIoFaultHook([syncs](dbf::IoOp op, const std::string& path) {
            if (op == dbf::IoOp::Sync) syncs->push_back(dbetest::KindOfIoPath(path));
            return false;
        });
        Add("Neu", "Notiz neu");
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        dbf::SetIoFaultHook(nullptr);
        EXPECT_EQ(*syncs, (std::vector<std::string>{".CDX", ".FPT", ".DBF", ".CDX"}));
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
}

// Within one session of the page cache (dbf::CacheSessionOf) the index's
// dirty mark needs a sync only over a mark that vouches in every session:
// the first commit after an open makes four syncs, each later one three
// (memo, table, index pages); the close seals the mark, so the next open's
// first commit syncs the dirty mark again. Where the session cannot be told,
// every commit syncs the dirty mark.
TEST_F(CommitDurabilityTest, ALaterCommitOfTheSessionSyncsTheIndexOnce)
{
    const std::vector<std::string> four{".CDX", ".FPT", ".DBF", ".CDX"}, three{".FPT", ".DBF", ".CDX"};
    struct Row {
        const char* name;
        std::uint64_t session;
        std::vector<std::string> later;
    };
    const Row rows[] = {{"session known", 7, three}, {"session unknown", 0, four}};
    for (const Row& row : rows)
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(std::string(mode.name) + ", " + row.name);
        const std::uint64_t session = row.session;
        dbf::SetCacheSessionRule([session](int) { return session; });
        auto syncs = std::make_shared<std::vector<std::string>>();
        dbf::SetIoFaultHook([syncs](dbf::IoOp op, const std::string& path) {
            if (op == dbf::IoOp::Sync) syncs->push_back(dbetest::KindOfIoPath(path));
            return false;
        });
        auto commit = [&](const char* name) {
            syncs->clear();
            Add(name, std::string("Notiz ") + name);
            EXPECT_EQ(dbe_Commit(), 1) << dbe_LastError();
            return *syncs;
        };
        for (int open = 1; open <= 2; ++open) {
            SCOPED_TRACE("open " + std::to_string(open));
            ASSERT_NE(dbe_Use(file_.c_str(), "", mode.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            EXPECT_EQ(commit("Erst"), four);
            EXPECT_EQ(commit("Dann"), row.later);
            EXPECT_EQ(commit("Zuletzt"), row.later);
            ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        }
        dbf::SetIoFaultHook(nullptr);
        dbf::SetCacheSessionRule(nullptr);
    }
}

// The files a power cut during the commit of one appended record (and the
// close after it) can leave (see ForEachCutState): each state opens with the
// old entries whole, the new one whole, absent, or with its memo reported
// damaged (whole once the commit returned), an index that shows every
// record in its order, and a memo block that the next append does not give
// to a record that already points to it.
TEST_F(CommitDurabilityTest, EveryCrashPointLeavesWholeEntriesAndNoSharedMemoBlock)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ForEachCutState(mode.mode, [] { Add("Neu", "Notiz neu"); }, [](const Entries& entries, bool committed) {
            ASSERT_GE(entries.size(), std::size_t(kRecords));
            ASSERT_LE(entries.size(), std::size_t(kRecords) + 1);
            for (int nr = 1; nr <= kRecords; ++nr)
                EXPECT_EQ(entries[nr - 1], std::make_pair(NameOf(nr), MemoOf(nr)));
            if (committed) {
                ASSERT_EQ(entries.size(), std::size_t(kRecords) + 1) << "a committed entry is lost";
                EXPECT_EQ(entries.back(), std::make_pair(std::string("Neu"), std::string("Notiz neu")));
            } else if (entries.size() > std::size_t(kRecords)) {
                EXPECT_TRUE(entries.back().first == "Neu" || entries.back().first.empty()) << entries.back().first;
                const std::string& memo = entries.back().second;
                EXPECT_TRUE(memo == "Notiz neu" || memo.empty() || memo == kDamaged) << memo;
            }
        });
    }
}

// The same for two commits in one session of the page cache, the second
// with the index's dirty mark unsynced (the cut ends the session):
// every entry whose commit returned is whole, the index shows every record.
TEST_F(CommitDurabilityTest, EveryCrashPointOfLaterCommitsOfASessionLeavesWholeEntries)
{
    constexpr int kChanged = 7;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::vector<std::function<void()>> changes{
            [] { Add("Neu", "Notiz neu"); },
            [] {
                ASSERT_EQ(dbe_Go(kChanged), 1) << dbe_LastError();
                ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "A7 anders"), 1) << dbe_LastError();
            },
        };
        ForEachCutState(mode.mode, changes, [](const Entries& entries, std::size_t committed) {
            ASSERT_GE(entries.size(), std::size_t(kRecords) + (committed >= 1 ? 1 : 0));
            ASSERT_LE(entries.size(), std::size_t(kRecords) + 1);
            for (int nr = 1; nr <= kRecords; ++nr) {
                if (nr == kChanged) {
                    const std::string& name = entries[nr - 1].first;
                    EXPECT_TRUE(name == "A7 anders" || (committed < 2 && name == NameOf(nr))) << name;
                    EXPECT_EQ(entries[nr - 1].second, MemoOf(nr));
                } else {
                    EXPECT_EQ(entries[nr - 1], std::make_pair(NameOf(nr), MemoOf(nr)));
                }
            }
            if (committed >= 1) {
                EXPECT_EQ(entries.back(), std::make_pair(std::string("Neu"), std::string("Notiz neu")));
            }
        });
    }
}

// The same for a memo stored anew in an existing record (the table file
// keeps its length, so only the time of its last change could tell it
// changed, and a cut may keep the record and lose that time): the record
// shows its old memo, the new one, none or a damaged one (the new one once
// the commit returned), and the next memo stored never shows as its own.
TEST_F(CommitDurabilityTest, EveryCrashPointOfAMemoStoredAnewLeavesNoSharedMemoBlock)
{
    constexpr int kChanged = 5;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto change = [] {
            ASSERT_EQ(dbe_Go(kChanged), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz neu"), 1) << dbe_LastError();
        };
        ForEachCutState(mode.mode, change, [](const Entries& entries, bool committed) {
            ASSERT_EQ(entries.size(), std::size_t(kRecords));
            for (int nr = 1; nr <= kRecords; ++nr) {
                const std::string& memo = entries[nr - 1].second;
                if (nr != kChanged) EXPECT_EQ(memo, MemoOf(nr)) << nr;
                else if (committed) EXPECT_EQ(memo, "Notiz neu");
                else EXPECT_TRUE(memo == MemoOf(nr) || memo == "Notiz neu" || memo.empty() || memo == kDamaged) << memo;
            }
        });
    }
}

// The memo file from before an append put back under the table that holds
// the appended record (what a cut leaves when the table reached the disk and
// the memo file did not): the record's memo is reported damaged, and the
// next memo stored goes to a block of its own, never to the one the record
// points to.
TEST_F(CommitDurabilityTest, AMemoBlockTheDiskLostIsNeverHandedOutAgain)
{
    const std::string memoFile = Path("ALBUM.FPT");
    const std::string oldMemos = lxtest::ReadFile(memoFile);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    Add("Neu", "Notiz neu");
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    const std::string table = lxtest::ReadFile(file_), index = lxtest::ReadFile(Path("ALBUM.CDX"));
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        lxtest::WriteFile(file_, table);
        lxtest::WriteFile(Path("ALBUM.CDX"), index);
        lxtest::WriteFile(memoFile, oldMemos);
        ASSERT_NE(dbe_Use(file_.c_str(), "", mode.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Go(kRecords + 1), 1);
        char* lost = dbe_GetMemo("NOTIZ", 0);
        EXPECT_EQ(lost, nullptr);
        EXPECT_NE(std::string(dbe_LastError()).find("zeigt hinter das Ende der Memodatei"), std::string::npos)
            << dbe_LastError();
        if (lost) dbe_MemDealloc(lost);
        Add("Danach", "Notiz danach");
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        const auto entries = ReadEntries();
        ASSERT_EQ(entries.size(), std::size_t(kRecords) + 2);
        EXPECT_NE(entries[kRecords].second, "Notiz danach") << "the lost memo's record shows the next one's";
        EXPECT_EQ(entries.back(), std::make_pair(std::string("Danach"), std::string("Notiz danach")));
        for (int nr = 1; nr <= kRecords; ++nr) EXPECT_EQ(entries[nr - 1].second, MemoOf(nr));
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
}

// The first memo stored after an open reads no record when the memo file's
// clean mark vouches for them: the table was closed cleanly and neither file
// changed since. Where the mark cannot (the memo file shorter or longer than
// it says, as a cut or another program leaves it; the table file changed
// since), every record is looked at once, and a block the file lost is
// never handed out again.
TEST_F(CommitDurabilityTest, TheFirstMemoStoredAfterACleanCloseReadsNoRecord)
{
    const std::string memoFile = Path("ALBUM.FPT");
    struct Case {
        const char* what;
        std::function<void()> change;
        bool looksAtRecords;
    };
    const Case cases[] = {
        {"closed cleanly", [] {}, false},
        {"memo file cut short", [&] { fs::resize_file(memoFile, fs::file_size(memoFile) - 64); }, true},
        {"memo file longer than its header", [&] { fs::resize_file(memoFile, fs::file_size(memoFile) + 64); }, true},
        {"table changed since", [&] { fs::last_write_time(file_, fs::last_write_time(file_) + std::chrono::seconds(2)); }, true},
    };
    for (const Mode& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.what);
            Write(dir_.path(), before_);
            ASSERT_NE(dbe_Use(file_.c_str(), "", mode.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            Add("Neu", "Notiz neu");
            ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
            c.change();

            ASSERT_NE(dbe_Use(file_.c_str(), "", mode.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
            const int reads = TableReadsOf([] {
                ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz danach"), 1) << dbe_LastError();
                ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
            });
            EXPECT_EQ(reads > 0, c.looksAtRecords) << reads << " reads of the table";
            // The memo went to a block of its own (the cut one's record
            // points past the end).
            const auto entries = ReadEntries();
            EXPECT_EQ(entries.front().second, "Notiz danach");
            EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                    [](const auto& entry) { return entry.second == "Notiz danach"; }),
                      1);
            ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        }
    }
}

// In shared use the clean mark is written only by the last of the processes
// that append memos: one that closes while another appends writes none (the
// other's next memos and records may still be lost by a cut), so the next
// open looks at the records.
TEST_F(CommitDurabilityTest, NoCleanMarkWhileAnotherProcessAppendsMemos)
{
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbetest::Pipe toChild, toParent;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dbe_CloseAll();  // the parent's area, as the fork left it
        if (!dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        if (!dbe_AppendBlank() || !dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz vom Kind") || !dbe_Commit())
            std::_Exit(3);
        toParent.Send('a');
        if (toChild.Receive() != 'b') std::_Exit(4);
        dbe_CloseAll();
        std::_Exit(0);
    }
    ASSERT_EQ(toParent.Receive(), 'a');
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();

    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    const int reads = TableReadsOf(
        [] { EXPECT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz danach"), 1) << dbe_LastError(); });
    EXPECT_GT(reads, 0) << "a clean mark was written while another process appended";
    toChild.Send('b');
    EXPECT_EQ(dbetest::ExitCode(pid), 0) << "2: open, 3: memo stored, 4: told to go on";
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
}

// A reference further past the memo file's end than a cut can lose (more
// than the file is long and than 64 MB) is damage of its record, not a lost
// memo. It is reported, then cleared where the table may be written: by the
// read that meets it, or by the first memo stored, which tells of it. So it
// never shows a memo stored later once the file grew to it (as another
// program's memos grow it), and the file does not grow to it meanwhile. A
// read-only opener only reports it.
TEST_F(CommitDurabilityTest, AReferenceFarPastTheEndIsReportedThenCleared)
{
    const std::uint64_t blocks = (fs::file_size(Path("ALBUM.FPT")) + 63) / 64;
    const std::string damaged = std::to_string(blocks + (std::uint64_t(64) << 20) / 64 + 1);
    FileSet files = before_;
    std::string& table = files[0];
    const std::size_t header = std::size_t(uint8_t(table[8])) | std::size_t(uint8_t(table[9])) << 8;
    const std::size_t recordLength = std::size_t(uint8_t(table[10])) | std::size_t(uint8_t(table[11])) << 8;
    ASSERT_EQ(recordLength, 1u + 20 + 10);
    auto memoRef = [](const std::string& record) {
        const std::string field = record.substr(1 + 20, 10);
        return field.substr(std::min(field.find_first_not_of(' '), field.size()));
    };
    table.replace(header + 1 + 20, 10, std::string(10 - damaged.size(), ' ') + damaged);  // record 1's NOTIZ

    struct Case {
        const char* what;
        int mode;
        bool readFirst;
    };
    const Case cases[] = {{"read first", DBE_SHARED, true},
                          {"stored first", DBE_SHARED, false},
                          {"read-only", DBE_READONLY, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(dir_.path(), files);
        ASSERT_NE(dbe_Use(file_.c_str(), "", c.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
        if (c.readFirst) {
            EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), -1);
            const std::string report = dbe_LastError();
            EXPECT_NE(report.find("Memoverweis " + damaged + " zeigt hinter das Ende der Memodatei"), std::string::npos)
                << report;
            EXPECT_EQ(report.find("der Verweis wurde gelöscht") != std::string::npos, c.mode != DBE_READONLY)
                << report;
        }
        if (c.mode == DBE_READONLY) {
            ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
            EXPECT_EQ(lxtest::ReadFile(file_), table) << "a read-only opener changed the table";
            continue;
        }
        ASSERT_EQ(dbe_Go(2), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz danach"), 1) << dbe_LastError();
        if (!c.readFirst) {
            const std::string note = dbe_LastError();
            EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE);
            EXPECT_NE(note.find("Memoverweis " + damaged + " im Feld NOTIZ von Satz 1 zeigt hinter das Ende der "
                                "Memodatei; der Verweis wurde gelöscht"),
                      std::string::npos)
                << note;
        }
        EXPECT_LT(fs::file_size(Path("ALBUM.FPT")), 1u << 20) << "the memo file grew to the damaged reference";
        // The file grows to the reference; the next memo goes there.
        fs::resize_file(Path("ALBUM.FPT"), std::stoull(damaged) * 64);
        ASSERT_EQ(dbe_Go(3), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz am Verweis"), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        std::string record(recordLength, ' ');
        ASSERT_EQ(dbe_GetRecord(record.data()), 1) << dbe_LastError();
        ASSERT_EQ(memoRef(record), damaged) << "the memo did not go to the damaged reference's block";
        const auto entries = ReadEntries();
        EXPECT_EQ(entries[0].second, "") << "the damaged record shows a memo stored later";
        EXPECT_EQ(entries[1].second, "Notiz danach");
        EXPECT_EQ(entries[2].second, "Notiz am Verweis");
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
}

}  // namespace

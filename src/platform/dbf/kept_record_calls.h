// What the records of a table call for in its index tags (one read of the
// whole table, see TableIndexes::HoldAgainstRecords), kept while the table
// provably stands as it was read: in this process, and across starts in a
// small file per table in the engine's kept folder (dbe_SetKeptFolder), so
// a disc or a share beside another program is read once, not at each start.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbf {

// What the records call for in one tag: the number of records its
// condition takes in and the sum of their entries' hashes; of a unique tag
// each record's hash (0: not taken in).
struct RecordsCall {
    std::string definition;
    std::size_t count = 0;
    std::uint64_t sum = 0;
    std::vector<std::uint64_t> keyOf;  // unique: by record number - 1
};

// The state of a table file that the calls were found for: its status (as
// FileStatus gives it), its record count and the change counters of its
// index files. Equal states with times that told later writes apart when
// the calls were found (TimesTellLaterWrites): the same file, unchanged.
struct TableState {
    struct stat status {};
    std::uint32_t records = 0;
    std::vector<std::uint32_t> counters;
};

// The path with links resolved: a file reached by two names is one file
// in the kept folder.
std::string CanonicalPath(const std::string& path);
// The kept folder's file for the canonical path `canonical`, named by its
// FNV-1a hash, with `extension` (".lxs" the read of the records, ".lxj" the
// journal of commits, ".lxw" the other-writer note told).
std::string KeptFileOf(const std::string& folder, const std::string& canonical, const char* extension);

// Whether `now` is the state `then` was: the same contents (size, times of
// change of contents and status), record count and counters; of a file in
// this process also the same device and inode (`sameFile`).
bool SameState(const TableState& then, const TableState& now, bool sameFile);

// The calls kept for the table at `path` whose state is `now` (empty when
// none are): those of this process first, then those of an earlier start.
std::vector<std::shared_ptr<const RecordsCall>> KeptCalls(const std::string& path, const TableState& now);
// Keeps `calls` for the table at `path` in state `state` (replacing what was
// kept for it), here and in the kept folder when one is set. A file that
// cannot be written is no fault: the next start reads the table again.
void KeepCalls(const std::string& path, const TableState& state,
               const std::vector<std::shared_ptr<const RecordsCall>>& calls);
// This engine's commits of a table, kept beside what was kept for it (one
// small file per table in the kept folder, "<16 hex digits>.lxj", the last
// kJournalEntries commits), so that a reader of the same machine that read
// the records at one change counter works out only what the commits since
// changed, instead of reading the whole table again to find it.
struct CommittedChange {
    std::uint32_t counterBefore = 0, counterAfter = 0;  // the index's change counter
    bool tooMany = false;  // more record runs than kJournalRuns: names no records
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // records first..last written
    struct stat status {};  // the table's after the commit
    std::uint32_t records = 0;  // its record count then
};
inline constexpr std::size_t kJournalEntries = 32;
inline constexpr std::size_t kJournalRuns = 64;
// Adds `change` to the journal of the table at `path` (the oldest entry
// dropped past kJournalEntries). Without a kept folder, or where the file
// cannot be written, nothing is kept: readers then read the whole table.
void JournalCommit(const std::string& path, const CommittedChange& change);
// The records the commits from change counter `from` to the table's state
// `now` (its counter `to`) wrote, sorted, each once: true only where the
// journal proves they are all: it holds a commit starting at `from` (none
// where `from` is `to`), each following one starting where the one before
// ended, the last ending at
// `to` with the table's status (device, inode, size, times to the
// nanosecond) and record count of `now`, none with too many records, and
// the times tell writes apart (not whole seconds). Anything else (a gap, a
// damaged or torn file, another writer's state) is false.
bool JournalChanges(const std::string& path, std::uint32_t from, std::uint32_t to, const struct stat& now,
                    std::uint32_t records, std::vector<std::uint32_t>& changed);
// Forgets what this process kept (the files of the kept folder stay): a
// test plays a new start of the program with it.
void ForgetKeptCallsOfThisProcess();

}  // namespace dbf

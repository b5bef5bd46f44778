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
// Forgets what this process kept (the files of the kept folder stay): a
// test plays a new start of the program with it.
void ForgetKeptCallsOfThisProcess();

}  // namespace dbf

// The FPT memo file (FoxPro form): a 512-byte header holding the next free
// block (big-endian 32-bit, bytes 0-3) and the block size (big-endian 16-bit,
// bytes 6-7), then blocks; a memo starts at a block with its type (0 binary
// or picture, 1 text; big-endian 32-bit) and its length (big-endian 32-bit),
// followed by the bytes. Records refer to memos by block number. The
// engine's clean mark lies in the header's reserved area (see MarkClean).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dbf/file_io.h"

namespace dbf {

constexpr std::uint32_t kMemoHeaderSize = 512;
constexpr std::uint32_t kMemoTypeBinary = 0;
constexpr std::uint32_t kMemoTypeText = 1;

// What the table file is like (size and time of last change): a clean mark
// counts only for the table file it was written beside.
struct TableStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const TableStamp&) const = default;
};
// The stamp of the open table file `fd` (none when fstat fails).
std::optional<TableStamp> StampOfTable(int fd);

class MemoFile {
public:
    // Opens an existing memo file; null and a reason on failure.
    // `exclusive`: no other process writes the file, so the next free block
    // is kept in memory and written to the header by Flush (or on close).
    // `table`: the stamp of the table file beside it, for the clean mark.
    static std::unique_ptr<MemoFile> Open(const std::string& path, bool writable,
                                          std::string& error, bool exclusive = false,
                                          const std::optional<TableStamp>& table = std::nullopt);
    ~MemoFile();
    // Writes an empty memo file (header only) with the given block size.
    static bool Create(const std::string& path, std::uint32_t blockSize, std::string& error);

    const std::string& path() const { return path_; }
    std::uint32_t blockSize() const { return blockSize_; }
    bool usable() const { return blockSize_ > 0; }

    // Length of the memo at `block` (0 = none gives 0). False (with a
    // reason) when the block or its length lies outside the file.
    bool Length(std::uint32_t block, std::uint32_t& length, std::string& error);
    // Reads the memo at `block` into `out` (type into `type` when given).
    bool Read(std::uint32_t block, std::string& out, std::uint32_t* type, std::string& error);
    // Appends a memo at the next free block and gives its block number.
    bool Append(std::string_view data, std::uint32_t type, std::uint32_t& block,
                std::string& error);
    // Called before the table writes a record: after the first append over
    // a clean mark, the header with the new next free block is written and
    // synced, so the mark no longer counts before any record can point to
    // the new block (a sync the commit would make anyway, made earlier).
    bool SettleMark(std::string& error);
    // Empties the file (header only).
    bool Clear(std::string& error);
    // Writes a next free block kept in memory to the header.
    bool Flush(std::string& error);
    // Flush, then fdatasync of the file.
    bool Sync(std::string& error);
    // Whether this object wrote anything the disk may not hold yet (true
    // after an open for writing: a process that died may have left writes
    // that were never synced).
    bool HasUnsyncedWrites() const { return unsynced_; }
    // Whether the file is longer than at this object's last sync: blocks
    // another process appended since, which no sync of ours covered (an
    // append only ever adds to the end).
    bool GrewSinceSync() const;

    // Whether it is known where the records' memo references point, so no
    // block a record points to is handed out again: from a clean mark that
    // held at the open (none points at or past the file's end), or from
    // ReferencesChecked.
    bool ReferencesKnown() const { return referencesKnown_; }
    // The last block a record may point to past the end because a cut lost
    // it: what a cut loses is the tail written since the last sync (a
    // commit syncs, a run of appends starts writing every megabyte), never
    // more than the file is long and than 64 MB. A reference beyond it is
    // damage of its record.
    std::uint64_t LostTailEnd() const;
    // After a look at every record's references: `highest` is the highest
    // block within LostTailEnd that a record points to (0: none). No memo is
    // appended at it or before it from now on (past the end, a power cut
    // kept the record and lost the memo, and a new memo there would show as
    // that record's). `whole`: no reference beyond LostTailEnd was left
    // standing, so the file may get its clean mark at the close.
    void ReferencesChecked(std::uint32_t highest, bool whole);
    // At the close, once the table file got its last write (`table`: its
    // stamp now): the header gets the clean mark, which says that no record
    // of that table file points to a block at or past the next free one.
    // Written only when this object knows the references (see
    // ReferencesKnown) and, in shared use, no other process appends to the
    // file meanwhile. Whatever part of it and of the writes before it a
    // cut keeps, the next open finds either a mark that tells the truth or
    // none that holds (the header or the file's end elsewhere), and then
    // looks at the records.
    void MarkClean(const TableStamp& table);
    // Sets a header found behind the memos written last (left by a crash)
    // to the file's end; called once the table is open, so an open that
    // fails writes nothing.
    void RepairStaleHeader();
    // Forgets an unwritten header (a forked child must not write it).
    void DiscardPending() { headerDirty_ = false; }
    // Shared use: keeps the append lock across appends until DropLock (the
    // table keeps its own append lock as long, see DbfTable). No other
    // process appends meanwhile, so the file's end is known without looking.
    bool HoldLock(std::string& error);
    void DropLock();
    bool LockHeld() const { return lockHeld_; }

private:
    MemoFile() = default;
    bool AppendBlocks(std::string_view data, std::uint32_t type, std::uint32_t& block,
                      std::string& error);
    // Shared use: takes the read lock that keeps the others from writing
    // the clean mark (see MarkClean), before the append lock, once.
    bool NoteAppending(std::string& error);
    bool Locate(std::uint32_t block, std::uint32_t& type, std::uint32_t& length,
                std::string& error);

    std::string path_;
    FileHandle fd_;
    bool writable_ = false;
    bool exclusive_ = false;
    std::uint32_t blockSize_ = 0;
    // The next free block (0 = not known yet). Shared use: the block after
    // this process's last append, which is the next free one while the file
    // still ends there.
    std::uint64_t nextFree_ = 0;
    bool headerDirty_ = false;
    bool unsynced_ = false;
    std::uint64_t floor_ = 0;  // first block an append may take (ReferencesChecked)
    bool staleHeader_ = false;  // found at open, not yet repaired
    // Appended bytes from here on are not yet on their way to the disk: a
    // run of appends starts their writing every megabyte, so a commit's
    // sync has little left to wait for.
    std::uint64_t writebackFrom_ = 0;
    bool lockHeld_ = false;  // HoldLock
    bool endKnown_ = false;  // nextFree_ is the file's end (under a held lock)
    // See ReferencesKnown; `cleanKnown_`: and the file may get its clean
    // mark at the close (no damaged reference was left standing).
    bool referencesKnown_ = false;
    bool cleanKnown_ = false;
    // The header may hold a clean mark that an open could take as valid:
    // the next append writes and syncs the header first.
    bool markOnDisk_ = false;
    bool settleMark_ = false;  // appended while markOnDisk_: see SettleMark
    bool markRead_ = false;  // shared: looked for under the append lock
    // Shared use: this object holds the lock that tells the others it
    // appends (taken at its first append, kept until the close).
    bool appending_ = false;
    std::int64_t syncedSize_ = -1;  // file size at the last sync (GrewSinceSync)
};

// Block number of the memo reference in a record's field bytes: 10 ASCII
// digits right-aligned (blank = none), or 4 binary bytes little-endian for
// width-4 fields. False when the bytes are not a number.
bool ParseMemoRef(std::string_view fieldBytes, std::uint32_t& block);
// Field bytes for a block number (blank for 0).
std::string FormatMemoRef(std::uint32_t block, std::uint32_t width);

}  // namespace dbf

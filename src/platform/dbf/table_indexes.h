// The index files open on one table (its production .CDX and any further
// .CDX files areas opened), with each tag's key and FOR expressions compiled
// against the table's fields. Registered as the table's record observer, so
// every record write keeps every open tag in step, whichever area writes.
// An index file that cannot be read is rebuilt from the table, never a reason
// to lose the table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbf/cdx_file.h"
#include "platform/dbf/cdx_lease.h"
#include "platform/dbf/dbf_table.h"
#include "platform/dbf/expr_expression.h"
#include "platform/dbf/expr_query_bitmap.h"
#include "platform/dbf/kept_record_calls.h"

namespace dbf {

// One tag with its compiled expressions. The definition is kept here too, so
// the whole file can be made anew when it turns out to be damaged.
struct IndexTag {
    dbfcdx::CdxTagSpec spec;
    dbfcdx::CdxTag* tag = nullptr;
    // Damage a read of this process found in the tree where the file could
    // not be made anew (IndexFile::damaged): the tag is refused, with this
    // reason, until the file is made anew. (What such a read found, a key
    // count that differs, say, is not met again by every read.)
    std::string damage;
    std::unique_ptr<dbfexpr::Expression> key;
    std::unique_ptr<dbfexpr::Expression> condition;  // null: every record
    // The records that have an entry, as last collected by the query
    // optimiser, and the tag's stamp then (see CdxTag::Stamp).
    struct Entries {
        std::uint64_t stamp = 0;
        dbfexpr::QueryBitmap records;
        // The records without an entry, in order, when they are few
        // (`missingListed`); made with `records`.
        std::vector<std::uint32_t> missing;
        bool missingListed = false;
        // Shared use: the index file's lock turn (CdxFile::LockTurn) in
        // which an access last found them current.
        const dbfcdx::CdxFile* file = nullptr;
        std::uint64_t turn = 0;
        // A tree without page checks: the production index's change
        // counter at which a walk held against the records proved
        // `records` (counterKnown), see TableIndexes::EntriesFollowJournal.
        std::uint32_t counter = 0;
        bool counterKnown = false;
    } entries;
};

struct IndexFile {
    std::string path;
    bool production = false;
    int users = 0;  // areas that opened it (the production file: unused)
    std::uint64_t tagList = 0;  // the file's TagListVersion the tags follow
    std::unique_ptr<dbfcdx::CdxFile> cdx;
    std::vector<std::unique_ptr<IndexTag>> tags;  // in the file's order
    // Why the file is not open (empty: it is): a failed change left it
    // broken and it could neither be made anew nor opened again. It is
    // opened again (its tags rebuilt under its lock) at its next use;
    // until then its orders fail with this reason, and a shared table
    // takes no record (the others would miss its keys).
    std::string lost;
    // Tags found damaged by reads of this process while the file could not
    // be made anew, with the reason (see IndexTag::damage).
    std::map<std::string, std::string> damaged;
};

class TableIndexes final : public RecordObserver,
                           public dbfcdx::CdxFile::LeaseOwner,
                           public dbfcdx::CdxFile::IndexedTable {
public:
    explicit TableIndexes(DbfTable& table);
    ~TableIndexes() override;

    // Opens the production index when the table has one. A damaged file is
    // rebuilt when its tag definitions can be read, else set aside (renamed
    // to .CDX.bad) so the table still opens; `note` tells what happened.
    // Set aside only while the table can be had exclusively; else the file
    // stays and the table opens without it, its writes refused.
    // False (with the reason) when another process keeps the file's lock:
    // the table is busy and must not be opened without its index.
    // A read-only opener opens the table without an index whose every tag
    // must be rebuilt (a change cut short), with a note. An index made anew
    // at the open (see RemakeAlone) reports its build to `progress`.
    bool OpenProduction(std::string& note, std::string& error, const Progress& progress = {});
    IndexFile* production() { return production_; }
    // Opens (or joins) an index file; null with a reason on failure.
    // `busy` (when given) tells whether it failed because another process
    // keeps the file's lock.
    IndexFile* OpenFile(const std::string& path, std::string& error, bool* busy = nullptr);
    void Release(IndexFile* file);
    // Makes a new empty index file (replacing a file of that name) and opens it.
    IndexFile* CreateFile(const std::string& path, std::string& error);

    // Creates or replaces a tag and builds it from the table. `file` null:
    // the production index (made when missing). Gives the tag, null with a
    // reason on failure.
    IndexTag* CreateTag(IndexFile* file, const std::string& path, const std::string& name,
                        const std::string& keyExpression, const std::string& forExpression,
                        bool unique, bool descending, const Progress& progress, std::string& error);
    // Makes every tag of the file anew from the table, in a new file beside
    // the old one that replaces it when complete (only while the table can
    // be had exclusively). `keepMachineOrder`: a character tag in machine
    // order stays in it (a repair), else every character tag takes the
    // engine's sort-weight table (a reindex).
    bool RebuildFile(IndexFile& file, const Progress& progress, std::string& error,
                     bool keepMachineOrder = false);
    bool RebuildAll(const Progress& progress, std::string& error);
    // Builds one tag anew when it cannot be read as it is (left half-changed).
    // A character tag built with another sort-weight table than the engine's
    // is left alone: false with the reason.
    bool MakeUsable(IndexFile& file, IndexTag& tag, std::string& error);
    // An index file failed while it was read: it is made anew from the
    // table. One that another process keeps locked is only busy: the file
    // stays as it is and nothing is kept of it (the read answers from the
    // records, or fails with its own reason), so no later call (a commit,
    // the close) tells a busy that is over.
    // `tag`: the tag whose read met the damage (refused from then on where
    // the file is not made anew, see IndexTag::damage).
    void RebuildAfterError(IndexFile& file, const dbfcdx::CdxError& why, std::string tag = {});
    // Opens a lost index file again (see IndexFile::lost): its tags left
    // half-changed are rebuilt from the table, under its lock when shared.
    // True when the file is open; else false with the reason.
    bool Reopen(IndexFile& file, std::string& error);
    // A read of an index file failed (tried twice) on a call that reads:
    // the reason for that call. The file is made anew from the table only
    // where the table can be had exclusively; else it stays as it is.
    std::string ReadFailed(IndexFile& file, const dbfcdx::CdxError& why, std::string tag = {});
    // The engine's sort-weight table changed: tags built with the new table
    // become usable again; the others wait for their own table (or a
    // reindex).
    void CollationChanged();
    // The table became writable: every open index file is opened for writing.
    bool BecomeWritable(std::string& error);
    // Puts the keys of just appended records into the tags. Under exclusive
    // use the keys of a run of appended records wait: the writes that fill
    // a record (fields, memos) follow its append, and the keys of many
    // records go in faster together, each tag's in key order. Called before
    // every use of a tag.
    void Settle();
    // Runs `f` (giving bool) under the access of every open index file (see
    // CdxFile::Access; nothing under exclusive use): a record write of a
    // shared table reads the old record, writes the new one and changes the
    // keys while no other process changes the indexes. A fault of an index
    // file is answered by rebuilding it. When another process keeps an
    // index file's lock, `f` does not run: false, with the reason in `error`.
    bool AccessAll(const std::function<bool()>& f, std::string& error);
    // Shared use: every index file keeps its lock after the access that runs
    // now (so the table may keep an appended record in memory meanwhile).
    bool AllHeldAfterAccess() const;
    // Whether the keys of appended record `recno` wait (see RecordWritten).
    bool KeysWaitFor(std::uint32_t recno) const
    {
        return pendingCount_ && recno >= pendingFirst_ && recno - pendingFirst_ < pendingCount_;
    }
    // A change that failed between the program's calls (a held lock given
    // back by the background thread: its keys or pages could not be
    // written): true with the failure in `error`, the file made anew. Any
    // call of the table asks first, so a read never answers from an index
    // whose changes were lost.
    bool FailedInBackground(std::string& error);
    // Rebuilds the files whose fault was met inside an access (they cannot
    // be replaced while it runs).
    void RebuildDeferred();
    // The message for an index file another process keeps locked.
    std::string BusyText(const dbfcdx::CdxBusy& busy) const;
    // Index files found written by another program too (see
    // CdxFile::OtherWriters) since this was last asked: the mark is
    // recorded in each where it can be (after the access that found it).
    void RecordOtherWriters();
    // What the open tells of a file another program writes too ("" none).
    static std::string OtherWritersNote(const IndexFile& file);

    // Writes pending index pages; a file left broken by a failed change is
    // reported too.
    bool Flush(std::string& error);
    // At the table's close, after the last flush: each file's clean mark
    // made to vouch in every session (CdxFile::Seal). A file that cannot be
    // sealed keeps its mark of the session (an open after a restart then
    // rebuilds its tags): nothing to report.
    void Seal();
    // Flush, then fdatasync of every index file that holds unsynced changes.
    bool Sync(std::string& error);
    // Before a record write or append: every open index file carries its
    // dirty mark (CdxFile::MarkChanging); false with a reason when the mark
    // cannot be written (the table is then left unchanged).
    bool MarkChanging(std::string& error);
    // Whether a record write from `oldImage` to `newImage` changes a byte
    // that a tag's key or FOR expression reads (or the deletion flag): a
    // write that changes none needs no dirty mark.
    bool Follows(const char* oldImage, const char* newImage) const;
    // Marks every open index file for rebuilding (see
    // CdxFile::MarkForRebuild) before the record numbers change.
    bool MarkForRebuild(std::string& error);

    // A tree without page checks (another program's, an earlier version's)
    // that cannot be made anew is read with the checks that need none: each
    // entry a seek or move answers with is held against its record as it
    // is read, and a walk over every entry (a count, the records a tag
    // holds for a query) is held against what the table's records call for
    // (CdxFile::IndexedTable::HoldAgainstRecords): their number at its end,
    // and its entries summed. What the records call for in every such tag
    // of the table's index files is found by one read of the table, shown
    // to the program's wait observer with its progress from its first
    // piece on (Esc stops it: the call fails as stopped, nothing is judged,
    // and the call does not read it again) and kept while the table file
    // provably stands (see kept_record_calls.h), across opens and, with a
    // kept folder, across starts. Records whose keys wait are passed over.
    void HoldAgainstRecords(const dbfcdx::CdxTag& tag, const dbfcdx::CdxEntrySum& sum) override;
    // A tree without page checks whose entries `records` a walk held
    // against the records proved at change counter `counter`: where the
    // journal names every record changed since (JournalNamesChanges), so
    // that only this engine changed the tree, as it changes its own trees,
    // `records` follows the named records and those appended (what the
    // read of the records found for them now) up to `count`, `counter`
    // becomes the counter now, and true: no walk of every entry is needed.
    // False where that is not proven (a unique tag, keys that wait, a gap,
    // too many records): the tree is walked. Call within an access of the
    // index; raises what CallOf raises.
    bool EntriesFollowJournal(IndexTag& tag, dbfexpr::QueryBitmap& records, std::uint32_t& counter,
                              std::uint32_t count);
    // How often EntriesFollowJournal followed since the table was opened.
    std::uint64_t EntriesFollowed() const { return entriesFollowed_; }
    // The production index's change counter on disk (within an access:
    // the one its trees were read at); false when there is none to read.
    bool ProductionCounter(std::uint32_t& counter);
    // How many records such reads have worked out (their keys made and
    // conditions judged) since the table was opened: a record whose bytes
    // are those of the last read takes what that read found.
    std::uint64_t RecordsWorkedOut() const { return recordsWorkedOut_; }
    // How many records such reads have looked at (their bytes read and
    // fingerprinted): the whole table at each read, but where the journal
    // named every record changed since the last read (see NoteCommit).
    std::uint64_t RecordsLookedAt() const { return recordsLookedAt_; }
    // The message of such a read the user stopped since this was last
    // asked ("" none): the call it was for fails with it (it answers
    // nothing from the records instead).
    std::string TakeStoppedRead() { return std::exchange(stoppedRead_, std::string()); }
    bool ReadStopped() const { return !stoppedRead_.empty(); }

    // Key (expression form) and FOR result of a record image for a tag.
    bool MakeKey(IndexTag& tag, const char* image, std::string& key);
    bool Passes(IndexTag& tag, const char* image);
    dbfexpr::ExprContext Context(std::uint32_t recno);
    // Shared use: the production index's ChangesSeen as it stands now (the
    // change counter read under its lock unless this process holds it);
    // false when there is none to ask (no production index with tags, or
    // its lock or file cannot be had: then `error`, when given, says why).
    // `heldElsewhere` given: a read that needs no index. While another
    // process holds the index lock to change the file (a look first; or
    // past a wait that ran out), the counter is read without the lock
    // (CdxFile::PeekChangesSeen) and `*heldElsewhere` is set: that read
    // must leave the index alone.
    bool ProductionChangesSeen(std::uint64_t& seen, std::string* error = nullptr, bool* heldElsewhere = nullptr);
    // Shared use, after record `recno` was written or appended under the
    // index lock: the production index's change counter counts it (see
    // CdxFile::CountChange; a counter that cannot be written now goes with
    // the next flush), and the commit that follows names it in the table's
    // journal (see NoteCommit).
    void CountChange(std::uint32_t recno);
    // Shared use, after a commit reached the disk: where the production
    // index is read without page checks (another program's, or one it
    // writes too) and the engine has a kept folder, the records this
    // process wrote since its last commit go to the table's journal
    // (JournalCommit), with the change counter from which every count-up
    // was this process's own (its last entry's end, or where it last found
    // the file changed by another process) and the counter now, and the
    // table's state, all taken under the index lock. A reader then works
    // out only those records (see CallOf). Also called after the last
    // flush and the seal of a close (what they count up is named, with no
    // records). Nothing is noted where that cannot be had, nor where
    // another process holds the index to change it (no wait after the
    // work is done): readers then read the whole table, as without it.
    void NoteCommit();
    // Shared use: the tags of every open index file follow what other
    // processes added or deleted (the change counter read under the lock).
    // A file another process keeps locked past the wait keeps the tags
    // known so far: TagListBusy() then gives the busy message (empty when
    // every list was followed). The file remembers busy (CdxFile), so the
    // calls that follow answer at once, without waiting again.
    void FollowTagLists();
    const std::string& TagListBusy() const { return tagListBusy_; }
    // Whether the file's tag list changed since its tags were loaded; the
    // tags are then loaded again (outside any access of the file).
    bool TagListChanged(const IndexFile& file) const
    {
        return file.cdx && file.tagList != file.cdx->TagListVersion();
    }
    void FollowTagList(IndexFile& file);
    // The table's fields as expressions see them.
    const std::vector<dbfexpr::ExprField>& Fields() const;

    // Counts every reload of tag lists: orders holding tag pointers look
    // their tag up again when it changed.
    std::uint64_t generation() const { return generation_; }
    const std::vector<std::unique_ptr<IndexFile>>& files() const { return files_; }

    // A failure while keeping the indexes in step with a write, pack or zap
    // (the write itself stood); cleared by reading it.
    std::string TakeError() { return std::exchange(pendingError_, std::string()); }

    // RecordObserver
    void RecordWritten(std::uint32_t recno, const char* oldImage, const char* newImage) override;
    void TableRebuilt() override;

    // CdxFile::LeaseOwner: under shared use an appended record's keys wait
    // (as under exclusive use) only while every index file is held, so no
    // other process can write the record or read the tags before they are in.
    // The records are on disk since their appends: their keys always go in
    // (a write that fails then leaves the file marked for rebuild, reported
    // by the next call), and the table's append lock goes back.
    void SettleBeforeRelease() override;
    void ForgetPending() override;

    // CdxFile::IndexedTable: the table's records on disk before an index
    // file's clean marks, and their count.
    std::uint32_t TableRecordCount() override;
    std::uint32_t SyncTableRecords() override;
    bool ExpectedKeyCount(const dbfcdx::CdxTag& tag, std::size_t& count) override;

private:
    // What the records call for in `tag` (see HoldAgainstRecords and
    // RecordsCall). Within an access of the tag's file.
    const RecordsCall& CallOf(IndexTag& tag);
    // The table's state now (see TableState), taken before a read of its
    // records; false when it cannot be told.
    bool StateNow(TableState& state);
    IndexTag* TagOf(const dbfcdx::CdxTag& tag);
    // The table's record count on disk now (under the caller's lock turn
    // of the index), but for the records whose keys wait.
    std::uint32_t CountWithKeys();
    bool Load(IndexFile& file, std::string& error);
    // At a load for writing: a file whose repair in place would leave pages
    // in no tree (a tree that cannot be followed waits for its rebuild), or
    // that an earlier repair left so, whose damage another process
    // recorded, or whose trees carry no page checks or counts (see
    // CdxFile::WantsRemaking), is made anew instead where the table can be
    // had alone and every tag can be built in its own order; `done` then,
    // with Load's result. A make-anew that
    // fails leaves the old file, which is opened again and repaired in
    // place. Not done (false `done`, nothing changed) within an access of
    // the file or while other processes use the table.
    bool RemakeAlone(IndexFile& file, bool& done, std::string& error);
    bool CompileTag(IndexTag& tag, std::string& error);
    bool BuildKeys(IndexTag& tag, dbfcdx::CdxKeySet& keys, const Progress& progress,
                   std::string& error);
    // An index file that failed (`why`) is made anew from the table, or
    // opened again where other processes use the table; else it is lost
    // until its next use (IndexFile::lost). Gives what became of it, for
    // the message. A file found damaged (not left broken by a change cut
    // short, whose dirty marks have every tag rebuilt in place) that others
    // keep from being made anew records the damage in its directory header:
    // the next open that has the table alone makes it anew; the tag whose
    // read found it (`damagedTag`) is refused meanwhile.
    std::string MarkBroken(IndexFile& file, const std::string& why, std::string damagedTag = {});
    // What MarkBroken, called after the access the file is in, will do with
    // it (the message of the call that found the fault).
    std::string RebuildOutlook(IndexFile& file);
    // An index file left broken by a write that failed between calls (a
    // held lock given back by the background thread): true with the
    // failure in `error`, the file made anew.
    bool FailedOutsideCalls(std::string& error);
    bool AccessFrom(const std::vector<IndexFile*>& files, std::size_t i,
                    const std::function<bool()>& f);
    void Apply(std::uint32_t recno, const char* oldImage, const char* newImage);
    // Whether every open index file is in an access now (shared use: its
    // lock is held), so keys may wait past it.
    bool AllInAccess() const;
    // What a write does to one tag: with `apply` the tag's entries follow
    // it; without, nothing is changed. Either way the answer says whether
    // the write changes any of the tag's entries.
    using TagChange = std::function<bool(IndexTag& tag, bool apply)>;
    // Applies `change` to every tag that is not waiting for its rebuild,
    // within one access per index file; a tag set aside for another
    // sort-weight table is asked only, and marked as having missed the
    // change when the write changes its entries. A file that fails is
    // rebuilt.
    void ChangeUsableTags(const TagChange& change);
    // Puts the keys of the appended records first.. (count images one after
    // the other) into every tag.
    void ApplyAppended(std::uint32_t first, std::uint32_t count, const char* images);
    // Keys of the waiting records in one tag's stored form (key expression,
    // length, type and sort-weight table), and their order by (key, record).
    struct AppendedKeys {
        std::string keyExpression;
        int keyLength = 0;
        dbfcdx::CdxKeyType keyType = dbfcdx::CdxKeyType::Character;
        std::uint32_t collation = 0;
        std::string keys;
        std::vector<std::uint32_t> order;
    };
    // Results of one FOR expression for the waiting records.
    struct AppendedFilter {
        std::string forExpression;
        std::vector<char> in;
    };
    const AppendedKeys& KeysOfAppended(IndexTag& tag, std::uint32_t first, std::uint32_t count,
                                       const char* images, dbfexpr::ExprContext& context);
    const std::vector<char>& FilterOfAppended(IndexTag& tag, std::uint32_t first,
                                              std::uint32_t count, const char* images,
                                              dbfexpr::ExprContext& context);

    DbfTable& table_;
    std::vector<std::unique_ptr<IndexFile>> files_;
    IndexFile* production_ = nullptr;
    std::uint64_t generation_ = 1;
    std::string pendingError_;
    std::string tagListBusy_;  // see TagListBusy
    struct Deferred {
        IndexFile* file;
        std::string why;
        std::string tag;
    };
    std::vector<Deferred> deferredBroken_;
    // RemakeAlone makes the file anew, or fell back to the old one: the
    // load meanwhile makes nothing anew itself.
    bool remakeUnderWay_ = false;
    const Progress* openProgress_ = nullptr;  // OpenProduction's, while it runs
    std::uint32_t pendingFirst_ = 0;  // first appended record whose keys wait
    std::uint32_t pendingCount_ = 0;  // records from it whose keys wait (0: none)
    std::vector<char> pendingImages_;  // their images, one after the other
    std::uint32_t joiningRun_ = 0;  // appended record that starts the next run (see RecordWritten)
    std::string stoppedRead_;  // see TakeStoppedRead
    std::uint64_t stoppedInCall_ = 0;  // the engine call (EngineCallNumber) it was stopped in
    // The tags (by DefinitionOf) whose RecordsCall was asked for: found
    // together at each read of the table.
    std::vector<std::string> askedCalls_;
    // What CallOf gave last (kept or not): it lives while its caller uses it.
    std::shared_ptr<const RecordsCall> lastCall_;
    // What the last read of the records (made while no keys waited) found
    // record by record, so that the next one works out again only the
    // records whose bytes differ from then or were appended since: another
    // program's writer tells nobody which records it changed. A record's
    // bytes are told by their fingerprint (RecordFingerprint).
    struct TagRead {
        std::string definition;  // DefinitionOf and the settings the keys were made with
        std::vector<std::uint64_t> entry;  // by record number - 1: its entry's hash
        std::vector<bool> taken;           // whether the condition took the record in
        std::size_t count = 0;             // of the records taken in
        std::uint64_t sum = 0;             // of their entries' hashes
    };
    struct RecordsRead {
        std::vector<std::uint64_t> fingerprints;  // by record number - 1
        std::vector<TagRead> tags;
        // The production index's change counter when the read began
        // (counterKnown): the journal names what changed since.
        std::uint32_t counter = 0;
        bool counterKnown = false;
    };
    RecordsRead lastRead_;
    std::uint64_t recordsWorkedOut_ = 0;  // see RecordsWorkedOut
    std::uint64_t recordsLookedAt_ = 0;  // see RecordsLookedAt
    std::uint64_t entriesFollowed_ = 0;  // see EntriesFollowed
    // The records this process wrote since its last journal entry, and the
    // counter from which every count-up is its own (see NoteCommit).
    struct CommitNote {
        bool open = false;
        std::uint32_t counterBefore = 0;
        std::uint64_t changesSeen = 0;  // the production index's ChangesSeen then
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // more than kJournalRuns: too many
    };
    CommitNote commitNote_;
    // Begins the note anew where another process changed `cdx` since.
    void FollowOwnCountUps(const dbfcdx::CdxFile& cdx);
    // The records the journal names as changed since change counter `from`
    // (that of a read), where it proves they are all (see JournalChanges).
    bool JournalNamesChanges(std::uint32_t from, const TableState& now, std::vector<std::uint32_t>& changed);
    // DefinitionOf `tag` with the settings its keys are made with now: what
    // a TagRead was found for.
    std::string ReadDefinition(const IndexTag& tag);
    // Scratch of ApplyAppended and Apply (kept, so they allocate little).
    std::vector<AppendedKeys> appendedKeys_;
    std::size_t appendedKeysUsed_ = 0;
    std::vector<AppendedFilter> appendedFilters_;
    std::size_t appendedFiltersUsed_ = 0;
    std::string key_, oldKey_, stored_;
    mutable std::vector<dbfexpr::ExprField> fields_;  // Fields(), made at first use
};

// The engine's current sort-weight table as a CDX collation.
dbfcdx::CdxCollation CurrentCollation();

// The reason of an entry of tag `tag` for record `recno` past the table's
// `count` records (damage, once the count was read again).
std::string PastTheTable(const std::string& tag, std::uint32_t recno, std::uint32_t count);

}  // namespace dbf

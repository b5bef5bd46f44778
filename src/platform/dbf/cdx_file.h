// CDX compound index files (FoxPro compact format): the file with its tag
// directory (CdxFile), the tags (CdxTag) and positions in a tag (CdxCursor).
//
// Keys. A tag stores keys of KeyLength() bytes and orders them by their bytes
// and then by record number. The caller hands keys in their expression form
// (character bytes, or the 8-byte forms of numbers and dates that
// expr_key.h makes, or "T"/"F"); a shorter key is padded (blank for character
// and logical keys, 0 for numeric and date keys) and a longer one cut. Of a
// character tag the stored key is the weight of each byte under the tag's
// collation (cdx_collation.h); FormKey() gives that stored form, which is what
// CdxCursor::Key() shows.
//
// Errors. Every fault of the file (foreign or truncated file, bad page, loop,
// keys out of order, I/O failure) is raised as CdxError naming the reason; the
// engine answers it by rebuilding the index. A tag that was left half-changed
// (not closed cleanly) or that was built with another sort-weight table opens
// with NeedsRebuild() true and refuses to be read until it is rebuilt.
//
// Pages are cached; changes stay in memory until Flush() (or Close()).
#pragma once

#include "platform/dbf/cdx_collation.h"
#include "platform/dbf/cdx_page.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dbfcdx {

enum class CdxKeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

struct CdxTagSpec {
    std::string name;           // up to 10 characters; stored in upper case
    std::string keyExpression;  // as written by the user
    std::string forExpression;  // empty: no FOR condition
    bool unique = false;        // only the first record of each key
    bool descending = false;    // recorded; keys are stored ascending either way
    int keyLength = 0;          // 1 to 240
    CdxKeyType keyType = CdxKeyType::Character;
    // Character keys in machine order whatever the file's sort-weight table
    // (a tag in machine order made anew stays in it).
    bool machineOrder = false;
};

// The keys a tag is built from: keys of one length, packed in one buffer.
class CdxKeySet {
public:
    explicit CdxKeySet(int keyLength, char pad = ' ') : keyLength_(keyLength), pad_(pad) {}
    void Reserve(std::size_t count);
    // Adds a key in its expression form (padded or cut to the key length).
    void Add(std::string_view key, std::uint32_t recno);
    std::size_t Size() const { return recnos_.size(); }
    int KeyLength() const { return keyLength_; }

private:
    friend class CdxFile;
    int keyLength_;
    char pad_;
    std::string keys_;
    std::vector<std::uint32_t> recnos_;
};

// Sorts `total` keys of `keyLength` bytes, one after the other in `keys`,
// by their bytes and equal keys by record number (`recnos`, one per key;
// null: the keys' places are in record order): `order` gets the places.
void CdxSortKeys(const char* keys, std::size_t total, int keyLength, const std::uint32_t* recnos,
                 std::vector<std::uint32_t>& order);

class CdxTag;

// What a tree's entries hold, summed so that the same entries in any order
// give the same sum: their number and the sum of a hash of each (its key as
// stored and its record number, CdxEntryHash). Of a unique tag, whose
// entries are held against the records one by one, also each entry's
// record number and hash.
struct CdxEntrySum {
    std::size_t count = 0;
    std::uint64_t sum = 0;
    bool perEntry = false;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;  // when perEntry
    void Add(std::string_view key, std::uint32_t recno);
};
std::uint64_t CdxEntryHash(std::string_view key, std::uint32_t recno);

// A position in a tag. It stays usable across changes of the tag: the next
// move finds its key and record number again.
class CdxCursor {
public:
    bool Valid() const { return valid_; }
    std::string_view Key() const { return key_; }  // stored form
    std::uint32_t RecNo() const { return recno_; }

private:
    friend class CdxTag;
    bool valid_ = false;
    std::string key_;
    std::uint32_t recno_ = 0;
    std::uint32_t page_ = kNoPage;
    std::size_t index_ = 0;
    std::uint64_t stamp_ = 0;
    const CdxTag* tag_ = nullptr;
    // The entries stood on since First (walk_ 1) or Last (walk_ 2) while
    // the cursor moved only by steps over an unchanged tag: a walk that
    // reaches the far end saw every entry, and their number is compared
    // with the tag's key count.
    std::size_t walked_ = 0;
    std::uint8_t walk_ = 0;
};

class CdxFile;

class CdxTag {
public:
    const std::string& Name() const { return name_; }
    const std::string& KeyExpression() const { return keyExpression_; }
    const std::string& ForExpression() const { return forExpression_; }
    bool Unique() const { return options_ & 0x01; }
    bool HasFor() const { return options_ & 0x08; }
    bool Descending() const { return descending_; }
    int KeyLength() const { return format_.keyLength; }
    CdxKeyType KeyType() const { return keyType_; }
    // Tags written by other programs do not record their key type; the engine
    // sets it from the key expression before it reads keys (default Character).
    void SetKeyType(CdxKeyType type);
    // Whether every page of the tree carries its check (a tree this engine
    // built; see CdxStampPage): damage inside a page is then found by every
    // read of it.
    bool PageChecks() const { return pageChecks_; }
    // Whether what only the whole tree can tell (a key it lacks, the place
    // a soft seek finds) may be answered from the tree as it stands: its
    // pages carry checks, or it was held against the table's records
    // (CdxFile::ProveTree) and changed since by this process alone (whose
    // changes keep a sound tree sound). A change of another process, seen
    // at an access, takes the proof back.
    bool Proven() const { return pageChecks_ || proven_; }
    // Whether the tree's key and page counts are recorded in its header and
    // kept by every change (a tree this engine built, in a file whose
    // directory says that every tag's counts are kept).
    bool CountsRecorded() const { return countKnown_; }
    // The number of entries the tree holds, as far as it is known without
    // reading the tree: its recorded count, else what the table tells of a
    // tag of another program or an earlier version (CdxFile::IndexedTable).
    bool KnownKeyCount(std::size_t& count);
    // Checksum of the sort-weight table the tag was built with (0 machine order).
    std::uint32_t CollationChecksum() const { return collationChecksum_; }
    // The sort-weight table the tag's character keys are stored with.
    const CdxCollation& Collation() const { return collation_; }

    // True when the tag must be rebuilt before use; RebuildReason() says why.
    bool NeedsRebuild() const { return !rebuildReason_.empty() || collationMismatch_; }
    std::string RebuildReason() const;

    // Set aside for another sort-weight table only (no other reason to
    // rebuild it): usable as it is under its own table.
    bool SetAsideForCollation() const { return rebuildReason_.empty() && collationMismatch_; }

    // Waits for its rebuild for what happened to its tree (a change cut
    // short, its own dirty mark, damage found): the tree is not followed,
    // so a rebuild in place leaves its pages in no tree (see DropPages).
    bool TreeUntrusted() const { return !rebuildReason_.empty() && !staleOnly_; }

    // The table changed while the tag was set aside for another sort-weight
    // table (its keys were not kept in step): it must be rebuilt whatever
    // table comes next, in this process and in the next one to open the
    // file (its header keeps the dirty mark until the rebuild).
    void MissedChange();

    // The stored form of a key in expression form (padded, cut, weighted).
    std::string FormKey(std::string_view key) const;
    // The same into `out` (its buffer is reused).
    void FormKeyInto(std::string_view key, std::string& out) const;

    // Seeks. Each places the cursor on the first key (lowest record number
    // first) that is not below the probe, or makes it invalid past the end.
    // Exact: the key padded to full length must match; answers whether it does.
    bool SeekExact(std::string_view key, CdxCursor& cursor);
    // Soft: the probe is compared unpadded, over its own length; answers
    // whether the cursor stands on a key at all.
    bool SeekSoft(std::string_view key, CdxCursor& cursor);
    // Prefix: answers whether the key found begins with the probe.
    bool SeekPrefix(std::string_view key, CdxCursor& cursor);
    // Places the cursor on the entry (key, recno), or the first one after it.
    bool SeekEntry(std::string_view key, std::uint32_t recno, CdxCursor& cursor);

    // Moves in stored (ascending) order; false and an invalid cursor at the
    // ends. Next and Prev of an invalid cursor answer false (use First/Last).
    // A descending tag is walked from Last with Prev by the engine.
    bool First(CdxCursor& cursor);
    bool Last(CdxCursor& cursor);
    bool Next(CdxCursor& cursor);
    bool Prev(CdxCursor& cursor);
    // Visits the entries from the cursor's on, in stored order, while
    // `visit(key, recno)` gives true (the key in stored form, valid during
    // the call only); the cursor then stands on the entry that gave false,
    // or is invalid past the last. What a run of Next does, but the entries
    // of a leaf are taken one after the other, without finding the place
    // and copying the key anew for each.
    template <typename Visit>
    void Scan(CdxCursor& cursor, Visit&& visit)
    {
        ScanFrom(cursor, {&visit, [](void* v, std::string_view key, std::uint32_t recno) {
                              return (*static_cast<std::remove_reference_t<Visit>*>(v))(key, recno);
                          }});
    }

    // Adds the entry; false when it is there already, or when the tag is
    // unique and holds the key with another record.
    bool Insert(std::string_view key, std::uint32_t recno);
    // The same for a key already in its stored form (FormKey's result, of
    // KeyLength() bytes). Inserts in ascending order go fastest: the path
    // of the last insert is used again while the next entry belongs in the
    // same leaf.
    bool InsertStored(std::string_view stored, std::uint32_t recno);
    // Removes the entry; false when it is not there.
    bool Delete(std::string_view key, std::uint32_t recno);
    bool Contains(std::string_view key, std::uint32_t recno);
    // Reads every leaf (the count is compared with the known one).
    std::size_t Count();
    // Calls `visit` with the record number of every entry, leaf by leaf; at
    // the end their number is compared with the known key count.
    void ForEachRecord(const std::function<void(std::uint32_t)>& visit);
    // The same with each entry's key (in stored form, valid during the call).
    void ForEachEntry(const std::function<void(std::string_view, std::uint32_t)>& visit);
    // The tree's levels (1: the root is a leaf) and leaf pages: what a
    // descent and a walk over the entries cost.
    struct Shape {
        int depth = 0;
        std::size_t leaves = 0;
    };
    Shape TreeShape();
    // Changes whenever the entries may have changed (here or, seen at an
    // access, in another process).
    std::uint64_t Stamp() const { return stamp_; }
    // Whether `cursor` stands where this tag placed it, with no change of
    // the entries since. A cursor that is not current is found again by the
    // key it stood on, which its record may no longer have.
    bool Current(const CdxCursor& cursor) const
    {
        return cursor.valid_ && cursor.tag_ == this && cursor.stamp_ == stamp_ && cursor.page_ != kNoPage;
    }

private:
    friend class CdxFile;
    struct ScanVisitor {
        void* self;
        bool (*call)(void*, std::string_view, std::uint32_t);
    };
    void ScanFrom(CdxCursor& cursor, ScanVisitor visit);
    // ForEachRecord's and ForEachEntry's walk (`keys`: with the keys).
    void WalkLeaves(bool keys, const std::function<void(std::string_view, std::uint32_t)>& visit);
    struct Position {
        std::uint32_t page = kNoPage;
        std::size_t index = 0;
    };
    struct PathStep {
        std::uint32_t page;
        std::size_t index;
    };

    CdxTag(CdxFile& file, std::uint32_t header) : file_(file), header_(header) {}
    void CheckUsable() const;
    int Compare(const CdxNode& node, std::size_t i, std::string_view probe, std::uint32_t recno) const;
    // Descends to the first entry >= (probe, recno); fills `path` when given.
    Position LowerBound(std::string_view probe, std::uint32_t recno, std::vector<PathStep>* path);
    // LowerBound for a full-length probe, filling `path`: by the path of the
    // last change (finger_) when it is still a path of the tree and the
    // entry belongs in its leaf, else by a descent from the root.
    Position Descend(std::string_view probe, std::uint32_t recno, std::vector<PathStep>& path);
    // The leaf finger_ leads to, when it does and (probe, recno) lies above
    // its first entry and not above its last one (above it too when the
    // leaf is the last): the descent would end there. Else null.
    const CdxNode* FingerLeaf(std::string_view probe, std::uint32_t recno);
    // Moves a position past the end of its leaf to the next key (or the end).
    Position Normalize(Position position);
    // LowerBound, moved on to an entry (Normalize) that must not lie below
    // the probe.
    Position Seek(std::string_view probe, std::uint32_t recno);
    // A page reached in a descent: it carries the root mark exactly when it
    // is the root, and its entries lie within the parent's entry at `index`
    // (its last one not above it) and above the entry before the subtree
    // (`low`'s entry at `lowIndex`, from the nearest page above that has
    // one; null: none is checked). A child link changed by damage would
    // lead into another subtree or another tree: raised as CdxError.
    // A tree this engine wrote is held to what it keeps: the parent's entry
    // is the page's last one (an inner page whose key count dropped leaves
    // its last subtree below it), no page but the root is empty, and a page
    // has a sibling on each side but where it stands at the left
    // (`leftEdge`) or right (`rightEdge`) edge of its level (a root whose
    // key count dropped cuts off its last subtree, whose pages stay linked
    // to the page left at the edge).
    void CheckChild(const CdxNode& node, bool root, const CdxNode* parent, std::size_t index, const CdxNode* low,
                    std::size_t lowIndex, bool leftEdge, bool rightEdge);
    // The page's sibling to the right (or left), once it links back to it
    // on the same level; kNoPage at the end. A sibling link changed by
    // damage would lead a walk past pages, or a change into another tree:
    // raised as CdxError.
    std::uint32_t Sibling(std::uint32_t page, const CdxNode& node, bool right);
    bool Place(Position position, CdxCursor& cursor);
    bool Resync(CdxCursor& cursor, bool& onEntry);
    bool StepForward(Position& position, const CdxCursor& from);
    bool StepBack(Position& position, const CdxCursor& from);
    void FixParentKeys(const std::vector<PathStep>& path, std::size_t level);
    // `inserted`: the index of the entry whose insert made the node overflow.
    void SplitNode(std::vector<PathStep>& path, std::size_t level, std::size_t inserted);
    // An inner node (not the root) that overflows gives its first entry to
    // its left sibling under the same parent, or its last one to its right
    // sibling, where that sibling has room; false when neither has.
    bool ShiftToSibling(const std::vector<PathStep>& path, std::size_t level);
    void RemoveFromParent(std::vector<PathStep>& path, std::size_t level);
    void MergeLeaves(std::vector<PathStep>& path, std::size_t level);
    std::uint32_t LeftmostLeaf(bool rightmost);
    // A full scan or walk saw `seen` entries: CdxError when the tree's known
    // key count (KnownKeyCount) is another (a leaf or inner page whose key
    // count changed, a page put back from an earlier version of the file).
    void CheckKeyCount(std::size_t seen);
    // Counts a walk's step (see CdxCursor::walked_): `walk` is the walk the
    // cursor was on before the move (0: none, or the tag changed since),
    // with `walked` entries; it `moved` to the next entry, or reached the
    // end, where the count is checked.
    void WalkStep(CdxCursor& cursor, std::uint8_t walk, std::size_t walked, bool moved);
    // The walk `cursor` is on, in `direction` (1 forward from First, 2
    // backward from Last), while the tag is unchanged since its last move.
    std::uint8_t WalkOf(const CdxCursor& cursor, std::uint8_t direction) const
    {
        return Current(cursor) && cursor.walk_ == direction ? direction : 0;
    }
    void MarkChanged();
    void ApplyCollation(const CdxCollation& collation);
    bool DoInsert(std::string_view stored, std::uint32_t recno);
    bool DoDelete(std::string_view stored, std::uint32_t recno);
    std::string HeaderBytes(bool dirty) const;

    CdxFile& file_;
    std::uint32_t header_;
    std::uint32_t root_ = kNoPage;
    std::string name_;
    std::string keyExpression_;
    std::string forExpression_;
    std::uint8_t options_ = 0x20;
    bool descending_ = false;
    CdxKeyType keyType_ = CdxKeyType::Character;
    bool ownKeyType_ = false;  // the header records the key type
    CdxPageFormat format_;
    // Every page of the tree carries its check (CdxStampPage): a tree this
    // engine built (recorded in its header); a page read that does not match
    // it is damaged, or written by another program (see CdxFile::CheckPage).
    bool pageChecks_ = false;
    // The tree is held to what this engine keeps (see CheckChild): a tree
    // of this engine in a file no other program writes.
    bool ownTree_ = false;
    // Held against the table's records since another process last changed
    // it (see Proven).
    bool proven_ = false;
    CdxCollation collation_;
    std::uint32_t collationChecksum_ = 0;
    std::string rebuildReason_;    // damaged, dirty, other key type
    // The reason to rebuild is only that the tag missed changes (while set
    // aside for another sort-weight table): its tree is whole, and its
    // pages can be freed when it is rebuilt. Any other reason leaves the
    // tree untrusted (see DropPages).
    bool staleOnly_ = false;
    bool collationMismatch_ = false;  // built with another sort-weight table
    bool dirtyOnDisk_ = false;   // the dirty mark is set in the file
    bool headerChanged_ = false;
    std::uint32_t version_ = 0;
    std::uint64_t stamp_ = 1;
    // The tree's entries and pages: known (countKnown_) when its header
    // records them and the directory says they are kept, or since a build;
    // kept by every change (and written with the header).
    std::size_t count_ = 0;
    std::uint32_t pages_ = 0;
    bool countKnown_ = false;
    // The defining bytes of the header last written and their checksum
    // (see HeaderBytes: a header goes out at every flush that changes the
    // tree's counts, its definition hardly ever changes).
    mutable std::string defining_;
    mutable std::uint32_t definingCheck_ = 0;
    // Scratch of inserts and deletes (kept, so they allocate nothing).
    std::string stored_;
    std::vector<PathStep> path_;
    std::vector<PathStep> finger_;  // path of the last change (empty: none)
};

// Raised when the index's change counter or headers could not be read at
// the start of an access (an I/O error: a network share or a stick that
// hiccups). Nothing of the file is trusted after it: the lock goes back,
// the cached pages go, and the next access reads everything anew. The call
// that met it fails with it (it is not tried again within the call: what
// this process knew of the file is gone, and the caller learns that the
// medium failed).
class CdxRefreshFailed : public CdxError {
public:
    explicit CdxRefreshFailed(const std::string& reason) : CdxError(reason) {}
};

class CdxFile {
public:
    // Opens an existing index file. `collation` is the engine's current
    // sort-weight table: character tags built with another table open with
    // NeedsRebuild(). Throws CdxError when the file cannot be read as a CDX
    // file or was not closed cleanly after a change of its tag directory.
    static std::unique_ptr<CdxFile> Open(const std::string& path, bool readOnly,
                                         const CdxCollation& collation = CdxCollation(), bool shared = false);
    // Creates an empty index file (replacing any file of that name).
    static std::unique_ptr<CdxFile> Create(const std::string& path,
                                           const CdxCollation& collation = CdxCollation());
    // The same over a descriptor the caller keeps open (and closes).
    static std::unique_ptr<CdxFile> OpenFd(int fd, bool readOnly, const CdxCollation& collation = CdxCollation());
    // A file opened read-only is opened anew for writing (same descriptor
    // number, so nothing holding it changes). No-op when already writable.
    void ReopenWritable(const std::string& path);
    static std::unique_ptr<CdxFile> CreateFd(int fd, const CdxCollation& collation = CdxCollation());
    // The table's record count that the index file at `path` recorded at
    // its last clean flush (which put the table's records on disk first):
    // false when the file holds none (missing, another program's, an
    // earlier engine's). Read without the index lock, for the table's open.
    static bool RecordedTableCount(const std::string& path, std::uint32_t& count);

    ~CdxFile();  // closes (flushing what is pending; errors are swallowed here)
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    // Writes every pending change and clears the dirty marks (the pages and
    // the table's records synced first, see SetTable).
    void Flush();
    // fdatasync of the file (after Flush: the index is on disk).
    void Sync();
    // The same, where this object wrote anything since the last sync but a
    // clean directory mark that a flush wrote after its sync: a lost clean
    // mark leaves the synced dirty mark, which only makes the next open
    // rebuild the tags.
    void SyncChanges();
    // Before the table changes in a way the tags must follow (a record
    // written or appended): the file's dirty mark (in the directory header)
    // is written, if it is not set yet; the next flush clears it after the
    // tags and the table's records are written and synced. An open that
    // finds it set rebuilds every tag, so a table change whose keys never
    // reached the file is never hidden behind a clean index. The mark is
    // synced before the table changes where the disk may hold a clean mark
    // that vouches in every session (see Seal); over a clean mark of a
    // session (or a dirty one) it needs no sync: what a cut leaves, an open
    // in a new session rebuilds, and within the session every process
    // reads the mark written. So a commit syncs the file once, the first
    // change after a seal twice.
    void MarkChanging();
    // Whether MarkChanging would write the mark (it is not set yet, and
    // the file can take it): a change whose mark is set already needs no
    // look at which keys it touches.
    bool NeedsChangeMark() const
    {
        return !readOnly_ && brokenReason_.empty() && directory_ && !directory_->dirtyOnDisk_;
    }
    // Before the table's record numbers change (pack, zap): every tag header
    // is written with its dirty mark and synced, and the file is left
    // broken for this session (nothing more is written), so whatever happens
    // next, the tags are rebuilt rather than trusted.
    void MarkForRebuild(const std::string& reason);
    // At the close of the table: a clean mark that vouches only within its
    // session (dbf::CacheSessionOf; what every flush writes) is written
    // anew as one that vouches in every session, after the table's records
    // and the file are synced, so an open after a restart trusts it. In
    // shared use only when the index lock is free at once and no other
    // process wrote since this one last looked (that one seals at its own
    // close); a mark left so only makes an open in a new session rebuild
    // every tag.
    void Seal();
    void Close();

    // Tags in the order of their creation. Under shared use the list follows
    // what other processes added and deleted (read again with the headers
    // when the change counter moved); TagListVersion() counts each change
    // of it. A tag another process deleted stays valid as an object (its
    // users may still point at it) but refuses to be read.
    std::uint64_t TagListVersion() const { return tagListVersion_; }
    std::size_t TagCount() const { return tags_.size(); }
    CdxTag& Tag(std::size_t i) { return *tags_[i]; }
    CdxTag* FindTag(std::string_view name);  // ignoring ASCII case

    // Builds a tag from its keys (any order; they are sorted here) and adds it
    // after the others; a tag of that name is replaced in its place.
    CdxTag& AddTag(const CdxTagSpec& spec, CdxKeySet keys);
    // Builds the tag anew from `keys` with the current collation, keeping its
    // definition and its place.
    void RebuildTag(std::string_view name, CdxKeySet keys);
    void DeleteTag(std::string_view name);

    // The engine's sort-weight table changed: used by the next builds, and
    // character tags built with another table now need a rebuild (those built
    // with this one are usable again).
    void SetCollation(const CdxCollation& collation);
    const CdxCollation& Collation() const { return collation_; }

    // Reads every page of every tag and checks the whole structure.
    void Verify();
    // Holds the tree of `tag`, read without page checks, against the
    // table's records, before a read answers from it what only the whole
    // tree can tell (see CdxTag::Proven): its pages, levels, links and
    // order as the full check reads them, and its entries against what the
    // records call for (IndexedTable::HoldAgainstRecords). CdxError names
    // the damage; a read of the table the user stopped raises CdxBusy.
    // No-op for a tree that is proven. Within an access of the file.
    void ProveTree(CdxTag& tag);

    // Shared use: other processes may change the file. Every access then
    // runs under a lock on the file (a byte far beyond its pages: a read
    // lock for accesses that only read, shared by the readers of every
    // process, the write lock for changes, so every access sees a whole
    // tree): at its
    // start the directory header's version (the change counter) is read
    // again, and when another process changed the file the cached pages
    // (but for those compared byte for byte with the file when next used),
    // free list and tag headers are dropped and read anew. Exclusive use
    // (the default) takes no lock and keeps the changes in memory until
    // Flush.
    //
    // An access keeps the lock after it ends: the file is "held". Changes
    // stay in memory as under exclusive use, so a run of appends writes each
    // changed page once instead of after every change, and a run of reads
    // takes no lock and reads no version while it holds the lock. A held
    // lock is given back (pages and headers written first, version counted
    // up) by ReleaseLease: when another process waits for it (seen at the
    // next access, after a short turn of this one, or by a background
    // thread while the program does not call in), before this process
    // waits for any lock, at Flush, Close, and after a short while unused.
    //
    // Busy is remembered. When a wait for the lock ran out, or its observer
    // stopped it (the user pressed Esc), the file remembers "busy" for as
    // long as one wait lasts (IndexLockWait, on the wait's clock, from the
    // end of that wait), and its waiting mark stays set meanwhile (given
    // back once that time is over, on the same clock, by the lease watcher
    // when no access comes): a holder that goes on hands the lock over
    // after its turn, as to a process that waits. An access that finds the
    // lock held then looks whether the holder made progress (see
    // HolderProgressed: its beat moved, or what it leaves in the file):
    // while it made none (it is stopped), CdxBusy at once, without waiting
    // again, saying that the file is still busy (see IndexBusyCause); when
    // it did (it runs again), the access waits as any (the whole limit,
    // told to the observer, which may stop it): one access of the holder
    // may last longer than any turn (a commit on a slow medium). The first
    // access that gets the lock forgets it all. So a command that reads the
    // file many times (the tag list of every order call, a walk over many
    // albums) waits once beside a stopped holder and answers busy for the
    // rest, one Esc ends it all, and beside a holder that runs again, every
    // save waits its turn.
    //
    // A failed refresh is trusted in nothing. When the change counter or
    // the headers cannot be read at the start of an access (an I/O error),
    // the access fails with CdxRefreshFailed, the lock is given back (no
    // lease is kept), the cached pages are dropped, and the next access
    // reads the headers anew whatever the counter says: nothing is ever
    // read or written from what was cached before.
    void SetShared(bool shared);
    // Whether the file remembers busy now (see above).
    bool BusyRemembered() const;
    bool Shared() const { return shared_; }
    bool InAccess() const { return accessDepth_ > 0; }
    // Runs `f` (which gives a value) as one access that may change the
    // file, under the write lock; nested accesses share the outer one's
    // lock.
    template <typename F>
    auto Access(F&& f)
    {
        return RunAccess(true, std::forward<F>(f));
    }
    // The same for an access that only reads (seeks, walks, the tag list):
    // a read lock, which readers of other processes share, so a reader that
    // keeps its lock (or is stopped with it) keeps no other reader out;
    // only writers wait for it. A held write lock serves as well.
    template <typename F>
    auto ReadAccess(F&& f)
    {
        return RunAccess(false, std::forward<F>(f));
    }
    // Whether this process holds the file's write lock (changes can only
    // wait in memory under it).
    bool WriteLocked() const { return lockMode_ == LockMode::Write; }
    // Why the file is broken (empty: it is not).
    const std::string& BrokenReason() const { return brokenReason_; }
    // How many decoded pages the file keeps now (a failed refresh keeps
    // none: see SetShared).
    std::size_t CachedPages() const { return cache_.size(); }

    // Whoever keeps work for this file outside it (the table's keys of an
    // appended record that wait for its fields): it is asked to hand them in
    // before a held lock goes.
    class LeaseOwner {
    public:
        // Puts what waits into the file's tags (runs within an access).
        virtual void SettleBeforeRelease() = 0;
        // In a child process after fork: the parent writes what waits.
        virtual void ForgetPending() = 0;

    protected:
        ~LeaseOwner() = default;
    };
    void SetLeaseOwner(LeaseOwner* owner) { leaseOwner_ = owner; }

    // The table the file indexes. A flush that clears the dirty marks first
    // has the table's records put on disk (with the file's pages), so a
    // clean mark never covers keys of records a crash could take away, nor
    // records whose keys it could; and it records the table's record count
    // in the directory header. A file whose recorded count differs from the
    // table's when it is read (at SetTable, or when another process changed
    // it) was left so by a crash (or changed by another program): every tag
    // is rebuilt, as after a change cut short.
    class IndexedTable {
    public:
        // The table's record count as on disk now.
        virtual std::uint32_t TableRecordCount() = 0;
        // Puts the table's records on disk and gives their count; raises
        // CdxError when they cannot be written.
        virtual std::uint32_t SyncTableRecords() = 0;
        // The number of entries `tag` holds when the table tells it (a tag
        // without FOR condition that is not unique holds one entry per
        // record); false when it cannot tell. Asked for trees whose header
        // records no key count.
        virtual bool ExpectedKeyCount(const CdxTag& tag, std::size_t& count) = 0;
        // Raises CdxError naming the difference when the entries of `tag`
        // (a tree read without page checks), summed in `sum`, are not the
        // ones the table's records call for: each of a record the tag's FOR
        // condition takes in, holding the key that record makes, no record
        // twice, and (a tag that is not unique) every such record. Reads
        // the table where what it found for the table as it stands is not
        // kept; a read the user stopped raises CdxBusy (CheckStopped).
        virtual void HoldAgainstRecords(const CdxTag& tag, const CdxEntrySum& sum) = 0;

    protected:
        ~IndexedTable() = default;
    };
    // Sets the table (null: none; a flush then records no count) and
    // compares its record count with the file's.
    void SetTable(IndexedTable* table);
    bool Held() const { return held_; }
    // Counts the times this process took the index lock: while the file is
    // held and the number is the same, no other process changed the file
    // since (what an access read then still holds).
    std::uint64_t LockTurn() const { return lockTurns_; }
    // Shared use: a number, unique in the process, that changes whenever an
    // access finds the file changed by another process (and differs between
    // file objects). A process of this engine that writes a record whose
    // deletion mark changes changes this file (its tags follow the mark), so
    // while the number stands and the file has tags, no other process
    // deleted or recalled a record of the table.
    std::uint64_t ChangesSeen() const { return changesSeen_; }
    // Shared use, under the write lock (within an access or held): counts
    // the change counter up on disk at once, its four bytes alone, without
    // a sync (a sign to the processes of this machine, which read it
    // through the page cache; it carries no data). The table calls it after
    // each record it writes or appends, so the counter has moved before the
    // change's call returns, whatever the tags did with it. When the write
    // fails, the directory header is written with the count at the next
    // flush (whose failure is reported as any).
    void CountChange();
    // The change counter as the file holds it now (read without the lock;
    // raises CdxError when it cannot be read). A writer of this engine
    // counts it up at each record it writes (see CountChange), and at each
    // flush of a change; a writer of another program may not.
    std::uint32_t ChangeCounterOnDisk() { return DiskVersion(); }
    // The change counter as this process last read it from the directory
    // header (at the open, and each time an access found the file changed
    // by another process): while ChangesSeen stands, every count-up since
    // is this process's own.
    std::uint32_t OwnCountUpsFrom() const { return ownCountUpsFrom_; }
    // The change counter of this engine's last write as the directory
    // header records it on disk (bytes 448-452, read without the lock):
    // false when none is recorded. Raises CdxError when it cannot be read.
    bool OwnLastWriteOnDisk(std::uint32_t& counter);
    // Shared use: whether another process holds the index lock to change
    // the file now (a look, no wait; it may let go the next moment).
    bool WriterElsewhere() const;
    // Shared use: ChangesSeen as it would be after an access now, found
    // without the index lock: ChangesSeen itself while this process holds
    // the lock or the counter on disk is the one its view was read at;
    // else a number of that counter value (the same while the value
    // stands, never one ChangesSeen gave or gives). Each change whose call
    // returned counted the counter up (CountChange), so an equal number
    // means no other process finished a change since; what the file's pages
    // hold is not read (another process may hold changes in memory).
    // Raises CdxError when the counter cannot be read.
    std::uint64_t PeekChangesSeen();
    // Whether the file was found with a change cut short (the directory's
    // dirty mark, or a record count that differs from the table's) that no
    // access could take over yet: every tag must be rebuilt; and why.
    bool CutShort() const { return cutShort_; }
    // Damage found by a process that could not make the file anew (another
    // program used the table): NoteDamage records it in the directory
    // header (under the index lock, shared use; a read-only file records
    // nothing), and DamageFound tells an opener, which makes the file anew
    // where it has the table alone. Busy is raised as CdxBusy.
    void NoteDamage();
    bool DamageFound() const { return damageFound_; }
    const std::string& CutShortReason() const { return cutShortReason_; }
    // Whether pages may lie in no tree and off the free list: lost space
    // (a tree that could not be trusted was rebuilt in place, a free list
    // was not trusted). Kept in the directory header until the file is
    // made anew, which only an opener that has the table alone may do.
    bool PagesLost() const { return pagesLost_; }
    // Whether the file is to be made anew where its opener has the table
    // alone: a tree carries no page checks (another program's, an earlier
    // version's, or one an older engine changed since), the counts of the
    // trees are not all recorded and kept, or the file holds other pages
    // than its trees, their headers and the free list do (space left in no
    // tree by a repair in place, also where an older engine's write of the
    // directory header cleared PagesLost's mark).
    bool WantsRemaking();
    // Another program writes the file too: one that writes its pages
    // without the engine's checks and its keys without the counts, and
    // leaves the header bytes it does not know as it read them (the albums'
    // own program) or writes them as zeros (an earlier version of this
    // engine). Known from the file's mark (kEngineOtherWriters), from a
    // directory header of an engine that does not know the counts over tag
    // headers written by this one, or from a change counter that moved
    // past the one this engine recorded with its last write
    // (kEngineOwnVersion). Only where the directory header records no such
    // counter (written by an engine that did not keep it) is it found where
    // a page does not match its check while its tree, read with the checks
    // that need none (its pages, links and order, its entries against the
    // table's records), is sound (see CheckPage); where it records one, a
    // page that does not match its check is damage. From then on every
    // tree of the file is read without page checks and counts, the headers
    // written say so and carry the mark, and the file is not made anew for
    // lacking them while another program wrote it since this engine last
    // did (see WantsRemaking).
    bool OtherWriters() const { return otherWriters_; }
    // True once after a read of this process found the file written by
    // another program (the caller tells the user).
    bool TakeOtherWritersFound() { return std::exchange(otherWritersFound_, false); }
    // The mark of OtherWriters goes into the directory header where it is
    // not there, with the next flush (in shared use with the next change;
    // a read-only file records nothing).
    void RecordOtherWriters();
    // Tests: this process reads and writes index files as an engine that
    // knows neither page checks nor kept counts (an earlier version): the
    // pages it writes carry no checks, its headers none of the bytes of
    // either, it holds no tree to them and makes no file anew for lacking
    // them.
    static void SetEarlierEngineForTests(bool on);
    // Shared use: an access keeps the lock after it ends (not when the file
    // is read-only or broken).
    bool KeepsLockAfterAccess() const
    {
        return shared_ && fd_ >= 0 && !readOnly_ && brokenReason_.empty() && !mustRefresh_;
    }
    // Writes what the held lock kept in memory and gives the lock back
    // (no-op when not held). A write error leaves the file broken (its dirty
    // mark on disk makes every process rebuild it) and is raised.
    void ReleaseLease();
    // Gives back every held lock of this process that no access is using
    // (write errors are left to the next use of each file). Called before
    // this process waits for a lock, so nobody waits for it in a circle.
    static void ReleaseIdleLeases();

    // A change that failed half-way (CdxError from Insert, Delete, AddTag,
    // RebuildTag or DeleteTag after it had begun to change the file) leaves
    // the file unusable for this session: nothing more is written, its dirty
    // marks stay set, every later call raises CdxError. Recreate it.
    bool Broken() const { return !brokenReason_.empty(); }

private:
    friend class CdxTag;
    enum class FreeBytes { Unknown, Exact, Loose };
    struct CachedNode {
        CdxNode node;
        CdxPageFormat format;  // of the tag whose tree holds the page
        std::uint32_t owner = kNoPage;  // that tag's header
        bool dirty = false;
        // The page's bytes as the node stands, when known (empty: encode
        // anew). Kept from the last flush, so a leaf changed by single keys
        // since is patched instead of encoded again (shared use flushes
        // after every change).
        std::vector<std::uint8_t> image;
        // Kept from before another process changed the file: used again
        // only when the page's bytes on disk are still `image`.
        bool stale = false;
    };

    CdxFile(int fd, bool ownsFd, bool readOnly, const CdxCollation& collation);
    template <typename F>
    auto RunAccess(bool write, F&& f)
    {
        if (!shared_ || fd_ < 0)
            return f();
        BeginAccess(write);
        struct End {
            CdxFile& file;
            ~End() { file.EndAccess(); }
        } end{*this};
        return f();
    }
    void BeginAccess(bool write);
    void EndAccess();
    // Takes the index lock (`write`: the write lock, else a read lock),
    // waiting (with the waiting mark set) while another process holds it
    // against it; `handedOver`: this process just gave it back to a waiting
    // one, which goes first. Raises CdxBusy when the wait's limit passes or
    // its observer stops it.
    void AcquireIndexLock(bool handedOver, bool write);
    struct WaitingMark;
    // Tries the index lock of `type` in short steps while `goOn(waited)`
    // (the time since the first try, on the wait's clock) says so; false
    // when it said stop first.
    template <typename GoOn>
    bool RetryIndexLock(short type, GoOn&& goOn);
    struct HolderTrace;
    // A wait ran out (`stopped`: its observer stopped it): busy is
    // remembered, the writer's waiting mark stays (see SetShared);
    // `atStart` is the holder's trace as the wait began, at `startedAt`.
    void RememberBusy(bool stopped, const HolderTrace& atStart, std::chrono::steady_clock::time_point startedAt);
    // Busy is no longer remembered; the standing waiting mark goes.
    void ForgetBusy();
    // What another process's work leaves in the file without the lock:
    // the change counter and the file's size; and the holder's beat.
    struct HolderTrace {
        bool known = false;  // the counter and the size could be read
        std::uint32_t version = 0;
        std::uint64_t size = 0;
        bool beating = false;  // a beat is held (at `beat`)
        std::uint64_t beat = 0;
    };
    HolderTrace TraceOfHolder();
    static bool Moved(const HolderTrace& before, const HolderTrace& now);
    // Whether the holder of the lock made progress since the trace last
    // moved (seen at the end of the wait, or by an access that asked): a
    // beat that stood a short while only is looked at again until it moves
    // or has stood kBeatPatience.
    bool HolderProgressed();
    // Whether another process waits for the lock and its turn has come
    // after this one held it for `turn` (see kMinTurn, kWriterTurn).
    bool WaiterPresent(std::chrono::steady_clock::duration turn) const;
    // The same, looked at no more often than every few hundred microseconds
    // (false in between).
    bool WaiterSeen(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration turn);
    // Whether the lock may be offered to a waiting process now: false for
    // a while after an offer went untaken (the waiting mark is stale).
    bool OfferDue() const;
    // An offer ended: the waiter took the lock, or left it (see OfferDue).
    void NoteOffer(bool taken);
    bool HasUnflushedChanges() const;
    void FlushShared();
    // Writes pending pages, the free list and headers (Flush's work).
    void WritePending();
    // In a child process after fork: the lock and what it kept belong to
    // the parent; nothing of it is written here.
    void ForgetLeaseAfterFork();
    friend struct LeaseRegistry;
    // The index lock goes back (and the beat with it); noted as given back
    // now.
    void GiveLockBack();
    // Drops what is cached (pages whose bytes are known are kept, marked
    // stale) and reads the headers again (another process changed the file).
    void Refresh();
    // A refresh failed: nothing cached is trusted (see SetShared), the next
    // access reads everything anew; gives the error to raise.
    CdxRefreshFailed DropView(const std::exception& why);
    // Reads the tag directory's entries again (Refresh): tags another
    // process added join the list, deleted ones are retired.
    void FollowDirectory();
    std::uint32_t DiskVersion();
    // After reading a directory header whose dirty mark is set: every tag
    // needs a rebuild (marked in its own header), the file's mark goes.
    void TakeOverCutShortChange();
    // A recorded record count that differs from the table's: taken as a
    // change cut short.
    void CheckCoverage();
    // Runs a changing call; a CdxError after the call had changed something
    // marks the file broken.
    template <typename F>
    auto Guarded(F&& change)
    {
        const std::uint64_t before = changes_;
        try {
            return change();
        } catch (const CdxError& error) {
            if (changes_ != before && brokenReason_.empty())
                brokenReason_ = error.what();
            throw;
        }
    }
    CdxTag& DoAddTag(const CdxTagSpec& spec, CdxKeySet& keys);
    void DoDeleteTag(std::string_view name);
    void Load();
    void InitEmpty();
    void ReadTagHeader(CdxTag& tag, bool directory);
    // The page's node (read when not cached). Most lookups are of a page
    // looked up just before: answered from recent_ here.
    CdxNode& Node(const CdxTag& tag, std::uint32_t page)
    {
        const RecentPage& recent = recent_[(page / kPageSize) % recent_.size()];
        if (recent.page == page && !recent.cached->stale && recent.cached->owner == tag.header_)
            return recent.cached->node;
        return LookUpNode(tag, page);
    }
    CdxNode& LookUpNode(const CdxTag& tag, std::uint32_t page);
    // Decodes the page's bytes into the cache (the page is not cached), once
    // they match the page's check where the tree carries checks.
    CdxNode& Remember(const CdxTag& tag, std::uint32_t page, const std::uint8_t* bytes);
    // When the tag's tree carries checks and `bytes`, read from `page`, do
    // not match the page's: CdxError (damage), unless the tree reads as
    // sound without page checks (OtherWriteFound).
    void CheckPage(const CdxTag& tag, std::uint32_t page, const std::uint8_t* bytes);
    // A page of `tag` did not match its check: whether its tree, read with
    // the checks that need none, is sound (then another program wrote it,
    // and the file is read as one it writes); else the reason of the damage
    // in `why`. CdxReadFailed and a stopped check are raised.
    bool OtherWriteFound(CdxTag& tag, std::string& why);
    // Every tree of the file read without page checks and counts, and no
    // tree held to this engine's rules (see OtherWriters).
    void EnterOtherWriters();
    // What a tree is held to, as the file stands (see OtherWriters,
    // freeBytes_), for one tree or all.
    void TrustOf(CdxTag& tag);
    void TrustAll();
    // The page, decoded for `tag`. A leaf of a file whose leaves are not
    // known to state their free bytes exactly tells whether it does (see
    // freeBytes_): one that does not, where the others do, is damaged.
    CdxNode Decode(const CdxTag& tag, std::uint32_t page, const std::uint8_t* bytes);
    // Whether the leaf at `sibling` states its free bytes exactly (1) or
    // not (0); -1: no such leaf.
    int SiblingStatesFreeBytes(const CdxTag& tag, std::uint32_t sibling);
    void SetFreeBytes(FreeBytes state);
    // After the headers were read: tag headers of this engine's form under
    // a directory header of another mean another program (see
    // OtherWriters).
    void NoteHeaderForms();
    // The table's record count differs from the one the directory header
    // recorded: whether another program wrote the file (its trees, read
    // with their checks, hold pages it wrote, and are sound without them).
    bool ChangedByOtherWriter();
    // Whether `page` of `tag`'s tree carries its check (as this engine
    // wrote it).
    bool CarriesCheck(const CdxTag& tag, std::uint32_t page);
    // The tag whose header is at `header` (the directory for 0), null when
    // none is.
    CdxTag* TagAt(std::uint32_t header);
    // The cached page, null when it is not cached.
    CachedNode* Cached(std::uint32_t page);
    CachedNode& CachedOrFail(std::uint32_t page);  // std::out_of_range as map::at
    // Whether the page is cached as part of a tree (a page kept from before
    // another process's change is dropped: it may be free now).
    bool InUse(std::uint32_t page);
    void EraseCached(std::uint32_t page);
    void ClearCache();
    void PutNode(const CdxTag& tag, std::uint32_t page, CdxNode node);
    void TouchNode(std::uint32_t page);
    // A leaf changed by a key inserted at / removed from `index` (its counts
    // kept): marked dirty, its kept bytes patched.
    void TouchLeaf(std::uint32_t page, std::size_t index, bool inserted);
    std::uint32_t AllocPage();
    // A page from the free list, kNoPage when it is empty.
    std::uint32_t TakeFreePage();
    // `count` pages for a build: free pages first (ascending), the rest
    // appended at the end of the file.
    std::vector<std::uint32_t> PagesForBuild(std::uint32_t count);
    void FreePage(std::uint32_t page);
    // Pages were left in no tree and off the free list: recorded in the
    // directory header with its next write.
    void LosePages();
    // The free list is not to be followed further: it ends here, its pages
    // are lost (see LosePages).
    void DropFreeList();
    std::uint32_t AppendPages(std::uint32_t count);
    void ReadAt(std::uint64_t offset, void* data, std::size_t size);
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    void WriteHeader(CdxTag& tag, bool dirty);
    void MarkDirty(CdxTag& tag);
    void CheckWritable() const;
    void TrimCache();
    std::uint32_t BuildTree(CdxTag& tag, CdxKeySet& keys);
    void DropPages(CdxTag& tag);
    // A page given to a tree, or taken from one into the free list: the
    // counts follow (the tree's header is written with them).
    void TreeGrew(CdxTag& tag);
    void TreeShrank(CdxTag& tag);
    // The pages of a tree, counted level by level (the tag directory, whose
    // header records none).
    std::uint32_t CountTreePages(CdxTag& tag);
    // Whether the counts of every tree and of the free list are known.
    bool CountsKnown() const;
    // Whether every tree carries its page checks.
    bool AllChecked() const;
    // `sum` (when given) gets the tree's entries.
    void VerifyTag(CdxTag& tag, std::vector<std::uint8_t>& seen, CdxEntrySum* sum = nullptr);
    // The pages of every tree and of the free list, counted by reading
    // them: whether the file holds other pages.
    bool PagesOutsideTrees();
    void SetupTag(CdxTag& tag, const CdxTagSpec& spec);
    void NormalizeDirectory();

    int fd_ = -1;
    std::string path_;  // for the messages of a wait for the lock
    bool ownsFd_ = false;
    bool readOnly_ = false;
    CdxCollation collation_;
    std::uint64_t fileEnd_ = 0;
    std::uint32_t freeHead_ = kNoPage;
    bool foreignDirectory_ = false;  // written by another program
    // See OtherWriters; found by a read of this process and not told yet.
    bool otherWriters_ = false;
    bool otherWritersFound_ = false;
    bool otherWritersOnDisk_ = false;  // the directory header carries the mark
    // The directory header (as last read) records the change counter of
    // this engine's last write (kEngineOwnVersion), and the counter moved
    // past it since: another program wrote the file.
    bool ownVersionKnown_ = false;
    bool othersWroteSince_ = false;
    // Whether the directory header (as last read) was written by this
    // engine in its form, and whether a tag header was (see kEngineForm).
    bool directoryForm_ = false;
    bool tagForm_ = false;
    // The directory header is this engine's mark without its form, saying
    // that no tree carries checks: an earlier version wrote it.
    bool directoryWithoutChecks_ = false;
    // Whether the leaves of the file state their free bytes exactly: those
    // of this engine do; in a file of another program it is found from the
    // leaves read (a leaf that does not while the others do is damage).
    FreeBytes freeBytes_ = FreeBytes::Unknown;
    // Leaves read that stated them exactly while that was unknown; this
    // many make it known.
    std::size_t exactLeaves_ = 0;
    static constexpr std::size_t kExactLeaves = 4;
    // The directory header as read says that every tree carries its page
    // checks (a tag's own mark is trusted only then), and that every tag's
    // counts are kept (see kEngineCountsKept).
    bool directoryChecks_ = true;
    bool countsKept_ = true;
    // Pages on the free list, when known (a list of another program, or one
    // not trusted, is empty).
    std::uint32_t freePages_ = 0;
    bool freePagesKnown_ = true;
    std::unique_ptr<CdxTag> directory_;
    std::vector<std::unique_ptr<CdxTag>> tags_;  // by header offset = creation order
    std::vector<std::unique_ptr<CdxTag>> retiredTags_;  // deleted by another process
    std::uint64_t tagListVersion_ = 0;
    std::unordered_map<std::uint32_t, CachedNode> cache_;
    // The pages looked up last, by page number (most lookups are of pages
    // just used): pointers into cache_, whose entries stay where they are
    // until erased; an erase forgets them.
    struct RecentPage {
        std::uint32_t page = kNoPage;
        CachedNode* cached = nullptr;
    };
    std::array<RecentPage, 256> recent_{};
    std::vector<std::uint32_t> dirtyPages_;  // made dirty since the last flush
    std::size_t trimmedSize_ = 0;
    std::uint64_t changes_ = 0;  // counts changes begun, for Guarded
    std::string brokenReason_;
    std::map<std::uint32_t, std::uint32_t> pendingFree_;  // freed page -> next free page
    bool shared_ = false;
    bool cutShort_ = false;  // the directory header was read with its dirty mark
    std::string cutShortReason_;  // why (a dirty mark, a record count that differs)
    bool pagesLost_ = false;  // see PagesLost
    IndexedTable* table_ = nullptr;
    // A process found a tree of the file damaged where it could not make the
    // file anew (others used the table): recorded in the directory header,
    // so the next open that has the table alone does (DamageFound).
    bool damageFound_ = false;
    bool coveredKnown_ = false;  // the directory header records covered_
    std::uint32_t covered_ = 0;  // the table's record count the tags cover
    bool marksUnsynced_ = false;  // dirty marks written since the last sync
    bool unsynced_ = false;       // anything written since (see SyncChanges)
    // The directory's dirty mark was written by MarkChanging over a header
    // that vouches for nothing after a cut (synced where it did): it alone
    // makes the next open after a cut rebuild every tag, so the tags' own
    // marks need no sync.
    bool directoryMarkSynced_ = false;
    // The session of the page cache that holds this file's unsynced writes
    // (dbf::CacheSessionOf; 0: none known, every clean mark vouches in every
    // session and is written after its sync).
    std::uint64_t session_ = 0;
    // The directory header as last read or written: whether it is clean,
    // and the session its clean mark vouches in (0: every one).
    bool headerClean_ = false;
    std::uint64_t headerSession_ = 0;
    // A clean mark of another session was read: judged once the table is
    // known (CheckCoverage).
    bool otherSession_ = false;
    // Holds the read lock on the byte of this process's session, which tells
    // an opener of another session that this one has not ended.
    void ShowSession();
    // Whether another open file description holds the lock of `session`
    // (false when that cannot be asked).
    bool SessionHeldElsewhere(std::uint64_t session) const;
    // The next clean mark is the seal's (see Seal).
    bool sealing_ = false;
    // The session a clean directory header written now vouches in.
    std::uint64_t CleanMarkSession() const { return sealing_ ? 0 : session_; }
    int accessDepth_ = 0;
    std::uint32_t seenVersion_ = 0;  // directory version of what is cached
    std::uint32_t ownCountUpsFrom_ = 0;  // see OwnCountUpsFrom
    bool held_ = false;              // the lock is kept across accesses
    std::uint64_t lockTurns_ = 0;    // see LockTurn
    std::uint64_t changesSeen_;      // see ChangesSeen
    // The counter value PeekChangesSeen last found unlike the view's, and
    // the number it gave for it.
    bool peeked_ = false;
    std::uint32_t peekedVersion_ = 0;
    std::uint64_t peekedSeen_ = 0;
    enum class LockMode { None, Read, Write };
    LockMode lockMode_ = LockMode::None;  // the index lock this process has
    std::chrono::steady_clock::time_point heldSince_{};  // start of this turn
    std::chrono::steady_clock::time_point lastUse_{};    // end of the last access
    // When this process last gave the index lock back (wait clock).
    bool released_ = false;
    std::chrono::steady_clock::time_point releasedAt_{};
    // Offers to a waiting process that went untaken in a row, and when the
    // next may be made (wait clock; see OfferDue).
    int untakenOffers_ = 0;
    std::chrono::steady_clock::time_point offersResume_{};
    std::chrono::steady_clock::time_point waiterLookedAt_{};
    LeaseOwner* leaseOwner_ = nullptr;
    // A refresh failed: the next access reads the headers anew.
    bool mustRefresh_ = false;
    // Busy remembered (see SetShared): since when (wait clock), and
    // whether the user stopped the wait.
    bool busyKnown_ = false;
    bool busyStopped_ = false;
    std::uint64_t busyAction_ = 0;  // the user action the remembered wait was in
    std::chrono::steady_clock::time_point busySince_{};
    // The writer's waiting mark stands (until busyMarkUntil_, wait clock).
    bool busyMarked_ = false;
    std::chrono::steady_clock::time_point busyMarkUntil_{};
    HolderTrace busyTrace_;  // the holder's trace as it last moved
    std::chrono::steady_clock::time_point busyTraceSince_{};  // since when it stands
};

}  // namespace dbfcdx

// The database bridge, second half: moves, record buffers, fields in their
// native form, blobs, index orders, key searches and ranges.

#include "platform/core/win1252.h"
#include "platform/dbf/dbe.h"
#include "storage/bridge_state.h"
#include "storage/database_bridge.h"
#include "storage/dbf_routines.h"

#include <QDate>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

using namespace bridge;

namespace {

// Day 0 of the day numbers that DbiGetField and DbiPutField convert through. A stored date's
// number is its day count from here plus kDayNumberDelta, so "18991231" gives 1 + kDayNumberDelta.
const QDate kSerialZero(1899, 12, 30);
// First byte of a memo field in a record buffer whose contents wait in the area's pendingBlobs.
// The decimal id follows it and blanks fill the rest of the field, as SetPendingBlob writes it.
constexpr char kPendingMark = '\x01';
// Longest range key that DbiSetRange hands to dbe_SetScope; longer keys are cut to this many
// bytes.
constexpr size_t kRangeKeyMax = 100;

// Copies a record buffer into the engine's record buffer for the length of
// a call (so the engine evaluates and reads memos of that record) and puts
// the engine's own record back afterwards.
class EngineRecordSwap {
public:
    // The engine buffer is taken as dbe_RecSize bytes, or 0 for a negative size. With no engine
    // buffer or no record, nothing is saved or copied, and the destructor then leaves the engine
    // untouched.
    explicit EngineRecordSwap(const uint8_t* record)
    {
        size_ = static_cast<size_t>(std::max(dbe_RecSize(), 0));
        engine_ = reinterpret_cast<char*>(dbe_SysProp(DBE_PROP_RECBUFFER, 0));
        if (!engine_ || !record)
            return;
        // The engine's own record is saved before it is overwritten, so the destructor can restore
        // it byte for byte.
        saved_.assign(engine_, engine_ + size_);
        std::memcpy(engine_, record, size_);
        swapped_ = true;
    }
    ~EngineRecordSwap()
    {
        if (swapped_)
            std::memcpy(engine_, saved_.data(), size_);
    }
    EngineRecordSwap(const EngineRecordSwap&) = delete;
    EngineRecordSwap& operator=(const EngineRecordSwap&) = delete;

private:
    char* engine_ = nullptr;
    size_t size_ = 0;
    std::vector<char> saved_;
    bool swapped_ = false;
};

// Field numbers are 1-based. 0, or anything past the area's field count, gives null; DbiGetField
// and DbiPutField report that as an invalid handle, and the blob calls ignore the field.
const FieldInfo* FieldOf(AreaRecord& area, int fieldNo)
{
    if (fieldNo < 1 || fieldNo > static_cast<int>(area.fields.size()))
        return nullptr;
    return &area.fields[static_cast<size_t>(fieldNo - 1)];
}

// The field types treated as memo fields here: their contents go through BlobOf and the blob
// calls, while DbiGetField and DbiPutField leave them alone.
bool IsMemo(char type) { return type == 'M' || type == 'B' || type == 'P' || type == 'G'; }

// Props may be null. Otherwise they get the engine's current record number and deleted flag, so
// they must be filled after the move they describe.
void FillProps(RECProps* props)
{
    if (!props)
        return;
    props->iPhyRecNum = dbe_RecNo();
    props->bDeleteFlag = dbe_Deleted() != 0;
}

// A lock other than dbiNOLOCK must be won on the current record before anything is copied. A
// refused lock returns DBIERR_LOCKED with the buffer unchanged; a null buffer only locks.
DBIResult LockAndCopy(DBILockType lock, uint8_t* buffer)
{
    if (lock != dbiNOLOCK && dbe_Rlock(dbe_RecNo()) <= 0)
        return DBIERR_LOCKED;
    if (buffer)
        dbe_GetRecord(reinterpret_cast<char*>(buffer));
    return DBIERR_NONE;
}

// At most `max` bytes of a NUL-terminated text; `text` must not be null.
std::string Copy(const char* text, size_t max = 255) { return std::string(text).substr(0, max); }

// The key text of a record buffer by the key rule of the current order.
std::string KeyOfRecord(const uint8_t* record)
{
    // The record is swapped into the engine so the key expression from dbe_IndexKey is evaluated
    // against it, not against the engine's current record.
    EngineRecordSwap swap(record);
    const std::string key = dbe_IndexKey(0);
    // dbe_EvalTest's result picks how the key becomes text. 1 and 4 are evaluated as text; 2 as a
    // number without leading blanks (42 gives STR's 19-wide "   ...42", trimmed to "42"); 3 as
    // ".T." or ".F."; anything else gives an empty key.
    switch (dbe_EvalTest(key.c_str())) {
    case 1: return dbe_EvalString(key.c_str());
    case 2: return dbe_EvalString(("LTRIM(STR(" + key + ", 19))").c_str());
    case 3: return dbe_EvalLogical(key.c_str()) ? ".T." : ".F.";
    case 4: return dbe_EvalString(key.c_str());  // dates as "yyyymmdd", as the index keeps them
    default: return std::string();
    }
}

// Memo contents of a record buffer: pending contents, or the memo file's.
QByteArray BlobOf(AreaRecord& area, const FieldInfo& f, const uint8_t* record)
{
    // A field starting with kPendingMark holds an id into pendingBlobs. An id with no entry reads
    // as empty contents, not as the memo file's.
    const char* bytes = reinterpret_cast<const char*>(record) + f.offset;
    if (bytes[0] == kPendingMark) {
        // atoi reads the id from the bytes after the mark. For width 10, the mark, "7" and eight
        // blanks give id 7.
        const uint32_t id = static_cast<uint32_t>(std::atoi(std::string(bytes + 1, f.width - 1).c_str()));
        auto it = area.pendingBlobs.find(id);
        return it == area.pendingBlobs.end() ? QByteArray() : it->second;
    }
    // Otherwise the buffer is swapped into the engine so the memo read follows that record's memo
    // reference.
    EngineRecordSwap swap(record);
    const long length = dbe_GetBlobLength(f.name.c_str());
    // A length of 0 or below, or no memo from the engine, reads as empty.
    if (length <= 0)
        return QByteArray();
    char* memo = dbe_GetMemo(f.name.c_str(), 0);
    if (!memo)
        return QByteArray();
    QByteArray result(memo, length);
    // The engine's memo copy is freed once its bytes are in the QByteArray.
    dbe_MemDealloc(memo);
    return result;
}

// Puts contents into a record buffer as pending memo contents.
void SetPendingBlob(AreaRecord& area, const FieldInfo& f, uint8_t* record, const QByteArray& bytes)
{
    // A field narrower than two bytes has no room for the mark and one id digit, so the call then
    // changes nothing.
    if (f.width < 2)
        return;
    char* field = reinterpret_cast<char*>(record) + f.offset;
    uint32_t id = 0;
    // A field already pending keeps its id, so repeated DbiPutBlob calls replace one entry instead
    // of adding more. An id of 0, or one no longer in the map, gets a fresh one from nextPending.
    if (field[0] == kPendingMark)
        id = static_cast<uint32_t>(std::atoi(std::string(field + 1, f.width - 1).c_str()));
    if (id == 0 || !area.pendingBlobs.count(id))
        id = area.nextPending++;
    area.pendingBlobs[id] = bytes;
    std::string mark(1, kPendingMark);
    mark += std::to_string(id);
    // The mark and the id are padded with blanks to the field width: width 10 and id 12 give the
    // mark, "12" and seven blanks.
    mark.resize(static_cast<size_t>(f.width), ' ');
    std::memcpy(field, mark.data(), static_cast<size_t>(f.width));
}

// One memo write still to do: the field it goes to and its bytes, taken out of pendingBlobs.
struct PendingWrite {
    const FieldInfo* field;
    QByteArray bytes;
};

// Takes the pending memo contents out of a buffer about to be written; the
// memo fields get the bytes they have in `base` (the stored record or blanks).
std::vector<PendingWrite> TakePendingBlobs(AreaRecord& area, std::vector<char>& image, const char* base)
{
    // Only memo fields whose first byte is the mark are touched. Their bytes are replaced either
    // way, so the mark never reaches the table; an id with no entry simply writes no memo.
    std::vector<PendingWrite> writes;
    for (const FieldInfo& f : area.fields) {
        if (!IsMemo(f.type) || image[static_cast<size_t>(f.offset)] != kPendingMark)
            continue;
        const uint32_t id =
            static_cast<uint32_t>(std::atoi(std::string(image.data() + f.offset + 1, f.width - 1).c_str()));
        auto it = area.pendingBlobs.find(id);
        if (it != area.pendingBlobs.end()) {
            writes.push_back({&f, it->second});
            // The entry is removed as it is taken, so each pending entry is written at most once.
            area.pendingBlobs.erase(it);
        }
        if (base)
            std::memcpy(image.data() + f.offset, base + f.offset, static_cast<size_t>(f.width));
        else
            std::memset(image.data() + f.offset, ' ', static_cast<size_t>(f.width));
    }
    return writes;
}

bool WritePendingBlobs(const std::vector<PendingWrite>& writes)
{
    for (const PendingWrite& w : writes) {
        // Contents with a NUL byte, or any field whose type is not 'M', go as binary; text memos
        // go as text. The first failed write stops the rest and makes the result false.
        const bool binary = w.bytes.contains('\0') || w.field->type != 'M';
        if (!dbe_ReplaceBlob(w.field->name.c_str(), w.bytes.constData(), static_cast<uint32_t>(w.bytes.size()),
                             binary ? 1 : 0))
            return false;
    }
    return true;
}

// Blanks are cut at both ends of the field's bytes. An all-blank field gives an empty string,
// which DbiGetField reads as blank.
std::string Trimmed(const char* bytes, int width)
{
    std::string s(bytes, static_cast<size_t>(width));
    const size_t end = s.find_last_not_of(' ');
    const size_t begin = s.find_first_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

}  // namespace

// One text for the whole program. MoveFailed overwrites it with the engine's last error text at
// each failed move.
std::string& bridge::FailureText()
{
    static std::string text;
    return text;
}

DBIResult bridge::MoveFailed()
{
    FailureText() = dbe_LastError();
    // Busy and refused map to DBIERR_LOCKED; every other error code maps to DBIERR_READERR.
    const int code = dbe_LastErrorCode();
    return code == DBE_ERR_BUSY || code == DBE_ERR_REFUSED ? DBIERR_LOCKED : DBIERR_READERR;
}

// ---------------------------------------------------------------------------
// Moves and records
// ---------------------------------------------------------------------------

DBIResult DbiSetToBegin(hDBICur cursor)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // Going to the top and skipping back once leaves the area before the first record. The next
    // DbiGetNextRecord, which goes to the top when at begin, then returns the first record.
    if (ZugFehlgeschlagen(dbe_GoTop()) || ZugFehlgeschlagen(dbe_Skip(-1)))
        return MoveFailed();
    return DBIERR_NONE;
}

DBIResult DbiSetToEnd(hDBICur cursor)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // Bottom, then one skip forward, leaves the area past the last record; DbiGetPriorRecord steps
    // back from there onto the last one.
    if (ZugFehlgeschlagen(dbe_GoBottom()) || ZugFehlgeschlagen(dbe_Skip(1)))
        return MoveFailed();
    return DBIERR_NONE;
}

DBIResult DbiGetNextRecord(hDBICur cursor, DBILockType lock, uint8_t* buffer, RECProps* props)
{
    // kCursorAtEnd and kCursorInert have no records. kCursorFieldList walks FieldList instead,
    // copying one FLDDesc per call.
    if (cursor == kCursorAtEnd || cursor == kCursorInert)
        return DBIERR_EOF;
    if (cursor == kCursorFieldList) {
        // The field-list cursor's position, reset by DbiOpenFieldList; past the end gives
        // DBIERR_EOF.
        size_t& pos = FieldListPosition();
        if (pos >= FieldList().size())
            return DBIERR_EOF;
        if (buffer)
            std::memcpy(buffer, &FieldList()[pos], sizeof(FLDDesc));
        ++pos;
        return DBIERR_NONE;
    }
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // At begin of file the first record is reached by going to the top, otherwise by one skip.
    // Props are filled before the EOF test, so an EOF answer still carries the record number.
    if (ZugFehlgeschlagen(dbe_Bof() ? dbe_GoTop() : dbe_Skip(1)))
        return MoveFailed();
    FillProps(props);
    if (dbe_Eof())
        return DBIERR_EOF;
    return LockAndCopy(lock, buffer);
}

DBIResult DbiGetPriorRecord(hDBICur cursor, DBILockType lock, uint8_t* buffer, RECProps* props)
{
    // No special cursor has a prior record.
    if (cursor == kCursorAtEnd || cursor == kCursorInert || cursor == kCursorFieldList)
        return DBIERR_BOF;
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    if (ZugFehlgeschlagen(dbe_Skip(-1)))
        return MoveFailed();
    FillProps(props);
    // Skipping back from the first record lands at begin. The area is put back before the first
    // record, as DbiSetToBegin leaves it, so a following DbiGetNextRecord returns the first.
    if (dbe_Bof()) {
        if (ZugFehlgeschlagen(dbe_GoTop()) || ZugFehlgeschlagen(dbe_Skip(-1)))  // stay before the first record
            return MoveFailed();
        return DBIERR_BOF;
    }
    return LockAndCopy(lock, buffer);
}

DBIResult DbiGetRecord(hDBICur cursor, DBILockType lock, uint8_t* buffer, RECProps* props)
{
    if (cursor == kCursorAtEnd || cursor == kCursorInert)
        return DBIERR_EOF;
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The record is read where the area stands; at either end there is none.
    if (dbe_Eof())
        return DBIERR_EOF;
    if (dbe_Bof())
        return DBIERR_BOF;
    // A locked read starts an edit, so memo contents left pending from an earlier edit are
    // dropped. A refused lock returns before that, and the pending contents stay.
    if (lock != dbiNOLOCK) {
        if (dbe_Rlock(dbe_RecNo()) <= 0)
            return DBIERR_LOCKED;
        sel.record().pendingBlobs.clear();  // an edit starts
    }
    // The in-view check: with a query or hidden deleted records, the current
    // record may have left the view. A record deleted meanwhile (by another
    // program, say) is looked at whatever hides it: the engine's setting or
    // its area's own.
    if (dbe_DBFilter()[0] != '\0' || dbe_SysProp(DBE_PROP_GET_DELETED, 0) == 1 || dbe_Deleted() == 1) {
        // Skipping forward and back makes the engine step over records hidden by its filter or
        // deleted setting. Landing on another number means the current record left the view: with
        // 7 hidden, 7 goes to 8, then back to 6.
        const uint32_t old = dbe_RecNo();
        if (ZugFehlgeschlagen(dbe_Skip(1)) || ZugFehlgeschlagen(dbe_Skip(-1))) {
            const DBIResult failed = MoveFailed();
            // After a failed skip, the area is still put back on the old record before the error
            // returns.
            dbe_Go(old);
            return failed;
        }
        // A record that left the view reports DBIERR_KEYORRECDELETED.
        if (dbe_RecNo() != old) {
            // (Back where it stood: a read from there must not start elsewhere.)
            if (ZugFehlgeschlagen(dbe_Go(old >= dbe_RecCount() ? dbe_RecCount() + 1 : old)))
                return MoveFailed();
            return DBIERR_KEYORRECDELETED;
        }
    }
    // The buffer gets dbe_RecSize bytes; props come last, from the record now current.
    if (buffer)
        dbe_GetRecord(reinterpret_cast<char*>(buffer));
    FillProps(props);
    return DBIERR_NONE;
}

DBIResult DbiGetBookMark(hDBICur cursor, uint8_t* bookmark)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // A bookmark is the 4-byte record number in host byte order, so the caller's buffer must hold
    // at least 4 bytes.
    const uint32_t recno = dbe_RecNo();
    std::memcpy(bookmark, &recno, 4);
    return DBIERR_NONE;
}

DBIResult DbiSetToBookMark(hDBICur cursor, const uint8_t* bookmark)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // Numbers past the table go to RecCount + 1, past the end: bookmark 50 in a table of 40
    // records lands after record 40.
    uint32_t recno = 0;
    std::memcpy(&recno, bookmark, 4);
    // A move that failed leaves the area elsewhere: what is read next would
    // be another record's.
    if (ZugFehlgeschlagen(dbe_Go(recno > dbe_RecCount() ? dbe_RecCount() + 1 : recno)))
        return MoveFailed();
    return DBIERR_NONE;
}

DBIResult DbiInitRecord(hDBICur cursor, uint8_t* buffer)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The whole buffer, which must hold dbe_RecSize bytes, is blank-filled; DbiGetField reads
    // every such field as blank.
    std::memset(buffer, ' ', static_cast<size_t>(dbe_RecSize()));
    sel.record().pendingBlobs.clear();  // an insert (or a key buffer in browse state) starts
    return DBIERR_NONE;
}

DBIResult DbiInsertRecord(hDBICur cursor, DBILockType lock, const uint8_t* buffer)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The buffer is copied, so taking the pending marks out of the image leaves the caller's
    // buffer as it was.
    std::vector<char> image(reinterpret_cast<const char*>(buffer),
                            reinterpret_cast<const char*>(buffer) + dbe_RecSize());
    // With no stored record, marked memo fields of the new record are written as blanks before
    // their contents follow.
    const std::vector<PendingWrite> blobs = TakePendingBlobs(sel.record(), image, nullptr);
    // The blank record is appended before any lock is asked for, because its record number only
    // exists afterwards.
    if (!dbe_AppendBlank())
        return DBIERR_WRITEFAILED;
    const uint32_t recno = dbe_RecNo();
    const bool locked = lock != dbiNOLOCK;
    if (locked && dbe_Rlock(recno) <= 0) {
        // The new record cannot be ours: mark it deleted rather than leave a
        // blank entry behind.
        dbe_Delete();
        return DBIERR_LOCKED;
    }
    // A posted record is in the table file when the post returns (an
    // exclusive append would else wait in memory for the next one).
    const bool ok = dbe_PutRecord(image.data()) && WritePendingBlobs(blobs) && dbe_WriteAppended();
    if (!ok) {
        // The record (or one of its memos) could not be written: the blank
        // record the append made is not left behind as an entry (the
        // engine's last error still names the failed write).
        dbe_Delete();
    }
    // A lock taken for the insert is released on success and on failure alike.
    if (locked)
        dbe_Unlock(recno);
    return ok ? DBIERR_NONE : DBIERR_WRITEFAILED;
}

DBIResult DbiModifyRecord(hDBICur cursor, const uint8_t* buffer, bool freeLock)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The stored record is read first so that memo fields taken out of the image get back the
    // references they have on disk; only memos given new contents change.
    std::vector<char> stored(static_cast<size_t>(dbe_RecSize()));
    dbe_GetRecord(stored.data());
    std::vector<char> image(reinterpret_cast<const char*>(buffer),
                            reinterpret_cast<const char*>(buffer) + stored.size());
    const std::vector<PendingWrite> blobs = TakePendingBlobs(sel.record(), image, stored.data());
    const bool ok = dbe_PutRecord(image.data()) && WritePendingBlobs(blobs) && dbe_WriteAppended();
    // freeLock releases the current record's lock whether or not the write succeeded.
    if (freeLock)
        dbe_Unlock(dbe_RecNo());
    return ok ? DBIERR_NONE : DBIERR_WRITEFAILED;
}

DBIResult DbiDeleteRecord(hDBICur cursor, const uint8_t*)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The record buffer is ignored: the area's current record is the one marked deleted.
    return dbe_Delete() ? DBIERR_NONE : DBIERR_WRITEFAILED;
}

DBIResult DbiRelRecordLock(hDBICur cursor, bool all)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // all passes 0 to dbe_Unlock instead of the current record number.
    dbe_Unlock(all ? 0 : dbe_RecNo());
    return DBIERR_NONE;
}

DBIResult DbiGetRecordCount(hDBICur cursor, uint32_t& count)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // A query or a range narrows the view: count what it shows.
    const bool narrowed = dbe_DBFilter()[0] != '\0' || dbe_GetScope(0)[0] != '\0' || dbe_GetScope(1)[0] != '\0';
    // Without narrowing, the table's record count is taken as it stands.
    count = narrowed ? dbe_QueryRecCount() : dbe_RecCount();
    if (narrowed && count == 0 && dbe_LastErrorCode() != DBE_ERR_NONE)
        return MoveFailed();  // the order could not be read: not "empty"
    return DBIERR_NONE;
}

namespace {

// Empty unless SetChangeStampClock set a function. DbiGetChangeStamp then takes "now" in
// nanoseconds from it instead of the real-time clock.
std::function<int64_t()>& ChangeStampClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

}  // namespace

// An empty function puts the real-time clock back.
void SetChangeStampClock(std::function<int64_t()> nowNs) { ChangeStampClock() = std::move(nowNs); }

DBIResult DbiGetChangeStamp(hDBICur cursor, uint64_t& stamp)
{
    stamp = 0;
    // Only handles 1 to 255 are looked up. Anything else, or a number with no area, is an invalid
    // handle, and the stamp stays 0.
    AreaRecord* area = cursor >= 1 && cursor <= 255 ? Area(cursor) : nullptr;
    if (!area)
        return DBIERR_INVALIDHNDL;
    // An area with no file list has nothing to stamp.
    if (area->files.empty())
        return DBIERR_NOTSUPPORTED;
    // A later write can only leave a file time unchanged when it falls in
    // the same tick of the file system's clock as the time seen: FAT keeps
    // times in steps of two seconds, others in a tick of the kernel's clock.
    constexpr int64_t kSettleNs = 2'100'000'000;
    int64_t nowNs = 0;
    if (ChangeStampClock()) {
        nowNs = ChangeStampClock()();
    } else {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        nowNs = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    // A time within kSettleNs of now may still be followed by a write that leaves it unchanged. A
    // file changed 1 s ago is unsettled; one changed 3 s ago is settled.
    const auto unsettled = [nowNs](const timespec& t) {
        return nowNs - (int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec) < kSettleNs;
    };
    // FNV-1a over the figures of every file.
    uint64_t hash = 14695981039346656037ull;
    // Starts from the FNV-1a offset basis. Each value is fed as 8 bytes, low byte first, each
    // XORed in and then multiplied by the FNV prime.
    const auto mix = [&hash](uint64_t value) {
        for (int i = 0; i < 8; ++i, value >>= 8)
            hash = (hash ^ (value & 0xFF)) * 1099511628211ull;
    };
    bool settled = true;
    for (const std::string& file : area->files) {
        struct stat st {};
        // A file that cannot be stat'ed adds its errno instead, so a file vanishing or reappearing
        // changes the stamp.
        if (::stat(file.c_str(), &st) != 0) {
            mix(uint64_t(errno));
            continue;
        }
        // Device, inode, size and both times: a replaced file changes the inode, and a rewrite
        // changes the size or the times.
        for (uint64_t v : {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                           uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec), uint64_t(st.st_ctim.tv_sec),
                           uint64_t(st.st_ctim.tv_nsec)})
            mix(v);
        if (unsettled(st.st_mtim) || unsettled(st.st_ctim))
            settled = false;
    }
    // Shared by all areas. While any time is unsettled, a counter with the top bit set is mixed
    // in, so no two calls in that window give the same stamp; once all times settle, equal files
    // give equal stamps again.
    static uint64_t unsettledCalls = 0;
    if (!settled)
        mix(++unsettledCalls | (uint64_t(1) << 63));
    stamp = hash;
    return DBIERR_NONE;
}

DBIResult DbiDropFilter(hDBICur cursor)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // A null query clears the area's filter.
    dbe_Query(nullptr);
    return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

static void Describe(const FieldInfo& f, int number, FLDDesc& d)
{
    // The descriptor starts zeroed, so any field a type leaves unset stays 0.
    d = FLDDesc();
    d.iFldNum = static_cast<uint16_t>(number);
    // The name is cut to fit szName with room for its NUL.
    std::strncpy(d.szName, f.name.c_str(), sizeof d.szName - 1);
    d.iOffset = static_cast<uint16_t>(f.offset + 1);
    switch (f.type) {
    // Character fields become NUL-terminated strings one byte longer than the field: width 20
    // gives iLen 21.
    case 'C':
        d.iFldType = fldZSTRING;
        d.iUnits1 = static_cast<int16_t>(f.width);
        d.iLen = static_cast<uint16_t>(f.width + 1);
        break;
    // Type 'V' is described at a fixed 254 characters (255 with the NUL), whatever its width.
    case 'V':
        d.iFldType = fldZSTRING;
        d.iUnits1 = 254;
        d.iLen = 255;
        break;
    // Dates travel as the 4-byte day number that DbiGetField writes.
    case 'D':
        d.iFldType = fldDATE;
        d.iUnits1 = 1;
        d.iLen = 4;
        break;
    // Logicals travel as the 2-byte int16 that DbiGetField writes.
    case 'L':
        d.iFldType = fldBOOL;
        d.iUnits1 = 1;
        d.iLen = 2;
        break;
    // Memo types are blobs of subtype memo with no length; their contents go through the blob
    // calls.
    case 'M':
    case 'B':
    case 'P':
        d.iFldType = fldBLOB;
        d.iSubType = fldstMEMO;
        d.iUnits1 = 1;
        break;
    case 'N':
        // Whole numbers of at most 4 digits become 16-bit integers, and any other numeric a double
        // with width and decimals kept. N(4,0) gives fldINT16; N(5,0) or N(4,1) gives fldFLOAT.
        if (f.decimals == 0 && f.width >= 1 && f.width <= 4) {
            d.iFldType = fldINT16;
            d.iUnits1 = 1;
            d.iLen = 2;
        } else {
            d.iFldType = fldFLOAT;
            d.iUnits1 = static_cast<int16_t>(f.width);
            d.iUnits2 = static_cast<int16_t>(f.decimals);
            d.iLen = 8;
        }
        break;
    // Any other type is announced and marked fldINVALID.
    default:
        ShowDatabaseInfo(QStringLiteral("Invalid Field Type ") + QChar::fromLatin1(f.type));
        d.iFldType = fldINVALID;
        break;
    }
}

DBIResult DbiGetFieldDescs(hDBICur cursor, FLDDesc* descs)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The descriptors are also kept in the area, where DbiOpenFieldList reuses them while the
    // table is open. The caller's array, if given, must hold one entry per field.
    AreaRecord& area = sel.record();
    area.descs.assign(area.fields.size(), FLDDesc());
    for (size_t i = 0; i < area.fields.size(); ++i) {
        Describe(area.fields[i], static_cast<int>(i + 1), area.descs[i]);
        if (descs)
            descs[i] = area.descs[i];
    }
    // fieldCount is set, and workBuffer is reset to blanks of the record size, at least one byte.
    area.fieldCount = static_cast<int>(area.fields.size());
    area.workBuffer.assign(static_cast<size_t>(std::max(dbe_RecSize(), 1)), ' ');
    return DBIERR_NONE;
}

DBIResult DbiOpenFieldList(hDBIDb db, const QString& tableName, const QString& driverName, hDBICur& cursor)
{
    // There is one shared field list: each open resets its position and replaces what an earlier
    // open held.
    FieldList().clear();
    FieldListPosition() = 0;
    const QByteArray alias = TableAlias(tableName);
    const uint16_t open = dbe_WorkArea(alias.constData());
    // An open table whose descriptors were already fetched is reused. Otherwise the table is
    // opened read-only and shared just for its descriptors, then closed again.
    if (open != 0 && bridge::Area(open) && !bridge::Area(open)->descs.empty()) {
        FieldList() = bridge::Area(open)->descs;
    } else {
        hDBICur table = 0;
        const DBIResult r = DbiOpenTable(db, tableName, driverName, QString(), QString(), 0, dbiREADONLY,
                                         dbiOPENSHARED, table);
        if (r != DBIERR_NONE)
            return r;
        // At most 255 descriptors: the scratch list starts at 255 entries and is cut to the
        // cursor's field count.
        std::vector<FLDDesc> scratch(255);
        CURProps props;
        DbiGetCursorProps(table, props);
        scratch.resize(std::min<size_t>(props.iFields, 255));
        DbiGetFieldDescs(table, scratch.data());
        FieldList() = scratch;
        DbiCloseCursor(table);
    }
    // The result is the special field-list cursor, which DbiGetNextRecord walks.
    cursor = kCursorFieldList;
    return DBIERR_NONE;
}

DBIResult DbiGetField(hDBICur cursor, int fieldNo, const uint8_t* record, void* value, bool& blank)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // Set before any later return, so blank is defined on every path past the handle check.
    blank = false;
    const FieldInfo* f = FieldOf(sel.record(), fieldNo);
    if (!f)
        return DBIERR_INVALIDHNDL;
    // A null value, or a memo field, returns at once with blank false; memos are read through the
    // blob calls.
    if (!value || IsMemo(f->type))
        return DBIERR_NONE;
    const char* bytes = reinterpret_cast<const char*>(record) + f->offset;
    const std::string text = Trimmed(bytes, f->width);
    // An all-blank field is blank for every type.
    if (text.empty()) {
        blank = true;
        return DBIERR_NONE;
    }
    switch (f->type) {
    case 'C':
    case 'V': {
        // Text keeps its leading blanks and only trailing ones are cut, so value must hold width +
        // 1 bytes.
        std::string s(bytes, static_cast<size_t>(f->width));
        s.erase(s.find_last_not_of(' ') + 1);
        std::memcpy(value, s.c_str(), s.size() + 1);
        break;
    }
    case 'D': {
        // "yyyyMMdd" becomes days from kSerialZero plus kDayNumberDelta; "00000000" or an
        // impossible date reads as blank. "18991231" gives 1 + kDayNumberDelta.
        const QDate date = QDate::fromString(QString::fromLatin1(text.c_str()), QStringLiteral("yyyyMMdd"));
        if (text == "00000000" || !date.isValid()) {
            blank = true;
            break;
        }
        const int32_t day = static_cast<int32_t>(kSerialZero.daysTo(date)) + kDayNumberDelta;
        std::memcpy(value, &day, 4);
        break;
    }
    case 'L': {
        // A first character of T, t, Y or y is true; any other is false.
        const char c = text[0];
        const int16_t v = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
        std::memcpy(value, &v, 2);
        break;
    }
    case 'N': {
        // A text that is no number (an overflow "***", damage) reads as blank.
        bool ok = false;
        const double d = QByteArray::fromStdString(text).toDouble(&ok);
        if (!ok) {
            blank = true;
            break;
        }
        // The same rule as in Describe: a whole number of at most 4 digits goes as int16, matching
        // fldINT16; all others go as an 8-byte double.
        if (f->decimals == 0 && f->width >= 1 && f->width <= 4) {
            const int16_t v = static_cast<int16_t>(d);
            std::memcpy(value, &v, 2);
        } else {
            std::memcpy(value, &d, 8);
        }
        break;
    }
    // Other types read as blank.
    default: blank = true; break;
    }
    return DBIERR_NONE;
}

DBIResult DbiPutField(hDBICur cursor, int fieldNo, uint8_t* record, const void* value)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    const FieldInfo* f = FieldOf(sel.record(), fieldNo);
    if (!f)
        return DBIERR_INVALIDHNDL;
    // Memo fields are not written here; their contents go through DbiPutBlob.
    if (IsMemo(f->type))
        return DBIERR_NONE;
    static const uint8_t zeros[256] = {};
    // A null value is read as zero bytes: an empty text, day 0 (a blank date), F, or the number 0.
    const void* v = value ? value : zeros;
    std::string text;
    bool rightAligned = false;
    switch (f->type) {
    case 'C':
    // Text must be NUL-terminated; longer text is cut to the field width below.
    case 'V': text = static_cast<const char*>(v); break;
    case 'D': {
        int32_t day = 0;
        std::memcpy(&day, v, 4);
        // Day 0 leaves the date blank. Other days count from kSerialZero after kDayNumberDelta is
        // taken off, and must fall in years 1 to 9999.
        if (day != 0) {
            const QDate date = kSerialZero.addDays(day - kDayNumberDelta);
            if (!date.isValid() || date.year() < 1 || date.year() > 9999)
                return DBIERR_VALUETOOWIDE;
            text = date.toString(QStringLiteral("yyyyMMdd")).toStdString();
        }
        break;
    }
    // Only the byte value 1 is true; any other byte writes F.
    case 'L': text.assign(1, *static_cast<const uint8_t*>(v) == 1 ? 'T' : 'F'); break;
    case 'N': {
        // Numbers are right-aligned; text, dates and logicals are left-aligned.
        rightAligned = true;
        if (f->decimals == 0 && f->width >= 1 && f->width <= 4) {
            int16_t i = 0;
            std::memcpy(&i, v, 2);
            text = std::to_string(i);
            // A 16-bit value too long for the field is refused rather than cut: -1000 in width 4
            // is five characters.
            if (static_cast<int>(text.size()) > f->width)
                return DBIERR_VALUETOOWIDE;
        } else {
            double d = 0;
            std::memcpy(&d, v, 8);
            if (!std::isfinite(d))
                return DBIERR_VALUETOOWIDE;
            int decimals = f->decimals;
            // A text longer than width + decimals + 1 is refused before any rounding: 1234567.8 in
            // N(6,2) formats as "1234567.80", and 10 > 9.
            text = QByteArray::number(d, 'f', decimals).toStdString();
            if (static_cast<int>(text.size()) > f->width + f->decimals + 1)
                return DBIERR_VALUETOOWIDE;
            // Decimals are dropped one at a time until the text fits. For 1234.567 in N(6,2),
            // "1234.57" is 7 characters; with one decimal, "1234.6" is 6 and fits.
            while (static_cast<int>(text.size()) > f->width && decimals > 0)
                text = QByteArray::number(d, 'f', --decimals).toStdString();
            if (static_cast<int>(text.size()) > f->width)
                return DBIERR_VALUETOOWIDE;
        }
        break;
    }
    default: return DBIERR_NONE;
    }
    // Only text reaches this cut; numbers too wide were refused above.
    if (static_cast<int>(text.size()) > f->width)
        text.resize(static_cast<size_t>(f->width));
    // Blanks fill the side opposite the alignment: 42 in width 5 becomes three blanks followed by
    // "42".
    std::string padded(static_cast<size_t>(f->width) - text.size(), ' ');
    padded = rightAligned ? padded + text : text + padded;
    std::memcpy(record + f->offset, padded.data(), static_cast<size_t>(f->width));
    return DBIERR_NONE;
}

// Blob handles need no opening or freeing: each blob call reads or sets the contents itself.
DBIResult DbiOpenBlob(hDBICur, uint8_t*, int, DBIOpenMode) { return DBIERR_NONE; }
DBIResult DbiFreeBlob(hDBICur, uint8_t*, int) { return DBIERR_NONE; }

DBIResult DbiGetBlobSize(hDBICur cursor, uint8_t* record, int fieldNo, uint32_t& size)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    const FieldInfo* f = FieldOf(sel.record(), fieldNo);
    // The size of the contents the record buffer shows, pending ones included; a non-memo or
    // unknown field gives 0.
    size = f && IsMemo(f->type) ? static_cast<uint32_t>(BlobOf(sel.record(), *f, record).size()) : 0;
    return DBIERR_NONE;
}

DBIResult DbiGetBlob(hDBICur cursor, uint8_t* record, int fieldNo, uint32_t offset, uint32_t length, void* dest,
                     uint32_t& read)
{
    read = 0;
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    const FieldInfo* f = FieldOf(sel.record(), fieldNo);
    if (!f || !IsMemo(f->type))
        return DBIERR_NONE;
    // The whole contents are fetched on each call, even when only a piece is read.
    const QByteArray bytes = BlobOf(sel.record(), *f, record);
    // Only what was asked for, never past the caller's length.
    if (offset < static_cast<uint32_t>(bytes.size())) {
        // An offset at or past the end reads nothing. For contents of 10 bytes, offset 4 with
        // length 100 reads 6 bytes.
        read = std::min<uint32_t>(length, static_cast<uint32_t>(bytes.size()) - offset);
        std::memcpy(dest, bytes.constData() + offset, read);
    }
    return DBIERR_NONE;
}

DBIResult DbiPutBlob(hDBICur cursor, uint8_t* record, int fieldNo, uint32_t offset, uint32_t length,
                     const void* src)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    const FieldInfo* f = FieldOf(sel.record(), fieldNo);
    if (!f || !IsMemo(f->type))
        return DBIERR_NONE;
    QByteArray bytes;
    // Writing at an offset keeps the bytes before it and drops everything after the written piece;
    // a gap is filled with NULs. 5 bytes, offset 8, length 3 give 11 bytes, with NULs at 5 to 7.
    if (offset > 0) {
        bytes = BlobOf(sel.record(), *f, record).left(static_cast<qsizetype>(offset));
        bytes.append(QByteArray(static_cast<qsizetype>(offset) - bytes.size(), '\0'));
    }
    bytes.append(static_cast<const char*>(src), static_cast<qsizetype>(length));
    // The result waits in pendingBlobs, behind the field's mark, until DbiInsertRecord or
    // DbiModifyRecord writes it.
    SetPendingBlob(sel.record(), *f, record, bytes);
    return DBIERR_NONE;
}

DBIResult DbiTruncateBlob(hDBICur cursor, uint8_t* record, int fieldNo, uint32_t length)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    const FieldInfo* f = FieldOf(sel.record(), fieldNo);
    if (!f || !IsMemo(f->type))
        return DBIERR_NONE;
    // Length 0 empties the memo, and a length beyond the contents keeps them whole. Either way the
    // result is pending, as after a put.
    const QByteArray bytes = length == 0 ? QByteArray() : BlobOf(sel.record(), *f, record).left(length);
    SetPendingBlob(sel.record(), *f, record, bytes);
    return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// Indexes, keys and ranges
// ---------------------------------------------------------------------------

static QString BaseName(const QString& name)
{
    // The part after the last backslash, slash or colon, without its last extension:
    // "D:\Bilder\Urlaub.CDX" and "Urlaub" both give "Urlaub".
    QString s = name.mid(std::max(name.lastIndexOf(u'\\'), std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u':'))) + 1);
    const int dot = s.lastIndexOf(u'.');
    return dot >= 0 ? s.left(dot) : s;
}

DBIResult DbiSwitchToIndex(hDBICur& cursor, const QString&, const QString& tagName, int, bool)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // An empty tag name selects order 0, which DbiGetIndexDesc and DbiSetToKey treat as no index.
    if (tagName.isEmpty()) {
        dbe_SetOrder(0);
        return DBIERR_NONE;
    }
    // When the engine reports multiple tags, orders are walked from 1 until dbe_TagName gives an
    // empty name, comparing base names without regard to case.
    if (dbe_SysProp(DBE_PROP_MULTI_TAG, 0) == 1) {
        const QString wanted = BaseName(tagName);
        for (int order = 1;; ++order) {
            const QString tag = Win1252Decode(dbe_TagName(order));
            if (tag.isEmpty())
                break;
            if (BaseName(tag).compare(wanted, Qt::CaseInsensitive) == 0) {
                dbe_SetOrder(order);
                return DBIERR_NONE;
            }
        }
    }
    // Otherwise, or when no tag matched, the name without its folder goes to dbe_TagArea, whose
    // result becomes the order. A name that Windows-1252 cannot hold is looked up as empty.
    QString name = tagName.mid(std::max(tagName.lastIndexOf(u'\\'), tagName.lastIndexOf(u'/')) + 1);
    dbe_SetOrder(dbe_TagArea(Win1252Encode(name).value_or(QByteArray()).constData()));
    return DBIERR_NONE;
}

DBIResult DbiGetIndexDesc(hDBICur cursor, int number, IDXDesc& desc)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // A number other than 0 switches to that order for the call, and the Restore guard puts the
    // previous order back on every return; 0 describes the current order.
    const int previous = number != 0 ? dbe_SetOrder(number) : -1;
    struct Restore {
        int order;
        ~Restore()
        {
            if (order >= 0)
                dbe_SetOrder(order);
        }
    } restore{previous};
    // Without a current order there is no index to describe.
    if (dbe_IndexOrd() == 0)
        return DBIERR_NOASSOCINDEX;
    desc = IDXDesc();
    std::strncpy(desc.szTagName, dbe_TagName(0), sizeof desc.szTagName - 1);
    std::strncpy(desc.szName, dbe_IndexName(0), sizeof desc.szName - 1);
    desc.iIndexId = static_cast<uint16_t>(dbe_IndexOrd());
    desc.bMaintained = true;
    desc.bExpIdx = false;
    desc.iKeyLen = 255;
    const std::string keyField = dbe_IndexKeyField(0);
    const std::string key = dbe_IndexKey(0);
    // A key made of fields alone ("NAME", "NAME+PFAD") is a field index with
    // those fields in key order; anything else is an expression index.
    std::vector<int> keyFields;
    // Besides the key field equalling the key, each part between "+" must name a field, at most 16
    // of them. "NAME+PFAD" gives both field numbers in key order; "UPPER(NAME)" gives an
    // expression index.
    bool plain = keyField == key;
    for (const QString& part : QString::fromLatin1(key.c_str()).split(u'+')) {
        const int no = dbe_FieldNum(part.trimmed().toLatin1().constData());
        if (no <= 0 || keyFields.size() == 16) {
            plain = false;
            break;
        }
        keyFields.push_back(no);
    }
    if (!plain) {
        desc.bExpIdx = true;
        std::strncpy(desc.szKeyExp, key.c_str(), sizeof desc.szKeyExp - 1);
        return DBIERR_NONE;
    }
    for (int no : keyFields)
        desc.aiKeyFld[desc.iFldsInKey++] = static_cast<uint16_t>(no);
    return DBIERR_NONE;
}

DBIResult DbiGetIndexDescs(hDBICur cursor, IDXDesc* descs)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // descs must hold one entry per order the engine reports. Entry n-1 describes order n, each
    // with its order switched in and back out.
    const int orders = static_cast<int>(dbe_SysProp(DBE_PROP_ORDER_COUNT, 0));
    for (int n = 1; n <= orders; ++n)
        DbiGetIndexDesc(cursor, n, descs[n - 1]);
    return DBIERR_NONE;
}

DBIResult DbiExtractKey(hDBICur cursor, const uint8_t* record, char* key)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // With a record buffer, the key is evaluated on that record; otherwise the engine's key data
    // is taken. key must hold DBIMAXKEYLEN bytes, and its last byte is set to NUL.
    const std::string text = record ? KeyOfRecord(record) : std::string(dbe_KeyData());
    std::strncpy(key, Copy(text.c_str(), DBIMAXKEYLEN - 1).c_str(), DBIMAXKEYLEN - 1);
    key[DBIMAXKEYLEN - 1] = '\0';
    return DBIERR_NONE;
}

DBIResult DbiSetToKey(hDBICur cursor, DBISearchCond cond, bool directKey, int, int, const void* key)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // Without an index order there is nothing to search.
    if (dbe_IndexOrd() == 0)
        return DBIERR_NOCURRINDEX;
    std::string text;
    if (directKey) {
        text = static_cast<const char*>(key);
    } else {
        // A record buffer is turned into key text, after the engine's pending changes are
        // committed.
        dbe_Commit();
        text = KeyOfRecord(static_cast<const uint8_t*>(key));
    }
    // The engine's soft-seek and exact settings are saved, changed for the search, and restored on
    // every path.
    const intptr_t softSeek = dbe_SysProp(DBE_PROP_GET_SOFTSEEK, 0);
    const intptr_t exact = dbe_SysProp(DBE_PROP_GET_EXACT, 0);
    const uint32_t saved = dbe_RecNo();
    // An equal search wants exact matches only. The other conditions seek softly and land on the
    // first key at or after the text.
    if (cond == keySEARCHEQ) {
        dbe_SysProp(DBE_PROP_SET_EXACT, 1);
        dbe_SysProp(DBE_PROP_SET_SOFTSEEK, 0);
    } else {
        dbe_SysProp(DBE_PROP_SET_EXACT, 0);
        dbe_SysProp(DBE_PROP_SET_SOFTSEEK, 1);
        if (cond == keySEARCHGT && !text.empty()) {
            // The smallest prefix above every key that starts with the text:
            // the last byte below 0xFF raised by one, the 0xFF bytes after it
            // dropped. Text of 0xFF bytes only: no key is greater.
            const size_t last = text.find_last_not_of('\xFF');
            if (last == std::string::npos) {
                dbe_SysProp(DBE_PROP_SET_EXACT, exact);
                dbe_SysProp(DBE_PROP_SET_SOFTSEEK, softSeek);
                if (ZugFehlgeschlagen(dbe_GoBottom()) || ZugFehlgeschlagen(dbe_Skip(1)))
                    return MoveFailed();
                return DBIERR_NONE;
            }
            // Example: "AB\xFF" becomes "AC", above every key that starts with "AB\xFF".
            text.resize(last + 1);
            text.back() = static_cast<char>(static_cast<unsigned char>(text.back()) + 1);
        }
    }
    const int found = dbe_Seek(text.c_str());
    // (0 with an error: the seek could not read the index or was refused; it
    // stands where it stood.)
    const DBIResult failed = ZugFehlgeschlagen(found) ? MoveFailed() : DBIResult(DBIERR_NONE);
    dbe_SysProp(DBE_PROP_SET_EXACT, exact);
    dbe_SysProp(DBE_PROP_SET_SOFTSEEK, softSeek);
    if (failed != DBIERR_NONE)
        return failed;
    // An equal search that found nothing puts the area back on its old record and reports
    // DBIERR_RECNOTFOUND. Other conditions stay where the soft seek landed, even past the end.
    if (cond == keySEARCHEQ && !found) {
        if (ZugFehlgeschlagen(dbe_Go(saved)))
            return MoveFailed();
        return DBIERR_RECNOTFOUND;
    }
    return DBIERR_NONE;
}

DBIResult DbiGetRecordForKey(hDBICur cursor, bool directKey, int fieldCount, int length, const void* key,
                             uint8_t* record)
{
    // An exact search first; only after a match is the found record copied into the buffer. The
    // read makes a fresh selection, since DbiSetToKey's ended with its return.
    const DBIResult r = DbiSetToKey(cursor, keySEARCHEQ, directKey, fieldCount, length, key);
    if (r == DBIERR_NONE && record) {
        AreaSelection sel(cursor);
        dbe_GetRecord(reinterpret_cast<char*>(record));
    }
    return r;
}

DBIResult DbiSetRange(hDBICur cursor, bool keyItself, int, int, const void* key1, bool, int, int, const void* key2,
                      bool)
{
    std::string low, high;
    {
        AreaSelection sel(cursor);
        if (!sel.ok())
            return DBIERR_INVALIDHNDL;
        if (keyItself) {
            // Both keys become text, either as given or evaluated from record buffers after a
            // commit. A missing key becomes empty.
            low = key1 ? static_cast<const char*>(key1) : "";
            high = key2 ? static_cast<const char*>(key2) : "";
        } else {
            dbe_Commit();
            low = key1 ? KeyOfRecord(static_cast<const uint8_t*>(key1)) : "";
            high = key2 ? KeyOfRecord(static_cast<const uint8_t*>(key2)) : "";
        }
        low = low.substr(0, kRangeKeyMax);
        high = high.substr(0, kRangeKeyMax);
        // The scope is set while the area is selected. The block then closes, so DbiSetToBegin
        // makes its own selection and places the area before the first record in range.
        dbe_SetScope(low.c_str(), high.c_str());
    }
    return DbiSetToBegin(cursor);
}

DBIResult DbiResetRange(hDBICur cursor)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The position is kept across the scope change: past the end stays past the end of the whole
    // table (RecCount + 1), otherwise the area returns to the same record number.
    const bool pastEnd = dbe_Eof() != 0;
    const uint32_t recno = dbe_RecNo();
    dbe_SetScope(nullptr, nullptr);
    if (ZugFehlgeschlagen(dbe_Go(pastEnd ? dbe_RecCount() + 1 : recno)))
        return MoveFailed();
    return DBIERR_NONE;
}

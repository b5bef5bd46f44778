#include "platform/dbf/tag_order.h"

#include <atomic>
#include <cstring>

#include "platform/dbf/expr_date.h"
#include "platform/dbf/expr_key.h"
#include "platform/dbf/expr_text.h"
#include "platform/dbf/engine_settings.h"
#include "platform/dbf/field_codec.h"

namespace dbf {

namespace {
// Scope versions are unique in the process: a new order never repeats the
// version an earlier one had.
std::uint64_t NextScopeVersion()
{
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}
}  // namespace

TagOrder::TagOrder(DbfTable& table, IndexFile* file, std::string tagName)
    : table_(table), file_(file), name_(std::move(tagName)), image_(table.recordLength()),
      scopeVersion_(NextScopeVersion())
{
}

IndexTag* TagOrder::Tag()
{
    table_.Indexes().Settle();
    TableIndexes& indexes = table_.Indexes();
    // A file lost to a failed change is opened again before its tag is used.
    if (file_ && !file_->cdx && !file_->lost.empty()) {
        std::string error;
        indexes.Reopen(*file_, error);
    }
    unusable_.clear();
    for (int pass = 0; pass < 2; ++pass) {
        if (generation_ != indexes.generation()) {
            generation_ = indexes.generation();
            tag_ = nullptr;
            cursor_ = dbfcdx::CdxCursor();
            for (auto& t : file_->tags)
                if (UpperAscii(t->spec.name) == UpperAscii(name_)) tag_ = t.get();
            // Scope bounds depend on the tag's collation and key type.
            ApplyScope();
        }
        if (!tag_) {
            unusable_ = "Der Index " + name_ + " ist nicht mehr da";
            return nullptr;
        }
        if (!tag_->damage.empty()) {
            unusable_ = tag_->damage;
            return nullptr;
        }
        if (!tag_->tag->NeedsRebuild()) return tag_;
        // (A read-only opener, a tag of another sort-weight table, another
        // process holding the lock: the reason stays for the calls.)
        if (!indexes.MakeUsable(*file_, *tag_, unusable_)) return nullptr;
    }
    if (tag_ && !tag_->tag->NeedsRebuild()) return tag_;
    unusable_ = tag_ ? "Index " + name_ + ": " + tag_->tag->RebuildReason() : "Der Index " + name_ + " ist nicht mehr da";
    return nullptr;
}

std::uint32_t TagOrder::InTable(std::uint32_t recno)
{
    const std::uint32_t count = recno ? table_.RecordCount() : 0;
    if (recno > count)
        throw dbfcdx::CdxError(PastTheTable(name_, recno, count));
    return recno;
}

bool TagOrder::EntryFits(IndexTag& tag, std::string_view entryKey, std::uint32_t recno, const char* image)
{
    dbfexpr::ExprContext context = table_.Indexes().Context(recno);
    const auto* rec = reinterpret_cast<const std::uint8_t*>(image);
    if (!tag.key->MakeKey(rec, table_.recordLength(), context, entryKey_)) entryKey_.clear();
    tag.tag->FormKeyInto(entryKey_, entryStored_);
    // (A record the tag's condition leaves out has no entry, as a build
    // makes it: the entry of another tag's tree of the same key.)
    bool in = true;
    if (tag.condition && !tag.condition->EvaluateLogical(rec, table_.recordLength(), context, in)) in = false;
    return in && entryStored_ == entryKey;
}

void TagOrder::CheckEntry(IndexTag& tag, const dbfcdx::CdxCursor& at)
{
    const std::uint32_t recno = at.RecNo();
    std::string error;
    const char* image = table_.RecordImage(recno, image_.data(), error);
    if (!image) {
        InTable(recno);  // (past the table's end: damage; else a read that failed)
        return;
    }
    if (!EntryFits(tag, at.Key(), recno, image))
        throw dbfcdx::CdxError("Der Index " + name_ + " ist beschädigt: sein Eintrag für Satz " +
                               std::to_string(recno) + " passt nicht zum Satz");
}

bool TagOrder::Confirm(std::uint32_t recno, const char* image)
{
    // (Tags loaded anew since the step, as by a reindex, leave the cursor
    // nothing to stand on: the next step finds the tag again.)
    if (generation_ != table_.Indexes().generation()) return true;
    IndexTag* tag = tag_;
    if (!tag || !tag->tag || !cursor_.Valid() || cursor_.RecNo() != recno) return true;
    if (EntryFits(*tag, cursor_.Key(), recno, image)) return true;
    // Entry and record are looked at again together, under the index's
    // lock: another process may have changed the record and its key after
    // the step that found the entry. While the tag is unchanged since that
    // step, its entry is the tag's word: not fitting the record as it is
    // now, it is damage. A tag changed meanwhile is asked for the entry
    // again: one it still holds that does not fit is damage, one that is
    // gone was changed by that other process, and the cursor then stands on
    // the record's entry as it is now.
    const dbfcdx::CdxCursor found = cursor_;
    return Guard([&]() -> std::uint32_t {
        IndexTag* now = Tag();
        if (!now) return recno;
        dbfcdx::CdxCursor at = found;
        if (!now->tag->Current(at)) now->tag->SeekEntry(found.Key(), recno, at);
        if (at.Valid() && at.RecNo() == recno && at.Key() == found.Key()) {
            CheckEntry(*now, at);
            cursor_ = at;
        } else {
            Locate(recno);
        }
        return recno;
    }) != 0;
}

void TagOrder::CheckBefore(IndexTag& tag, std::string_view storedProbe)
{
    dbfcdx::CdxCursor before = cursor_;
    if (!(before.Valid() ? tag.tag->Prev(before) : tag.tag->Last(before))) return;
    if (before.Key().substr(0, storedProbe.size()) >= storedProbe)
        throw dbfcdx::CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
    CheckEntry(tag, before);
}

bool TagOrder::Usable(std::string& why)
{
    if (Tag()) return true;
    if (file_ && !file_->cdx && !file_->lost.empty())
        why = "Der Index " + name_ + " ist nicht verfügbar: " + file_->lost;
    else
        why = unusable_.empty() ? "Der Index " + name_ + " ist nicht benutzbar" : unusable_;
    return false;
}

std::string TagOrder::Probe(std::string_view text)
{
    IndexTag* tag = tag_;
    if (!tag) return std::string(text);
    switch (tag->spec.keyType) {
    case dbfcdx::CdxKeyType::Numeric: {
        std::uint8_t key[dbfexpr::kNumericKeyLength];
        dbfexpr::ExprNumericKey(dbfexpr::ExprParseNumber(text), key);
        return std::string(reinterpret_cast<const char*>(key), sizeof key);
    }
    case dbfcdx::CdxKeyType::Date: {
        std::string dbfDate;
        std::int32_t day = 0;
        if (NormalizeDbfDate(text, dbfDate)) {
            day = dbfexpr::ExprJulianFromDbf(dbfDate);
        } else {
            day = dbfexpr::ExprParseDate(text, dbfexpr::ExprDateFormat(Settings().date.format));
        }
        std::uint8_t key[dbfexpr::kNumericKeyLength];
        dbfexpr::ExprNumericKey(double(day), key);
        return std::string(reinterpret_cast<const char*>(key), sizeof key);
    }
    case dbfcdx::CdxKeyType::Logical: {
        std::string t(text);
        return TextIsTrue(t) ? "T" : "F";
    }
    default: return std::string(text.substr(0, std::size_t(tag->spec.keyLength)));
    }
}

std::string TagOrder::StoredPrefix(std::string_view text)
{
    IndexTag* tag = tag_;
    if (!tag || text.empty()) return std::string();
    std::string probe = Probe(text);
    std::string stored = tag->tag->FormKey(probe);
    if (tag->spec.keyType == dbfcdx::CdxKeyType::Character) stored.resize(probe.size());
    return stored;
}

void TagOrder::SetScope(std::string low, std::string high)
{
    scopeVersion_ = NextScopeVersion();
    low_ = std::move(low);
    high_ = std::move(high);
    Tag();
    ApplyScope();
}

void TagOrder::ApplyScope()
{
    lowStored_ = StoredPrefix(low_);
    highStored_ = StoredPrefix(high_);
}

bool TagOrder::BelowLow()
{
    if (lowStored_.empty() || !cursor_.Valid()) return false;
    std::string_view key = cursor_.Key();
    return key.substr(0, lowStored_.size()) < std::string_view(lowStored_);
}

bool TagOrder::AboveHigh()
{
    if (highStored_.empty() || !cursor_.Valid()) return false;
    std::string_view key = cursor_.Key();
    return key.substr(0, highStored_.size()) > std::string_view(highStored_);
}

std::uint32_t TagOrder::Current()
{
    if (!cursor_.Valid() || AboveHigh() || BelowLow()) return 0;
    return cursor_.RecNo();
}

std::uint32_t TagOrder::DoSeekFirst(std::string_view key)
{
    IndexTag* tag = Tag();
    if (!tag) return 0;
    std::string probe = Probe(key);
    tag->tag->SeekSoft(probe, cursor_);
    // The entry before the place lies below the probe and holds its
    // record's key: a changed key there would hide a record of the probe's
    // key (a miss, or a later record of its key found).
    const std::string stored = tag->tag->FormKey(probe);
    CheckBefore(*tag, std::string_view(stored).substr(0, std::min(probe.size(), stored.size())));
    if (cursor_.Valid() && BelowLow()) tag->tag->SeekSoft(Probe(low_), cursor_);
    // A place on the key needs no more than the entries checked above. A
    // miss, or the key after it, may stand for an entry the tree lost (a
    // lost insert, a page put back): only the whole tree tells, held
    // against the records in the same access.
    if (!Matches(*tag, key, Settings().exact)) Prove(*tag);
    return Current();
}

void TagOrder::Prove(IndexTag& tag)
{
    if (!tag.tag->Proven() && file_ && file_->cdx) file_->cdx->ProveTree(*tag.tag);
}

bool TagOrder::ProveForAnswer(bool& heldNow)
{
    heldNow = false;
    // (The accesses that found the answer saw the tree as it is now: a
    // change of another process seen at one takes its proof back.)
    if (tag_ && tag_->tag && generation_ == table_.Indexes().generation() && tag_->tag->Proven()) return true;
    bool proven = false;
    Guard([&]() -> std::uint32_t {
        IndexTag* tag = Tag();
        if (!tag) return 0;
        heldNow = !tag->tag->Proven();
        Prove(*tag);
        proven = true;
        return 0;
    });
    if (!proven && failure_.empty()) failure_ = "Der Index " + name_ + " ist nicht benutzbar";
    return proven;
}

bool TagOrder::Matches(IndexTag& tag, std::string_view key, bool exact)
{
    if (!cursor_.Valid()) return false;
    std::string probe = Probe(key);
    std::string stored = tag.tag->FormKey(probe);
    if (tag.spec.keyType == dbfcdx::CdxKeyType::Character && !exact) stored.resize(probe.size());
    std::string_view have = cursor_.Key();
    return have.substr(0, stored.size()) == std::string_view(stored) &&
           (!exact || have.size() == stored.size());
}

bool TagOrder::CursorMatches(std::string_view key, bool exact)
{
    IndexTag* tag = Tag();
    return tag && Matches(*tag, key, exact);
}

std::uint32_t TagOrder::DoFirst()
{
    IndexTag* tag = Tag();
    if (!tag) return 0;
    if (!low_.empty()) {
        // (The scope's first record is the place of a soft seek: proven
        // by the whole tree, as a seek's miss is.)
        tag->tag->SeekSoft(Probe(low_), cursor_);
        Prove(*tag);
    } else {
        tag->tag->First(cursor_);
    }
    return Current();
}

std::uint32_t TagOrder::DoLast()
{
    IndexTag* tag = Tag();
    if (!tag) return 0;
    if (!high_.empty()) {
        // The last key whose prefix is not above the high bound (a soft
        // seek's place: proven by the whole tree).
        tag->tag->SeekSoft(Probe(high_), cursor_);
        Prove(*tag);
        while (cursor_.Valid() && !AboveHigh()) tag->tag->Next(cursor_);
        if (cursor_.Valid()) {
            tag->tag->Prev(cursor_);
        } else {
            tag->tag->Last(cursor_);
        }
    } else {
        tag->tag->Last(cursor_);
    }
    return Current();
}

bool TagOrder::Locate(std::uint32_t recno)
{
    IndexTag* tag = Tag();
    if (!tag) return false;
    // The cursor is taken as it stands only while the tag is unchanged: a
    // change (also of this record's own key) may have moved the entry.
    if (cursor_.Valid() && cursor_.RecNo() == recno && tag->tag->Current(cursor_)) return true;
    std::string error, key;
    if (recno == 0 || recno > table_.RecordCount() ||
        !table_.ReadRecord(recno, image_.data(), error))
        return false;
    table_.Indexes().MakeKey(*tag, image_.data(), key);
    tag->tag->SeekEntry(key, recno, cursor_);
    return cursor_.Valid() && cursor_.RecNo() == recno;
}

std::uint32_t TagOrder::DoNext(std::uint32_t current)
{
    IndexTag* tag = Tag();
    if (!tag) return 0;
    if (current == 0 || current > table_.RecordCount()) return 0;
    bool on = Locate(current);
    if (on) tag->tag->Next(cursor_);
    if (cursor_.Valid() && BelowLow()) {
        tag->tag->SeekSoft(Probe(low_), cursor_);
        Prove(*tag);
    }
    return Current();
}

std::uint32_t TagOrder::DoPrev(std::uint32_t current)
{
    IndexTag* tag = Tag();
    if (!tag) return 0;
    if (current == 0 || current > table_.RecordCount()) return DoLast();
    Locate(current);
    if (cursor_.Valid()) {
        tag->tag->Prev(cursor_);
    } else {
        tag->tag->Last(cursor_);
    }
    if (cursor_.Valid() && AboveHigh()) return DoLast();
    return Current();
}

// A step that cannot read the tag answers 0 and leaves the reason in
// failure_: the caller fails its call with it, never taking the 0 for the
// end of the order or a key not found. Busy (another process kept the
// index lock past the wait) is only reported. A read error (CdxReadFailed)
// is tried once more (a flaky share may fail one read), but for a failed
// refresh of the file's headers (CdxRefreshFailed), which the call reports:
// what this process had cached of the file was dropped with it. Damage found
// in what was read is reported at once. A file that still cannot be read is
// reported, and made anew from the table only where the table can be had
// exclusively (TableIndexes::ReadFailed).
template <typename F>
std::uint32_t TagOrder::Guard(F&& step)
{
    for (int attempt = 0;; ++attempt) {
        try {
            // Keys of an append wait outside the access; the tag is made
            // usable before it, then the step reads the file under its lock
            // (shared).
            table_.Indexes().Settle();
            if (!Usable(failure_)) return 0;
            if (file_ && file_->cdx) {
                dbfcdx::CdxFile& cdx = *file_->cdx;
                bool relist = false;
                const std::uint32_t recno = cdx.ReadAccess([&]() -> std::uint32_t {
                    // Another process added or deleted tags: they are loaded
                    // again (outside the access) before the step.
                    relist = table_.Indexes().TagListChanged(*file_);
                    if (relist) return 0;
                    return InTable(step());
                });
                table_.Indexes().RebuildDeferred();
                table_.Indexes().RecordOtherWriters();
                if (relist) {
                    table_.Indexes().FollowTagList(*file_);
                    if (!Tag()) {
                        failure_ = "Der Index " + name_ + " ist nicht mehr da (von einem anderen Programm gelöscht)";
                        return 0;
                    }
                    --attempt;
                    continue;
                }
                return recno;
            }
            return step();
        } catch (const dbfcdx::CdxBusy& e) {
            cursor_ = dbfcdx::CdxCursor();
            // (A read of the records the user stopped is this step's
            // failure, not one left for the next call.)
            const std::string stopped = table_.Indexes().TakeStoppedRead();
            failure_ = stopped.empty() ? table_.Indexes().BusyText(e) : stopped;
            return 0;
        } catch (const dbfcdx::CdxError& e) {
            cursor_ = dbfcdx::CdxCursor();
            // (A read that failed caches nothing: the step is simply run
            // again. A failed refresh is not: the call reports it. Nor is
            // damage found in what was read: the step run again from a seek
            // could pass it by another way, as a walk that met two leaves
            // out of order, and answer without it.)
            if (attempt == 0 && file_ && file_->cdx && !file_->cdx->Broken() &&
                dynamic_cast<const dbfcdx::CdxReadFailed*>(&e))
                continue;
            failure_ = file_ ? table_.Indexes().ReadFailed(*file_, e, name_) : std::string(e.what());
            return 0;
        }
    }
}

// Keys are stored ascending; a descending tag is walked the other way.
bool TagOrder::Descending()
{
    IndexTag* tag = Tag();
    return tag && tag->spec.descending;
}

std::uint32_t TagOrder::First()
{
    return Guard([&] { return Descending() ? DoLast() : DoFirst(); });
}
std::uint32_t TagOrder::Last()
{
    return Guard([&] { return Descending() ? DoFirst() : DoLast(); });
}
std::uint32_t TagOrder::Next(std::uint32_t current)
{
    return Guard([&] { return Descending() ? DoPrevOf(current) : DoNext(current); });
}
std::uint32_t TagOrder::Prev(std::uint32_t current)
{
    return Guard([&] { return Descending() ? DoNextOf(current) : DoPrev(current); });
}

// The neighbours in stored order for a descending walk: past either end
// (the phantom record) the walk comes back in at the far end.
std::uint32_t TagOrder::DoPrevOf(std::uint32_t current)
{
    if (current == 0 || current > table_.RecordCount()) return 0;
    return DoPrev(current);
}
std::uint32_t TagOrder::DoNextOf(std::uint32_t current)
{
    if (current == 0 || current > table_.RecordCount()) return DoFirst();
    return DoNext(current);
}
std::uint32_t TagOrder::SeekFirst(std::string_view key)
{
    return Guard([&] { return DoSeekFirst(key); });
}

std::string TagOrder::KeyText(const char* image, std::uint32_t recno)
{
    IndexTag* tag = Tag();
    if (!tag) return std::string();
    dbfexpr::ExprContext context = table_.Indexes().Context(recno);
    dbfexpr::ExprValue value;
    if (!tag->key->Evaluate(reinterpret_cast<const std::uint8_t*>(image), table_.recordLength(),
                            context, value))
        return std::string();
    switch (value.type) {
    case dbfexpr::ExprType::Numeric: return NumberText(value.number);
    case dbfexpr::ExprType::Date: {
        char out[8];
        dbfexpr::ExprDbfFromJulian(std::int32_t(value.number), out);
        return std::string(out, 8);
    }
    case dbfexpr::ExprType::Logical: return value.logical ? "T" : "F";
    default: return std::string(value.text);
    }
}

bool TagOrder::WalkTag(const std::function<void(IndexTag& tag)>& walk, std::string& why)
{
    for (int attempt = 0;; ++attempt) {
        try {
            table_.Indexes().Settle();
            IndexTag* tag = Tag();
            if (!tag || !file_ || !file_->cdx) {
                if (!Usable(why) && why.empty()) why = "Der Index " + name_ + " ist nicht benutzbar";
                return false;
            }
            dbfcdx::CdxFile& cdx = *file_->cdx;
            bool relist = false;
            cdx.ReadAccess([&] {
                relist = table_.Indexes().TagListChanged(*file_);
                if (relist) return;
                walk(*tag);
            });
            table_.Indexes().RebuildDeferred();
            table_.Indexes().RecordOtherWriters();
            if (relist) {
                // Another process added or deleted tags: they are loaded
                // again, and the walk starts over once.
                table_.Indexes().FollowTagList(*file_);
                if (attempt == 0) continue;
                why = "Die Tags des Index " + name_ + " wurden während des Lesens geändert";
                return false;
            }
            return true;
        } catch (const dbfcdx::CdxBusy& e) {
            why = table_.Indexes().BusyText(e);
            return false;
        } catch (const dbfcdx::CdxError& e) {
            why = file_ ? table_.Indexes().ReadFailed(*file_, e, name_) : std::string(e.what());
            return false;
        }
    }
}

bool TagOrder::ScanEntries(const std::function<bool(std::string_view, std::uint32_t)>& visit, std::string& why)
{
    return WalkTag(
        [&](IndexTag& tag) {
            dbfcdx::CdxCursor cursor;
            if (!tag.tag->First(cursor)) return;
            // The record count is read once (in shared use each read is a
            // read of the file's header), and again only for an entry past
            // it: a record appended meanwhile, or damage.
            std::uint32_t count = table_.RecordCount();
            tag.tag->Scan(cursor, [&](std::string_view key, std::uint32_t recno) {
                if (recno > count) {
                    count = table_.RecordCount();
                    InTable(recno);
                }
                return visit(key, recno);
            });
        },
        why);
}

bool TagOrder::ScanRecords(const std::function<void(std::uint32_t)>& visit, std::string& why)
{
    return WalkTag(
        [&](IndexTag& tag) {
            std::uint32_t count = table_.RecordCount();
            tag.tag->ForEachRecord([&](std::uint32_t recno) {
                if (recno > count) {
                    count = table_.RecordCount();
                    InTable(recno);
                }
                visit(recno);
            });
        },
        why);
}

bool TagOrder::HoldsEntryOf(std::uint32_t recno, const char* image)
{
    try {
        table_.Indexes().Settle();
        IndexTag* tag = Tag();
        if (!tag || !file_ || !file_->cdx) return false;
        dbfexpr::ExprContext context = table_.Indexes().Context(recno);
        const auto* rec = reinterpret_cast<const std::uint8_t*>(image);
        bool in = true;
        if (tag->condition && !tag->condition->EvaluateLogical(rec, table_.recordLength(), context, in)) return false;
        if (!in) return false;
        if (!tag->key->MakeKey(rec, table_.recordLength(), context, entryKey_)) return false;
        return file_->cdx->ReadAccess([&] { return tag->tag->Contains(entryKey_, recno); });
    } catch (const dbfcdx::CdxError&) {
        // (The walk that takes over reads the tag again and reports it.)
        return false;
    }
}

}  // namespace dbf

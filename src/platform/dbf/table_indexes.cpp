#include "platform/dbf/table_indexes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <cstring>
#include <utility>
#include <sys/stat.h>

#include "platform/dbf/cdx_lease.h"
#include "platform/dbf/engine_lock.h"
#include "platform/dbf/engine_settings.h"
#include "platform/dbf/lock_wait.h"
#include "platform/dbf/other_writers_told.h"

namespace dbf {

namespace {

dbfcdx::CdxKeyType KeyTypeOf(dbfexpr::ExprType type)
{
    switch (type) {
    case dbfexpr::ExprType::Numeric: return dbfcdx::CdxKeyType::Numeric;
    case dbfexpr::ExprType::Date: return dbfcdx::CdxKeyType::Date;
    case dbfexpr::ExprType::Logical: return dbfcdx::CdxKeyType::Logical;
    default: return dbfcdx::CdxKeyType::Character;
    }
}

char PadOf(dbfcdx::CdxKeyType type)
{
    return type == dbfcdx::CdxKeyType::Numeric || type == dbfcdx::CdxKeyType::Date ? '\0' : ' ';
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// True when the two record images agree in every byte `e` reads (the
// deletion flag included): its value cannot differ between them.
bool SameInputs(const dbfexpr::Expression* e, const char* a, const char* b)
{
    if (!e) return true;
    if (a[0] != b[0]) return false;
    for (const dbfexpr::ExprField& f : e->FieldsUsed())
        if (std::memcmp(a + f.offset, b + f.offset, f.width) != 0) return false;
    return true;
}

}  // namespace

std::string PastTheTable(const std::string& tag, std::uint32_t recno, std::uint32_t count)
{
    return "Der Index " + tag + " ist beschädigt: er verweist auf Satz " + std::to_string(recno) + ", die Tabelle hat " +
           std::to_string(count) + " Sätze";
}

dbfcdx::CdxCollation CurrentCollation()
{
    const EngineSettings& s = Settings();
    return s.sortWeightsSet ? dbfcdx::CdxCollation::FromBytes(s.sortWeights)
                            : dbfcdx::CdxCollation();
}

TableIndexes::TableIndexes(DbfTable& table) : table_(table) { table_.AddObserver(this); }

TableIndexes::~TableIndexes()
{
    table_.RemoveObserver(this);
    std::string ignored;
    Flush(ignored);
    ForgetPending();
    for (auto& f : files_) {
        if (!f->cdx) continue;
        f->cdx->SetLeaseOwner(nullptr);
        f->cdx->SetTable(nullptr);
    }
}

std::uint32_t TableIndexes::TableRecordCount() { return table_.RecordCount(); }

std::uint32_t TableIndexes::CountWithKeys()
{
    // (Read from the file now: the caller holds the index's lock, so the
    // count is the one the trees it reads were written for.)
    return table_.RecordCount() - pendingCount_ - (joiningRun_ != 0 ? 1 : 0);
}

bool TableIndexes::ExpectedKeyCount(const dbfcdx::CdxTag& tag, std::size_t& count)
{
    // A tag without FOR condition that is not unique holds one entry per
    // record, but for the appended records whose keys still wait.
    if (!tag.HasFor() && !tag.Unique()) {
        count = CountWithKeys();
        return true;
    }
    // Of another one that is not unique, the records its condition takes
    // in (a unique tag kept change by change may lack a key whose first
    // record changed it away; a rebuild would take the next record of it).
    IndexTag* indexTag = TagOf(tag);
    if (tag.Unique() || !indexTag || pendingCount_ != 0 || joiningRun_ != 0) return false;
    count = CallOf(*indexTag).count;
    return true;
}

IndexTag* TableIndexes::TagOf(const dbfcdx::CdxTag& tag)
{
    for (const auto& f : files_)
        for (const auto& t : f->tags)
            if (t->tag == &tag && t->key) return t.get();
    return nullptr;
}

namespace {

// A tag's definition as the records' keys depend on it.
std::string DefinitionOf(const IndexTag& tag)
{
    const dbfcdx::CdxTag& t = *tag.tag;
    return t.Name() + '\0' + t.KeyExpression() + '\0' + t.ForExpression() + '\0' + (t.Unique() ? 'U' : '-') +
           char(t.KeyType()) + std::to_string(t.KeyLength()) + '/' + std::to_string(t.CollationChecksum());
}

// How often the read of the records tells the program of itself.
constexpr auto kTellRecordsEvery = std::chrono::milliseconds(25);

std::uint64_t Mixed(std::uint64_t x)
{
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 29);
}

// The 128-bit product of a and b, folded to 64 bits.
std::uint64_t FoldedProduct(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return std::uint64_t(p) ^ std::uint64_t(p >> 64);
}

// A 64-bit fingerprint of a record's bytes, quick enough to run over a
// whole table in the page cache at about the speed memory is read: each
// pair of 8-byte words, each mixed with a constant of its place in the
// record, multiplied, the products summed in two lanes. Two different
// records of the same length give the same fingerprint with a chance of
// about 2^-64.
std::uint64_t RecordFingerprint(const char* image, std::size_t size)
{
    static constexpr std::uint64_t kPlace[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                                0x082EFA98EC4E6C89ull};
    auto word = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    std::uint64_t lane[2] = {size, 0x452821E638D01377ull};
    std::size_t at = 0;
    char tail[32] = {};
    for (;; at += 32) {
        const char* block = image + at;
        if (at + 32 > size) {
            std::memcpy(tail, image + at, size - at);
            block = tail;
        }
        lane[0] += FoldedProduct(word(block) ^ (kPlace[0] + at), word(block + 8) ^ (kPlace[1] + at));
        lane[1] += FoldedProduct(word(block + 16) ^ (kPlace[2] + at), word(block + 24) ^ (kPlace[3] + at));
        if (block == tail) break;
    }
    return Mixed(lane[0] ^ Mixed(lane[1]));
}

}  // namespace

bool TableIndexes::StateNow(TableState& state)
{
    if (!table_.FileStamp(state.status)) return false;
    state.records = table_.RecordCount();
    state.counters.clear();
    for (const auto& f : files_) {
        if (!f->cdx) continue;
        try {
            state.counters.push_back(f->cdx->ChangeCounterOnDisk());
        } catch (const dbfcdx::CdxError&) {
            return false;
        }
    }
    return true;
}

const RecordsCall& TableIndexes::CallOf(IndexTag& tag)
{
    const std::string definition = DefinitionOf(tag);
    // What is found is kept only while the table provably stands as it is
    // read now: its status, record count and the index files' change
    // counters the same, and its times such that any later write changes
    // them (on a medium that keeps its times in steps of 2 s, a write
    // within the step of the last one leaves them as they were; another
    // program's writer may count no counter up). Not while keys of
    // appended records wait: those records are in no tag yet, and the file
    // is the same once they are.
    // (The clock is read first: a write after it is one the read may miss.)
    TableState table;
    timespec readFrom {};
    const bool stated = ::clock_gettime(CLOCK_REALTIME, &readFrom) == 0 && StateNow(table);
    const std::uint32_t records = stated ? table.records : table_.RecordCount();
    const bool keep =
        stated && TimesTellLaterWrites(table.status, readFrom) && pendingCount_ == 0 && joiningRun_ == 0;
    const std::vector<std::shared_ptr<const RecordsCall>> kept =
        stated && pendingCount_ == 0 && joiningRun_ == 0 ? KeptCalls(table_.path(), table)
                                                         : std::vector<std::shared_ptr<const RecordsCall>>();
    const bool readAsItStands = !kept.empty();
    for (const auto& call : kept) {
        if (call->definition != definition) continue;
        lastCall_ = call;
        return *call;
    }
    std::string fileOfTag;
    for (const auto& f : files_)
        for (const auto& t : f->tags)
            if (t.get() == &tag) fileOfTag = f->path;
    // A read the user stopped ends the call it was for: another way of the
    // same call to its answer does not begin it again.
    if (stoppedInCall_ == EngineCallNumber()) {
        const dbfcdx::CdxBusy stopped(fileOfTag, IndexBusyCause::CheckStopped);
        stoppedRead_ = BusyText(stopped);
        throw stopped;
    }
    // One read of the table for the tag asked for and every other tag of
    // the table's index files, without page checks, that was asked for
    // before (the others may never be: the keys of all 43 of an album's
    // tags would cost more than the read itself); but where the table was
    // read as it stands already (another tag is asked for now), for every
    // such tag: it is read at most twice while it stands. So too every tag
    // the last read found record by record (see below): it costs only the
    // records that changed.
    dbfexpr::ExprContext context = Context(0);
    const bool byRecord = pendingCount_ == 0 && joiningRun_ == 0;
    auto foundByRecord = [&](const IndexTag& t) {
        const std::string definition = ReadDefinition(t);
        return byRecord && std::any_of(lastRead_.tags.begin(), lastRead_.tags.end(),
                                       [&](const TagRead& r) { return r.definition == definition; });
    };
    struct Making {
        IndexTag* tag;
        std::shared_ptr<RecordsCall> call;
        std::size_t condition = 0, key = 0;  // into conditions and keys below
        const TagRead* before = nullptr;  // what the last read found for the tag
        TagRead* now = nullptr;           // what this one finds
    };
    std::vector<Making> making;
    auto add = [&](IndexTag& t) {
        for (const Making& m : making)
            if (m.tag == &t) return;
        auto call = std::make_shared<RecordsCall>();
        call->definition = DefinitionOf(t);
        if (t.tag->Unique()) call->keyOf.assign(records, 0);
        making.push_back({&t, std::move(call)});
    };
    if (std::find(askedCalls_.begin(), askedCalls_.end(), definition) == askedCalls_.end())
        askedCalls_.push_back(definition);
    add(tag);
    for (const auto& f : files_)
        for (const auto& t : f->tags)
            if (t->tag && t->key && !t->tag->PageChecks() && !t->tag->NeedsRebuild() &&
                (readAsItStands || foundByRecord(*t) ||
                 std::find(askedCalls_.begin(), askedCalls_.end(), DefinitionOf(*t)) != askedCalls_.end()))
                add(*t);
    // Tags that share a condition, or a key in its stored form (the album's
    // keys, each with two conditions), have them worked out once a record.
    struct Condition {
        dbfexpr::Expression* expression;
        std::string text;
        bool in = true;
        std::uint32_t of = 0;  // the record it was worked out for
    };
    struct Key {
        IndexTag* tag;
        std::string definition;
        std::string stored;
        std::uint32_t of = 0;
        std::uint64_t hash = 0;  // of the stored key and the record
    };
    std::vector<Condition> conditions;
    std::vector<Key> keys;
    for (Making& m : making) {
        const std::string condition = m.tag->condition ? m.tag->spec.forExpression : std::string();
        auto c = std::find_if(conditions.begin(), conditions.end(), [&](const Condition& x) { return x.text == condition; });
        if (c == conditions.end()) c = conditions.insert(conditions.end(), {m.tag->condition.get(), condition, true, 0});
        m.condition = std::size_t(c - conditions.begin());
        const dbfcdx::CdxTag& t = *m.tag->tag;
        const std::string definition = t.KeyExpression() + '\0' + char(t.KeyType()) + std::to_string(t.KeyLength()) + '/' +
                                       std::to_string(t.CollationChecksum());
        auto k = std::find_if(keys.begin(), keys.end(), [&](const Key& x) { return x.definition == definition; });
        if (k == keys.end()) k = keys.insert(keys.end(), {m.tag, definition, std::string(), 0, 0});
        m.key = std::size_t(k - keys.begin());
    }
    const auto size = table_.recordLength();
    std::string key;
    // Whether record `r` (its bytes `rec`) is taken in by m's condition, and
    // its entry's hash when it is.
    auto judge = [&](Making& m, std::uint32_t r, const std::uint8_t* rec, bool& in, std::uint64_t& h) {
        context.recNo = r;
        Condition& c = conditions[m.condition];
        if (c.of != r) {
            c.of = r;
            c.in = true;
            if (c.expression && !c.expression->EvaluateLogical(rec, size, context, c.in)) c.in = false;
        }
        in = c.in;
        h = 0;
        if (!in) return;
        Key& k = keys[m.key];
        if (k.of != r) {
            k.of = r;
            if (!k.tag->key->MakeKey(rec, size, context, key)) key.clear();
            k.tag->tag->FormKeyInto(key, k.stored);
            k.hash = dbfcdx::CdxEntryHash(k.stored, r);
        }
        h = k.hash;
    };
    // The production index's counter the read begins at (see JournalNamesChanges).
    const bool counterKnown = stated && table.counters.size() == 1;
    // Where this engine's journal names every record its commits changed
    // since the last read (JournalNamesChanges), and the last read found
    // every tag asked for record by record, only those records and the ones
    // appended since are read and worked out: each tag's count and sum
    // follow them. (Not where they are a good part of the table: the read
    // of the whole table tells its progress.)
    std::vector<std::uint32_t> changed;
    std::vector<TagRead*> readBefore(making.size(), nullptr);
    bool changedOnly = byRecord && counterKnown && lastRead_.counterKnown && records >= lastRead_.fingerprints.size() &&
                       JournalNamesChanges(lastRead_.counter, table, changed);
    for (std::size_t i = 0; changedOnly && i < making.size(); ++i) {
        const std::string readAs = ReadDefinition(*making[i].tag);
        for (TagRead& t : lastRead_.tags)
            if (t.definition == readAs) readBefore[i] = &t;
        changedOnly = readBefore[i] != nullptr;
    }
    const std::uint32_t known = std::uint32_t(lastRead_.fingerprints.size());
    while (!changed.empty() && changed.back() > known) changed.pop_back();
    for (std::uint32_t r = known + 1; changedOnly && r <= records; ++r) changed.push_back(r);
    if (changedOnly && changed.size() <= std::max<std::size_t>(records / 16, 64)) {
        lastRead_.fingerprints.resize(records, 0);
        // (A read that fails on the way leaves no counter: the next one
        // reads the whole table.)
        lastRead_.counterKnown = false;
        for (TagRead* t : readBefore) {
            t->entry.resize(records, 0);
            t->taken.resize(records, false);
        }
        std::vector<char> image(size);
        std::string error;
        for (const std::uint32_t r : changed) {
            if (!table_.ReadRecord(r, image.data(), error))
                throw dbfcdx::CdxError("Die Sätze zum Index " + tag.spec.name + " lassen sich nicht lesen: " + error);
            ++recordsLookedAt_;
            const std::uint64_t fingerprint = RecordFingerprint(image.data(), size);
            if (r <= known && lastRead_.fingerprints[r - 1] == fingerprint) continue;
            lastRead_.fingerprints[r - 1] = fingerprint;
            ++recordsWorkedOut_;
            const auto* rec = reinterpret_cast<const std::uint8_t*>(image.data());
            for (std::size_t i = 0; i < making.size(); ++i) {
                TagRead& t = *readBefore[i];
                if (t.taken[r - 1]) {
                    --t.count;
                    t.sum -= t.entry[r - 1];
                }
                bool in = false;
                std::uint64_t h = 0;
                judge(making[i], r, rec, in, h);
                t.taken[r - 1] = in;
                t.entry[r - 1] = h;
                if (in) {
                    ++t.count;
                    t.sum += h;
                }
            }
        }
        lastRead_.counter = table.counters.front();
        lastRead_.counterKnown = true;
        for (std::size_t i = 0; i < making.size(); ++i) {
            const TagRead& t = *readBefore[i];
            RecordsCall& call = *making[i].call;
            if (making[i].tag->tag->Unique()) {
                for (std::uint32_t r = 1; r <= records; ++r) call.keyOf[r - 1] = t.taken[r - 1] ? t.entry[r - 1] | 1 : 0;
            } else {
                call.count = t.count;
                call.sum = t.sum;
            }
        }
        lastCall_ = making.front().call;
        if (keep) {
            std::vector<std::shared_ptr<const RecordsCall>> calls;
            for (const Making& m : making) calls.push_back(m.call);
            KeepCalls(table_.path(), table, calls);
        }
        return *lastCall_;
    }
    // A record whose bytes are those of the last read takes what that read
    // found for each tag whose key and condition follow from the record
    // alone, with the same definition and settings; the others are worked
    // out. So the result is the one a read of every record gives. Only while
    // no keys wait (the records whose keys wait are passed over: what the
    // read finds then is not the records' own).
    RecordsRead found;
    std::uint32_t visited = 0;
    if (byRecord) {
        // (With room for the records appended later: the reads that follow
        // the journal then grow them without moving them, whose fresh pages
        // cost more than the read of the few records itself.)
        const std::size_t room = records + records / 8 + 64;
        found.fingerprints.reserve(room);
        found.fingerprints.assign(records, 0);
        found.tags.resize(making.size());
        for (std::size_t i = 0; i < making.size(); ++i) {
            Making& m = making[i];
            if (!m.tag->key->ReadsRecordOnly() || (m.tag->condition && !m.tag->condition->ReadsRecordOnly()))
                continue;
            TagRead& now = found.tags[i];
            now.definition = ReadDefinition(*m.tag);
            now.entry.reserve(room);
            now.entry.assign(records, 0);
            now.taken.reserve(room);
            now.taken.assign(records, false);
            m.now = &now;
            for (const TagRead& t : lastRead_.tags)
                if (t.definition == now.definition) m.before = &t;
        }
    }
    // Told to the program's wait observer (its notice, Esc) as a wait.
    dbf::LockWaitState state;
    state.file = fileOfTag;
    state.records = true;
    const auto started = dbf::LockWaitNow();
    auto toldAt = started;
    bool told = false;
    struct Over {
        dbf::LockWaitState& state;
        bool& told;
        ~Over()
        {
            if (!told) return;
            state.over = true;
            dbf::TellLockWait(state);
        }
    } over{state, told};
    struct Stopped {};
    std::string error;
    bool read = false;
    try {
        read = table_.ScanRecords(
            records,
            [&](std::uint32_t r, const char* image) {
                if ((r & 63) == 0) {
                    const auto now = dbf::LockWaitNow();
                    if (now - toldAt >= kTellRecordsEvery) {
                        toldAt = now;
                        told = true;
                        state.waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
                        state.percent = int(std::uint64_t(r) * 100 / records);
                        if (!dbf::TellLockWait(state)) throw Stopped{};
                    }
                }
                // (Records whose keys wait for their run have no entry yet.)
                if (r == joiningRun_ || KeysWaitFor(r)) return;
                const auto* rec = reinterpret_cast<const std::uint8_t*>(image);
                context.recNo = r;
                bool same = false;
                if (byRecord) {
                    const std::uint64_t fingerprint = RecordFingerprint(image, size);
                    same = r <= lastRead_.fingerprints.size() && lastRead_.fingerprints[r - 1] == fingerprint;
                    found.fingerprints[r - 1] = fingerprint;
                    visited = r;
                }
                bool workedOut = false;
                ++recordsLookedAt_;
                for (Making& m : making) {
                    bool in = false;
                    std::uint64_t h = 0;
                    if (same && m.before) {
                        in = m.before->taken[r - 1];
                        h = m.before->entry[r - 1];
                    } else {
                        workedOut = true;
                        judge(m, r, rec, in, h);
                    }
                    if (m.now) {
                        m.now->taken[r - 1] = in;
                        m.now->entry[r - 1] = h;
                        if (in) {
                            ++m.now->count;
                            m.now->sum += h;
                        }
                    }
                    if (!in) continue;
                    if (m.tag->tag->Unique()) {
                        m.call->keyOf[r - 1] = h | 1;
                    } else {
                        ++m.call->count;
                        m.call->sum += h;
                    }
                }
                recordsWorkedOut_ += workedOut;
            },
            error);
    } catch (const Stopped&) {
        const dbfcdx::CdxBusy stopped(state.file, IndexBusyCause::CheckStopped);
        stoppedRead_ = BusyText(stopped);
        stoppedInCall_ = EngineCallNumber();
        throw stopped;
    }
    if (!read) throw dbfcdx::CdxError("Die Sätze zum Index " + tag.spec.name + " lassen sich nicht lesen: " + error);
    if (byRecord) {
        // (Records the read did not reach have no fingerprint to match.)
        found.fingerprints.resize(visited);
        for (TagRead& t : found.tags) {
            t.entry.resize(std::min<std::size_t>(t.entry.size(), visited));
            t.taken.resize(std::min<std::size_t>(t.taken.size(), visited));
        }
        found.counter = counterKnown ? table.counters.front() : 0;
        found.counterKnown = counterKnown;
        lastRead_ = std::move(found);
    }
    lastCall_ = making.front().call;
    if (keep) {
        std::vector<std::shared_ptr<const RecordsCall>> found;
        for (const Making& m : making) found.push_back(m.call);
        KeepCalls(table_.path(), table, found);
    }
    return *lastCall_;
}

void TableIndexes::HoldAgainstRecords(const dbfcdx::CdxTag& cdxTag, const dbfcdx::CdxEntrySum& sum)
{
    IndexTag* tag = TagOf(cdxTag);
    if (!tag) return;
    const std::string name = "Der Index " + tag->spec.name + " ist beschädigt: ";
    const RecordsCall& call = CallOf(*tag);
    if (cdxTag.Unique()) {
        // Each entry of a record the condition takes in, holding the key
        // it makes (a key a unique tag lacks is what a change of its first
        // record may leave), no record twice.
        std::vector<bool> seen(call.keyOf.size(), false);
        for (const auto& [recno, h] : sum.entries) {
            if (recno == 0 || recno > call.keyOf.size())
                throw dbfcdx::CdxError(PastTheTable(tag->spec.name, recno, std::uint32_t(call.keyOf.size())));
            if (seen[recno - 1]) throw dbfcdx::CdxError(name + "ein Satz hat mehr als einen Eintrag");
            seen[recno - 1] = true;
            if (call.keyOf[recno - 1] != (h | 1))
                throw dbfcdx::CdxError(name + "sein Eintrag für Satz " + std::to_string(recno) + " passt nicht zum Satz");
        }
        return;
    }
    if (sum.count != call.count)
        throw dbfcdx::CdxError(name + "er hat " + std::to_string(sum.count) + " Einträge, die Sätze verlangen " +
                               std::to_string(call.count));
    if (sum.sum != call.sum)
        throw dbfcdx::CdxError(name + "seine Einträge passen nicht zu den Schlüsseln ihrer Sätze");
}

void TableIndexes::RecordOtherWriters()
{
    for (auto& f : files_) {
        if (f->cdx && f->cdx->TakeOtherWritersFound()) f->cdx->RecordOtherWriters();
    }
}

// (Told once for the file while it stays so marked.)
std::string TableIndexes::OtherWritersNote(const IndexFile& file)
{
    if (!TellOtherWritersNow(file.path, file.cdx && file.cdx->OtherWriters())) return {};
    return "Die Indexdatei " + FileText(file.path) +
           " wird auch von einem anderen Programm geschrieben (ohne Prüfsummen ihrer Seiten und ohne die Zahl ihrer "
           "Schlüssel): sie wird ohne diese gelesen und geprüft und deshalb nicht neu aufgebaut";
}

void TableIndexes::Seal()
{
    for (auto& f : files_) {
        if (!f->cdx || f->cdx->Broken()) continue;
        try {
            f->cdx->Seal();
        } catch (const std::exception&) {
            // (The mark of the session stays.)
        }
    }
}

std::uint32_t TableIndexes::SyncTableRecords()
{
    std::uint32_t count = 0;
    std::string error;
    if (!table_.SyncForIndex(count, error)) throw dbfcdx::CdxError(error);
    return count;
}

void TableIndexes::ForgetPending()
{
    pendingFirst_ = pendingCount_ = 0;
    pendingImages_.clear();
}

bool TableIndexes::AllInAccess() const
{
    for (const auto& f : files_)
        if (f->cdx && !f->cdx->InAccess()) return false;
    return true;
}

bool TableIndexes::AllHeldAfterAccess() const
{
    if (files_.empty()) return false;
    for (const auto& f : files_)
        if (!f->cdx || !f->cdx->InAccess() || !f->cdx->KeepsLockAfterAccess()) return false;
    return true;
}

void TableIndexes::SettleBeforeRelease()
{
    // The records are on disk: their keys go in now, whatever happens to
    // the release after (a failed write leaves the file marked for rebuild).
    table_.SettleSharedTail();
    Settle();
}

const std::vector<dbfexpr::ExprField>& TableIndexes::Fields() const
{
    // A table's fields stay as they were opened.
    if (fields_.size() != table_.fields().size()) {
        fields_.clear();
        for (const FieldDef& f : table_.fields())
            fields_.push_back({f.name, f.type, f.offset, f.width, f.decimals});
    }
    return fields_;
}

dbfexpr::ExprContext TableIndexes::Context(std::uint32_t recno)
{
    const EngineSettings& s = Settings();
    dbfexpr::ExprContext context;
    context.recNo = recno;
    context.exact = s.exact;
    context.dateFormat = dbfexpr::ExprDateFormat(s.date.format);
    context.century = s.date.century;
    context.memoReader = [this](const dbfexpr::ExprField& field, std::string_view bytes,
                                std::string& out) {
        FieldDef f;
        f.name = field.name;
        f.type = field.type;
        f.offset = 0;
        f.width = std::uint32_t(bytes.size());
        std::string error;
        return table_.ReadMemo(f, bytes.data(), out, nullptr, error);
    };
    return context;
}

bool TableIndexes::CompileTag(IndexTag& tag, std::string& error)
{
    const std::vector<dbfexpr::ExprField>& fields = Fields();
    dbfexpr::ExprError e;
    dbfexpr::ExprCompileOptions options;
    options.dateFormat = dbfexpr::ExprDateFormat(Settings().date.format);
    options.century = Settings().date.century;
    tag.key = dbfexpr::Expression::Compile(tag.spec.keyExpression, fields, e, options);
    if (!tag.key) {
        error = "Schlüsselausdruck \"" + tag.spec.keyExpression + "\": " + dbfexpr::ExprErrorText(e);
        return false;
    }
    std::size_t length = tag.key->KeyLength(&e);
    if (length == 0) {
        error = "Schlüsselausdruck \"" + tag.spec.keyExpression + "\": " + dbfexpr::ExprErrorText(e);
        return false;
    }
    tag.condition.reset();
    if (!tag.spec.forExpression.empty()) {
        tag.condition = dbfexpr::Expression::Compile(tag.spec.forExpression, fields, e, options);
        if (!tag.condition || tag.condition->Type() != dbfexpr::ExprType::Logical) {
            error = "Bedingung \"" + tag.spec.forExpression + "\": " +
                    (tag.condition ? std::string("kein logischer Ausdruck")
                                   : dbfexpr::ExprErrorText(e));
            tag.condition.reset();
            return false;
        }
    }
    return true;
}

bool TableIndexes::MakeKey(IndexTag& tag, const char* image, std::string& key)
{
    dbfexpr::ExprContext context = Context(0);
    return tag.key->MakeKey(reinterpret_cast<const std::uint8_t*>(image), table_.recordLength(),
                            context, key);
}

bool TableIndexes::Passes(IndexTag& tag, const char* image)
{
    if (!tag.condition) return true;
    dbfexpr::ExprContext context = Context(0);
    bool result = false;
    return tag.condition->EvaluateLogical(reinterpret_cast<const std::uint8_t*>(image),
                                          table_.recordLength(), context, result) &&
           result;
}

bool TableIndexes::BuildKeys(IndexTag& tag, dbfcdx::CdxKeySet& keys, const Progress& progress,
                             std::string& error)
{
    std::uint32_t count = table_.RecordCount();
    keys.Reserve(count);
    std::string key;
    dbfexpr::ExprContext context = Context(0);
    const auto size = table_.recordLength();
    if (progress) progress(0, count);
    // The scan waits on memory more than it computes: the bytes the
    // expressions read (and the deletion flag) are fetched some records ahead.
    std::vector<std::size_t> touched{0};
    for (const auto* e : {tag.key.get(), tag.condition.get()})
        if (e)
            for (const dbfexpr::ExprField& f : e->FieldsUsed()) touched.push_back(f.offset);
    const std::size_t ahead = 32 * std::size_t(size);
    bool ok = table_.ScanRecords(
        count,
        [&](std::uint32_t r, const char* image) {
            const auto* rec = reinterpret_cast<const std::uint8_t*>(image);
            const auto at = reinterpret_cast<std::uintptr_t>(image) + ahead;
            for (std::size_t o : touched) __builtin_prefetch(reinterpret_cast<const void*>(at + o));
            // The keys of records that wait for their run come with it.
            if (r == joiningRun_ || KeysWaitFor(r)) return;
            context.recNo = r;
            bool in = true;
            if (tag.condition && !tag.condition->EvaluateLogical(rec, size, context, in)) in = false;
            if (in) {
                if (!tag.key->MakeKey(rec, size, context, key)) key.clear();
                keys.Add(key, r);
            }
            if (progress && r % 1024 == 0) progress(r, count);
        },
        error);
    if (ok && progress) progress(count, count);
    return ok;
}

void TableIndexes::FollowTagLists()
{
    tagListBusy_.clear();
    if (table_.exclusive()) return;
    for (auto& f : files_) {
        if (!f->cdx) continue;
        try {
            // (The access reads the change counter, and the tag list with
            // the headers when it moved.)
            f->cdx->ReadAccess([] { return 0; });
        } catch (const dbfcdx::CdxBusy& e) {
            // The tags stay as known; the caller is told (and the file
            // answers busy at once for a while: no further wait).
            if (tagListBusy_.empty()) tagListBusy_ = BusyText(e);
            continue;
        } catch (const dbfcdx::CdxError&) {
            // Unreadable: the tags stay as known; the next read of the file
            // reports it.
            continue;
        }
        FollowTagList(*f);
    }
}

bool TableIndexes::ProductionChangesSeen(std::uint64_t& seen, std::string* error, bool* heldElsewhere)
{
    if (heldElsewhere) *heldElsewhere = false;
    if (!production_ || !production_->cdx || production_->tags.empty()) return false;
    dbfcdx::CdxFile& cdx = *production_->cdx;
    auto failed = [&](const dbfcdx::CdxError& e) {
        if (error) *error = "Indexdatei " + production_->path + " lässt sich nicht lesen: " + e.what();
        return false;
    };
    // Without the lock, for a read that needs no index, while another
    // process holds it to change the file: every change of another
    // process counts the counter up before its call returns.
    auto peek = [&] {
        try {
            seen = cdx.PeekChangesSeen();
        } catch (const dbfcdx::CdxError& e) {
            return failed(e);
        }
        *heldElsewhere = true;
        return true;
    };
    // (A held lock keeps every other process from changing the file.)
    if (!cdx.Held()) {
        if (heldElsewhere && cdx.WriterElsewhere()) return peek();
        try {
            cdx.ReadAccess([] { return 0; });
        } catch (const dbfcdx::CdxBusy& e) {
            // (It took the lock after the look above.)
            if (heldElsewhere) return peek();
            if (error) *error = BusyText(e);
            return false;
        } catch (const dbfcdx::CdxError& e) {
            return failed(e);
        }
    }
    seen = cdx.ChangesSeen();
    return true;
}

namespace {

// Whether the commits of the table whose production index is `file` go to
// its journal: a file read without page checks (their readers hold its
// trees against the records), where the engine keeps files of its own.
bool JournalsCommits(const IndexFile& file)
{
    if (Settings().keptFolder.empty() || !file.cdx) return false;
    if (file.cdx->OtherWriters()) return true;
    return std::any_of(file.tags.begin(), file.tags.end(),
                       [](const auto& t) { return t->tag && !t->tag->PageChecks(); });
}

void AddRecord(std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs, std::uint32_t recno)
{
    for (auto& [first, last] : runs) {
        if (recno >= first && recno <= last) return;
        if (recno == last + 1) {
            last = recno;
            return;
        }
    }
    runs.push_back({recno, recno});
}

}  // namespace

void TableIndexes::CountChange(std::uint32_t recno)
{
    if (table_.exclusive() || !production_ || !production_->cdx) return;
    dbfcdx::CdxFile& cdx = *production_->cdx;
    cdx.CountChange();
    if (!JournalsCommits(*production_)) return;
    FollowOwnCountUps(cdx);
    if (commitNote_.runs.size() <= kJournalRuns) AddRecord(commitNote_.runs, recno);
}

void TableIndexes::FollowOwnCountUps(const dbfcdx::CdxFile& cdx)
{
    // Another process changed the file since the note began: what this
    // process wrote before lies before that change, and no entry can
    // name it; the note begins where the change left the counter.
    if (commitNote_.open && commitNote_.changesSeen == cdx.ChangesSeen()) return;
    commitNote_ = CommitNote();
    commitNote_.open = true;
    commitNote_.counterBefore = cdx.OwnCountUpsFrom();
    commitNote_.changesSeen = cdx.ChangesSeen();
}

void TableIndexes::NoteCommit()
{
    if (!production_ || !production_->cdx || !JournalsCommits(*production_)) return;
    dbfcdx::CdxFile& cdx = *production_->cdx;
    // No wait for the entry: another process that changes the file now
    // would end its range anyway (readers then read the whole table).
    if (cdx.WriterElsewhere()) return;
    try {
        cdx.ReadAccess([&] {
            // (The access read the counter again: another process's change
            // since the note began shows in ChangesSeen.)
            FollowOwnCountUps(cdx);
            const std::uint32_t counter = cdx.ChangeCounterOnDisk();
            if (counter == commitNote_.counterBefore) return 0;
            CommittedChange change;
            change.counterBefore = commitNote_.counterBefore;
            change.counterAfter = counter;
            change.tooMany = commitNote_.runs.size() > kJournalRuns;
            if (!change.tooMany) change.runs = commitNote_.runs;
            if (!table_.FileStamp(change.status)) return 0;
            change.records = table_.RecordCount();
            JournalCommit(table_.path(), change);
            commitNote_.counterBefore = counter;
            commitNote_.runs.clear();
            return 0;
        });
        // The commit gave its lock back: the entry's access keeps it not,
        // or the readers beside would wait for this process to hand it over.
        if (cdx.Held()) cdx.ReleaseLease();
    } catch (const std::exception&) {
        // Busy, unreadable, no memory: no entry, so readers read the whole
        // table. (Also called from a table's destructor: nothing escapes.)
    }
}

std::string TableIndexes::ReadDefinition(const IndexTag& tag)
{
    const dbfexpr::ExprContext context = Context(0);
    return DefinitionOf(tag) + '\0' + (context.exact ? 'E' : '-') + (context.century ? 'C' : '-') +
           std::to_string(int(context.dateFormat));
}

bool TableIndexes::ProductionCounter(std::uint32_t& counter)
{
    if (!production_ || !production_->cdx) return false;
    try {
        counter = production_->cdx->ChangeCounterOnDisk();
    } catch (const dbfcdx::CdxError&) {
        return false;
    }
    return true;
}

bool TableIndexes::EntriesFollowJournal(IndexTag& tag, dbfexpr::QueryBitmap& records, std::uint32_t& counter,
                                        std::uint32_t count)
{
    if (!tag.tag || tag.tag->Unique() || pendingCount_ != 0 || joiningRun_ != 0 || records.Size() > count)
        return false;
    // (The journal first: where it cannot follow, the tree is walked and
    // held against the records, which reads them once, not here too.)
    TableState now;
    std::vector<std::uint32_t> changed;
    if (!StateNow(now) || now.records != count || !JournalNamesChanges(counter, now, changed) ||
        changed.size() > std::max<std::uint32_t>(count / 16, 64))
        return false;
    // What the records call for now, found record by record (CallOf reads
    // what the journal names since its last read).
    const RecordsCall& call = CallOf(tag);
    const std::string definition = ReadDefinition(tag);
    const TagRead* read = nullptr;
    for (const TagRead& t : lastRead_.tags)
        if (t.definition == definition) read = &t;
    if (!lastRead_.counterKnown || lastRead_.counter != now.counters.front() || !read || read->taken.size() != count ||
        call.count != read->count)
        return false;
    const std::uint32_t known = records.Size();
    records.Resize(count);
    for (std::uint32_t r = known + 1; r <= count; ++r) changed.push_back(r);
    for (const std::uint32_t r : changed) {
        if (r > count) continue;
        if (read->taken[r - 1])
            records.Set(r);
        else
            records.Clear(r);
    }
    // (Every record the condition takes in has its entry.)
    if (records.Count() != read->count) return false;
    counter = now.counters.front();
    ++entriesFollowed_;
    return true;
}

bool TableIndexes::JournalNamesChanges(std::uint32_t from, const TableState& now, std::vector<std::uint32_t>& changed)
{
    // One index file, the production one.
    if (!production_ || !production_->cdx || now.counters.size() != 1) return false;
    for (const auto& f : files_)
        if (f->cdx && f.get() != production_) return false;
    // Nobody but this engine moved the counter since its last write: a
    // program that does not know the record leaves it behind.
    std::uint32_t ownLastWrite = 0;
    try {
        if (!production_->cdx->OwnLastWriteOnDisk(ownLastWrite)) return false;
    } catch (const dbfcdx::CdxError&) {
        return false;
    }
    const std::uint32_t counter = now.counters.front();
    return ownLastWrite == counter &&
           JournalChanges(table_.path(), from, counter, now.status, now.records, changed);
}

void TableIndexes::FollowTagList(IndexFile& file)
{
    if (!TagListChanged(file)) return;
    std::string error;
    if (!Load(file, error)) pendingError_ = error;
}

bool TableIndexes::Load(IndexFile& file, std::string& error)
{
    ++generation_;
    file.tags.clear();
    file.tagList = file.cdx->TagListVersion();
    file.cdx->SetLeaseOwner(this);
    // (An index that covers another record count than the table's has
    // every tag rebuilt below.)
    file.cdx->SetTable(this);
    for (std::size_t i = 0; i < file.cdx->TagCount(); ++i) {
        dbfcdx::CdxTag& t = file.cdx->Tag(i);
        auto tag = std::make_unique<IndexTag>();
        tag->tag = &t;
        tag->spec.name = t.Name();
        tag->spec.keyExpression = t.KeyExpression();
        tag->spec.forExpression = t.ForExpression();
        tag->spec.unique = t.Unique();
        tag->spec.descending = t.Descending();
        tag->spec.keyLength = t.KeyLength();
        if (!CompileTag(*tag, error)) {
            error = "Index " + FileText(file.path) + ", Tag " + t.Name() + ": " + error;
            return false;
        }
        tag->spec.keyType = KeyTypeOf(tag->key->Type());
        tag->spec.keyLength = int(tag->key->KeyLength());
        t.SetKeyType(tag->spec.keyType);
        if (const auto damaged = file.damaged.find(t.Name()); damaged != file.damaged.end())
            tag->damage = damaged->second;
        file.tags.push_back(std::move(tag));
    }
    // Tags left half-changed are rebuilt now. A character tag built with
    // another sort-weight table waits: the program may hand the engine that
    // table right after opening (then the tag is usable as it is); else it
    // stays unused and is reported when an order asks for it.
    // A read-only opener cannot rebuild: its tags wait, reported unusable
    // when used, until a writer opens the table.
    if (!table_.writable()) return true;
    const std::uint32_t checksum = CurrentCollation().Checksum();
    std::vector<std::string> rebuild;
    bool untrusted = false;
    for (auto& tag : file.tags) {
        if (!tag->tag->NeedsRebuild()) continue;
        bool otherWeights = tag->spec.keyType == dbfcdx::CdxKeyType::Character &&
                            tag->tag->CollationChecksum() != checksum;
        if (otherWeights) continue;
        rebuild.push_back(tag->spec.name);
        untrusted = untrusted || tag->tag->TreeUntrusted();
    }
    // A rebuild in place never gives up the pages of a tree it cannot
    // follow (a change cut short in it): after every crash the file would
    // grow by another index. Where the table can be had alone the file is
    // made anew instead, as after damage; so too when an earlier repair
    // beside other processes left pages in no tree, another process found
    // damage it could not repair while others used the table, or a tree
    // carries no page checks or counts (another program's, an earlier
    // version's): until then such a tree is read with the checks that need
    // none.
    if (!remakeUnderWay_ && (untrusted || file.cdx->WantsRemaking())) {
        bool done = false;
        const bool loaded = RemakeAlone(file, done, error);
        if (done) return loaded;
    }
    // (Shared: an open that finds nothing to rebuild takes no write lock.)
    if (rebuild.empty()) return true;
    return file.cdx->Access([&] {
        for (const std::string& name : rebuild) {
            for (auto& tag : file.tags) {
                // Shared: another process may have rebuilt it meanwhile.
                if (tag->spec.name != name || !tag->tag->NeedsRebuild()) continue;
                dbfcdx::CdxKeySet keys(tag->spec.keyLength, PadOf(tag->spec.keyType));
                if (!BuildKeys(*tag, keys, nullptr, error)) return false;
                file.cdx->RebuildTag(tag->spec.name, std::move(keys));
            }
        }
        return true;
    });
}

bool TableIndexes::RemakeAlone(IndexFile& file, bool& done, std::string& error)
{
    done = false;
    if (file.cdx->InAccess()) return true;
    // A character tag built with another sort-weight table waits for it
    // (see Load): made anew, it would take the engine's table.
    const std::uint32_t checksum = CurrentCollation().Checksum();
    for (const auto& tag : file.tags)
        if (tag->spec.keyType == dbfcdx::CdxKeyType::Character && tag->tag->CollationChecksum() != 0 &&
            tag->tag->CollationChecksum() != checksum)
            return true;
    // Other processes may hold the file open: it stays, repaired in place
    // (its lost pages recorded in it for a later open).
    std::string othersUse;
    if (!table_.EnsureExclusiveUse(othersUse)) return true;
    struct Release {
        DbfTable& t;
        ~Release() { t.ReleaseExclusiveUse(); }
    } release{table_};
    done = true;
    std::string failed;
    // (The new file's load makes nothing anew again.)
    remakeUnderWay_ = true;
    const bool rebuilt = RebuildFile(file, openProgress_ ? *openProgress_ : Progress(), failed, true);
    remakeUnderWay_ = false;
    if (rebuilt) return true;
    if (file.cdx) {
        // (The new file is in place; reading it back failed.)
        error = failed;
        return false;
    }
    // The old file is as it was: opened again and repaired in place.
    try {
        file.cdx = dbfcdx::CdxFile::Open(file.path, false, CurrentCollation(), !table_.exclusive());
    } catch (const dbfcdx::CdxError& e) {
        error = failed + "; Indexdatei " + FileText(file.path) + ": " + e.what();
        return false;
    }
    remakeUnderWay_ = true;
    const bool loaded = Load(file, error);
    remakeUnderWay_ = false;
    return loaded;
}

bool TableIndexes::MakeUsable(IndexFile& file, IndexTag& tag, std::string& error)
{
    Settle();
    if (!tag.tag->NeedsRebuild()) return true;
    if (!table_.writable()) {
        error = "Index " + tag.spec.name + ": " + tag.tag->RebuildReason();
        return false;
    }
    std::string name = tag.spec.name;
    try {
        bool built = file.cdx->Access([&] {
            file.cdx->SetCollation(CurrentCollation());
            if (!tag.tag->NeedsRebuild()) return true;  // another process did it
            // A character tag built with another sort-weight table is left
            // as it is and reported: rebuilt for this table it would be lost
            // to the program that built it, which would rebuild it back.
            // Usable again under its own table; a reindex makes it anew.
            if (tag.tag->KeyType() == dbfcdx::CdxKeyType::Character &&
                tag.tag->CollationChecksum() != CurrentCollation().Checksum()) {
                error = "Index " + name + ": Der Index " + name +
                        " wurde mit einer anderen Sortiertabelle erstellt";
                return false;
            }
            dbfcdx::CdxKeySet keys(tag.spec.keyLength, PadOf(tag.spec.keyType));
            if (!BuildKeys(tag, keys, nullptr, error)) return false;
            file.cdx->RebuildTag(name, std::move(keys));
            file.cdx->Flush();
            return true;
        });
        return built && Load(file, error);
    } catch (const dbfcdx::CdxBusy& e) {
        error = BusyText(e);
        return false;
    } catch (const dbfcdx::CdxError& e) {
        error = "Indexdatei " + FileText(file.path) + ": " + e.what();
        MarkBroken(file, error);
        return false;
    }
}

void TableIndexes::CollationChanged()
{
    // Waiting keys go in with the sort-weight table they were appended
    // under (a tag set aside now would miss them if it became usable again).
    Settle();
    for (auto& f : files_) {
        if (!f->cdx) continue;
        f->cdx->SetCollation(CurrentCollation());
        ++generation_;
    }
}

bool TableIndexes::BecomeWritable(std::string& error)
{
    for (auto& f : files_) {
        if (!f->cdx) continue;
        try {
            f->cdx->ReopenWritable(f->path);
        } catch (const dbfcdx::CdxError& e) {
            error = e.what();
            return false;
        }
    }
    return true;
}

bool TableIndexes::OpenProduction(std::string& note, std::string& error, const Progress& progress)
{
    std::string path = SiblingPath(table_.path(), ".CDX");
    if (!Exists(path)) return true;
    std::string why;
    bool busy = false;
    struct Showing {
        const Progress*& shown;
        ~Showing() { shown = nullptr; }
    } showing{openProgress_};
    openProgress_ = progress ? &progress : nullptr;
    IndexFile* file = OpenFile(path, why, &busy);
    if (file && !table_.writable() && file->cdx && file->cdx->CutShort()) {
        // Every tag must be made anew, which a read-only opener cannot do:
        // the table opens without the index, as with one it cannot read,
        // until a writer rebuilds it.
        note += (note.empty() ? "" : "; ") + std::string("Indexdatei ") + FileText(path) +
                " muss neu aufgebaut werden (" +
                file->cdx->CutShortReason() + "); die Tabelle ist ohne Index geöffnet";
        Release(file);
        return true;
    }
    if (file) {
        file->production = true;
        production_ = file;
        RecordOtherWriters();
        const std::string others = OtherWritersNote(*file);
        if (!others.empty()) note += (note.empty() ? "" : "; ") + others;
        return true;
    }
    // Another process keeps the file's lock: it is sound and in use, and
    // the table without it would take records no tag holds.
    if (busy) {
        error = why;
        return false;
    }
    // The tag definitions cannot be read: set the file aside so the table
    // opens; whoever needs the tags builds them again. Only while the table
    // is held exclusively: another process may be using the file (one read
    // error on a share says nothing about the file it reads fine), and two
    // programs must never keep two indexes of one table. A read-only or
    // shared opener leaves the file where it is and opens the table without
    // it.
    std::string inUse;
    if (!table_.writable()) {
        note += (note.empty() ? "" : "; ") + why + "; die Tabelle ist ohne Index geöffnet";
        return true;
    }
    if (!table_.EnsureExclusiveUse(inUse)) {
        // Changes made here would be missing from the index the others
        // keep: the table is read only for this opener.
        const std::string reason = why + "; die Tabelle ist ohne Index und nur zum Lesen geöffnet, "
                                         "die Indexdatei bleibt, solange andere Programme die Tabelle benutzen";
        table_.RefuseWrites(reason);
        note += (note.empty() ? "" : "; ") + reason;
        return true;
    }
    struct Release {
        DbfTable& t;
        ~Release() { t.ReleaseExclusiveUse(); }
    } release{table_};
    std::string aside = path + ".bad";
    if (!RenameFile(path, aside)) {
        note += (note.empty() ? "" : "; ") + why + "; die Indexdatei lässt sich nicht nach " +
                FileText(aside) + " verschieben (" + ErrnoText() + "), die Tabelle ist ohne Index geöffnet";
        return true;
    }
    note += (note.empty() ? "" : "; ") + why + "; die Indexdatei wurde nach " + FileText(aside) +
            " verschoben";
    return true;
}

IndexFile* TableIndexes::OpenFile(const std::string& path, std::string& error, bool* busy)
{
    Settle();
    for (auto& f : files_)
        if (f->path == path) {
            ++f->users;
            return f.get();
        }
    // A FIFO or device of the name would keep the open (or the first read)
    // waiting for ever.
    std::string notFile;
    if (NoRegularFile(path, notFile)) {
        error = "Indexdatei " + FileText(path) + " lässt sich nicht öffnen: " + notFile;
        return nullptr;
    }
    auto file = std::make_unique<IndexFile>();
    file->path = path;
    // A read error is tried once more before the file counts as damaged (a
    // network share may fail one read).
    for (int attempt = 0;; ++attempt) {
        try {
            file->cdx = dbfcdx::CdxFile::Open(path, !table_.writable(), CurrentCollation(),
                                              !table_.exclusive());
            if (!Load(*file, error)) return nullptr;
            break;
        } catch (const dbfcdx::CdxBusy& e) {
            error = BusyText(e);
            if (busy) *busy = true;
            return nullptr;
        } catch (const dbfcdx::CdxError& e) {
            file->cdx.reset();
            if (attempt == 0) continue;
            error = "Indexdatei " + FileText(path) + " ist beschädigt: " + e.what();
            return nullptr;
        }
    }
    file->users = 1;
    files_.push_back(std::move(file));
    return files_.back().get();
}

IndexFile* TableIndexes::CreateFile(const std::string& path, std::string& error)
{
    Settle();
    auto file = std::make_unique<IndexFile>();
    file->path = path;
    try {
        file->cdx = dbfcdx::CdxFile::Create(path, CurrentCollation());
        file->cdx->SetTable(this);
        file->cdx->SetShared(!table_.exclusive());
    } catch (const dbfcdx::CdxError& e) {
        error = "Indexdatei " + FileText(path) + " lässt sich nicht anlegen: " + e.what();
        return nullptr;
    }
    file->users = 1;
    ++generation_;
    files_.push_back(std::move(file));
    return files_.back().get();
}

void TableIndexes::Release(IndexFile* file)
{
    if (!file || file->production || --file->users > 0) return;
    Settle();  // the file gets the keys of the records appended while it was open
    std::string ignored;
    try {
        file->cdx->Flush();
    } catch (const dbfcdx::CdxError&) {
    }
    ++generation_;
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [&](const auto& f) { return f.get() == file; }),
                 files_.end());
}

IndexTag* TableIndexes::CreateTag(IndexFile* file, const std::string& path,
                                  const std::string& name, const std::string& keyExpression,
                                  const std::string& forExpression, bool unique, bool descending,
                                  const Progress& progress, std::string& error)
{
    Settle();
    if (!table_.writable()) {
        error = "Tabelle " + table_.path() + " ist schreibgeschützt geöffnet";
        return nullptr;
    }
    IndexTag fresh;
    fresh.spec.name = name;
    fresh.spec.keyExpression = keyExpression;
    fresh.spec.forExpression = forExpression;
    fresh.spec.unique = unique;
    fresh.spec.descending = descending;
    if (name.empty() || name.size() > 10) {
        error = "Ungültiger Tagname \"" + name + "\"";
        return nullptr;
    }
    if (!CompileTag(fresh, error)) return nullptr;
    fresh.spec.keyType = KeyTypeOf(fresh.key->Type());
    fresh.spec.keyLength = int(fresh.key->KeyLength());
    dbfcdx::CdxKeySet keys(fresh.spec.keyLength, PadOf(fresh.spec.keyType));
    if (!BuildKeys(fresh, keys, progress, error)) return nullptr;
    try {
        if (!file) {
            if (!production_) {
                auto created = std::make_unique<IndexFile>();
                created->path = path;
                created->production = true;
                created->cdx = dbfcdx::CdxFile::Create(path, CurrentCollation());
                created->cdx->SetTable(this);
                // Shared: other processes may open the new file at once; it
                // is used under its lock from the start, as one opened.
                created->cdx->SetShared(!table_.exclusive());
                files_.insert(files_.begin(), std::move(created));
                production_ = files_.front().get();
                if (!table_.MarkProductionIndex(true, error)) return nullptr;
            }
            file = production_;
        }
        file->cdx->Access([&] {
            file->cdx->SetCollation(CurrentCollation());
            file->cdx->AddTag(fresh.spec, std::move(keys));
            file->cdx->Flush();
            return 0;
        });
        if (!Load(*file, error)) return nullptr;
    } catch (const dbfcdx::CdxBusy& e) {
        error = BusyText(e);
        return nullptr;
    } catch (const dbfcdx::CdxError& e) {
        error = std::string("Indexdatei ") + (file ? file->path : path) + ": " + e.what();
        return nullptr;
    }
    for (auto& t : file->tags)
        if (dbf::UpperAscii(t->spec.name) == dbf::UpperAscii(name)) return t.get();
    error = "Tag " + name + " fehlt nach dem Anlegen";
    return nullptr;
}

bool TableIndexes::RebuildFile(IndexFile& file, const Progress& progress, std::string& error,
                               bool keepMachineOrder)
{
    Settle();
    if (!table_.writable()) {
        error = "Tabelle " + table_.path() + " ist schreibgeschützt geöffnet";
        return false;
    }
    // The file is replaced by a new one: no other process may hold the old
    // one open meanwhile, and nobody may be in the middle of using it here.
    if (file.cdx && file.cdx->InAccess()) {
        error = "Indexdatei " + FileText(file.path) + " wird gerade benutzt und wird später neu aufgebaut";
        return false;
    }
    if (!table_.EnsureExclusiveUse(error)) {
        error = "Indexdatei " + FileText(file.path) + " kann nicht neu aufgebaut werden, solange andere "
                "Programme die Tabelle benutzen: " + error;
        return false;
    }
    struct Release {
        DbfTable& t;
        ~Release() { t.ReleaseExclusiveUse(); }
    } release{table_};
    std::vector<dbfcdx::CdxTagSpec> specs;
    for (auto& t : file.tags) {
        specs.push_back(t->spec);
        specs.back().machineOrder = keepMachineOrder && t->tag && t->spec.keyType == dbfcdx::CdxKeyType::Character &&
                                    t->tag->CollationChecksum() == 0;
    }
    ++generation_;
    // The new file is built beside the old one and replaces it when it is
    // complete and on disk: a crash during the build never leaves a file
    // with some of the tags missing.
    const std::string building = file.path + ".tm$";
    auto build = [&]() {
        file.tags.clear();
        file.cdx.reset();
        file.cdx = dbfcdx::CdxFile::Create(building, CurrentCollation());
        file.cdx->SetTable(this);
        for (const auto& spec : specs) {
            IndexTag tag;
            tag.spec = spec;
            if (!CompileTag(tag, error)) return false;
            dbfcdx::CdxKeySet keys(spec.keyLength, PadOf(spec.keyType));
            if (!BuildKeys(tag, keys, progress, error)) return false;
            file.cdx->AddTag(spec, std::move(keys));
        }
        file.cdx->Flush();
        file.cdx->Sync();
        file.cdx->SetShared(!table_.exclusive());
        if (RenameFile(building, file.path)) return true;
        error = "Indexdatei " + FileText(file.path) + " lässt sich nicht ersetzen: " + ErrnoText();
        return false;
    };
    try {
        if (build()) {
            file.damaged.clear();
            return Load(file, error);
        }
    } catch (const dbfcdx::CdxError& e) {
        error = "Indexdatei " + FileText(file.path) + ": " + e.what();
    }
    file.tags.clear();
    file.cdx.reset();
    UnlinkFile(building);
    return false;
}

bool TableIndexes::RebuildAll(const Progress& progress, std::string& error)
{
    for (auto& f : files_)
        if (!RebuildFile(*f, progress, error)) return false;
    return true;
}

bool TableIndexes::Flush(std::string& error)
{
    Settle();
    if (FailedOutsideCalls(error)) return false;
    for (auto& f : files_) {
        // Shared: a file whose write lock this process does not hold has
        // nothing unwritten (an access that leaves changes keeps the lock),
        // and needs no lock to be asked for: a commit with nothing to write
        // is never busy, not even while another process reads.
        if (f->cdx && f->cdx->Shared() && !f->cdx->WriteLocked()) continue;
        try {
            // Shared: a lock held across calls goes back with what it kept
            // written (a commit then syncs without keeping other processes
            // waiting); within an access the pages are written under it.
            if (f->cdx && !f->cdx->Broken() && f->cdx->Held() && !f->cdx->InAccess()) {
                try {
                    f->cdx->Flush();
                } catch (const dbfcdx::CdxError& e) {
                    // The lock went back with a write failed: the dirty
                    // marks on disk make every process rebuild the file.
                    // Reported here and made anew at once, so the next
                    // call does not report the same failure again.
                    if (!f->cdx->Broken()) throw;
                    const std::string why = e.what();
                    error = "Indexdatei " + FileText(f->path) + ": " + why + "; der Index wird neu aufgebaut";
                    MarkBroken(*f, why);
                    return false;
                }
            } else if (f->cdx && !f->cdx->Broken())
                f->cdx->Access([&] {
                    f->cdx->Flush();
                    return 0;
                });
        } catch (const dbfcdx::CdxBusy& e) {
            error = BusyText(e);
            return false;
        } catch (const dbfcdx::CdxError& e) {
            error = "Indexdatei " + FileText(f->path) + ": " + e.what();
            return false;
        }
    }
    return true;
}

bool TableIndexes::Sync(std::string& error)
{
    if (!Flush(error)) return false;
    for (auto& f : files_) {
        try {
            if (f->cdx && !f->cdx->Broken()) f->cdx->SyncChanges();
        } catch (const dbfcdx::CdxError& e) {
            error = "Indexdatei " + FileText(f->path) + ": " + e.what();
            return false;
        }
    }
    return true;
}

bool TableIndexes::AccessFrom(const std::vector<IndexFile*>& files, std::size_t i,
                              const std::function<bool()>& f)
{
    while (i < files.size() && !files[i]->cdx) ++i;
    if (i == files.size()) return f();
    return files[i]->cdx->Access([&] { return AccessFrom(files, i + 1, f); });
}

bool TableIndexes::FailedOutsideCalls(std::string& error)
{
    // (Keys still waiting: a file could not be made anew without them; the
    // change that puts them in meets the broken file and remakes it.)
    if (pendingCount_) return false;
    for (auto& file : files_) {
        if (!file->cdx || !file->cdx->Broken() || file->cdx->InAccess()) continue;
        // A write failed while the lock went back between the program's
        // calls (its dirty marks stay on disk: every process rebuilds the
        // file). This call reports it, the file is made anew.
        const std::string why = file->cdx->BrokenReason();
        error = "Indexdatei " + file->path + ": " + why + "; der Index wird neu aufgebaut";
        MarkBroken(*file, why);
        return true;
    }
    return false;
}

bool TableIndexes::FailedInBackground(std::string& error)
{
    for (const auto& file : files_)
        if (file->cdx && file->cdx->InAccess()) return false;
    if (!deferredBroken_.empty()) {
        const Deferred& first = deferredBroken_.front();
        error = "Indexdatei " + first.file->path + ": " + first.why + "; der Index wird neu aufgebaut";
        RebuildDeferred();
        return true;
    }
    return FailedOutsideCalls(error);
}

bool TableIndexes::AccessAll(const std::function<bool()>& f, std::string& error)
{
    if (FailedOutsideCalls(error)) return false;
    // A file lost to a failed change is opened again first: a record
    // written without it would be missing from the index the others use.
    for (auto& file : files_)
        if (!file->cdx && !file->lost.empty() && !Reopen(*file, error)) return false;
    // (Keys that wait are settled by the write itself when it is not the
    // one of the record they wait for.)
    bool done = false, result = false;
    try {
        // In the order of their paths: every process takes the locks of
        // several files in one order, so none waits for another in a circle.
        std::vector<IndexFile*> files;
        for (auto& file : files_) files.push_back(file.get());
        std::sort(files.begin(), files.end(),
                  [](const IndexFile* a, const IndexFile* b) { return a->path < b->path; });
        AccessFrom(files, 0, [&] {
            done = true;
            return result = f();
        });
        RebuildDeferred();
        return result;
    } catch (const dbfcdx::CdxError& e) {
        // Another process keeps a lock: nothing was written, the files are
        // sound; the caller reports the table as busy.
        if (const auto* busy = dynamic_cast<const dbfcdx::CdxBusy*>(&e); busy && !done) {
            error = BusyText(*busy);
            return false;
        }
        // An index file could not be read again or written: derived data,
        // made anew from the table.
        for (auto& file : files_)
            if (file->cdx && (file->cdx->Broken() || !done)) MarkBroken(*file, e.what());
        return done ? result : f();
    }
}

std::string TableIndexes::BusyText(const dbfcdx::CdxBusy& busy) const
{
    return BusyMessage(table_.path(), busy.Path(), busy.Cause());
}

namespace {
// Damage found in what was read (not a read that failed, which may succeed
// when tried again): the tag read is refused where the file stays.
// (A copy: the file's tags go while it is made anew.)
std::string DamagedTag(const dbfcdx::CdxError& why, const std::string& tag)
{
    return dynamic_cast<const dbfcdx::CdxReadFailed*>(&why) || dynamic_cast<const dbfcdx::CdxRefreshFailed*>(&why)
               ? std::string()
               : tag;
}
}  // namespace

void TableIndexes::RebuildAfterError(IndexFile& file, const dbfcdx::CdxError& why, std::string tag)
{
    if (dynamic_cast<const dbfcdx::CdxBusy*>(&why))
        return;
    MarkBroken(file, why.what(), DamagedTag(why, tag));
}

std::string TableIndexes::ReadFailed(IndexFile& file, const dbfcdx::CdxError& why, std::string tag)
{
    const std::string reason = "Indexdatei " + FileText(file.path) + " lässt sich nicht lesen: " + why.what();
    const std::string outcome = MarkBroken(file, why.what(), DamagedTag(why, tag));
    TakeError();  // (told by this call, with the read's reason)
    return reason + "; " + outcome;
}

void TableIndexes::RebuildDeferred()
{
    auto broken = std::exchange(deferredBroken_, {});
    for (const Deferred& d : broken)
        for (auto& f : files_)
            if (f.get() == d.file) MarkBroken(*d.file, d.why, d.tag);
}

bool TableIndexes::MarkChanging(std::string& error)
{
    for (auto& f : files_) {
        try {
            if (f->cdx) f->cdx->MarkChanging();
        } catch (const dbfcdx::CdxError& e) {
            error = "Indexdatei " + FileText(f->path) + ": " + e.what();
            return false;
        }
    }
    return true;
}

bool TableIndexes::MarkForRebuild(std::string& error)
{
    Settle();
    for (auto& f : files_) {
        try {
            if (f->cdx) f->cdx->MarkForRebuild("die Satznummern der Tabelle ändern sich");
        } catch (const dbfcdx::CdxError& e) {
            error = "Indexdatei " + FileText(f->path) + ": " + e.what();
            return false;
        }
    }
    return true;
}

namespace {
// What becomes of a damaged index file while other programs use the table.
const char* const kRebuiltWhenAlone = "der Index wird neu aufgebaut, sobald ein Programm das Album allein öffnet";
}  // namespace

std::string TableIndexes::RebuildOutlook(IndexFile& file)
{
    if (!table_.writable()) return "Neuaufbau fehlgeschlagen: Tabelle " + table_.path() + " ist schreibgeschützt geöffnet";
    // A change cut short leaves dirty marks: every process rebuilds the tags
    // in place. Else the file is made anew where the table is had alone.
    if (table_.exclusive() || (file.cdx && file.cdx->Broken())) return "der Index wird neu aufgebaut";
    std::string error;
    if (!table_.EnsureExclusiveUse(error)) return kRebuiltWhenAlone;
    table_.ReleaseExclusiveUse();
    return "der Index wird neu aufgebaut";
}

std::string TableIndexes::MarkBroken(IndexFile& file, const std::string& why, std::string damagedTag)
{
    // Inside an access of the file it cannot be replaced: after it.
    if (file.cdx && file.cdx->InAccess()) {
        deferredBroken_.push_back({&file, why, damagedTag});
        return RebuildOutlook(file);
    }
    // Derived data: make the file anew from the table.
    std::string error;
    if (RebuildFile(file, nullptr, error)) return "der Index wurde aus der Tabelle neu aufgebaut";
    // A change cut short left the tags' dirty marks (every process rebuilds
    // them); damage found by a read left none.
    const bool cutShort = file.cdx && file.cdx->Broken();
    ++generation_;
    file.tags.clear();
    file.cdx.reset();
    // Other programs using the table keep it from being made anew as a
    // whole. That is no failure of its own (the file is rebuilt in place
    // below, or at the next open that has the table alone), and the
    // failure told stays the change's: never the album reported busy when
    // its disk failed.
    const bool othersUseTable = BusyKindOf(error) != BusyKind::None;
    const std::string failed = "Indexdatei " + FileText(file.path) + ": " + why + "; ";
    std::string outcome = !othersUseTable ? "Neuaufbau fehlgeschlagen: " + error
                          : cutShort      ? "der Index wird neu aufgebaut"
                                          : kRebuiltWhenAlone;
    pendingError_ = failed + outcome;
    // (Refused until the file is made anew: see IndexTag::damage.)
    if (!cutShort && !damagedTag.empty()) file.damaged[damagedTag] = failed + outcome;
    // Shared with other processes (so not rebuilt as a whole): the file is
    // read again; the dirty mark the failed change left makes every tag be
    // rebuilt in place, under the lock, and this process keeps its keys in
    // step from then on. Damage a read found stays: the file records it,
    // and the next open that has the table alone makes the file anew. A
    // reader, which rebuilds nothing, reads it again too: its tags stay
    // listed, and each read that meets the damage reports it. Else it is
    // tried again at the next use.
    if ((!table_.exclusive() || !table_.writable()) && Reopen(file, error)) {
        if (othersUseTable && !cutShort) {
            try {
                file.cdx->NoteDamage();
            } catch (const dbfcdx::CdxError&) {
                // (Busy, or not written: the next read that meets the
                // damage records it.)
            }
        }
        return outcome;
    }
    if (othersUseTable) {
        outcome = BusyKindOf(error) == BusyKind::None
                      ? "er lässt sich nicht wieder öffnen: " + error
                      : "er wird bei seiner nächsten Benutzung wieder geöffnet und neu aufgebaut";
        pendingError_ = failed + outcome;
    }
    file.lost = pendingError_;
    return outcome;
}

bool TableIndexes::Reopen(IndexFile& file, std::string& error)
{
    if (file.cdx) return true;
    ++generation_;
    // (A FIFO or device of the name would keep the open waiting.)
    std::string notFile;
    if (NoRegularFile(file.path, notFile)) {
        error = "Indexdatei " + FileText(file.path) + " lässt sich nicht öffnen: " + notFile;
    } else {
        try {
            file.cdx = dbfcdx::CdxFile::Open(file.path, !table_.writable(), CurrentCollation(),
                                              !table_.exclusive());
            if (!Load(file, error)) file.cdx.reset();
        } catch (const dbfcdx::CdxBusy& e) {
            error = BusyText(e);
            file.cdx.reset();
        } catch (const dbfcdx::CdxError& e) {
            error = "Indexdatei " + FileText(file.path) + ": " + e.what();
            file.cdx.reset();
        }
    }
    if (!file.cdx) {
        file.tags.clear();
        return false;
    }
    // The calls that failed meanwhile reported the loss; the index is
    // whole again.
    if (!file.lost.empty() && pendingError_ == file.lost) pendingError_.clear();
    file.lost.clear();
    return true;
}


bool TableIndexes::Follows(const char* oldImage, const char* newImage) const
{
    for (const auto& f : files_) {
        if (!f->cdx) continue;
        for (const auto& t : f->tags)
            if (!SameInputs(t->key.get(), oldImage, newImage) ||
                !SameInputs(t->condition.get(), oldImage, newImage))
                return true;
    }
    return false;
}

void TableIndexes::RecordWritten(std::uint32_t recno, const char* oldImage, const char* newImage)
{
    const std::size_t size = table_.recordLength();
    // An appended record is usually filled by the writes that follow it
    // (fields, memos): its keys go into the tags once it settles, not as a
    // blank record first.
    if (pendingCount_ && recno >= pendingFirst_ && recno - pendingFirst_ < pendingCount_) {
        std::memcpy(pendingImages_.data() + (recno - pendingFirst_) * size, newImage, size);
        return;
    }
    // Shared: the keys wait only while every index file is held (within the
    // append's access, and kept held after it while they wait); another
    // process could otherwise write the record before they are in.
    if (!oldImage && (table_.exclusive() || AllInAccess())) {
        // The next record of the run joins it, up to 1024 records or 4 MB.
        const std::size_t most = std::clamp<std::size_t>((std::size_t(4) << 20) / std::max<std::size_t>(size, 1), 1, 1024);
        if (!pendingCount_ || recno != pendingFirst_ + pendingCount_ || pendingCount_ >= most) {
            // The record is in the table already: an index file that the
            // run before makes anew from the table (it failed) leaves the
            // record to its own run, or its blank key would stay.
            joiningRun_ = recno;
            Settle();
            joiningRun_ = 0;
            pendingFirst_ = recno;
        }
        pendingImages_.insert(pendingImages_.end(), newImage, newImage + size);
        ++pendingCount_;
        return;
    }
    Settle();
    Apply(recno, oldImage, newImage);
}

void TableIndexes::Settle()
{
    if (!pendingCount_) return;
    auto settle = [this] {
        if (!pendingCount_) return true;  // settled on the way (see below)
        const std::uint32_t first = std::exchange(pendingFirst_, 0);
        const std::uint32_t count = std::exchange(pendingCount_, 0);
        std::vector<char> images = std::exchange(pendingImages_, {});
        ApplyAppended(first, count, images.data());
        // The buffer serves the next run.
        if (pendingImages_.empty()) {
            images.clear();
            pendingImages_ = std::move(images);
        }
        return true;
    };
    if (table_.exclusive()) {
        settle();
        return;
    }
    // Shared: the keys stop waiting only once every index file is in this
    // access. Taking a held file may hand it to a waiting process first;
    // that release settles the keys itself, under the lock still held (so a
    // lock that stays busy afterwards leaves none waiting: the failure is
    // the next change's to report).
    std::string busy;
    AccessAll(settle, busy);
}

void TableIndexes::Apply(std::uint32_t recno, const char* oldImage, const char* newImage)
{
    std::string& oldKey = oldKey_;
    std::string& newKey = key_;
    dbfexpr::ExprContext context = Context(recno);
    const auto size = table_.recordLength();
    const auto* oldRec = reinterpret_cast<const std::uint8_t*>(oldImage);
    const auto* newRec = reinterpret_cast<const std::uint8_t*>(newImage);
    auto passes = [&](IndexTag& t, const std::uint8_t* rec) {
        bool result = false;
        return !t.condition || (t.condition->EvaluateLogical(rec, size, context, result) && result);
    };
    auto makeKey = [&](IndexTag& t, const std::uint8_t* rec, std::string& key) {
        if (!t.key->MakeKey(rec, size, context, key)) key.clear();
    };
    ChangeUsableTags([&](IndexTag& t, bool apply) {
        // Most writes leave most tags' fields alone (a memo stored, one
        // field edited): nothing to do for those.
        if (oldImage && SameInputs(t.key.get(), oldImage, newImage) &&
            SameInputs(t.condition.get(), oldImage, newImage))
            return false;
        bool oldIn = oldImage && passes(t, oldRec);
        bool newIn = passes(t, newRec);
        if (!oldIn && !newIn) return false;
        if (oldIn) makeKey(t, oldRec, oldKey);
        if (newIn) makeKey(t, newRec, newKey);
        if (oldIn && newIn && oldKey == newKey) return false;
        if (apply) {
            if (oldIn) t.tag->Delete(oldKey, recno);
            if (newIn) t.tag->Insert(newKey, recno);
        }
        return true;
    });
}

void TableIndexes::ChangeUsableTags(const TagChange& change)
{
    for (auto& f : files_) {
        if (!f->cdx) continue;
        try {
            // Shared: one access per file, under its lock and with what
            // other processes changed read first.
            f->cdx->Access([&] {
                // Tags another process added since are kept in step too.
                FollowTagList(*f);
                for (auto& t : f->tags) {
                    // A tag waiting for its rebuild is made from the table
                    // then. One set aside for another sort-weight table is
                    // left as it is (header and pages) by a write that
                    // changes none of its keys, so it stays usable for the
                    // program that built it; one whose keys the write
                    // changes no longer follows the table and must be
                    // rebuilt too.
                    if (!t->tag->NeedsRebuild()) change(*t, true);
                    else if (t->tag->SetAsideForCollation() && change(*t, false)) t->tag->MissedChange();
                }
                return 0;
            });
        } catch (const dbfcdx::CdxError& e) {
            // The change reached some tags and not others (a damaged page
            // met on the way), and the record is in the table: no tag of the
            // file is trusted to follow the table any more. Their dirty
            // marks have every process that uses the file rebuild them (in
            // place, under the lock, where the file cannot be made anew),
            // never a clean index without the record's keys.
            if (!dynamic_cast<const dbfcdx::CdxBusy*>(&e) && f->cdx) {
                try {
                    f->cdx->MarkForRebuild(e.what());
                } catch (const dbfcdx::CdxError&) {
                    // (Not written: the file is broken all the same.)
                }
            }
            MarkBroken(*f, e.what());
        }
    }
}

const TableIndexes::AppendedKeys& TableIndexes::KeysOfAppended(IndexTag& tag, std::uint32_t first,
                                                               std::uint32_t count,
                                                               const char* images,
                                                               dbfexpr::ExprContext& context)
{
    // Tags of one key expression (the album has each twice, with two FOR
    // conditions) share the keys and their order.
    const int length = tag.tag->KeyLength();
    const dbfcdx::CdxKeyType type = tag.tag->KeyType();
    const std::uint32_t collation =
        type == dbfcdx::CdxKeyType::Character ? tag.tag->CollationChecksum() : 0;
    for (std::size_t g = 0; g < appendedKeysUsed_; ++g) {
        const AppendedKeys& keys = appendedKeys_[g];
        if (keys.keyLength == length && keys.keyType == type && keys.collation == collation &&
            keys.keyExpression == tag.spec.keyExpression)
            return keys;
    }
    if (appendedKeysUsed_ == appendedKeys_.size()) appendedKeys_.emplace_back();
    AppendedKeys& keys = appendedKeys_[appendedKeysUsed_++];
    keys.keyExpression = tag.spec.keyExpression;
    keys.keyLength = length;
    keys.keyType = type;
    keys.collation = collation;
    const std::size_t size = table_.recordLength();
    const std::size_t width = std::size_t(length);
    keys.keys.resize(std::size_t(count) * width);
    for (std::uint32_t i = 0; i < count; ++i) {
        context.recNo = first + i;
        const auto* rec = reinterpret_cast<const std::uint8_t*>(images + i * size);
        if (!tag.key->MakeKey(rec, size, context, key_)) key_.clear();
        tag.tag->FormKeyInto(key_, stored_);
        std::memcpy(keys.keys.data() + i * width, stored_.data(), width);
    }
    // In (key, record) order; the places ascend with the record numbers.
    dbfcdx::CdxSortKeys(keys.keys.data(), count, length, nullptr, keys.order);
    return keys;
}

const std::vector<char>& TableIndexes::FilterOfAppended(IndexTag& tag, std::uint32_t first,
                                                        std::uint32_t count, const char* images,
                                                        dbfexpr::ExprContext& context)
{
    for (std::size_t g = 0; g < appendedFiltersUsed_; ++g)
        if (appendedFilters_[g].forExpression == tag.spec.forExpression)
            return appendedFilters_[g].in;
    if (appendedFiltersUsed_ == appendedFilters_.size()) appendedFilters_.emplace_back();
    AppendedFilter& filter = appendedFilters_[appendedFiltersUsed_++];
    filter.forExpression = tag.spec.forExpression;
    filter.in.assign(count, 0);
    const std::size_t size = table_.recordLength();
    for (std::uint32_t i = 0; i < count; ++i) {
        context.recNo = first + i;
        const auto* rec = reinterpret_cast<const std::uint8_t*>(images + i * size);
        bool result = false;
        filter.in[i] = tag.condition->EvaluateLogical(rec, size, context, result) && result;
    }
    return filter.in;
}

void TableIndexes::ApplyAppended(std::uint32_t first, std::uint32_t count, const char* images)
{
    appendedKeysUsed_ = 0;
    appendedFiltersUsed_ = 0;
    dbfexpr::ExprContext context = Context(first);
    ChangeUsableTags([&](IndexTag& t, bool apply) {
        const char* in =
            t.condition ? FilterOfAppended(t, first, count, images, context).data() : nullptr;
        if (!apply) return !in || std::any_of(in, in + count, [](char inTag) { return inTag != 0; });
        const AppendedKeys& keys = KeysOfAppended(t, first, count, images, context);
        // In (key, record) order: each insert lands in or next to the leaf
        // of the one before; of equal keys in a unique tag the lowest record
        // number comes first and stays.
        const std::size_t width = std::size_t(keys.keyLength);
        for (std::uint32_t i : keys.order)
            if (!in || in[i])
                t.tag->InsertStored(std::string_view(keys.keys.data() + i * width, width), first + i);
        return true;
    });
}

void TableIndexes::TableRebuilt()
{
    pendingFirst_ = pendingCount_ = 0;  // the rebuild reads every record
    pendingImages_.clear();
    std::string error;
    const Progress* progress = table_.activeProgress();
    if (!RebuildAll(progress ? *progress : Progress(), error)) pendingError_ = error;
}

}  // namespace dbf

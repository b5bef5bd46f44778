// The dbe_ functions of index files, tags, orders, seeks and scopes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dbf/dbe.h"
#include "platform/dbf/dbe_internal.h"
#include "platform/dbf/dbf_table.h"
#include "platform/dbf/engine_settings.h"
#include "platform/dbf/expr_key.h"
#include "platform/dbf/field_codec.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/table_indexes.h"
#include "platform/dbf/work_area.h"

using namespace dbf;
using namespace dbf::engine;

// ---------------------------------------------------------------------------
// Indexes and orders
// ---------------------------------------------------------------------------

namespace {

// Null or empty `file` gives the table's sibling with the ".CDX" extension. A name without an
// extension gets ".CDX" appended, so "ORDERS" becomes "ORDERS.CDX". A name that has an extension
// is kept as given.
std::string IndexPath(WorkArea* a, const char* file)
{
    std::string path = file ? file : "";
    if (path.empty()) return SiblingPath(a->table().path(), ".CDX");
    if (!HasExtension(path)) path += ".CDX";
    return path;
}

// The order (1-based) of `tag` in `file` among the area's orders, 0 when none.
int OrderOf(WorkArea* a, IndexFile* file, const std::string& tag)
{
    // Uses ListOrders directly rather than KnownOrders, so a busy tag list sets no error here. A
    // match needs the same IndexFile pointer and the same name compared in upper case, so a tag of
    // the same name in another file does not count.
    auto orders = a->ListOrders();
    for (std::size_t i = 0; i < orders.size(); ++i)
        if (orders[i].file == file && UpperAscii(orders[i].tag->spec.name) == UpperAscii(tag))
            return int(i + 1);
    return 0;
}

// The order's reference (0 = the current order); null past the last.
const WorkArea::OrderRef* OrderAt(WorkArea* a, int order, std::vector<WorkArea::OrderRef>& orders)
{
    // The returned pointer points into the caller's `orders`, so it is valid only while that
    // vector lives unchanged. With no current order, order 0 resolves to 0 and gives null. With
    // three orders, order 4 also gives null.
    orders = KnownOrders(a);
    if (order == 0) order = a->orderNumber();
    if (order < 1 || std::size_t(order) > orders.size()) return nullptr;
    return &orders[std::size_t(order - 1)];
}

// The result lives in Engine::tagText, which the five getters and dbe_KeyData all share, so each
// call overwrites the text an earlier call returned. No area or no such order gives an empty
// string.
const char* OrderText(int order, int what)
{
    Engine& e = E();
    e.tagText.clear();
    WorkArea* a = Current();
    std::vector<WorkArea::OrderRef> orders;
    const WorkArea::OrderRef* ref = a ? OrderAt(a, order, orders) : nullptr;
    if (ref) {
        switch (what) {
        case 0: e.tagText = UpperAscii(ref->tag->spec.name); break;
        case 1: e.tagText = ref->file->path; break;
        case 2:
            // A key that is one field reads as that field's name.
            e.tagText = ref->tag->key && ref->tag->key->IsSingleField()
                            ? UpperAscii(ref->tag->key->FieldsUsed().front().name)
                            : ref->tag->spec.keyExpression;
            break;
        case 4: e.tagText = ref->tag->spec.forExpression; break;
        default:
            // Every other value, including 3 from dbe_IndexKeyField, gives the first field the key
            // uses, or an empty string when the key uses none.
            e.tagText = ref->tag->key && !ref->tag->key->FieldsUsed().empty()
                            ? UpperAscii(ref->tag->key->FieldsUsed().front().name)
                            : std::string();
            break;
        }
    }
    return e.tagText.c_str();
}

}  // namespace

// When the tag list is busy, the orders known so far are still returned, and Fail only records the
// busy message as the last error.
std::vector<WorkArea::OrderRef> dbf::engine::KnownOrders(WorkArea* a)
{
    std::vector<WorkArea::OrderRef> orders = a->ListOrders();
    const std::string& busy = a->table().Indexes().TagListBusy();
    if (!busy.empty()) Fail(busy);
    return orders;
}

int dbe_IndexOpen(const char* file)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    std::string path = IndexPath(a, file);
    TableIndexes& indexes = a->table().Indexes();
    // The production file is reused when its path matches, and otherwise an extra file of this
    // area with the same path. Only when neither matches is the file opened and added to the
    // area's extra files, so opening the same path twice does not open it twice.
    IndexFile* f = indexes.production() && indexes.production()->path == path
                       ? indexes.production()
                       : nullptr;
    if (!f) {
        for (IndexFile* open : a->extraFiles())
            if (open->path == path) f = open;
    }
    if (!f) {
        std::string error;
        f = indexes.OpenFile(path, error);
        if (!f) return Fail(error);
        a->extraFiles().push_back(f);
    }
    if (f->tags.empty()) return Fail("Indexdatei " + FileText(path) + " enthält keine Tags");
    // The order becomes that of the file's first tag.
    int order = OrderOf(a, f, f->tags.front()->spec.name);
    a->SetOrderNumber(order);
    return order;
}

int dbe_IndexClose()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    TagOrder* t = a->tagOrder();
    // Only a non-production file behind the current order can be closed. Having no order, or
    // having a production tag as the current order, fails.
    if (!t || !t->file() || t->file()->production)
        return Fail("Keine schließbare Indexdatei aktiv");
    IndexFile* f = t->file();
    // The order is dropped before the file is released, so the current order no longer names one
    // of that file's tags.
    a->SetOrderNumber(0);
    auto& extra = a->extraFiles();
    extra.erase(std::remove(extra.begin(), extra.end(), f), extra.end());
    a->table().Indexes().Release(f);
    return 1;
}

int dbe_CloseIndexes()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    // Extra files are closed and order 0, the natural record order, is set.
    a->CloseExtraFiles();
    a->SetOrderNumber(0);
    return 1;
}

int dbe_Reindex()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    BusyScope busy;
    WorkArea* a = Need();
    if (!a) return 0;
    if (a->mode() == OpenMode::ReadOnly) return Fail("Tabelle ist schreibgeschützt geöffnet");
    std::string error;
    // Rebuilding may move the record position, so the record number is saved and restored whether
    // or not the rebuild succeeded.
    std::uint32_t saved = a->RecNo();
    bool ok = a->table().Indexes().RebuildAll(ReportProgress, error);
    a->Go(saved);
    return ok ? 1 : Fail(error);
}

int dbe_IndexTag(const char* file, const char* tag, const char* key, int option, int unique,
                 const char* condition)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    BusyScope busy;
    WorkArea* a = Need();
    if (!a) return 0;
    if (a->mode() == OpenMode::ReadOnly) return Fail("Tabelle ist schreibgeschützt geöffnet");
    if (!tag || !*tag || !key || !*key) return Fail("Tagname und Schlüsselausdruck sind nötig");
    TableIndexes& indexes = a->table().Indexes();
    std::string path = IndexPath(a, file);
    // The production file is chosen when `file` is empty, when the path names the open production
    // file, or when it names the table's sibling ".CDX". In that case `f` stays null, and the new
    // tag's order is looked up in production().
    bool production = !file || !*file || (indexes.production() && indexes.production()->path == path) ||
                      path == SiblingPath(a->table().path(), ".CDX");
    IndexFile* f = nullptr;
    std::string error;
    if (!production) {
        for (IndexFile* open : a->extraFiles())
            if (open->path == path) f = open;
        if (!f) {
            struct stat st {};
            // A file that exists on disk is opened, and a missing one is created.
            f = ::stat(path.c_str(), &st) == 0 ? indexes.OpenFile(path, error)
                                               : indexes.CreateFile(path, error);
            if (!f) return Fail(error);
            a->extraFiles().push_back(f);
        }
    }
    IndexTag* made = indexes.CreateTag(f, path, UpperAscii(tag), key, condition ? condition : "",
                                       unique != 0, (option & 1) != 0, ReportProgress, error);
    if (!made) return Fail(error);
    int order = OrderOf(a, production ? indexes.production() : f, made->spec.name);
    a->SetOrderNumber(order);
    // The area is moved to the first record in the new order.
    a->GoTop();
    return order;
}

int dbe_IndexOrd()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    return a ? a->orderNumber() : 0;
}

int dbe_SetOrder(int order)
{
    const EngineLock engineLock;
    WorkArea* a = Need();
    if (!a) return 0;
    // The previous order is returned in every case, including when the call is refused or the
    // order does not exist.
    int previous = a->orderNumber();
    if (Refused()) return previous;
    if (!a->SetOrderNumber(order)) {
        Fail("Ordnung " + std::to_string(order) + " gibt es nicht");
    } else if (order > 0) {
        // A tag left half-written that this area cannot rebuild (read-only)
        // is reported, so the caller can have it rebuilt.
        TagOrder* tagOrder = a->tagOrder();
        // The order stays set even when its tag cannot be used; only the last error tells the
        // caller. The reason given by the matching tag, found by its upper-cased name, is appended
        // to that error.
        if (tagOrder && !tagOrder->Tag()) {
            std::string reason = "Index " + std::string(dbe_TagName(order)) + " ist nicht benutzbar";
            for (auto& t : tagOrder->file()->tags)
                if (t->tag && t->tag->NeedsRebuild() && UpperAscii(t->spec.name) == dbe_TagName(order))
                    reason += ": " + t->tag->RebuildReason();
            Fail(reason + "; er muss neu aufgebaut werden");
        }
    }
    return previous;
}

int dbe_TagArea(const char* tag)
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    // Returns the 1-based order of the first tag, in any of the area's files, whose name matches
    // without regard to case. No area, a null name or no match gives 0.
    if (!a || !tag) return 0;
    auto orders = KnownOrders(a);
    for (std::size_t i = 0; i < orders.size(); ++i)
        if (UpperAscii(orders[i].tag->spec.name) == UpperAscii(tag)) return int(i + 1);
    return 0;
}

// Each of these returns a pointer into Engine::tagText (see OrderText).
const char* dbe_TagName(int order) { const EngineLock engineLock; return OrderText(order, 0); }
const char* dbe_IndexName(int order) { const EngineLock engineLock; return OrderText(order, 1); }
const char* dbe_IndexKey(int order) { const EngineLock engineLock; return OrderText(order, 2); }
const char* dbe_IndexKeyField(int order) { const EngineLock engineLock; return OrderText(order, 3); }
const char* dbe_IndexFor(int order) { const EngineLock engineLock; return OrderText(order, 4); }

int dbe_TagEntries(int order, DbeTagVisit visit, void* context)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a) return 0;
    std::vector<WorkArea::OrderRef> orders;
    const WorkArea::OrderRef* ref = OrderAt(a, order, orders);
    if (!ref) return Fail("Ordnung " + std::to_string(order) + " gibt es nicht");
    // The scan uses a TagOrder of its own, not the area's current order.
    TagOrder tagOrder(a->table(), ref->file, ref->tag->spec.name);
    std::string why;
    IndexTag* tag = tagOrder.Tag();
    if (!tag) {
        tagOrder.Usable(why);
        return Fail(why);
    }
    const dbfcdx::CdxKeyType type = tag->spec.keyType;
    // Character keys are stored as the weights of their bytes: turned back
    // through the table's inverse, which exists when no two bytes share a
    // weight.
    std::array<unsigned char, 256> byteOf{};
    // Example: if byte 0x41 has weight 0x61, then byteOf[0x61] is 0x41. Two bytes with the same
    // weight fail before any entry is visited.
    if (type == dbfcdx::CdxKeyType::Character) {
        std::array<bool, 256> taken{};
        for (int b = 0; b < 256; ++b) {
            const std::uint8_t w = tag->tag->Collation().Weight(std::uint8_t(b));
            if (taken[w])
                return Fail("Die Schlüssel des Index " + UpperAscii(tag->spec.name) +
                            " lassen sich nicht in Text zurückverwandeln (Sortiertabelle mit gleichen Gewichten)");
            taken[w] = true;
            byteOf[w] = static_cast<unsigned char>(b);
        }
    }
    std::string text;
    bool stopped = false;
    const bool read = tagOrder.ScanEntries(
        [&](std::string_view key, std::uint32_t recno) {
            // The text of a Character entry points into `text`, which is reused for every entry,
            // so it is valid only during that one call to `visit`.
            DbeTagEntry entry{recno, nullptr, 0, 0.0};
            switch (type) {
            case dbfcdx::CdxKeyType::Character:
                text.resize(key.size());
                for (std::size_t i = 0; i < key.size(); ++i) text[i] = char(byteOf[std::uint8_t(key[i])]);
                entry.text = text.data();
                entry.length = int(text.size());
                break;
            // A Logical key whose first byte is 'T' gives 1; any other key gives 0.
            case dbfcdx::CdxKeyType::Logical: entry.number = !key.empty() && key[0] == 'T' ? 1 : 0; break;
            default:
                // A key shorter than kNumericKeyLength keeps the number at 0.0.
                if (key.size() >= std::size_t(dbfexpr::kNumericKeyLength))
                    entry.number = dbfexpr::ExprNumericFromKey(reinterpret_cast<const std::uint8_t*>(key.data()));
                break;
            }
            // A `visit` that returns 0 makes the callback return false, which asks the scan to
            // stop.
            stopped = visit(context, &entry) == 0;
            return !stopped;
        },
        why);
    if (!read) return Fail(why);
    SetLastError("");
    return 1;
}

const char* dbe_KeyData()
{
    const EngineLock engineLock;
    Engine& e = E();
    e.tagText.clear();
    WorkArea* a = Current();
    // The key is built from the current record buffer and record number. It is empty at eof, with
    // no order, or with no area.
    if (a && a->tagOrder() && !a->eof()) e.tagText = a->tagOrder()->KeyText(a->buffer(), a->RecNo());
    return e.tagText.c_str();
}

int dbe_Seek(const char* key)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a) return 0;
    if (!a->tagOrder()) return Fail("Keine Indexordnung aktiv");
    // Not found and a failed read both return 0. The last error, cleared here, is what tells them
    // apart.
    SetLastError("");
    bool found = false;
    if (!a->SeekKey(key ? key : "", found)) return Fail(a->TakeReadError());
    return found ? 1 : 0;
}

int dbe_Found()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    return a && a->found ? 1 : 0;
}

int dbe_SetScope(const char* low, const char* high)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    // Null bounds count as empty. With no order, clearing both bounds succeeds and setting either
    // bound fails.
    bool none = !(low && *low) && !(high && *high);
    if (!a->tagOrder()) return none ? 1 : Fail("Keine Indexordnung aktiv");
    a->tagOrder()->SetScope(low ? low : "", high ? high : "");
    // The area is moved to the first record inside the new scope.
    a->GoTop();
    return 1;
}

const char* dbe_GetScope(int which)
{
    const EngineLock engineLock;
    Engine& e = E();
    e.scopeText.clear();
    WorkArea* a = Current();
    if (a && a->tagOrder())
        e.scopeText = which == 0 ? a->tagOrder()->scopeLow() : a->tagOrder()->scopeHigh();
    return e.scopeText.c_str();
}

uint32_t dbe_OrderRecNo()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    if (!a) return 0;
    SetLastError("");
    const uint32_t position = a->OrderPosition();
    const std::string failed = a->TakeReadError();
    // A read error turns the position into 0, with that error as the last error.
    return failed.empty() ? position : std::uint32_t(Fail(failed));
}


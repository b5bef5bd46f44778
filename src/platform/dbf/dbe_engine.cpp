// The dbe_ functions: engine state (work areas, selection, settings, last
// error) and the conversions between caller values and field text.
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
#include "platform/dbf/field_codec.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"
#include "platform/dbf/table_indexes.h"
#include "platform/dbf/work_area.h"

namespace dbf {

// Never destroyed: the engine's areas, closed by its static destructor at
// exit, still read the settings while they flush.
EngineSettings& Settings()
{
    static auto* settings = new EngineSettings;
    return *settings;
}
namespace engine {
Engine& E()
{
    static Engine engine;
    // The initializer of this static runs once, on the first call, so WatchForks is set up exactly
    // once and only when the engine is first used.
    static const bool forksWatched = (WatchForks(), true);
    (void)forksWatched;
    return engine;
}

// Drops every area and pending create without destroying them (release gives up ownership, so no
// close or flush runs), then resets the selection to area 1, the busy count to 0 and the last
// error, and has DbfTable forget its record of open tables through ForgetOpenTablesAfterFork.
void ForgetInheritedAreas()
{
    Engine& e = E();
    for (auto& area : e.areas) (void)area.release();  // left to the parent, never closed here
    for (auto& create : e.creates) (void)create.release();
    e.selected = 1;
    e.busy = 0;
    SetLastError("");
    DbfTable::ForgetOpenTablesAfterFork();
}

// Classifies in a fixed order: an empty reason means no error, a medium refusal is checked before
// any busy test, and only then does BusyKindOf choose between BUSY, OPEN_HERE and plain FAILED.
// Callers that want the text kept as a note overwrite the code afterwards.
void SetLastError(const std::string& reason)
{
    Engine& e = E();
    e.lastError = reason;
    if (reason.empty()) {
        e.lastErrorCode = DBE_ERR_NONE;
        return;
    }
    if (MediumRefusalOf(reason)) {
        e.lastErrorCode = DBE_ERR_MEDIUM;
        return;
    }
    switch (BusyKindOf(reason)) {
    case BusyKind::OtherProgram: e.lastErrorCode = DBE_ERR_BUSY; break;
    case BusyKind::OpenHere: e.lastErrorCode = DBE_ERR_OPEN_HERE; break;
    case BusyKind::None: e.lastErrorCode = DBE_ERR_FAILED; break;
    }
}

// Always returns 0, so callers can write `return Fail(...)` from int, bool (false) and uint16_t
// functions alike.
int Fail(const std::string& reason)
{
    SetLastError(reason);
    return 0;
}

// An empty note leaves the error state untouched. Otherwise the note becomes the last error text
// while the code is forced back to DBE_ERR_NONE, so a repaired memo reads as a message rather than
// a failure.
void NoteMemoRepair(DbfTable& table)
{
    const std::string note = table.TakeMemoNote();
    if (note.empty()) return;
    SetLastError(note);
    E().lastErrorCode = DBE_ERR_NONE;
}

// Selection 0 or anything above kMaxArea yields null. Areas are numbered from 1, so slot 0 of the
// array is never used here.
WorkArea* Current()
{
    Engine& e = E();
    return e.selected >= 1 && e.selected <= kMaxArea ? e.areas[e.selected].get() : nullptr;
}

// The selected area, or null with a reason.
WorkArea* Need()
{
    WorkArea* a = Current();
    // The message names the selected number even when it is 0.
    if (!a) Fail("Im Arbeitsbereich " + std::to_string(E().selected) + " ist keine Tabelle geöffnet");
    return a;
}

// Like Need, but also fails when the table's indexes report a failure from background work, using
// that failure's text. Moves and writes go through this; plain reads use Need or Current.
WorkArea* NeedSound()
{
    WorkArea* a = Need();
    std::string failed;
    if (a && a->table().IndexesFailedInBackground(failed)) {
        Fail(failed);
        return nullptr;
    }
    return a;
}

// `a` must not be null. A null name still produces a message, with an empty field name in it.
const FieldDef* NeedField(WorkArea* a, const char* name)
{
    const FieldDef* f = a->FindField(name);
    if (!f) Fail(std::string("Feld ") + (name ? name : "") + " gibt es nicht in " + a->alias());
    return f;
}

// Only a dot after the last slash counts. For "data/x.v1/TAB" the dot lies before the slash, so
// the result is false; for "./TAB" the dot at 0 precedes the slash at 1, so it is false as well.
bool HasExtension(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A null or empty name gives an empty path, which callers treat as "no name given". "kunden"
// becomes "kunden.DBF", while "kunden.dbf" is kept as it is.
std::string TablePath(const char* file)
{
    std::string path = file ? file : "";
    if (!path.empty() && !HasExtension(path)) path += ".DBF";
    return path;
}

// Strips the directory and the last extension and then uppercases: "/data/kunden.dbf" gives
// "KUNDEN". A name that is only an extension, such as ".x", gives an empty alias.
std::string BaseName(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return UpperAscii(name);
}

// Compares case-insensitively in ASCII. Because areas start at 1, a return of 0 means "not found".
int FindArea(const std::string& alias)
{
    for (int i = 1; i <= kMaxArea; ++i)
        if (E().areas[i] && UpperAscii(E().areas[i]->alias()) == UpperAscii(alias)) return i;
    return 0;
}

// Returns the lowest slot that holds neither an open table nor a pending create, or 0 when all
// kMaxArea slots are taken.
int FreeArea()
{
    for (int i = 1; i <= kMaxArea; ++i)
        if (!E().areas[i] && !E().creates[i]) return i;
    return 0;
}

// Types 1, 2, 3, 11 and 12 pass through unchanged, and every other value becomes 2. dbe_Use opens
// a production index only for types 2 and 12.
int NormalType(int type)
{
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 11:
    case 12: return type;
    default: return 2;
    }
}

// Progress of a step goes to the hook as a percentage (done of 100): 0
// starts the step, then each new percentage once, 100 exactly once at its end.
// The selected area is the operation's again when the hook returns.
void ReportProgress(std::uint32_t done, std::uint32_t total)
{
    Engine& e = E();
    if (!e.gaugeHook) return;
    // A total of 0 counts as finished (100). For done 50 of 200 the result is 5000/200 = 25. The
    // 64-bit product keeps done*100 from overflowing.
    const int percent = total == 0 ? 100 : int(std::min<std::uint64_t>(100, std::uint64_t(done) * 100 / total));
    // Saved so that a hook which selects other areas cannot redirect the operation; send restores
    // it after each call.
    const std::uint16_t selected = e.selected;
    auto send = [&](int p) {
        // The hook may show a window and run the event loop, or wait for
        // the user, while this call keeps the engine lock: the watch thread
        // cannot give back the index locks held across calls meanwhile, so
        // those that no access uses go back now.
        ReleaseHeldIndexLocks();
        e.gaugePercent = p;
        e.gaugeHook(e.gaugeContext, std::uint32_t(p), 100);
        e.selected = selected;
    };
    // The start of a step sends 0 only if the last value shown was something else. For example, a
    // step that follows one ending at 100 shows 0 again.
    if (done == 0 && total != 0) {
        if (e.gaugePercent != 0) send(0);
        return;
    }
    // A repeated percentage is dropped, so 100 reaches the hook only once even when the step ends
    // with several calls at done == total.
    if (percent == e.gaugePercent) return;
    // A negative value means no step is under way. A falling percentage means a new step began
    // without done == 0; both cases show a 0 first.
    if (e.gaugePercent < 0 || percent < e.gaugePercent) send(0);  // a step that did not report its start
    send(percent);
}


// True (with the reason) when a call comes back into the engine from the gauge
// hook of a running operation and would change what it works on.
bool Refused()
{
    // A nonzero busy count means an operation holding a BusyScope is running. The code is set
    // after SetLastError because that function would otherwise classify the message as FAILED.
    if (E().busy == 0) return false;
    SetLastError("Die Datenbank ist mit einem anderen Vorgang beschäftigt");
    E().lastErrorCode = DBE_ERR_REFUSED;
    return true;
}

// The FileHandle closes the file on every return. An empty file gives an empty `out` without any
// read. An unknown (negative) size or more than 0x7FFFFFF0 bytes is refused before resizing.
bool ReadWholeFile(const char* file, std::string& out)
{
    if (!file || !*file) return Fail("Kein Dateiname angegeben");
    std::string why;
    FileHandle fd(OpenExisting(file, O_RDONLY, &why));
    if (!fd.valid()) return Fail(std::string("Datei ") + FileText(file) + " lässt sich nicht öffnen: " + why);
    std::int64_t size = FileSize(fd.get());
    if (size < 0 || size > 0x7FFFFFF0) return Fail(std::string("Datei ") + FileText(file) + " ist zu groß");
    out.resize(std::size_t(size));
    if (size > 0 && !ReadAt(fd.get(), out.data(), out.size(), 0))
        return Fail(std::string("Datei ") + FileText(file) + " lässt sich nicht lesen: " + ErrnoText());
    return true;
}


// `value` is read according to `type`. INT and LONG both copy 4 bytes into an int32, and memcpy
// avoids depending on the caller's alignment. Dates are turned into field form at this point, and
// the file codes read the whole file into the text.
bool ReadIncoming(int type, const void* value, Incoming& in)
{
    if (!value) return Fail("dbe_Replace ohne Wert");
    switch (type) {
    case DBE_REPL_INT:
    case DBE_REPL_LONG: {
        std::int32_t v;
        std::memcpy(&v, value, sizeof v);
        in.kind = Incoming::Number;
        in.number = v;
        return true;
    }
    case DBE_REPL_DOUBLE:
        std::memcpy(&in.number, value, sizeof in.number);
        in.kind = Incoming::Number;
        return true;
    case DBE_REPL_LOGICAL: {
        unsigned char b = *static_cast<const unsigned char*>(value);
        in.kind = Incoming::Logical;
        // Only the first byte counts: 0, F/f and N/n are false, and any other byte, such as 'Y' or
        // '1', is true.
        in.logical = !(b == 0 || b == 'F' || b == 'f' || b == 'N' || b == 'n');
        return true;
    }
    case DBE_REPL_TEXT:
    case DBE_REPL_TEXT2:
        in.kind = Incoming::Text;
        in.text = static_cast<const char*>(value);
        return true;
    case DBE_REPL_DATE:
        in.kind = Incoming::Date;
        if (!ParseDate(static_cast<const char*>(value), Settings().date, in.text))
            return Fail(std::string("Ungültiges Datum: ") + static_cast<const char*>(value));
        return true;
    case DBE_REPL_DTOS:
        in.kind = Incoming::Date;
        if (!NormalizeDbfDate(static_cast<const char*>(value), in.text))
            return Fail(std::string("Ungültiges Datum: ") + static_cast<const char*>(value));
        return true;
    case DBE_REPL_MEMO:
        in.kind = Incoming::Memo;
        in.text = static_cast<const char*>(value);
        return true;
    case DBE_REPL_FILETEXT:
    case DBE_REPL_FILEBLOB:
        in.kind = Incoming::Memo;
        // FILEBLOB marks the memo as binary and FILETEXT marks it as text; the file named by
        // `value` supplies the content.
        in.memoType = type == DBE_REPL_FILEBLOB ? kMemoTypeBinary : kMemoTypeText;
        return ReadWholeFile(static_cast<const char*>(value), in.text);
    default: return Fail("Unbekannter Typcode " + std::to_string(type) + " für dbe_Replace");
    }
}

// Truncates or pads with spaces to exactly `width` bytes: "AB" at width 4 becomes "AB  ", and
// "ABCDEF" becomes "ABCD".
std::string FitText(const std::string& text, std::uint32_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Puts `in` into field `f` of `image`; memo values go into the table's memo
// file. Fails without touching the image when the value does not fit.
bool StoreValue(DbfTable& table, const FieldDef& f, char* image, const Incoming& in)
{
    std::string error;
    std::string bytes;
    // Memo fields take every kind as text: numbers go through NumberText, logicals become "T" or
    // "F", and a date whose first character is a space (blank) becomes empty data. Only the Memo
    // kind carries its own memo type.
    if (f.IsMemo()) {
        std::string data;
        std::uint32_t memoType = kMemoTypeText;
        switch (in.kind) {
        case Incoming::Number: data = NumberText(in.number); break;
        case Incoming::Logical: data = in.logical ? 'T' : 'F'; break;
        case Incoming::Date: data = in.text[0] == ' ' ? std::string() : in.text; break;
        case Incoming::Text: data = in.text; break;
        case Incoming::Memo:
            data = in.text;
            memoType = in.memoType;
            break;
        }
        if (!table.StoreMemo(f, image, data, memoType, error)) return Fail(error);
        // Runs only after a successful store, so a repair note never hides the store's own
        // failure.
        NoteMemoRepair(table);
        return true;
    }
    switch (f.type) {
    case 'C':
        switch (in.kind) {
        // Character fields accept every kind. Dates arrive as their normalized text, and the
        // result is padded or cut to the field width.
        case Incoming::Number: bytes = NumberText(in.number); break;
        case Incoming::Logical: bytes = in.logical ? 'T' : 'F'; break;
        default: bytes = in.text; break;
        }
        bytes = FitText(bytes, f.width);
        break;
    case 'N':
    case 'F': {
        double number = in.number;
        // Text is parsed as a number. Text that is blank stores a field of spaces instead of 0,
        // while logicals and dates are refused.
        if (in.kind == Incoming::Text || in.kind == Incoming::Memo) {
            bool blank = false;
            if (!ParseNumber(in.text, number, blank))
                return Fail("Feld " + f.name + ": \"" + in.text + "\" ist keine Zahl");
            if (blank) {
                bytes.assign(f.width, ' ');
                break;
            }
        } else if (in.kind != Incoming::Number) {
            return Fail("Feld " + f.name + " erwartet eine Zahl");
        }
        // A value that FormatNumber cannot lay out in width and decimals fails, and the width is
        // named in the message.
        if (!FormatNumber(number, f.width, f.decimals, bytes))
            return Fail("Feld " + f.name + ": Wert " + NumberText(number) +
                        " passt nicht in die Feldbreite " + std::to_string(f.width));
        break;
    }
    case 'D':
        if (in.kind == Incoming::Date) {
            bytes = in.text;
        } else if (in.kind == Incoming::Text || in.kind == Incoming::Memo) {
            // The DBF date form is tried first, then the date format from the settings, so both
            // "20240131"-style and display-style text are accepted.
            if (!NormalizeDbfDate(in.text, bytes) && !ParseDate(in.text, Settings().date, bytes))
                return Fail("Feld " + f.name + ": \"" + in.text + "\" ist kein gültiges Datum");
        } else {
            return Fail("Feld " + f.name + " erwartet ein Datum");
        }
        bytes = FitText(bytes, f.width);
        break;
    case 'L':
        switch (in.kind) {
        case Incoming::Logical: bytes = in.logical ? 'T' : 'F'; break;
        // Any nonzero number counts as true.
        case Incoming::Number: bytes = in.number != 0 ? 'T' : 'F'; break;
        case Incoming::Date: return Fail("Feld " + f.name + " erwartet einen Wahrheitswert");
        default: {
            // Empty or all-space text stores a single space (unknown); otherwise TextIsTrue
            // decides between T and F.
            bool blank = in.text.find_first_not_of(' ') == std::string::npos;
            bytes = blank ? ' ' : (TextIsTrue(in.text) ? 'T' : 'F');
        }
        }
        bytes = FitText(bytes, f.width);
        break;
    default:
        // Other field types accept only text kinds, fitted to the width.
        if (in.kind != Incoming::Text && in.kind != Incoming::Memo)
            return Fail("Feld " + f.name + " vom Typ " + std::string(1, f.type) +
                        " nimmt nur Text an");
        bytes = FitText(in.text, f.width);
        break;
    }
    // Copies exactly f.width bytes at the field's offset, relying on each branch above having
    // produced at least that many.
    std::memcpy(image + f.offset, bytes.data(), f.width);
    return true;
}

// The value of a source field as an Incoming (for appending between tables).
bool FieldAsIncoming(DbfTable& table, const FieldDef& f, const char* image, Incoming& in)
{
    // View of the field's raw bytes inside the record image, without trailing spaces trimmed.
    std::string_view raw(image + f.offset, f.width);
    std::string error;
    if (f.IsMemo()) {
        in.kind = Incoming::Memo;
        if (!table.ReadMemo(f, image, in.text, &in.memoType, error)) return Fail(error);
        return true;
    }
    switch (f.type) {
    case 'N':
    case 'F': {
        bool blank = false;
        // Starts as text and becomes a Number only when parsing succeeds and the field is not
        // blank. A blank or unreadable number therefore travels as text, and StoreValue turns
        // blank text back into spaces.
        in.kind = Incoming::Text;
        in.text = std::string(raw);
        if (ParseNumber(raw, in.number, blank) && !blank) in.kind = Incoming::Number;
        return true;
    }
    case 'D':
        in.kind = Incoming::Date;
        // A blank or invalid date becomes eight spaces, which StoreValue treats as an empty date.
        if (!NormalizeDbfDate(raw, in.text)) in.text.assign(8, ' ');
        return true;
    case 'L':
        in.kind = Incoming::Logical;
        in.logical = TextIsTrue(raw);
        return true;
    default:
        in.kind = Incoming::Text;
        in.text = std::string(raw);
        while (!in.text.empty() && in.text.back() == ' ') in.text.pop_back();
        return true;
    }
}

// `a` must not be null. The reason from CanWrite becomes the last error.
bool Writable(WorkArea* a)
{
    std::string error;
    if (!a->CanWrite(error)) return Fail(error);
    return true;
}

}  // namespace engine
}  // namespace dbf

using namespace dbf;
using namespace dbf::engine;

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

int dbe_SetStringType(int type)
{
    const EngineLock engineLock;
    // Stores any value without checking it, and returns the previous one.
    int previous = Settings().stringType;
    Settings().stringType = type;
    return previous;
}

int dbe_ErrorLevel(int level)
{
    const EngineLock engineLock;
    int previous = Settings().errorLevel;
    Settings().errorLevel = level;
    return previous;
}

const char* dbe_Version() { return "2.50.00"; }

// Destroys every area and pending create. Unlike dbe_Close it neither flushes first nor reports
// write errors, and the selection number stays as it was.
void dbe_CloseAll()
{
    const EngineLock engineLock;
    if (Refused()) return;
    for (int i = 1; i <= kMaxArea; ++i) {
        E().areas[i].reset();
        E().creates[i].reset();
    }
}

namespace {

MessageForm& Form()
{
    // A function-local static holding the two formatting callbacks that dbe_SetMessageForm
    // installs.
    static MessageForm form;
    return form;
}

}  // namespace

const char* dbe_LastError()
{
    const EngineLock engineLock;
    // (Valid until this thread asks again.)
    thread_local std::string shown;
    // The message is formatted anew on each call from the stored text through the current
    // callbacks. The per-thread buffer keeps one thread's call from overwriting the string another
    // thread was given.
    shown = FormMessage(E().lastError, Form());
    return shown.c_str();
}

void dbe_SetMessageForm(std::function<std::string(const std::string& path)> file,
                        std::function<std::string(int error)> reason)
{
    const EngineLock engineLock;
    // Replaces both callbacks together.
    Form() = MessageForm{std::move(file), std::move(reason)};
}

void dbe_SetKeptFolder(const std::string& folder)
{
    const EngineLock engineLock;
    Settings().keptFolder = folder;
}

int dbe_LastErrorCode() { const EngineLock engineLock; return E().lastErrorCode; }

// ---------------------------------------------------------------------------
// Work areas
// ---------------------------------------------------------------------------

uint16_t dbe_Use(const char* file, const char* alias, int mode, int type)
{
    const EngineLock engineLock;
    // Order matters: the name, the mode (0 to 2), the alias and a free slot are all checked before
    // any file is opened, so a refused call opens nothing.
    if (Refused()) return 0;
    Engine& e = E();
    SetLastError("");
    std::string path = TablePath(file);
    if (path.empty()) return std::uint16_t(Fail("Kein Tabellenname angegeben"));
    if (mode < 0 || mode > 2) return std::uint16_t(Fail("Ungültiger Öffnungsmodus " + std::to_string(mode)));
    // An explicit alias is uppercased; otherwise it comes from the file name. Opening "kunden"
    // with no alias gives path "kunden.DBF" and alias "KUNDEN".
    std::string name = alias && *alias ? UpperAscii(alias) : BaseName(path);
    if (FindArea(name)) return std::uint16_t(Fail("Alias " + name + " ist bereits vergeben"));
    int area = FreeArea();
    if (!area) return std::uint16_t(Fail("Alle Arbeitsbereiche sind belegt"));
    std::string error, note;
    bool repaired = false;
    auto table = DbfTable::Open(path, OpenMode(mode), error, note, repaired);
    if (!table) return std::uint16_t(Fail(error));
    int tableType = NormalType(type);
    // Only types 2 and 12 load the production index, and only once per table, as the table records
    // the attempt.
    if ((tableType == 2 || tableType == 12) && !table->productionIndexTried) {
        // (An index made anew at the open shows the progress of its build.)
        const BusyScope busy;
        if (!table->Indexes().OpenProduction(note, error, ReportProgress)) return std::uint16_t(Fail(error));
        table->productionIndexTried = true;
    }
    if (MemoFile* memo = table->memo()) memo->RepairStaleHeader();
    e.areas[area] = std::make_unique<WorkArea>(area, std::move(table), name, OpenMode(mode),
                                               NormalType(type), repaired);
    e.selected = std::uint16_t(area);
    // A note from the open or the index build is kept as the last error text, but the code is set
    // back to none.
    SetLastError(note);
    e.lastErrorCode = DBE_ERR_NONE;  // a note, no failure
    // Area numbers start at 1, so 0 from Fail always means failure.
    return std::uint16_t(area);
}

int dbe_ExclusiveFree(const char* file)
{
    const EngineLock engineLock;
    SetLastError("");
    const std::string path = TablePath(file);
    if (path.empty()) return Fail("Kein Tabellenname angegeben");
    std::string error;
    // 1 when no other opener holds the table; otherwise 0 with the reason.
    return DbfTable::FreeOfOtherOpeners(path, error) ? 1 : Fail(error);
}

int dbe_MediumWritable(const char* file)
{
    const EngineLock engineLock;
    SetLastError("");
    const std::string path = TablePath(file);
    std::string reason;
    // An empty name counts as writable.
    if (path.empty() || !DbfTable::MediumRefuses(path, reason)) return 1;
    return Fail(NoteMediumRefusal(reason));
}

uint16_t dbe_Select(uint16_t area)
{
    const EngineLock engineLock;
    // Area 0 is accepted and selects no table. A number above kMaxArea returns 0 and leaves the
    // selection unchanged. Selecting an empty area is allowed; later calls then fail through Need.
    if (area > kMaxArea) return 0;
    std::uint16_t previous = E().selected;
    E().selected = area;
    return previous;
}

uint16_t dbe_WorkArea(const char* alias)
{
    const EngineLock engineLock;
    // An empty alias asks for the current area number; otherwise the named area is returned, or 0
    // when none has that alias.
    if (!alias || !*alias) return E().selected;
    return std::uint16_t(FindArea(alias));
}

const char* dbe_Alias()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    // Kept in the engine so the returned pointer stays valid after the lock is released, until the
    // next dbe_Alias call.
    E().alias = a ? a->alias() : std::string();
    return E().alias.c_str();
}

int dbe_Close()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    Engine& e = E();
    if (e.selected < 1 || e.selected > kMaxArea) return 0;
    // A slot holding only a pending create also counts as something to close.
    bool had = e.areas[e.selected] || e.creates[e.selected];
    if (!had) return Fail("Im Arbeitsbereich " + std::to_string(e.selected) + " ist keine Tabelle geöffnet");
    // What the table, memo and index files still hold in memory is written
    // now, so a failed final write is told rather than lost at the close.
    std::string error;
    if (WorkArea* a = e.areas[e.selected].get()) {
        // Index errors are collected only when the header flush succeeded; otherwise the flush
        // error is the one reported.
        if (a->table().FlushHeader(error)) error = a->table().Indexes().TakeError();
    }
    // The area is closed even when a write failed, and the failure is still returned.
    e.areas[e.selected].reset();
    e.creates[e.selected].reset();
    return error.empty() ? 1 : Fail(error);
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

namespace {

// Runs one move of the current area: 1 when it succeeded.
template <typename Move>
int MoveCurrent(Move move)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a) return 0;
    // A move that succeeds leaves no earlier failure standing.
    SetLastError("");
    // A recorded read fault on this table's path fails before the move is tried.
    if (MoveFaulted(a->table().path()))
        return Fail("Tabelle " + a->table().path() + ": ein Satz lässt sich nicht lesen (Ein-/Ausgabefehler)");
    if (move(*a)) return 1;
    // A move that fails without a read error (for example, running past the end) returns 0 with
    // the error left clear.
    const std::string failed = a->TakeReadError();
    return failed.empty() ? 0 : Fail(failed);
}

}  // namespace

int dbe_GoTop() { return MoveCurrent([](WorkArea& a) { return a.GoTop(); }); }

int dbe_GoBottom() { return MoveCurrent([](WorkArea& a) { return a.GoBottom(); }); }

int dbe_Skip(long n) { return MoveCurrent([n](WorkArea& a) { return a.Skip(n); }); }

int dbe_Go(uint32_t recno) { return MoveCurrent([recno](WorkArea& a) { return a.Go(recno); }); }

int dbe_Bof()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    // With no table, both BOF and EOF report 1, so loops over records end at once.
    return a ? a->bof() : 1;
}

int dbe_Eof()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    return a ? a->eof() : 1;
}

uint32_t dbe_RecNo()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    return a ? a->RecNo() : 0;
}

uint32_t dbe_RecCount()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    return a ? a->RecCount() : 0;
}

int dbe_RecSize()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    return a ? int(a->recordLength()) : 0;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

int dbe_GetRecord(char* buffer)
{
    const EngineLock engineLock;
    WorkArea* a = Need();
    if (!a || !buffer) return 0;
    // Copies recordLength bytes, so `buffer` must hold at least dbe_RecSize() bytes. There is no
    // refusal check, so this also works from within the gauge hook.
    std::memcpy(buffer, a->buffer(), a->recordLength());
    return 1;
}

int dbe_PutRecord(const char* buffer)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a || !buffer) return 0;
    std::string error;
    return a->PutRecord(buffer, error) ? 1 : Fail(error);
}

int dbe_AppendBlank()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a) return 0;
    std::string error;
    return a->AppendBlank(error) ? 1 : Fail(error);
}

// Behaves exactly like dbe_AppendBlank.
int dbe_Append() { const EngineLock engineLock; return dbe_AppendBlank(); }

int dbe_Commit()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    std::string error;
    bool ok = a->table().Commit(error);
    // Index errors are collected only after a successful commit; a failure of either is reported.
    if (ok) error = a->table().Indexes().TakeError();
    return ok && error.empty() ? 1 : Fail(error);
}

int dbe_WriteAppended()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    std::string error;
    return a->table().WriteAppended(error) ? 1 : Fail(error);
}

int dbe_Delete()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a) return 0;
    std::string error;
    return a->SetDeletedFlag(true, error) ? 1 : Fail(error);
}

int dbe_Recall()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = NeedSound();
    if (!a) return 0;
    std::string error;
    return a->SetDeletedFlag(false, error) ? 1 : Fail(error);
}

int dbe_Deleted()
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    // The first byte of the record holds the deletion mark '*'. At EOF the answer is always 0.
    return a && !a->eof() && a->buffer()[0] == '*' ? 1 : 0;
}

int dbe_Rlock(uint32_t recno)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    // Record 0 means the current record. At EOF that stays 0 and fails, as does any number above
    // the record count.
    if (recno == 0) recno = a->eof() ? 0 : a->RecNo();
    if (recno == 0 || recno > a->RecCount())
        return Fail("Satz " + std::to_string(recno) + " gibt es nicht");
    std::string error;
    // Waits up to the lock timeout in seconds, and the lock is registered under this area's
    // number.
    return a->table().Lock(recno, a->number(), Settings().lockTimeout, error) ? 1 : Fail(error);
}

int dbe_Unlock(uint32_t recno)
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    WorkArea* a = Need();
    if (!a) return 0;
    // `recno` is passed on unchanged, including 0.
    a->table().Unlock(recno, a->number());
    return 1;
}

int dbe_Pack()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    // Taken before the area lookup so that calls from the progress hook during the pack are
    // refused.
    BusyScope busy;
    WorkArea* a = Need();
    if (!a) return 0;
    if (a->mode() == OpenMode::ReadOnly) return Fail("Tabelle ist schreibgeschützt geöffnet");
    std::string error;
    bool ok = a->table().Pack(ReportProgress, error);
    if (ok) error = a->table().Indexes().TakeError();
    return ok && error.empty() ? 1 : Fail(error);
}

int dbe_Zap()
{
    const EngineLock engineLock;
    if (Refused()) return 0;
    BusyScope busy;
    WorkArea* a = Need();
    if (!a) return 0;
    if (a->mode() == OpenMode::ReadOnly) return Fail("Tabelle ist schreibgeschützt geöffnet");
    std::string error;
    bool ok = a->table().Zap(error);
    if (ok) error = a->table().Indexes().TakeError();
    return ok && error.empty() ? 1 : Fail(error);
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

namespace {

// Turns an on/off setting on or off unless a running operation refuses the
// change; returns the setting as it was.
int SwitchSetting(bool& setting, int on)
{
    // Returns the setting as 0 or 1. When refused, the old value stays and is still returned.
    const int previous = setting;
    if (!Refused()) setting = on != 0;
    return previous;
}

}  // namespace

int dbe_SetExact(int on) { const EngineLock engineLock; return SwitchSetting(Settings().exact, on); }

int dbe_SetSoftSeek(int on) { const EngineLock engineLock; return SwitchSetting(Settings().softSeek, on); }

int dbe_SetDeleted(int on) { const EngineLock engineLock; return SwitchSetting(Settings().deleted, on); }

int dbe_SetAreaDeleted(int on)
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    // -1 distinguishes "no table" from an answer of 0. This per-area switch is not subject to
    // refusal.
    if (!a) return -1;
    const bool before = a->hideDeleted();
    a->SetHideDeleted(on != 0);
    return before ? 1 : 0;
}

int dbe_SetCentury(int on) { const EngineLock engineLock; return SwitchSetting(Settings().date.century, on); }

int dbe_SetDateFormat(int code)
{
    const EngineLock engineLock;
    int previous = Settings().date.format;
    if (Refused()) return previous;
    // Only codes 0 to 6 are accepted; a bad code sets the error and changes nothing.
    if (code < 0 || code > 6) {
        Fail("Ungültiges Datumsformat " + std::to_string(code));
        return previous;
    }
    Settings().date.format = code;
    return previous;
}

int dbe_SetLockTimeout(int seconds)
{
    const EngineLock engineLock;
    int previous = Settings().lockTimeout;
    // Negative timeouts are clamped to 0.
    Settings().lockTimeout = std::max(0, seconds);
    return previous;
}

int dbe_SetMemoBlockSize(int size)
{
    const EngineLock engineLock;
    int previous = int(Settings().memoBlockSize);
    // Sizes outside 32 to 16384 are refused with the old value returned.
    if (size < 32 || size > 16384) {
        Fail("Ungültige Memo-Blockgröße " + std::to_string(size));
        return previous;
    }
    Settings().memoBlockSize = std::uint32_t(size);
    return previous;
}

int dbe_SetTurboRead(int on)
{
    const EngineLock engineLock;
    WorkArea* a = Current();
    if (!a) return 0;
    // Per area, unlike the engine-wide settings; 0 is returned when no table is selected.
    int previous = a->turboRead;
    a->turboRead = on != 0;
    return previous;
}

int dbe_SetTranslate(int on)
{
    const EngineLock engineLock;
    int previous = Settings().translate;
    Settings().translate = on != 0;
    return previous;
}

int dbe_SetPassword(const char* password)
{
    const EngineLock engineLock;
    // A null password is stored as an empty one.
    Settings().password = password ? password : "";
    return 1;
}

// Reports 0 for every area number.
int dbe_IsEncrypted(uint16_t) { const EngineLock engineLock; return 0; }

void dbe_SetGaugeHook(DbeGaugeHook hook, void* context)
{
    const EngineLock engineLock;
    E().gaugeHook = hook;
    // The context is dropped when the hook is removed.
    E().gaugeContext = hook ? context : nullptr;
}

// ---------------------------------------------------------------------------
// System properties
// ---------------------------------------------------------------------------

intptr_t dbe_SysProp(int code, intptr_t value)
{
    const EngineLock engineLock;
    EngineSettings& s = Settings();
    switch (code) {
    case DBE_PROP_GET_SOFTSEEK: return s.softSeek;
    // The setters go through the public functions, so refusal and the previous-value return apply
    // here as well.
    case DBE_PROP_SET_SOFTSEEK: return dbe_SetSoftSeek(int(value != 0));
    case DBE_PROP_GET_EXACT: return s.exact;
    case DBE_PROP_SET_EXACT: return dbe_SetExact(int(value != 0));
    case DBE_PROP_GET_DELETED: return s.deleted;
    case DBE_PROP_SORT_WEIGHTS: {
        if (Refused()) return 0;
        if (value) {
            // Copies sizeof sortWeights bytes from the address passed in `value`; 0 turns the
            // custom weights off. Either way every open table's indexes are told that the
            // collation changed.
            std::memcpy(s.sortWeights, reinterpret_cast<const void*>(value), sizeof s.sortWeights);
            s.sortWeightsSet = true;
        } else {
            s.sortWeightsSet = false;
        }
        // Tags of open tables built with this table become usable as they are.
        for (int i = 1; i <= kMaxArea; ++i)
            if (E().areas[std::size_t(i)]) E().areas[std::size_t(i)]->table().Indexes().CollationChanged();
        return 1;
    }
    case DBE_PROP_ORDER_COUNT:
    case DBE_PROP_ORDERS_BUSY: {
        // (Busy: the tags known so far are counted, and the busy message set.)
        WorkArea* a = Current();
        if (!a) return 0;
        // For the busy query the error is cleared first, so a message left by KnownOrders yields
        // 1.
        if (code == DBE_PROP_ORDERS_BUSY) SetLastError("");
        const std::size_t count = KnownOrders(a).size();
        if (code == DBE_PROP_ORDERS_BUSY) return E().lastError.empty() ? 0 : 1;
        return intptr_t(count);
    }
    case DBE_PROP_ORDER_USABLE: {
        WorkArea* a = Need();
        if (!a) return 0;
        const std::vector<WorkArea::OrderRef> orders = a->ListOrders();
        // A value of 0 means the current order; orders are numbered from 1.
        const int order = value == 0 ? a->orderNumber() : int(value);
        if (order < 1 || std::size_t(order) > orders.size())
            return Fail("Ordnung " + std::to_string(order) + " gibt es nicht");
        const WorkArea::OrderRef& ref = orders[std::size_t(order - 1)];
        TagOrder probe(a->table(), ref.file, ref.tag->spec.name);
        std::string why;
        if (!probe.Usable(why)) return Fail(why);
        SetLastError("");
        return 1;
    }
    case DBE_PROP_RECBUFFER: {
        WorkArea* a = Current();
        // The pointer stays valid only while that area stays open.
        return a ? reinterpret_cast<intptr_t>(a->buffer()) : 0;
    }
    case DBE_PROP_AREA_IN_USE:
        return value >= 1 && value <= kMaxArea && E().areas[std::size_t(value)] ? 1 : 0;
    case DBE_PROP_MULTI_TAG: {
        WorkArea* a = Current();
        return a && !KnownOrders(a).empty() ? 1 : 0;
    }
    case DBE_PROP_ENGINE_BUFFER: return reinterpret_cast<intptr_t>(E().engineBuffer.data());
    case DBE_PROP_ENGINE_BUFSIZE: return intptr_t(E().engineBuffer.size());
    case DBE_PROP_ENGINE_FIELD: return 0;
    case DBE_PROP_REPAIRED: {
        WorkArea* a = Current();
        return a && a->repaired() ? 1 : 0;
    }
    // Unknown codes answer 0.
    default: return 0;
    }
}

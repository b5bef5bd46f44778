/*
 * Wraps the full-text engine in a component: each member maps a Windows-form file name to its
 * Linux name through the drive map, hands texts over as byte views, and forwards to one engine
 * call. OpenIndex and CreateIndex keep the returned handle in handle_, and the per-index calls
 * pass it back to the engine; Close commits and Discard drops, and both reset handle_ to 0. The
 * static members work on a file name alone, without a handle. The first TFts built in the process
 * hooks the engine's waits onto the DBF engine's clock, pause, limit and observer. The remaining
 * members turn engine error codes and check failures into German text for the user.
 */
#include "storage/tfts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/core/win_path.h"
#include "platform/dbf/engine_lock.h"
#include "platform/dbf/lock_wait.h"
#include "platform/fts/fts.h"

namespace {

// The length comes from size(), not from a terminator, so zero bytes inside the array reach the
// engine as part of the text.
std::string_view View(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A null pointer becomes an empty view; building a std::string_view from a null char pointer is
// undefined.
std::string_view View(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// The Linux file name of a Windows-form (or Linux) path; empty when its
// drive is not mapped.
QByteArray NativeName(const QString& fileName) {
    // An empty result is the only sign of an unmapped drive; every caller checks isEmpty() and
    // answers an error code without calling the engine.
    return WinToLinuxName(fileName).value_or(QByteArray());
}

// The full-text engine waits as the DBF engine does (see tfts.h), also for
// a check of the file's structures.
void WartenWieDieDbfEngine() {
    // The engine gets the DBF engine's clock, its pause for a step, its index-lock wait limit, and
    // an observer that reports ordinary waits with the check flag false.
    FtsSetWaiting({[] { return dbf::LockWaitNow(); },
                   [](std::chrono::microseconds schritt) { dbf::LockWaitPause(schritt); },
                   [] { return dbf::IndexLockWait(); },
                   [](const std::string& datei, std::chrono::milliseconds gewartet, bool vorbei) {
                       return WieDieDbfEngineWarten(datei, gewartet, vorbei, false);
                   }});
    // The current check settings are read, changed and written back, so their other fields stay as
    // they were and only the observer is replaced; check waits report with the flag true.
    FtsCheckSettings pruefung = FtsGetCheckSettings();
    pruefung.observer = [](const std::string& datei, std::chrono::milliseconds gewartet, bool vorbei) {
        return WieDieDbfEngineWarten(datei, gewartet, vorbei, true);
    };
    FtsSetCheckSettings(std::move(pruefung));
}

}  // namespace

bool WieDieDbfEngineWarten(const std::string& datei, std::chrono::milliseconds gewartet, bool vorbei, bool pruefung) {
    // The lock is held while the state is filled and told. TellLockWait's answer goes back to the
    // engine unchanged, and false stops the wait.
    const dbf::EngineLock lock;
    dbf::LockWaitState zustand;
    zustand.file = datei;
    zustand.waited = gewartet;
    zustand.over = vorbei;
    zustand.check = pruefung;
    return dbf::TellLockWait(zustand);
}

TFts::TFts(TComponent* AOwner) : TComponent(AOwner) {
    // std::call_once runs the wiring once per process, even when components are built on several
    // threads; later TFts instances skip it.
    static std::once_flag verbunden;
    std::call_once(verbunden, WartenWieDieDbfEngine);
}

TFts::~TFts() {
    // Discard, not Close, runs here, so a build begun by CreateIndex is never committed by freeing
    // the component, and the old entries stay.
    BeginDestroy();
    Discard();
}

int TFts::OpenIndex(const QString& FileName, int A, int B) {
    // Close's result is ignored: a build still open in this component is committed before the new
    // open.
    Close();
    QByteArray name = NativeName(FileName);
    // An unmapped name stores kFtsErrUnusable as the handle. It is negative, so Close and Discard
    // later treat it as no index.
    handle_ = name.isEmpty() ? kFtsErrUnusable : FtsOpen(name.constData(), A, B);
    return handle_;
}

int TFts::CreateIndex(const QString& FileName, int A, int B, int C, int D) {
    Close();
    QByteArray name = NativeName(FileName);
    // Unlike OpenIndex, an unmapped name here yields kFtsErrArgument.
    handle_ = name.isEmpty() ? kFtsErrArgument : FtsCreate(name.constData(), A, B, C, D);
    return handle_;
}

// These forwarders pass handle_ unchecked. With no open index it is 0 or the negative code of the
// failed open, and the engine answers for it.
int TFts::Add(const char* Text) { return FtsAdd(handle_, View(Text)); }
int TFts::Add(const QByteArray& Text) { return FtsAdd(handle_, View(Text)); }
int TFts::Replace(const char* Text, int RecNo) { return FtsReplace(handle_, View(Text), RecNo); }
int TFts::Replace(const QByteArray& Text, int RecNo) {
    return FtsReplace(handle_, View(Text), RecNo);
}
int TFts::Delete(int RecNo) { return FtsDelete(handle_, RecNo); }
int TFts::Put(const QByteArray& Text, int RecNo) { return FtsPut(handle_, View(Text), RecNo); }
int TFts::SetQuery(const char* Query) { return FtsSet(handle_, View(Query)); }
int TFts::SetQuery(const QByteArray& Query) { return FtsSet(handle_, View(Query)); }
int TFts::NextRec() { return FtsNextRec(handle_); }
int TFts::NumRecs() { return FtsNumRecs(handle_); }

int TFts::Verify(const char* Text, const char* Query, int Mode) {
    // The engine counts modes from 1: Mode 0 reaches it as 1.
    return FtsVerify(handle_, View(Text), View(Query), Mode + 1);
}

int TFts::Verify(const QByteArray& Text, const QByteArray& Query, int Mode) {
    return FtsVerify(handle_, View(Text), View(Query), Mode + 1);
}

int TFts::MarkPending(const QString& FileName, int RecNo) {
    const QByteArray name = NativeName(FileName);
    // An unmapped name answers kFtsErrArgument; no mark is written.
    return name.isEmpty() ? kFtsErrArgument : FtsMarkPending(name.constData(), RecNo);
}

int TFts::MarkPending(const QString& FileName, const std::vector<uint32_t>& RecNos, bool Owned,
                      FtsPendingMarks* Made) {
    const QByteArray name = NativeName(FileName);
    if (name.isEmpty()) return kFtsErrArgument;
    // The engine takes int record numbers, so each uint32_t is copied into an int vector.
    const std::vector<int> numbers(RecNos.begin(), RecNos.end());
    return FtsMarkPending(name.constData(), numbers, Owned, Made);
}

int TFts::PutMany(const std::vector<std::pair<int, QByteArray>>& Entries) {
    std::vector<FtsEntry> entries;
    entries.reserve(Entries.size());
    // Each text is copied with its explicit length, so embedded zero bytes survive into the
    // FtsEntry.
    for (const auto& [recNo, text] : Entries)
        entries.push_back({recNo, std::string(text.constData(), size_t(text.size()))});
    return FtsPutMany(handle_, entries);
}

int TFts::CheckBegin(const QString& FileName) {
    const QByteArray name = NativeName(FileName);
    return name.isEmpty() ? kFtsErrArgument : FtsCheckBegin(name.constData());
}

int TFts::TakeAsSound(const QString& FileName, const FtsFileStamp& Before) {
    const QByteArray name = NativeName(FileName);
    return name.isEmpty() ? kFtsErrArgument : FtsTakeAsSound(name.constData(), Before);
}

bool TFts::CheckNotRun(const QString& FileName, FtsCheckFailure& Failure) {
    const QByteArray name = NativeName(FileName);
    // Failure is value-initialised first, so an unmapped name answers false and leaves nothing
    // from an earlier call.
    Failure = {};
    return !name.isEmpty() && FtsCheckNotRun(name.constData(), Failure);
}

QString TFts::PruefGrund(const FtsCheckFailure& Failure) {
    // The program as the user knows the program's folder (a drive of the
    // drive map, else its Linux path).
    const QString linux = QString::fromLocal8Bit(Failure.program.c_str());
    // When the Linux path lies on no mapped drive, the Linux path itself is shown.
    const QString programm = LinuxToWin(linux).value_or(linux);
    // The folder ends at the last separator of either kind. "C:\Prog\pruef" gives folder
    // "C:\Prog\" and name "pruef". With no separator the maximum is -1, so the folder is empty and
    // the name is the whole path.
    const QString ordner = programm.left(std::max(programm.lastIndexOf(QLatin1Char('/')),
                                                  programm.lastIndexOf(QLatin1Char('\\'))) + 1);
    const QString name = programm.mid(ordner.size());
    switch (Failure.why) {
        case FtsCheckFailure::Why::Missing:
            // The trailing separator is cut for the message: "C:\Prog\" is shown as "C:\Prog".
            return QStringLiteral("das Prüfprogramm %1 fehlt im Programmordner %2").arg(name, ordner.left(ordner.size() - 1));
        case FtsCheckFailure::Why::NotExecutable:
            return QStringLiteral("das Prüfprogramm %1 lässt sich nicht ausführen (ihm fehlt das Recht zum Ausführen, "
                                  "oder es ist kein Programm)")
                .arg(programm);
        case FtsCheckFailure::Why::StartFailed:
            return QStringLiteral("das Prüfprogramm %1 konnte nicht gestartet werden (%2)")
                .arg(programm, QString::fromLocal8Bit(std::strerror(Failure.detail)));
        case FtsCheckFailure::Why::NoMemory:
            return QStringLiteral("für die Prüfung war nicht genug Arbeitsspeicher frei");
        case FtsCheckFailure::Why::NoRoom:
            return QStringLiteral("im Ordner für temporäre Dateien war kein Platz für die Prüfkopie der Volltextdatei");
        case FtsCheckFailure::Why::NotOurs:
            return QStringLiteral("das Programm %1 ist kein Prüfprogramm dieser Programmversion (es antwortet nicht "
                                  "wie erwartet)")
                .arg(programm);
        case FtsCheckFailure::Why::Killed:
            return QStringLiteral("das Prüfprogramm %1 wurde von außen beendet (Signal %2)")
                .arg(programm)
                .arg(Failure.detail);
        case FtsCheckFailure::Why::Silent:
            return QStringLiteral("das Prüfprogramm %1 antwortete nicht mehr").arg(programm);
        case FtsCheckFailure::Why::Unreadable:
            return QStringLiteral("die Volltextdatei ließ sich nicht zu Ende lesen (der Datenträger lieferte eine "
                                  "Minute lang nichts mehr)");
        case FtsCheckFailure::Why::Slow:
            return QStringLiteral("die Prüfung lief über ihre Zeitgrenze, nachdem der Datenträger die Volltextdatei "
                                  "langsamer als 1 MB je Sekunde geliefert hatte");
        case FtsCheckFailure::Why::Busy:
            return QStringLiteral("ein anderes Programm hielt die Volltextdatei bei jedem Versuch gesperrt");
        case FtsCheckFailure::Why::None:
            break;
    }
    // Why::None, and any value outside the switch, gets this generic clause.
    return QStringLiteral("die Prüfung konnte nicht laufen");
}

int TFts::StampOf(const QString& FileName, FtsFileStamp& Stamp) {
    const QByteArray name = NativeName(FileName);
    if (name.isEmpty()) {
        // Stamp is cleared so the caller never reads a stale stamp after an unmapped name.
        Stamp = {};
        return kFtsErrUnusable;
    }
    return FtsStampOf(name.constData(), Stamp);
}

std::vector<std::pair<QString, FtsFileStamp>> TFts::SoundFilesClosed() {
    std::vector<std::pair<QString, FtsFileStamp>> files;
    // The engine reports Linux paths, and they stay Linux paths here. Callers compare them with
    // NativePath, which yields the same form.
    for (const auto& [path, stamp] : FtsSoundFilesClosed())
        files.emplace_back(QString::fromLocal8Bit(path.c_str()), stamp);
    return files;
}

QString TFts::NativePath(const QString& FileName) { return QString::fromLocal8Bit(NativeName(FileName)); }

int TFts::Pending(const QString& FileName, FtsPendingMarks& Marks) {
    // Marks is cleared before the mapping, so it is empty on every early return.
    Marks = {};
    const QByteArray name = NativeName(FileName);
    return name.isEmpty() ? kFtsErrArgument : FtsPending(name.constData(), Marks);
}

int TFts::DropPending(const QString& FileName, const FtsPendingMarks& Marks) {
    const QByteArray name = NativeName(FileName);
    return name.isEmpty() ? kFtsErrArgument : FtsDropPending(name.constData(), Marks);
}

QString TFts::Meldung(int code) {
    switch (code) {
        case kFtsErrNoKeys:
            return QStringLiteral("Keine Schlüssel für Volltextsuche vorhanden !");
        case kFtsErrBusy:
            return QStringLiteral(
                "Die Volltextdatenbank wird gerade von einem anderen Programm benutzt, die Volltextsuche ist "
                "jetzt nicht möglich; bitte später noch einmal versuchen!");
        case kFtsErrUnusable:
        // Both codes get the same text, which points the user to rebuilding the full-text index.
        case kFtsErrArgument:
            return QStringLiteral(
                "Die Volltextdatenbank des Fotoalbums ist nicht geöffnet oder nicht lesbar, die Volltextsuche ist "
                "nicht möglich! Sie wird mit \"Nur Volltextsuche neu aufbauen\" neu aufgebaut.");
        case kFtsErrStopped:
            return QStringLiteral(
                "ESC gedrückt, die Volltextsuche wurde nicht ausgeführt: die Volltextdatenbank des Fotoalbums wird "
                "gerade auf Schäden geprüft. Bitte nach der Prüfung noch einmal versuchen!");
        default:
            return QStringLiteral("Die Volltextsuche ist nicht möglich, die Volltextdatenbank antwortet mit dem "
                                  "Fehler %1!")
                .arg(code);
    }
}

// Grund gives clauses for failed changes of the index, while Meldung gives sentences for failed
// searches; some codes appear in both with different wording.
QString TFts::Grund(int code) {
    switch (code) {
        case kFtsErrBusy:
            return QStringLiteral("ein anderes Programm ändert die Volltextdatenbank gerade; bitte später noch einmal "
                                  "versuchen");
        case kFtsErrInUse:
            return QStringLiteral("die Volltextdatei ist beschädigt und wird noch von einem anderen Programm "
                                  "benutzt; sie kann erst neu angelegt werden, wenn kein anderes Programm sie mehr "
                                  "geöffnet hat");
        case kFtsErrReadOnly:
            return QStringLiteral("die Volltextdatei kann nicht geschrieben werden (schreibgeschützt)");
        case kFtsErrWrite:
            return QStringLiteral("die Volltextdatei konnte nicht geschrieben werden (Datenträger voll oder "
                                  "Schreibfehler)");
        case kFtsErrUnusable:
            return QStringLiteral("die Volltextdatei ist beschädigt oder nicht lesbar");
        case kFtsErrStopped:
            return QStringLiteral("das Warten auf die Prüfung der Volltextdatei wurde abgebrochen (ESC)");
        case kFtsErrNotAFile:
            return QStringLiteral("unter dem Namen der Vormerkdatei neben der Volltextdatei liegt keine gewöhnliche "
                                  "Datei; sie wird weder gelesen noch geschrieben, bis sie entfernt ist");
        default:
            return QStringLiteral("die Volltextdatenbank antwortet mit dem Fehler %1").arg(code);
    }
}

QString TFts::VormerkGrund(const QString& FileName, int code)
{
    // Only kFtsErrNotAFile needs a look at the disk; every other code goes to Grund.
    if (code != kFtsErrNotAFile)
        return Grund(code);
    // The marks file is the index name plus "-pending": "C:\Bilder\BILDER.IA" gives
    // "C:\Bilder\BILDER.IA-pending", mapped like any other name.
    const QString marken = FileName + QStringLiteral("-pending");
    const QByteArray name = NativeName(marken);
    struct stat info {};
    const char* was = "keine gewöhnliche Datei";
    // lstat, unlike stat, does not follow a symbolic link, so a link is reported as a link. The
    // symlink test comes first for the same reason. If lstat fails, or the name is a regular file
    // with one link, the generic wording stays.
    if (!name.isEmpty() && ::lstat(name.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            was = "keine gewöhnliche Datei, sondern eine symbolische Verknüpfung";
        else if (S_ISDIR(info.st_mode))
            was = "keine Datei, sondern ein Ordner";
        else if (S_ISFIFO(info.st_mode))
            was = "keine Datei, sondern eine benannte Pipe (FIFO)";
        else if (S_ISSOCK(info.st_mode))
            was = "keine Datei, sondern ein Socket";
        else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
            was = "keine Datei, sondern ein Gerät";
        else if (S_ISREG(info.st_mode) && info.st_nlink > 1)
            was = "keine eigene Datei, sondern ein weiterer Name (harter Link) einer anderen Datei";
    }
    return QStringLiteral("die Vormerkdatei ") + marken + QStringLiteral(" ist ") + QString::fromUtf8(was) +
           QStringLiteral("; sie wird weder gelesen noch geschrieben, bis sie entfernt ist");
}

void TFts::Discard() {
    // Only a positive handle is handed to the engine; 0 and stored error codes are just reset.
    if (handle_ > 0)
        FtsDiscard(handle_);
    handle_ = 0;
}

int TFts::Close() {
    // A negative code left by a failed open is cleared here too, and the answer is 0.
    if (handle_ <= 0) {
        handle_ = 0;
        return 0;
    }
    int result = FtsClose(handle_);
    // handle_ is reset whatever FtsClose answered, so a failed close is not repeated by Discard or
    // the destructor.
    handle_ = 0;
    return result;
}

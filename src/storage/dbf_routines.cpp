/*
 * Opens, searches and edits the program's DBF tables through the dataset framework (TTable) and
 * the engine wrapper (TDbe), and turns engine error codes and reasons into the user's messages.
 * Both open routines first point the table at its file, then open it through OeffnenWennFrei,
 * which turns a busy engine error into a message and its own answer, and only then hand the
 * password to the wrapper. DatenbankBelegt and BelegtMeldung decide and word "busy" for every
 * routine here that reports it. The path helpers map Windows-form paths to engine file names
 * before the engine is asked about exclusive use or a writable medium. The sort-weight table is
 * built once and copied to the engine on request.
 */
#include "storage/dbf_routines.h"

#include "platform/core/error_text.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/core/sys_utils.h"
#include "platform/data/dbi.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/forms.h"
#include "shared/general_texts.h"
#include "shared/routine_prompts.h"
#include "shared/routine_support.h"
#include "storage/tdbe.h"
#include "storage/tdbe_env.h"

#include <QFile>

#include <cerrno>
#include <optional>

namespace {

// True when the DBF header marks the table encrypted (byte 15). The engine
// does not open such tables, so the mark is read from the file itself.
bool DateiVerschluesselt(const QString& path)
{
    // A path that cannot be mapped, or a file that cannot be opened, counts as not encrypted, so
    // the caller reports a plain failure.
    const std::optional<QString> linux = WinToLinux(path);
    if (!linux)
        return false;
    QFile file(*linux);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(16);
    // A file shorter than 16 bytes has no complete header and also reads as not encrypted.
    return header.size() == 16 && header[15] != 0;
}

// Closes the table and points it at the file with the type and sharing given.
void TabelleZuordnen(TTable* table, TTableType tableType, const QString& folder, const QString& fileName,
                     bool exclusive)
{
    // Closed first so that the type, folder, name and sharing set below belong to the next Open.
    table->Close();
    table->SetTableType(tableType);
    table->SetDatabaseName(folder);
    table->SetTableName(fileName);
    table->SetExclusive(exclusive);
}

// Opens the table. False when the engine found it busy (the message for the
// user in *busy); any other failure raises as before.
bool OeffnenWennFrei(TTable* table, const QString& path, QString* busy)
{
    try {
        table->Open();
        return true;
    } catch (const EDatabaseError&) {
        // The bridge answers every failed open alike; the engine's error
        // code tells a busy table from one that cannot be read.
        const int code = dbe_LastErrorCode();
        // Any other code rethrows the same EDatabaseError to the caller's own handler.
        if (!DatenbankBelegt(code))
            throw;
        // busy may be null; the caller then learns only from the false answer that the table is
        // busy.
        if (busy)
            *busy = BelegtMeldung(path, QString::fromUtf8(dbe_LastError()), code);
        return false;
    }
}

}  // namespace

// DBE_ERR_OPEN_HERE counts as busy too: the table is open elsewhere in this program while it was
// asked for exclusively.
bool DatenbankBelegt(int engineCode) { return engineCode == DBE_ERR_BUSY || engineCode == DBE_ERR_OPEN_HERE; }

// A nonzero answer is a successful move whatever the error code says; a zero with DBE_ERR_NONE is
// the phantom record or a key not found.
bool ZugFehlgeschlagen(int answer) { return answer == 0 && dbe_LastErrorCode() != DBE_ERR_NONE; }

QString BelegtMeldung(const QString& path, const QString& engineReason, int engineCode)
{
    // A conflict inside this program gets its own sentence, whatever the engine's reason says.
    if (engineCode == DBE_ERR_OPEN_HERE)
        return QStringLiteral("Das Album ") + path +
               QStringLiteral(" ist in QV-Lumadex noch an anderer Stelle geöffnet und kann nicht exklusiv benutzt "
                              "werden. Es wurde nichts geändert.");
    // The engine's message for a held index names the album and its index
    // file (and a stopped wait); it begins with these words.
    if (engineReason.startsWith(QStringLiteral("Das Album ")) ||
        engineReason.startsWith(QStringLiteral("Das Warten auf das Album ")))
        return engineReason;
    // Any other busy reason is replaced by the generic sentence that names the path.
    return QStringLiteral("Das Album ") + path +
           QStringLiteral(" wird gerade von einem anderen Programm benutzt. Es wurde nichts geändert; bitte später "
                          "noch einmal versuchen.");
}

QString GrundOhneNichtsGeaendert(const QString& engineReason)
{
    QString grund = engineReason;
    // Both endings BelegtMeldung writes are removed and trimmed drops the blank left before them,
    // e.g. "Das Album X wird gerade von einem anderen Programm benutzt. Es wurde nichts geändert;
    // bitte später noch einmal versuchen." becomes "Das Album X wird gerade von einem anderen
    // Programm benutzt.".
    grund.remove(QStringLiteral("Es wurde nichts geändert; bitte später noch einmal versuchen."));
    grund.remove(QStringLiteral("Es wurde nichts geändert."));
    return grund.trimmed();
}

QString ErzeugenFehlerGrund(const QString& engineReason)
{
    // The engine ends its reason with the system's in the program's words
    // (FileErrorText): the state of the medium is told as such.
    const struct {
        int Fehler;
        const char* Grund;
    } zustaende[] = {
        {ENOSPC, "der Datenträger ist voll."},
        {EROFS, "der Datenträger ist schreibgeschützt."},
        {EACCES, "der Ordner ist schreibgeschützt (keine Berechtigung)."},
    };
    const QString grund = engineReason.trimmed();
    // Matched by suffix, since the engine's reason ends with FileErrorText of the system code: a
    // reason ending in the ENOSPC text gives "der Datenträger ist voll." and drops the rest of the
    // reason.
    for (const auto& z : zustaende)
        if (grund.endsWith(FileErrorText(z.Fehler)))
            return QString::fromUtf8(z.Grund);
    // Any other reason keeps its words and gets a closing period unless it ends in '.' or '!';
    // e.g. "Datei fehlt" becomes "Datei fehlt.".
    return grund.endsWith(u'.') || grund.endsWith(u'!') ? grund : grund + u'.';
}

std::optional<QByteArray> EnginePath(const QString& path)
{
    QString p = path;
    // Only a path starting with '/' has its backslashes turned into slashes; a Windows-form path
    // goes to WinToLinuxName unchanged.
    if (p.startsWith(u'/'))
        p.replace(u'\\', u'/');
    return WinToLinuxName(p);
}

bool ExklusivFrei(const QString& path, QString& busy)
{
    const std::optional<QByteArray> datei = EnginePath(path);
    // Busy only when the engine's check answered 0 and the last error is exactly DBE_ERR_BUSY; an
    // unmappable path, a nonzero answer or another error code all give true, leaving the open to
    // report it.
    if (!datei || dbe_ExclusiveFree(datei->constData()) != 0 || dbe_LastErrorCode() != DBE_ERR_BUSY)
        return true;
    // Built as for a busy code, so the engine's own wording for a held index passes through.
    busy = BelegtMeldung(path, QString::fromUtf8(dbe_LastError()), DBE_ERR_BUSY);
    return false;
}

bool MediumNurLesen(const QString& path, QString* reason)
{
    const std::optional<QByteArray> datei = EnginePath(path);
    // Read-only only when the engine's check answered 0; an unmappable path is taken as writable
    // and left to the open that follows.
    if (!datei || dbe_MediumWritable(datei->constData()) != 0)
        return false;
    if (reason)
        *reason = QString::fromUtf8(dbe_LastError());
    return true;
}

TBenutzer& AktuellerBenutzer()
{
    // Created on the first call and shared by every later one.
    static TBenutzer benutzer;
    return benutzer;
}

int DatenbankOeffnen(TTable* table, TTableType tableType, TDbe* dbe, const QString& folder, const QString& fileName,
                     const QString& password, bool exclusive, bool readOnly, QString* busy)
{
    // Checked before the table is touched, so a missing file leaves the table as it was and is
    // told by a box here, not through busy.
    if (!FileExists(folder + fileName)) {
        Application->MessageBox(QStringLiteral("Datenbank ") + folder + fileName + QStringLiteral(" ist nicht vorhanden !"),
                                QStringLiteral("Datenbank nicht vorhanden"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    TControlsDisabler disabled(table);
    try {
        TabelleZuordnen(table, tableType, folder, fileName, exclusive);
        table->SetReadOnly(readOnly);
        // A busy table answers 2 before any password is set; any other open failure lands in the
        // catch below and answers 0.
        if (!OeffnenWennFrei(table, folder + fileName, busy))
            return 2;
        // dbe may be null; no password is handed on then.
        if (dbe)
            dbe->SetPassword(password);
        table->Refresh();
    } catch (const Exception&) {
        return 0;
    }
    return 1;
}

int DatenbankOeffnenPasswort(TTable* table, TTableType tableType, TDbe* dbe, const QString& folder,
                             const QString& fileName, const QString& password, bool exclusive, bool readOnly,
                             bool translate, TDataSource* masterSource, const QString& masterFields,
                             const QString& indexName, QString* busy)
{
    TControlsDisabler disabled(table);
    try {
        TabelleZuordnen(table, tableType, folder, fileName, exclusive);
        const int attr = FileGetAttr(folder + fileName);
        // The -1 answer is kept out of the bit test, so only attributes actually read can force
        // read-only.
        table->SetReadOnly(readOnly || (attr != -1 && (attr & faReadOnly)));
        // Master source, fields and index are set before Open; empty or null values leave the
        // table's earlier settings.
        if (masterSource)
            table->SetMasterSource(masterSource);
        if (!masterFields.isEmpty())
            table->SetMasterFields(masterFields);
        if (!indexName.isEmpty())
            table->SetIndexName(indexName);
        NachrichtenDurchlassen();
        if (!OeffnenWennFrei(table, folder + fileName, busy))
            return kDatenbankBelegt;
        NachrichtenDurchlassen();
        // An encrypted table without a password is closed again; with a password it stays open and
        // gets the password below.
        if (dbe && dbe->IsEncrypted(static_cast<uint16_t>(table->Handle())) && password.isEmpty()) {
            table->Close();
            return kDatenbankVerschluesselt;
        }
        if (dbe) {
            dbe->SetPassword(password);
            dbe->SetTranslate(translate);
        }
        // First only on a non-empty table.
        if (!table->IsEmpty())
            table->First();
        table->Refresh();
    } catch (const Exception&) {
        // When the open itself threw, the header byte is read from the file; only without a
        // password does that turn the failure into kDatenbankVerschluesselt.
        if (password.isEmpty() && DateiVerschluesselt(folder + fileName))
            return kDatenbankVerschluesselt;
        return kDatenbankFehler;
    }
    return kDatenbankOffen;
}

int DatensatzSuchen(TDbe* dbe, const QString& fieldName, const QString& value)
{
    // Both sides are trimmed and lower-cased, so " Foo" matches "foo "; the dataset stays on the
    // first match, and without one it is left at Eof.
    const QString wanted = AnsiLowerCase(Trim(value));
    dbe->GoTop();
    while (!dbe->Eof()) {
        if (AnsiLowerCase(Trim(dbe->GetString(fieldName))) == wanted)
            return 1;
        dbe->Skip(1);
    }
    return 0;
}

int SchluesselSuchen(TDbe* dbe, TDbeEnv* env, const QString& tagName, int width, const QString& key)
{
    // An empty key answers 0 before the order or the seek settings are touched.
    if (key.isEmpty())
        return 0;
    // Padded to the tag's width, e.g. "AB" with width 5 becomes "AB   ", so the exact seek
    // compares full key lengths.
    const QString padded = RechtsAuffuellen(key, width);
    const int order = dbe->TagArea(tagName);
    dbe->SetOrder(order);
    // Soft seek and exact stay set on the environment after the call, and the order stays on
    // tagName.
    env->SetSoftSeek(false);
    env->SetExact(true);
    return dbe->Seek(padded) && dbe->Found() ? 1 : 0;
}

int IndexVorhanden(TDbe* dbe, const QString& keyExpression, bool disableControls)
{
    TSanduhr sanduhr;
    TDataSet* ds = dbe->DataSet();
    const bool disable = disableControls && ds;
    if (disable)
        ds->DisableControls();
    int found = 0;
    // The key of every order is read where it stands, so the current order
    // and the dataset's view are never switched.
    for (int order = 1;; ++order) {
        NachrichtenDurchlassen();
        if (dbe->TagName(order).isEmpty())
            break;
        if (dbe->IndexKeyField(order) == keyExpression) {
            found = 1;
            break;
        }
    }
    // Enabled again only when disabled above, after both ways out of the loop.
    if (disable)
        ds->EnableControls();
    return found;
}

std::unique_ptr<TStringList> FeldnamenListe(TDataSet* dataSet)
{
    // Null for a missing or closed dataset; fields with an empty name are left out of the list.
    if (!dataSet || !dataSet->Active())
        return nullptr;
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (!dataSet->Fields(i)->FieldName.isEmpty())
            list->Add(dataSet->Fields(i)->FieldName);
    return list;
}

bool PfadeAufDateinamenKuerzen(const QString& folder, const QString& fileName)
{
    if (!FileExists(folder + fileName)) {
        RoutineMeldung(QStringLiteral("Konnte angebenene Datei ") + folder + fileName +
                       QStringLiteral(" nicht finden/öffnen!"));
        return false;
    }
    // A local table, source and engine wrapper, so none of the caller's open tables is touched;
    // all three end with the function.
    TTable table;
    TDataSource source(&table);
    TDbe dbe(nullptr);
    dbe.SetDataSource(&source);
    QString belegt;
    // Opened shared, writable and without a password; a busy table shows the engine's message, any
    // other failure the generic one.
    if (DatenbankOeffnen(&table, ttDXFOX, &dbe, folder, fileName, QString(), false, false, &belegt) != 1) {
        RoutineMeldung(!belegt.isEmpty() ? belegt
                                         : QStringLiteral("Konnte ") + folder + fileName +
                                               QStringLiteral(" nicht öffnen, Pfade überprüfen!"));
        return false;
    }
    try {
        TField* pfad = table.FieldByName(QStringLiteral("Pfad"));
        // Each record in turn is put in edit state, its PFAD set to DateiNameVonPfad of the
        // trimmed path, and posted.
        for (table.First(); !table.Eof(); table.Next()) {
            const QString name = DateiNameVonPfad(Trim(pfad->AsString()));
            table.Edit();
            // A failed Replace cancels the edit and raises; the catch below turns that into the
            // message naming the file.
            if (!dbe.Replace(QStringLiteral("PFAD"), DBE_REPL_TEXT, name)) {
                table.Cancel();
                throw EDatenbank(QString());
            }
            table.Post();
        }
    } catch (const Exception&) {
        // A pending edit or insert is cancelled so it is not posted later; records posted before
        // the failure stay changed.
        if (table.Active() && (table.State() == dsEdit || table.State() == dsInsert))
            table.Cancel();
        throw EDatenbank(QStringLiteral(" Fehler beim Schreiben in ") + folder + fileName);
    }
    return true;
}

namespace {

std::array<unsigned char, 256> BuildSortiertabelle()
{
    // The codes in ascending order, with the OEM umlauts and sharp s moved
    // directly behind their base letters.
    struct Umzug {
        unsigned char code, nach;
    };
    constexpr Umzug umzuege[] = {{0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}, {0x84, 'a'},
                                 {0x94, 'o'}, {0xE1, 's'}, {0x81, 'u'}};
    // True for each code listed in umzuege; those codes are skipped in the main loop and placed
    // behind their base letter.
    auto verschoben = [&](int c) {
        for (const Umzug& u : umzuege)
            if (u.code == c)
                return true;
        return false;
    };
    // Each of the 256 codes gets exactly one weight, so position ends at 256 and every weight fits
    // a byte. Example: codes below 'A' keep weights 0 to 64, 'A' gets 65, the code moved behind
    // 'A' gets 66 and 'B' gets 67; every later code shifts by one for each moved code placed
    // before it.
    std::array<unsigned char, 256> weights{};
    int position = 0;
    for (int c = 0; c < 256; ++c) {
        if (verschoben(c))
            continue;
        weights[static_cast<size_t>(c)] = static_cast<unsigned char>(position++);
        for (const Umzug& u : umzuege)
            if (u.nach == c)
                weights[u.code] = static_cast<unsigned char>(position++);
    }
    return weights;
}

}  // namespace

const std::array<unsigned char, 256>& Sortiertabelle()
{
    // Built on first use and shared by every later call.
    static const std::array<unsigned char, 256> table = BuildSortiertabelle();
    return table;
}

void SortiertabelleSetzen()
{
    // A non-const copy, since dbe_SysProp takes the weights as a pointer cast to an integer; the
    // copy ends when this function returns.
    std::array<unsigned char, 256> copy = Sortiertabelle();
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, reinterpret_cast<intptr_t>(copy.data()));
}

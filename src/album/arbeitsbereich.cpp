// The table work of an album work area: open, create, index tags, index
// rebuild, the integrity check and the full-text index of its album.
#include "album/arbeitsbereich.h"

#include "album/programm_dienste.h"
#include "album/volltext_pflege.h"

#include "datagrid/dk_table.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/data/dbi.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/fts/fts.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "shared/routine_support.h"
#include "shared/status4_form.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The first ten fields of an album record with their widths: a table that
// has them (and the album's field count) is an album.
struct TFeldPruefung {
    const char* Name;
    int Breite;
};
constexpr TFeldPruefung kErsteZehnFelder[] = {{"SHORTDESC", 100}, {"OWNER", 15}, {"AUFNDATUM", 8}, {"BYTES", 10},
                                              {"BREITE", 4},      {"HOEHE", 4},  {"SERIE", 10},    {"QUELLE", 10},
                                              {"DATEI", 15},      {"PFAD", 239}};

const QString kFtsFehler = QStringLiteral("Fehler beim Hinzufügen eines neuen Schlüssels für Volltextsuche : ");

}  // namespace

int AlbumExklusivOeffnen(TdkTable* table, TDbe* dbe, const TAlbumDateien& album, bool mitIndex, QString& belegt)
{
    table->IndexFiles.clear();
    table->SetIndexName(QString());
    return DatenbankOeffnenPasswort(table, mitIndex ? ttDXFOX : ttDXNTX, dbe, album.Ordner(), album.Name(), QString(),
                                    true, false, false, nullptr, QString(), QString(), &belegt);
}

const QString TArbeitsbereich::kFehlerOeffnen =
    QStringLiteral("Fehler beim Öffnen, es handelt sich wahrscheinlich um keine Lumadex-Datenbank!");
const QString TArbeitsbereich::kFehlerOeffnenDefekt = QStringLiteral(
    "Fehler beim Öffnen, es handelt sich wahrscheinlich um keine Lumadex-Datenbank oder die Datenbank (Fotoalbum) "
    "ist defekt!");

bool TArbeitsbereich::Oeffnen(bool exklusiv, QString* belegt) { return Oeffnen(dateien_, exklusiv, belegt); }

bool TArbeitsbereich::Oeffnen(const TAlbumDateien& album, bool exklusiv, QString* belegt, bool nurLesen)
{
    return DatenbankOeffnenPasswort(tabelle_, ttDXFOX, dbe_, album.Ordner(), album.Name(), QString(), exklusiv,
                                    nurLesen, false, nullptr, QString(), QString(), belegt) == kDatenbankOffen;
}

bool TArbeitsbereich::OeffnenOderFehler(const TAlbumDateien& album, bool exklusiv, const QString& fehler,
                                        QString* belegt)
{
    try {
        return Oeffnen(album, exklusiv, belegt);
    } catch (const std::exception&) {
        Screen->SetCursor(crDefault);
        umgebung_.FehlerKontextSetzen();
        throw Exception(fehler);
    }
}

bool TArbeitsbereich::Erzeugen(const TAlbumDateien& album, std::span<const TAlbumFeld> felder)
{
    const QString datei = album.Dbf();
    TControlsDisabler aus(tabelle_);
    if (!dbe_->CreateNew(datei, 2, static_cast<int>(felder.size()))) {
        MessageDlg(datei + QStringLiteral(" konnte nicht erzeugt werden, Sysop informieren  !"), mtWarning,
                   TMsgDlgButtons{mbOK});
        // The program ends as soon as control is back in its message loop.
        Application->Terminate();
        throw EAbort(QString());
    }
    for (const TAlbumFeld& f : felder)
        dbe_->CreateField(QString::fromLatin1(f.Name), f.Typ, f.Breite, f.Dezimal);
    if (dbe_->CreateExec())
        return true;
    MessageDlg(datei + QStringLiteral(" konnte nicht erzeugt werden: ") +
                   ErzeugenFehlerGrund(QString::fromUtf8(dbe_LastError())),
               mtWarning, TMsgDlgButtons{mbOK});
    return false;
}

bool TArbeitsbereich::HatAlleTags(std::span<const TAlbumTag> tags) const
{
    TStringList namen;
    for (int n = 1;; ++n) {
        const QString name = dbe_->TagName(n);
        if (name.isEmpty())
            break;
        namen.Add(name.toUpper());
    }
    for (const TAlbumTag& tag : tags)
        if (namen.IndexOf(QString::fromLatin1(tag.Name).toUpper()) < 0)
            return false;
    return true;
}

void TArbeitsbereich::TagsErzeugen(std::span<const TAlbumTag> tags, int schritte, const QString& text)
{
    StatusSchritte = static_cast<uint16_t>(schritte);
    std::unique_ptr<TStatus4Frm> status(new TStatus4Frm(Application));
    status->Label1->SetCaption(text);
    status->Show();
    status->Panel2->SetVisible(true);
    Application->ProcessMessages();
    dbe_->SetGaugeHook([w = status.get()](uint32_t done, uint32_t total) { TStatus4Frm::GaugeHook(w, done, total); });
    // Each tag is one step of the window: the engine reports every index
    // operation from its first percentage up to 100.
    for (const TAlbumTag& tag : tags)
        dbe_->IndexTag(QString(), QString::fromLatin1(tag.Name), QString::fromLatin1(tag.Schluessel), 0, 0,
                       QString::fromLatin1(tag.Bedingung));
    dbe_->SetGaugeHook(nullptr);
}

bool TArbeitsbereich::AlleinHalten(TArbeitsbereich& halter, QString& belegt)
{
    halter.tabelle_->Close();
    try {
        return AlbumExklusivOeffnen(halter.tabelle_, halter.dbe_, dateien_, false, belegt) == kDatenbankOffen;
    } catch (const std::exception&) {
        return false;
    }
}

bool TArbeitsbereich::AnderswoBenutzt(TArbeitsbereich& halter)
{
    QString belegt;
    const bool gehalten = AlleinHalten(halter, belegt);
    halter.tabelle_->Close();
    return !gehalten && !belegt.isEmpty();
}

bool TArbeitsbereich::IndexBeiseiteLegen(TArbeitsbereich& halter, QString& belegt)
{
    if (!AlleinHalten(halter, belegt))
        return false;
    const QString index = dateien_.Cdx();
    const QString beiseite = index + QStringLiteral(".bad");
    DeleteFile(beiseite);
    const bool verschoben = RenameFile(index, beiseite);
    halter.tabelle_->Close();
    return verschoben;
}

bool TArbeitsbereich::IndexNeuAufbauen(std::span<const TAlbumTag> tags, QString* belegt)
{
    Screen->SetCursor(crHourGlass);
    tabelle_->Close();
    // The index is replaced only while this program holds the table
    // exclusively: an album another program uses keeps the index that
    // program works with, and nothing is written.
    QString inBenutzung;
    int exklusiv = kDatenbankFehler;
    try {
        exklusiv = AlbumExklusivOeffnen(tabelle_, dbe_, dateien_, false, inBenutzung);
    } catch (const std::exception&) {
        Screen->SetCursor(crDefault);
        umgebung_.FehlerKontextSetzen();
        throw Exception(kFehlerOeffnenDefekt);
    }
    const QString fehlerText = QStringLiteral("Fehler beim Öffnen der ") + dateien_.Dbf();
    if (exklusiv == kDatenbankOffen) {
        // A production index that lacks tags (or is left from another
        // layout) is replaced whole, so the tags stand in their order of
        // creation.
        DeleteFile(dateien_.Cdx());
        TagsErzeugen(tags, 34, QStringLiteral("Bilderdatenbank (Fotoalbum) wird indiziert, bitte warten...."));
    } else {
        Screen->SetCursor(crDefault);
        ShowMessage(!inBenutzung.isEmpty() ? inBenutzung : fehlerText);
        if (belegt)
            *belegt = inBenutzung;
    }
    tabelle_->Close();
    QString wiederBelegt;
    const bool offen = Oeffnen(false, &wiederBelegt);
    if (!offen && (wiederBelegt.isEmpty() || inBenutzung.isEmpty())) {
        Screen->SetCursor(crDefault);
        ShowMessage(!wiederBelegt.isEmpty() ? wiederBelegt : fehlerText);
    }
    return offen;
}

uint32_t TArbeitsbereich::Eintraege()
{
    if (!tabelle_->Active())
        return 0;
    const QString filter = dbe_->DBFilter().trimmed();
    const bool ohneScope = dbe_->GetScope(0).isEmpty() && dbe_->GetScope(1).isEmpty();
    // Without filter and scope the view shows what the album holds. A filter
    // that only hides deleted entries leaves the same count.
    if (ohneScope && (filter.isEmpty() || filter.compare(QLatin1String(".not. deleted()"), Qt::CaseInsensitive) == 0))
        return dbe_->QueryRecCount();
    // With a filter, a second read-only area on the same file in the same
    // order counts the records its view shows; the table's own area keeps
    // its filter, position and cursor. The record count stands in when the
    // album cannot be opened twice (held exclusively).
    uint32_t anzahl = dbe_->RecCount();
    const int order = dbe_->IndexOrd();
    const uint16_t vorher = dbe_Select(0);
    dbe_Select(vorher);
    if (const std::optional<QByteArray> datei = EnginePath(dateien_.Dbf())) {
        QByteArray alias = "LXEINTRAEGE";
        for (int n = 1; dbe_WorkArea(alias.constData()) != 0; ++n)
            alias = "LXEINTRAEGE" + QByteArray::number(n);
        if (dbe_Use(datei->constData(), alias.constData(), DBE_READONLY, DBE_TYPE_FOX) != 0) {
            // It counts as the view shows: deleted entries where it shows them.
            if (tabelle_->GeloeschteVerbergen)
                dbe_SetAreaDeleted(1);
            if (order > 0)
                dbe_SetOrder(order);
            anzahl = dbe_QueryRecCount();
            dbe_Close();
        }
    }
    dbe_Select(vorher);
    return anzahl;
}

int64_t TArbeitsbereich::GanzeSaetze(const TAlbumDateien& album, QString& belegt)
{
    int64_t hoechster = -1;
    try {
        if (!Oeffnen(album, false, &belegt))
            return -1;
        const uint16_t vorher = dbe_Select(static_cast<uint16_t>(tabelle_->Handle()));
        dbe_SetOrder(1);
        if (dbe_IndexOrd() == 1) {
            bool gelesen = dbe_GoTop() != 0;
            hoechster = 0;
            while (gelesen && !dbe_Eof()) {
                hoechster = std::max<int64_t>(hoechster, dbe_RecNo());
                gelesen = dbe_Skip(1) != 0;
            }
            if (!gelesen) {
                const int code = dbe_LastErrorCode();
                if (DatenbankBelegt(code))
                    belegt = BelegtMeldung(album.Dbf(), QString::fromUtf8(dbe_LastError()), code);
                hoechster = -1;
            }
            dbe_Select(vorher);
        } else {
            dbe_Select(vorher);
            tabelle_->Close();
            if (AlbumExklusivOeffnen(tabelle_, dbe_, album, false, belegt) == kDatenbankOffen)
                hoechster = dbe_->RecCount();
        }
    } catch (const std::exception&) {
        hoechster = -1;
    }
    tabelle_->Close();
    return hoechster;
}

void TArbeitsbereich::TagsLesen()
{
    Screen->SetCursor(crHourGlass);
    tags_.Clear();
    const int gemerkt = dbe_->SetOrder(1);
    for (int n = 1; n <= 255; ++n) {
        dbe_->SetOrder(n);
        const QString name = dbe_->TagName(n);
        if (name.isEmpty())
            break;
        tags_.Add(name);
    }
    dbe_->SetOrder(gemerkt);
    Screen->SetCursor(crDefault);
}

int TArbeitsbereich::AlbumPruefen(const TAlbumDateien& album, TArbeitsbereich* offen)
{
    if (!FileExists(album.Dbf())) {
        ShowMessage(album.Dbf() + QStringLiteral(" nicht gefunden !"));
        return -1;
    }
    QString belegt;
    if (!OeffnenOderFehler(album, false, kFehlerOeffnen, &belegt)) {
        // An album another program uses is sound, only busy.
        if (!belegt.isEmpty()) {
            ShowMessage(belegt);
            return kAlbumBelegt;
        }
        ShowMessage(QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums ") + album.Dbf() +
                    QStringLiteral(" (zum Prüfen der Integrität) schief gegangen! "));
        return -1;
    }
    if (offen) {
        offen->NurLesenSetzen(AlbumSchreibgeschuetzt(album.Ordner(), album.Name()));
        if (offen->NurLesen())
            umgebung_.Hinweis(QStringLiteral("Hinweismeldung"),
                              QStringLiteral("Das Fotoalbum ") + album.Dbf() +
                                  QStringLiteral(" ist schreibgeschützt und wird im \"Nur lesen Modus\" geöffnet !"),
                              130);
    }
    bool gueltig = dbe_->FieldCount() == kAlbumFeldAnzahl;
    for (int i = 0; gueltig && i < 10; ++i) {
        const QString feld = dbe_->FieldName(i + 1).toUpper();
        gueltig = feld == QLatin1String(kErsteZehnFelder[i].Name) &&
                  dbe_->FieldWidth(feld) == kErsteZehnFelder[i].Breite;
    }
    const int saetze = gueltig ? static_cast<int>(dbe_->RecCount()) : -1;
    tabelle_->Close();
    return saetze;
}

bool TArbeitsbereich::FtsOeffnen(const QString& logPrefix, bool neu)
{
    ftsPuffer_.assign(static_cast<size_t>(dbe_->RecSize()) + 1, '\0');
    const QString ia = dateien_.Ia();
    if (FileExists(ia) && !(neu && !nurLesen_)) {
        FtsDateiOeffnen();
        return FtsAbgleichen(logPrefix);
    }
    // A read-only album writes nothing, so it gets no index: the search
    // finds none and says why (VolltextFehlt).
    if (nurLesen_) {
        fts_->Close();
        ftsHandle_ = 0;
        return false;
    }
    FtsAufbauen(logPrefix);
    return true;
}

bool TArbeitsbereich::FtsAbgleichen(const QString& logPrefix)
{
    if (nurLesen_ || ftsHandle_ <= 0)
        return false;
    // The index's count first: another program appends its record before
    // the entry, so the album's count read after it is never behind it.
    const int eintraege = fts_->NumRecs();
    const uint32_t saetze = dbe_->RecCount();
    if (eintraege < 0)
        return false;
    if (static_cast<uint32_t>(eintraege) > saetze) {
        FtsAufbauen(logPrefix);
        return true;
    }
    if (static_cast<uint32_t>(eintraege) < saetze) {
        const QString grund = FtsEintragen(static_cast<uint32_t>(eintraege) + 1, logPrefix);
        if (!grund.isEmpty()) {
            umgebung_.Protokoll(QStringLiteral("Info"),
                                logPrefix + QStringLiteral("Volltexteinträge ab Satz %1 werden später nachgetragen: ")
                                                .arg(eintraege + 1) +
                                    grund);
            return false;
        }
    }
    // The count cannot tell an entry whose change was left for later: those
    // were marked.
    FtsVorgemerkteNachtragen(logPrefix);
    return false;
}

bool TArbeitsbereich::NurLesenAblehnen(const QString& wasNicht) const
{
    if (!nurLesen_)
        return false;
    Screen->SetCursor(crDefault);
    ShowMessage(QStringLiteral("Das Fotoalbum ist im \"Nur lesen Modus\" geöffnet, ") + wasNicht + QStringLiteral("!"));
    return true;
}

bool TArbeitsbereich::VolltextFehlt()
{
    return nurLesen_ && fts_->NumRecs() < 0;
}

void TArbeitsbereich::FtsAufbauen(const QString& logPrefix)
{
    const QString ia = dateien_.Ia();
    ftsPuffer_.assign(static_cast<size_t>(std::max(0, dbe_->RecSize())) + 1, '\0');
    const auto gescheitert = [&](const QString& grund) {
        const QString text = QStringLiteral("Der Volltextindex ") + ia +
                             QStringLiteral(" konnte nicht neu aufgebaut werden: ") + grund;
        umgebung_.Protokoll(QStringLiteral("Fehler"), logPrefix + text);
        FtsDateiOeffnen();
        return EVolltextAufbau(text);
    };
    if (nurLesen_)
        throw gescheitert(QStringLiteral("das Fotoalbum ist im \"Nur lesen Modus\" geöffnet"));
    TControlsDisabler aus(dbe_->DataSet());
    // The build holds the file's write transaction until Close puts it in
    // place; a build that stops, on any way out, is dropped and the old
    // entries stay.
    const int handle = fts_->CreateIndex(ia, 20, 2, 1, 1);
    if (handle < 0)
        throw gescheitert(TFts::Grund(handle));
    QString grund;
    try {
        grund = FtsEintragen(1, logPrefix);
    } catch (...) {
        fts_->Discard();
        FtsDateiOeffnen();
        throw;
    }
    if (!grund.isEmpty()) {
        fts_->Discard();
        throw gescheitert(grund);
    }
    const int geschlossen = fts_->Close();
    if (geschlossen < 0)
        throw gescheitert(TFts::Grund(geschlossen));
    FtsDateiOeffnen();
    // Changes another program (or this one) left for later while the build
    // held the index: the build may have read their records before them.
    FtsVorgemerkteNachtragen(logPrefix);
}

void TArbeitsbereich::FtsVormerken(uint32_t satz)
{
    if (const int fehler = TFts::MarkPending(dateien_.Ia(), static_cast<int>(satz)))
        umgebung_.Protokoll(QStringLiteral("Fehler"),
                            QStringLiteral("Der Volltexteintrag von Satz %1 konnte nicht für später vorgemerkt werden, "
                                           "die Volltextdatenbank muss neu aufgebaut werden: ")
                                    .arg(satz) +
                                TFts::VormerkGrund(dateien_.Ia(), fehler));
}

QString TArbeitsbereich::FtsVorgemerkteEintragen(int* fehlerOut)
{
    if (nurLesen_ || fts_->Handle() <= 0)
        return QString();
    const QString ia = dateien_.Ia();
    FtsPendingMarks marken;
    if (const int fehler = TFts::Pending(ia, marken)) {
        if (fehlerOut)
            *fehlerOut = fehler;
        return TFts::VormerkGrund(ia, fehler);
    }
    if (marken.ids.empty())
        return QString();
    // The entries of the records the album still has, in one change (a
    // record beyond its count: the album was packed or made anew, and its
    // index with it).
    const uint16_t vorher = dbe_Select(static_cast<uint16_t>(dbe_->DataSet()->Handle()));
    const uint32_t saetze = dbe_RecCount();
    dbe_Select(vorher);
    std::vector<uint32_t> eintragen;
    for (const int satz : marken.free)
        if (satz > 0 && uint32_t(satz) <= saetze)
            eintragen.push_back(uint32_t(satz));
    QString grund;
    if (const int antwort = FtsEintraegeSetzen(eintragen, grund); antwort < 0)
        return grund.isEmpty() ? TFts::Grund(antwort) : grund;
    if (const int fehler = TFts::DropPending(ia, marken)) {
        if (fehlerOut)
            *fehlerOut = fehler;
        return TFts::VormerkGrund(ia, fehler);
    }
    return QString();
}

bool TArbeitsbereich::FtsVorgemerkte(std::vector<int>& saetze) const
{
    FtsPendingMarks marken;
    if (TFts::Pending(dateien_.Ia(), marken) != 0)
        return false;
    saetze = std::move(marken.recNos);
    return true;
}

void TArbeitsbereich::FtsVorgemerkteNachtragen(const QString& logPrefix)
{
    int fehler = 0;
    const QString grund = FtsVorgemerkteEintragen(&fehler);
    if (grund.isEmpty())
        return;
    if (fehler != kFtsErrNotAFile) {
        umgebung_.Protokoll(QStringLiteral("Info"),
                            logPrefix +
                                QStringLiteral("vorgemerkte Volltexteinträge werden später nachgetragen: ") + grund);
        return;
    }
    // Nothing is left for later then: the user is told, since the index may
    // miss what could not be put.
    const QString text =
        QStringLiteral("Die für später vorgemerkten Volltexteinträge können nicht gelesen werden: ") + grund +
        QStringLiteral(". Danach die Volltextsuche mit \"Nur Volltextsuche neu aufbauen\" neu aufbauen.");
    umgebung_.Protokoll(QStringLiteral("Fehler"), logPrefix + text);
    umgebung_.Hinweis(QStringLiteral("Hinweismeldung"), text, 130);
}

bool TArbeitsbereich::FtsSatzLesen(uint32_t satz, std::vector<char>& puffer, QByteArray& bild, QString& grund)
{
    const auto bereich = static_cast<uint16_t>(dbe_->DataSet()->Handle());
    bool geloescht = false;
    // (Selected anew each time: events let through meanwhile may select
    // another area.)
    const uint16_t andere = dbe_Select(bereich);
    const bool gelesen = dbe_Go(satz) == 1;
    if (gelesen) {
        dbe_GetRecord(puffer.data());
        geloescht = dbe_Deleted() != 0;
    } else {
        grund = QString::fromUtf8(dbe_LastError());
    }
    dbe_Select(andere);
    // A deleted record keeps its entry number, but its entry is not found.
    bild = geloescht || !gelesen ? QByteArray() : QByteArray(puffer.data(), int(puffer.size()) - 1);
    return gelesen;
}

int TArbeitsbereich::FtsSatzEintragen(uint32_t satz, std::vector<char>& puffer, QString& grund)
{
    QByteArray bild;
    if (!FtsSatzLesen(satz, puffer, bild, grund))
        return kFtsSatzNichtLesbar;
    return fts_->Put(bild, static_cast<int>(satz));
}

QString TArbeitsbereich::FtsEintragen(uint32_t ab, const QString& logPrefix)
{
    TControlsDisabler aus(dbe_->DataSet());
    // Entry n is record n: the records are read by number on the engine's
    // area, whatever order, query or scope the view has, so the walk needs
    // none of the album's tags (another program may keep them locked) and
    // leaves the view where it stands.
    const auto bereich = static_cast<uint16_t>(dbe_->DataSet()->Handle());
    const uint16_t vorher = dbe_Select(bereich);
    // In record order a move by number reads no index. The scope belongs to
    // the order: it is set again with it.
    const QByteArray scopeVon = dbe_GetScope(0), scopeBis = dbe_GetScope(1);
    const int order = dbe_SetOrder(0);
    const uint32_t gemerkt = dbe_RecNo();
    const uint32_t saetze = dbe_RecCount();
    const int anzahl = saetze >= ab ? static_cast<int>(saetze - ab + 1) : 0;
    std::vector<char> puffer(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
    dbe_Select(vorher);
    TSanduhr sanduhr;
    StatusSchritte = 1;
    std::unique_ptr<TStatus4Frm> status(new TStatus4Frm(Application));
    status->QKGauge1->SetMaxValue(anzahl > 0 ? anzahl : 1);
    status->Label1->SetCaption(QStringLiteral("Volltextdatenbank für Bilder wird erzeugt, bitte warten...."));
    status->SetHeight(80);
    status->Show();
    QString grund;
    for (int n = 0; n < anzahl; ++n) {
        // A record or an entry that does not go in stops the walk: the
        // entries after it would get the wrong numbers.
        const int antwort = FtsSatzEintragen(ab + uint32_t(n), puffer, grund);
        if (antwort < 0) {
            if (grund.isEmpty())
                grund = TFts::Grund(antwort);
            umgebung_.Protokoll(QStringLiteral("Fehler"), logPrefix + kFtsFehler + QString::number(antwort));
            break;
        }
        status->QKGauge1->SetProgress(n + 1);
        if (Application->EscapePressed()) {
            grund = QStringLiteral("ESC gedrückt");
            break;
        }
    }
    status.reset();
    {
        const uint16_t andere = dbe_Select(bereich);
        dbe_Go(gemerkt);
        dbe_SetOrder(order);
        // (The entries are written: a scope that cannot be set again is
        // the view's matter, logged.)
        if ((!scopeVon.isEmpty() || !scopeBis.isEmpty()) &&
            dbe_SetScope(scopeVon.constData(), scopeBis.constData()) != 1)
            umgebung_.Protokoll(QStringLiteral("Fehler"),
                                logPrefix + QStringLiteral("der Bereich der Anzeige konnte nicht wieder eingestellt "
                                                           "werden: ") +
                                    QString::fromUtf8(dbe_LastError()));
        dbe_Select(andere);
    }
    return grund;
}

void TArbeitsbereich::FtsNachtragen(uint32_t bisher, const QString& logPrefix)
{
    const QString ia = dateien_.Ia();
    if (nurLesen_ || !FileExists(ia))
        return;
    const int order = dbe_->SetOrder(0);
    ftsPuffer_.assign(static_cast<size_t>(std::max(0, dbe_->RecSize())) + 1, '\0');
    FtsDateiOeffnen();
    try {
        // Entries beyond the records before belong to other records: the
        // index is built anew then.
        const int eintraege = ftsHandle_ > 0 ? fts_->NumRecs() : ftsHandle_;
        QString grund;
        if (eintraege == kFtsErrUnusable || eintraege > static_cast<int>(bisher))
            FtsAufbauen(logPrefix);
        else if (eintraege >= 0)
            grund = FtsEintragen(static_cast<uint32_t>(eintraege) + 1, logPrefix);
        else
            grund = TFts::Grund(eintraege);
        if (!grund.isEmpty())
            umgebung_.Protokoll(QStringLiteral("Info"),
                                logPrefix + QStringLiteral("Volltexteinträge werden beim nächsten Öffnen nachgetragen: ") +
                                    grund);
        else
            FtsVorgemerkteNachtragen(logPrefix);
    } catch (const EVolltextAufbau&) {
        // Logged: the next open of the album brings the index in step.
    }
    fts_->Close();
    dbe_->SetOrder(order);
}

void TArbeitsbereich::FtsDateiOeffnen()
{
    // A read-only album leaves its full-text file as it is: searches only.
    ftsHandle_ = fts_->OpenIndex(dateien_.Ia(), 20, nurLesen_ ? kFtsOpenReadOnly : 0);
}

QByteArray TArbeitsbereich::FtsSatzBild()
{
    const int laenge = dbe_->RecSize();
    ftsPuffer_.assign(static_cast<size_t>(laenge) + 1, '\0');
    dbe_->GetRecord(ftsPuffer_.data());
    return QByteArray(ftsPuffer_.data(), laenge);
}

QByteArray TArbeitsbereich::FtsPufferBild() const
{
    const int laenge = dbe_->RecSize();
    return QByteArray(ftsPuffer_.data(), std::min<int>(laenge, static_cast<int>(ftsPuffer_.size())));
}

int TArbeitsbereich::FtsSchreiben(const QByteArray& bild) { return FtsSchreiben(bild, dbe_->RecNo()); }

int TArbeitsbereich::FtsSchreiben(const QByteArray& bild, uint32_t satz)
{
    const int antwort = FtsEintragSchreiben(bild, satz);
    switch (antwort) {
    case kFtsErrBusy:
    case kFtsErrWrite:
    case kFtsSatzNichtLesbar:
        // Left for later: the entry is put from its record by the next
        // write, the end of a build or the next open, in whichever program.
        FtsVormerken(satz);
        break;
    default:
        if (antwort >= 0)
            FtsVorgemerkteEintragen();
    }
    return antwort;
}

int TArbeitsbereich::FtsSatzSchreiben(uint32_t satz)
{
    const auto bereich = static_cast<uint16_t>(dbe_->DataSet()->Handle());
    uint16_t andere = dbe_Select(bereich);
    const uint32_t gemerkt = dbe_RecNo();
    std::vector<char> puffer(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
    dbe_Select(andere);
    QByteArray bild;
    QString grund;
    const bool gelesen = FtsSatzLesen(satz, puffer, bild, grund);
    andere = dbe_Select(bereich);
    dbe_Go(gemerkt);
    dbe_Select(andere);
    if (!gelesen) {
        FtsVormerken(satz);
        return kFtsSatzNichtLesbar;
    }
    return FtsSchreiben(bild, satz);
}

int TArbeitsbereich::FtsEintragSchreiben(const QByteArray& bild, uint32_t satz)
{
    // An index another program kept locked at its open is opened again.
    if (fts_->Handle() == kFtsErrBusy)
        FtsDateiOeffnen();
    const int vorhanden = fts_->Handle() == kFtsErrBusy ? kFtsErrBusy : fts_->NumRecs();
    if (vorhanden < 0)
        return vorhanden;
    if (satz > static_cast<uint32_t>(vorhanden) + 1) {
        const auto bereich = static_cast<uint16_t>(dbe_->DataSet()->Handle());
        const uint16_t vorher = dbe_Select(bereich);
        const uint32_t gemerkt = dbe_RecNo();
        std::vector<char> puffer(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
        dbe_Select(vorher);
        QString grund;
        int antwort = 0;
        for (uint32_t r = static_cast<uint32_t>(vorhanden) + 1; r < satz && antwort >= 0; ++r)
            antwort = FtsSatzEintragen(r, puffer, grund);
        const uint16_t andere = dbe_Select(bereich);
        dbe_Go(gemerkt);
        dbe_Select(andere);
        if (antwort < 0)
            return antwort;
    }
    const int antwort = fts_->Put(bild, static_cast<int>(satz));
    if (antwort < 0)
        return antwort;
    return satz <= static_cast<uint32_t>(vorhanden) ? 0 : antwort;
}

bool TArbeitsbereich::FtsGepflegt() const
{
    return fts_ && !nurLesen_ && !dateien_.Name().isEmpty() && FileExists(dateien_.Ia());
}

int TArbeitsbereich::FtsEintraegeSchreiben(const std::vector<uint32_t>& saetze, QString& grund)
{
    const int antwort = FtsEintraegeSetzen(saetze, grund);
    if (antwort >= 0 && !saetze.empty())
        FtsVorgemerkteEintragen();
    return antwort;
}

int TArbeitsbereich::FtsEintraegeSetzen(const std::vector<uint32_t>& saetze, QString& grund)
{
    if (saetze.empty())
        return 0;
    // An index another program kept locked at its open is opened again.
    if (fts_->Handle() == kFtsErrBusy)
        FtsDateiOeffnen();
    const int vorhanden = fts_->Handle() == kFtsErrBusy ? kFtsErrBusy : fts_->NumRecs();
    if (vorhanden < 0)
        return vorhanden;
    // Each record is read as it is now, by number, whatever order, query or
    // scope the view has; the view's record stays where it is.
    const auto bereich = static_cast<uint16_t>(dbe_->DataSet()->Handle());
    uint16_t vorher = dbe_Select(bereich);
    const uint32_t gemerkt = dbe_RecNo();
    std::vector<char> puffer(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
    dbe_Select(vorher);
    std::vector<std::pair<int, QByteArray>> eintraege;
    eintraege.reserve(saetze.size());
    uint32_t bis = static_cast<uint32_t>(vorhanden);
    bool gelesen = true;
    const auto lesen = [&](uint32_t satz) {
        QByteArray bild;
        gelesen = FtsSatzLesen(satz, puffer, bild, grund);
        if (gelesen)
            eintraege.emplace_back(int(satz), bild);
        return gelesen;
    };
    for (const uint32_t satz : saetze) {
        // Records before it without an entry get theirs first, so every
        // entry has its record's number.
        for (uint32_t r = bis + 1; r < satz && gelesen; ++r)
            lesen(r);
        if (!gelesen || !lesen(satz))
            break;
        bis = std::max(bis, satz);
    }
    vorher = dbe_Select(bereich);
    dbe_Go(gemerkt);
    dbe_Select(vorher);
    if (!gelesen)
        return kFtsSatzNichtLesbar;
    dbf::Step(TVolltextPflege::kSchrittEintragen);
    return fts_->PutMany(eintraege);
}

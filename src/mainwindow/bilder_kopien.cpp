// Copying the entries the open album shows into another album (the target
// work area) with their long descriptions, thumbnails and full-text
// entries, and packing the target.
#include "mainwindow/bilder_kopien.h"

#include "album/album_ansicht.h"
#include "album/album_record.h"
#include "album/arbeitsbereich.h"
#include "album/eintrags_lauf.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"

#include "datagrid/dk_table.h"
#include "platform/core/error_text.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/run_temp_folder.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "shared/general_dates.h"
#include "shared/general_files.h"
#include "shared/routine_support.h"
#include "shared/status4_form.h"
#include "shared/picture_files.h"
#include "shared/utility_files.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Offsets and widths of the memo fields in a record image.
std::vector<std::pair<int, int>> MemoBereiche(TDbe* dbe)
{
    std::vector<std::pair<int, int>> bereiche;
    int offset = 1;
    for (int n = 1; n <= dbe->FieldCount(); ++n) {
        const QString name = dbe->FieldName(n);
        const int breite = dbe->FieldWidth(name);
        if (dbe->FieldType(name) == QLatin1String("M"))
            bereiche.emplace_back(offset, breite);
        offset += breite;
    }
    return bereiche;
}

// Offset, width and type of a field in a record image; width 0 when the
// table has no such field.
struct TFeldBereich {
    int Offset = 0;
    int Breite = 0;
    QString Typ;
};
TFeldBereich FeldBereich(TDbe* dbe, const QString& feld)
{
    int offset = 1;
    for (int n = 1; n <= dbe->FieldCount(); ++n) {
        const QString name = dbe->FieldName(n);
        const int breite = dbe->FieldWidth(name);
        if (name.compare(feld, Qt::CaseInsensitive) == 0)
            return {offset, breite, dbe->FieldType(name)};
        offset += breite;
    }
    return {};
}

// Puts a text into a field of a record image: character fields left-aligned,
// numeric ones right-aligned, padded with blanks. False when the field is
// missing, too narrow or Windows-1252 cannot hold the text.
bool FeldSetzen(TDbe* dbe, std::vector<char>& puffer, const QString& feld, const QString& text)
{
    const TFeldBereich b = FeldBereich(dbe, feld);
    const std::optional<QByteArray> bytes = Win1252Encode(text);
    if (b.Breite == 0 || !bytes || bytes->size() > b.Breite ||
        static_cast<size_t>(b.Offset + b.Breite) > puffer.size())
        return false;
    QByteArray wert = b.Typ == QLatin1String("N") ? bytes->rightJustified(b.Breite, ' ') : bytes->leftJustified(b.Breite, ' ');
    std::copy(wert.begin(), wert.end(), puffer.begin() + b.Offset);
    return true;
}

// The text that tells the user a failed copy left its record in the target.
const QString kLeerSatzGeblieben =
    QStringLiteral(" Der angefügte Eintrag konnte nicht aus dem Ziel-Fotoalbum entfernt werden, packen Sie das "
                   "Ziel-Fotoalbum nach einer Prüfung!");

// Appends the record image as a new record of the target. The record is
// appended blank first (the dataset's way), so a failure after that leaves a
// record behind: `angehaengt` is its number (0 while none was appended), for
// the caller to mark it deleted (AngehaengtenSatzEntfernen) and no blank or
// half-written entry shows in the target. Why it failed in *grund.
bool SatzAnhaengen(TdkTable* zielTabelle, TDbe* zielDbe, const char* bild, uint32_t& angehaengt,
                   QString* grund = nullptr)
{
    angehaengt = 0;
    const uint32_t vorher = zielDbe->RecCount();
    try {
        zielTabelle->Append();
        zielTabelle->Post();
    } catch (const std::exception&) {
        if (grund)
            *grund = TEintragsLauf::AktuellerGrund();
        // A record is this append's only where the target's area stands on
        // it: another program may have appended meanwhile.
        if (zielDbe->RecCount() > vorher) {
            TAlbumBereich bereich(zielTabelle);
            if (dbe_RecNo() == dbe_RecCount())
                angehaengt = dbe_RecNo();
        }
        return false;
    }
    angehaengt = zielDbe->RecNo();
    if (zielDbe->PutRecord(bild))
        return true;
    if (grund)
        *grund = QString::fromUtf8(dbe_LastError());
    return false;
}

// Marks the record a failed copy appended deleted; false when that failed
// too (the record then stays in the target as it is).
bool AngehaengtenSatzEntfernen(TDbe* zielDbe, uint32_t satz)
{
    if (satz == 0)
        return true;
    try {
        zielDbe->Go(satz);
        if (zielDbe->RecNo() != satz)
            return false;
        if (!zielDbe->Deleted())
            zielDbe->Delete();
        return zielDbe->Deleted();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TBilderKopien::TBilderKopien(TOffenesAlbum& album, TAlbumAnsicht& ansicht, TProgrammDienste& dienste,
                             TBilderKopienUmgebung& umgebung)
    : album_(album), quelle_(album.Bilder()), ziel_(album.Ziel()), ansicht_(ansicht), dienste_(dienste),
      umgebung_(umgebung), lauf_(album.Bilder(), dienste)
{
}

namespace {

// The main window's gauge shows the walk; Esc is the program's abort flag.
class TKopierAnzeige : public TLaufAnzeige {
public:
    TKopierAnzeige(TAlbumAnsicht& ansicht, TProgrammDienste& dienste) : ansicht_(ansicht), d_(dienste) {}
    void Fortschritt(int gesamt, int aktuell) override
    {
        if (aktuell != gesamt)
            ansicht_.Fortschritt(gesamt, aktuell);
        else
            Application->ProcessMessages();
    }
    void Verbergen() override { ansicht_.FortschrittVerbergen(); }
    bool Abbruch() override { return d_.AbbruchGedrueckt(); }
    void AbbruchVerbraucht() override { d_.AbbruchSetzen(false); }

private:
    TAlbumAnsicht& ansicht_;
    TProgrammDienste& d_;
};

// Runs `fn` at the end of the scope, also when an exception leaves it,
// unless it ran before (Jetzt).
class TAmEnde {
public:
    explicit TAmEnde(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~TAmEnde() { Jetzt(); }
    void Jetzt()
    {
        if (auto fn = std::exchange(fn_, nullptr))
            fn();
    }
    TAmEnde(const TAmEnde&) = delete;
    TAmEnde& operator=(const TAmEnde&) = delete;

private:
    std::function<void()> fn_;
};

// Writes the memo `feld` of the engine's selected area (on its entry) into
// a temporary file of the run; false with the reason when it cannot.
bool MemoInDatei(const char* feld, const TRunTempFile& datei, QString& grund)
{
    const std::optional<QByteArray> pfad = datei.IsValid() ? EnginePath(datei.WinPath()) : std::nullopt;
    if (!pfad) {
        grund = QStringLiteral("keine temporäre Datei für das Feld %1: %2")
                    .arg(QString::fromLatin1(feld), FileErrorText(datei.Error()));
        return false;
    }
    if (dbe_BlobToFile(feld, pfad->constData()) != 1) {
        grund = QStringLiteral("Feld %1: %2").arg(QString::fromLatin1(feld), QString::fromUtf8(dbe_LastError()));
        return false;
    }
    return true;
}

}  // namespace

void TBilderKopien::SaetzeInNeuesFotoalbumKopieren()
{
    const QString name = QStringLiteral("KopiereSaetzeInNeuesFotoalbum");
    TdkTable* const quellTabelle = quelle_.Tabelle();
    TdkTable* const zielTabelle = ziel_.Tabelle();
    if (aktiv_) {
        ShowMessage(QStringLiteral("Bitte warten Sie, bis die laufende Bearbeitung beendet ist!"));
        return;
    }

    const QString vorschlagOrdner = umgebung_.Optionen().EditDatenbankenVerzeichnis;
    QString gewaehlt;
    if (!umgebung_.ZielDateiWaehlen(vorschlagOrdner,
                                    QStringLiteral("Bilder") +
                                        NaechsteFreieNummer(vorschlagOrdner + QStringLiteral("Bilder*.dbf")) +
                                        QStringLiteral(".dbf"),
                                    gewaehlt)) {
        ShowMessage(QStringLiteral("Abgebrochen!"));
        return;
    }
    gewaehlt = gewaehlt.trimmed();
    if (!gewaehlt.toUpper().contains(QLatin1String(".DBF")))
        gewaehlt += QStringLiteral(".DBF");
    const QString zielOrdner = ExtractFilePath(gewaehlt);
    const QString zielName = ExtractFileName(gewaehlt);
    for (const QChar c : QStringLiteral("öÖüÜäÄß"))
        if (zielName.contains(c)) {
            ShowMessage(QStringLiteral("Die Dateinamen der Fotoalben dürfen in dieser Version von QV-Lumadex KEINE "
                                       "Umlaute (ÄÖÜäöüß) und Sonderzeichen enthalten !"));
            return;
        }
    // A busy album was reported as such by the check.
    if (const int saetze = FileExists(gewaehlt) ? album_.AlbumPruefen(zielOrdner, zielName) : 0; saetze < 0) {
        if (saetze != TOffenesAlbum::kAlbumBelegt)
            ShowMessage(QStringLiteral("Ungültiges Fotoalbum (Bilderdatenbank)!"));
        return;
    }
    if (zielName.length() > 12) {
        ShowMessage(QStringLiteral("Die Dateinamen der Fotoalben dürfen in dieser Version von QV-Lumadex nicht länger "
                                   "als 8 Zeichen (plus Punkt und Suffix) sein, geben Sie einen kürzeren Dateinamen an "
                                   "!"));
        return;
    }
    if (FileExists(gewaehlt) && quellTabelle->Active() &&
        zielName.compare(quellTabelle->TableName(), Qt::CaseInsensitive) == 0 &&
        IncludeTrailingBackslash(zielOrdner).compare(IncludeTrailingBackslash(quellTabelle->DatabaseName()),
                                                     Qt::CaseInsensitive) == 0) {
        ShowMessage(QStringLiteral("Sie können nicht das bereits geöffnete Fotoalbum hierfür benutzen, wählen Sie ein "
                                   "anderes Fotoalbum!"));
        ansicht_.AnsichtenNachAlbumwechsel();
        return;
    }
    // Nothing could be written there: told before anything is done.
    if (FileExists(gewaehlt) && AlbumSchreibgeschuetzt(zielOrdner, zielName)) {
        ShowMessage(QStringLiteral("Das Ziel-Fotoalbum ") + gewaehlt +
                    QStringLiteral(" ist schreibgeschützt, wählen Sie ein anderes Ziel-Fotoalbum!"));
        return;
    }
    if (!album_.Offen())
        return;
    aktiv_ = true;
    TAmEnde frei([this] { aktiv_ = false; });
    StopUhr(QStringLiteral("START"));
    lauf_.Beginnen(QStringLiteral("kopiert"));
    volltextLuecke_ = false;
    quelle_.Dbe()->PostIfEditing();
    // Every shown entry is known before the target is touched: a copy that
    // cannot read them all copies none, and no target is made for it.
    std::vector<uint32_t> saetze;
    if (!lauf_.Angezeigte(saetze)) {
        lauf_.FehlerMelden(name);
        return;
    }
    const auto memoBereiche = MemoBereiche(quelle_.Dbe());

    TLaufEnde ende = TLaufEnde::Fertig;
    bool kopiert = false;
    {
        TSanduhr sanduhr;
        ansicht_.GridVerbergen();
        ansicht_.EinzelsatzVerbergen();
        // The window's views and the open album's full-text index come back
        // on every way out, also when opening the target raised.
        TAmEnde ansichten([&] {
            lauf_.Nachlauf(name, [this] {
                ansicht_.GridZeigen();
                ansicht_.EinzelsatzWiederherstellen();
                ansicht_.AnsichtenNachAlbumwechsel();
            });
            lauf_.Nachlauf(name, [this] { album_.VolltextOeffnen(); },
                           QStringLiteral("der Volltextindex des Fotoalbums konnte danach nicht wieder geöffnet werden"));
        });
        album_.ZielOeffnen(TAlbumDateien(zielOrdner, zielName));
        if (!zielTabelle->Active())
            return;  // declined, damaged or busy: the user was told
        album_.ZielVolltextOeffnen();
        zielVolltext_.emplace(ziel_, QStringLiteral("FTSBilder3Add"));
        TAmEnde volltextEnde([this] { zielVolltext_.reset(); });

        dienste_.AbbruchSetzen(false);
        TKopierAnzeige anzeige(ansicht_, dienste_);
        {
            TEintragsLauf::TAnzeigeRuht ruht(lauf_, name);
            const uint32_t gemerkt = quelle_.Dbe()->RecNo();
            // By record number on the open album's area: its dataset stays
            // where it is, and each entry reaches the target whole.
            ende = lauf_.Abarbeiten(
                anzeige, saetze,
                {name + QStringLiteral("(), ESC gedrückt, abgebrochen!"), QStringLiteral("ESC gedrückt, abgebrochen!"),
                 false},
                [&] { return KopierSchritt(dbe_RecNo(), memoBereiche); },
                // (The open album's records are only read.)
                {true, false, false});
            ZielAbschliessen(name);
            lauf_.Zurueck(name, gemerkt);
            // The views come back while the album's controls still rest: a
            // grid shown reads its rows when its controls come back (below),
            // where an album that cannot be read is told in the one message
            // instead of a box of the grid's own.
            ansichten.Jetzt();
            lauf_.Nachlauf(name, [quellTabelle] { quellTabelle->Refresh(); });
        }
        kopiert = true;
    }
    if (!lauf_.Melden(name, ende)) {
        if (!lauf_.NachlaufMelden(QStringLiteral("Es wurden alle %1 angezeigten Einträge in das Ziel-Fotoalbum %2 "
                                                 "kopiert.")
                                      .arg(lauf_.Geaendert())
                                      .arg(gewaehlt)))
            PackHinweis();
    }
    // The target holds what was copied, also after a stop: it may be
    // registered as it is.
    if (kopiert && zielTabelle->Active() && album_.ManagerBereit() && !album_.ImManager(gewaehlt) &&
        MessageDlg(QStringLiteral("Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?"), mtConfirmation,
                   TMsgDlgButtons{mbYes, mbNo}) == mrYes)
        album_.ImManagerEintragen(zielOrdner + zielName, 1, 0);
}

TLaufSchritt TBilderKopien::KopierSchritt(uint32_t satz, const std::vector<std::pair<int, int>>& memoBereiche)
{
    // The source entry as the engine's area holds it; the memo references
    // point into the source's memo file, so they go blank and the memos
    // travel through temporary files of the run.
    std::vector<char>& bild = ziel_.FtsPuffer();
    bild.assign(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
    if (dbe_GetRecord(bild.data()) != 1) {
        lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Lesen, satz);
        return TLaufSchritt::Fehler;
    }
    for (const auto& [offset, breite] : memoBereiche)
        std::fill_n(bild.begin() + offset, breite, ' ');
    std::optional<TRunTempFile> notiz, vorschau;
    QString grund;
    const auto lesefehler = [&](const QString& was) {
        lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Lesen, satz, was + grund);
        return TLaufSchritt::Fehler;
    };
    const long notizLaenge = dbe_GetBlobLength("NOTIZ");
    if (notizLaenge < 0) {
        grund = QString::fromUtf8(dbe_LastError());
        return lesefehler(QStringLiteral("Die Notiz ist nicht lesbar: "));
    }
    if (notizLaenge > 0 && !MemoInDatei("NOTIZ", notiz.emplace(QStringLiteral("NOTIZ.TXT")), grund))
        return lesefehler(QStringLiteral("Die Notiz ist nicht lesbar, "));
    if (umgebung_.Optionen().CheckBoxVorschauBilderAlsBlobSpeichern && dbe_Empty("VORSCHAU") == 0 &&
        !MemoInDatei("VORSCHAU", vorschau.emplace(QStringLiteral("VORSCHAU.BMP")), grund))
        return lesefehler(QStringLiteral("Das Vorschaubild ist nicht lesbar, "));

    // The target: the record appended and written, its memos, its full-text
    // entry. A failure takes the appended record out of the target again.
    TdkTable* const zielTabelle = ziel_.Tabelle();
    TDbe* const zielDbe = ziel_.Dbe();
    uint32_t angehaengt = 0;
    bool ok = false;
    // The target's next record numbers are marked before the record goes
    // in; its entry is put with its batch.
    if (zielVolltext_)
        zielVolltext_->VorDemAnhaengen(uint32_t(TVolltextPflege::kStapel));
    TAmEnde volltext([&] {
        // (A copy that failed is taken out again: a deleted record's entry
        // holds no text, as none at all.)
        if (zielVolltext_ && angehaengt != 0 && ok)
            zielVolltext_->Geschrieben(angehaengt);
        if (zielVolltext_)
            zielVolltext_->Zwischendurch();
    });
    try {
        QString warum;
        if (!SatzAnhaengen(zielTabelle, zielDbe, bild.data(), angehaengt, &warum)) {
            grund = QStringLiteral("Der Eintrag konnte nicht angefügt werden: ") + warum;
        } else if (notiz && !zielDbe->Replace(QStringLiteral("NOTIZ"), DBE_REPL_FILETEXT, notiz->WinPath())) {
            // The note stays in its file for the rest of the run.
            grund = QStringLiteral("Die Notiz konnte nicht geschrieben werden, sie liegt in ") + notiz->WinPath() +
                    QStringLiteral(": ") + QString::fromUtf8(dbe_LastError());
            notiz->Release();
        } else if (vorschau && !zielDbe->Replace(QStringLiteral("VORSCHAU"), DBE_REPL_FILEBLOB, vorschau->WinPath())) {
            grund = QStringLiteral("Das Vorschaubild konnte nicht geschrieben werden: ") +
                    QString::fromUtf8(dbe_LastError());
        } else {
            ok = true;
        }
    } catch (...) {
        grund = QStringLiteral("Der Eintrag konnte nicht angefügt werden: ") + TEintragsLauf::AktuellerGrund();
    }
    if (!ok) {
        if (!AngehaengtenSatzEntfernen(zielDbe, angehaengt))
            grund += kLeerSatzGeblieben;
        lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Kopieren, satz, grund);
        return TLaufSchritt::Fehler;
    }
    return TLaufSchritt::Geaendert;
}

void TBilderKopien::ZielAbschliessen(const QString& name)
{
    TdkTable* const zielTabelle = ziel_.Tabelle();
    TDbe* const zielDbe = ziel_.Dbe();
    lauf_.Nachlauf(
        name,
        [&] {
            if (!zielTabelle->Active())
                return;
            bool gesichert = false;
            {
                TAlbumBereich bereich(zielTabelle);
                gesichert = dbe_Commit() == 1;
            }
            // The last batch's entries; an entry the index refused is
            // logged, and the index is made anew from the target's records
            // below.
            if (zielVolltext_) {
                const int antwort = zielVolltext_->Eintragen(gesichert);
                if (antwort < 0 && antwort != kFtsErrUnusable)
                    volltextLuecke_ = true;
            }
            if (!gesichert) {
                TAlbumBereich bereich(zielTabelle);
                throw Exception(QString::fromUtf8(dbe_LastError()));
            }
        },
        QStringLiteral("die kopierten Einträge konnten im Ziel-Fotoalbum nicht gesichert werden"));
    uint32_t vorDemPacken = 0;
    lauf_.Nachlauf(
        name,
        [&] {
            vorDemPacken = zielDbe->RecCount();
            const QStringList fehler = ZielPackenLauf();
            if (!fehler.isEmpty())
                throw Exception(fehler.join(QLatin1Char(' ')));
        },
        QStringLiteral("das Ziel-Fotoalbum konnte danach nicht gepackt werden"));
    // Entry n is record n: packing renumbers the records, and an entry the
    // index refused shifts the ones after it.
    lauf_.Nachlauf(
        name,
        [&] {
            // A target that could not be opened again was not packed either:
            // its entries kept their numbers, and each copy got its entry.
            if (!zielTabelle->Active()) {
                ziel_.Fts()->Close();
                if (volltextLuecke_)
                    throw Exception(QStringLiteral("Das Ziel-Fotoalbum ist nicht geöffnet."));
                return;
            }
            const uint32_t saetze = zielDbe->RecCount();
            if (saetze != vorDemPacken || volltextLuecke_ || ziel_.Fts()->NumRecs() != int(saetze)) {
                ziel_.Fts()->Close();
                ziel_.FtsAufbauen(QStringLiteral("KopiereSaetzeInNeuesFotoalbum, "));
            }
            ziel_.Fts()->Close();
        },
        QStringLiteral("der Volltextindex des Ziel-Fotoalbums konnte danach nicht nachgeführt werden"));
}

bool TBilderKopien::ZielAlbumOeffnen(const QString& ordner, const QString& name)
{
    if (FileExists(ordner + name)) {
        // A busy album was reported as such by the check.
        const int saetze = album_.AlbumPruefen(ordner, name);
        if (saetze < 0) {
            if (saetze != TOffenesAlbum::kAlbumBelegt)
                ShowMessage(QStringLiteral("Ungültiges Fotoalbum (Bilderdatenbank)!"));
            return false;
        }
        if (AlbumSchreibgeschuetzt(ordner, name)) {
            ShowMessage(QStringLiteral("Das Ziel-Fotoalbum ") + ordner + name +
                        QStringLiteral(" ist schreibgeschützt, wählen Sie ein anderes Ziel-Fotoalbum!"));
            return false;
        }
    }
    album_.ZielOeffnen(TAlbumDateien(ordner, name));
    if (!ziel_.Tabelle()->Active())
        return false;
    album_.ZielVolltextOeffnen();
    return true;
}

TBilderKopien::TSatzAufbau TBilderKopien::SatzAufbau()
{
    TDbe* const quellDbe = quelle_.Dbe();
    TSatzAufbau aufbau;
    aufbau.Memos = MemoBereiche(quellDbe);
    aufbau.Groesse = size_t(std::max(0, quellDbe->RecSize())) + 1;
    return aufbau;
}

bool TBilderKopien::EintragKopieren(const QString& neuerPfad, QString* grund, TVolltextStand* volltextStand,
                                    uint32_t satz)
{
    TDbe* const quellDbe = quelle_.Dbe();
    TDbe* const zielDbe = ziel_.Dbe();
    const QString quellAlbum = quelle_.Dateien().Dbf();
    const QString zielAlbum = ziel_.Dateien().Dbf();
    // Why the entry was not copied, naming the album at fault: logged, and
    // given to the caller for its message.
    QString warum;
    const auto scheitern = [&](const QString& text) {
        warum = text;
        return false;
    };
    const auto engineGrund = [] { return QString::fromUtf8(dbe_LastError()); };
    // The record's layout is read once for a batch.
    std::optional<TSatzAufbau> eigenerAufbau;
    const TSatzAufbau& aufbau = stapel_ ? stapel_->Aufbau : eigenerAufbau.emplace(SatzAufbau());

    uint32_t angehaengt = 0;
    // The target's record is marked before it goes in, its entry put after
    // (in a batch: for many records at once, at its end).
    std::optional<TVolltextPflege> eigenerVolltext;
    TVolltextPflege& volltext = stapel_ ? *zielVolltext_ : eigenerVolltext.emplace(ziel_, QStringLiteral("FTSBilder3Add"));
    const bool ok = [&] {
        if (!quelle_.Tabelle()->Active())
            return scheitern(QStringLiteral("Das Fotoalbum ist nicht geöffnet."));
        if (!ziel_.Tabelle()->Active())
            return scheitern(QStringLiteral("Das Ziel-Fotoalbum ") + zielAlbum + QStringLiteral(" ist nicht geöffnet."));
        // The source entry as its record stands, its memos read whole: the
        // memo references point into the source's memo file, so they go
        // blank in the record image.
        std::vector<char>& puffer = ziel_.FtsPuffer();
        QByteArray notiz, vorschau;
        QString alterPfad;
        {
            const uint32_t quellSatz = satz != 0 ? satz : quellDbe->RecNo();
            TAlbumBereich bereich(quelle_.Tabelle());
            puffer.assign(aufbau.Groesse, '\0');
            const auto memo = [&](const char* feld, QByteArray& bytes) {
                const long laenge = dbe_GetBlobLength(feld);
                if (laenge < 0)
                    return false;
                if (laenge == 0)
                    return true;
                char* daten = dbe_GetMemo(feld, 0);
                if (!daten)
                    return false;
                bytes = QByteArray(daten, laenge);
                dbe_MemDealloc(daten);
                return true;
            };
            if ((dbe_RecNo() != quellSatz && dbe_Go(quellSatz) != 1) || dbe_GetRecord(puffer.data()) != 1)
                return scheitern(QStringLiteral("Der Eintrag ließ sich aus dem Fotoalbum ") + quellAlbum +
                                 QStringLiteral(" nicht lesen: ") + engineGrund());
            for (const auto& [offset, breite] : aufbau.Memos)
                std::fill_n(puffer.begin() + offset, breite, ' ');
            alterPfad = Win1252Decode(QByteArrayView(dbe_GetTrimString("PFAD")));
            if (!memo("NOTIZ", notiz))
                return scheitern(QStringLiteral("Die Notiz ließ sich aus dem Fotoalbum ") + quellAlbum +
                                 QStringLiteral(" nicht lesen: ") + engineGrund());
            if (!memo("VORSCHAU", vorschau))
                return scheitern(QStringLiteral("Das Vorschaubild ließ sich aus dem Fotoalbum ") + quellAlbum +
                                 QStringLiteral(" nicht lesen: ") + engineGrund());
        }
        if (!neuerPfad.isEmpty()) {
            // The medium id the picture search compares the entry with; on
            // another medium than the picture's before, its name too (on the
            // same one the name the user gave it stays).
            const TZielMedium medium = ZielMedium(alterPfad, neuerPfad);
            if (!FeldSetzen(quellDbe, puffer, QStringLiteral("PFAD"), neuerPfad) ||
                !FeldSetzen(quellDbe, puffer, QStringLiteral("ZOOMFACTOR"), QStringLiteral("0.00")) ||
                !FeldSetzen(quellDbe, puffer, QStringLiteral("LABELKENNU"),
                            medium.Kennung.left(FeldBereich(quellDbe, QStringLiteral("LABELKENNU")).Breite)) ||
                (medium.Neu.Anderes && !medium.Neu.Label.isEmpty() &&
                 !FeldSetzen(quellDbe, puffer, QStringLiteral("LABEL"),
                             medium.Neu.Label.left(FeldBereich(quellDbe, QStringLiteral("LABEL")).Breite))))
                return scheitern(QStringLiteral("Der Pfad ") + neuerPfad +
                                 QStringLiteral(" lässt sich im Ziel-Fotoalbum nicht speichern."));
        }
        volltext.VorDemAnhaengen(stapel_ ? uint32_t(TVolltextPflege::kStapel) : 1);
        // Appended blank, then written whole; a record appended stays this
        // copy's only where the target's area stands on it (another program
        // may have appended meanwhile).
        TAlbumBereich bereich(ziel_.Tabelle());
        const uint32_t vorher = dbe_RecCount();
        const bool angefuegt = dbe_AppendBlank() == 1;
        if (dbe_RecCount() > vorher && dbe_RecNo() == dbe_RecCount())
            angehaengt = dbe_RecNo();
        if (!angefuegt || angehaengt == 0 || dbe_PutRecord(puffer.data()) != 1)
            return scheitern(QStringLiteral("Das Ziel-Fotoalbum ") + zielAlbum +
                             QStringLiteral(" nahm den Eintrag nicht an: ") + engineGrund());
        if (!notiz.isEmpty() && dbe_ReplaceBlob("NOTIZ", notiz.constData(), uint32_t(notiz.size()), 0) != 1)
            return scheitern(QStringLiteral("Die Notiz ließ sich nicht in das Ziel-Fotoalbum ") + zielAlbum +
                             QStringLiteral(" schreiben: ") + engineGrund());
        if (!vorschau.isEmpty() && dbe_ReplaceBlob("VORSCHAU", vorschau.constData(), uint32_t(vorschau.size()), 1) != 1)
            return scheitern(QStringLiteral("Das Vorschaubild ließ sich nicht in das Ziel-Fotoalbum ") + zielAlbum +
                             QStringLiteral(" schreiben: ") + engineGrund());
        return true;
    }();
    // (A copy that failed is taken out again: a deleted record's entry holds
    // no text, as none at all.)
    if (ok)
        volltext.Geschrieben(angehaengt);
    // The target's view follows its records (in a batch once, at its end).
    if (!stapel_ && ziel_.Tabelle()->Active())
        ziel_.Tabelle()->Refresh();
    if (!ok) {
        // The half-written copy leaves the target's shown entries.
        if (!AngehaengtenSatzEntfernen(zielDbe, angehaengt))
            warum += kLeerSatzGeblieben;
        dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("EintragInZielKopieren, ") + warum);
        if (grund)
            *grund = warum;
        return false;
    }
    if (stapel_) {
        volltext.Zwischendurch();
        return true;
    }
    // The entry is stored; a full-text entry that could not be added is
    // logged (and marked for later where it can be), and the caller's
    // message counts it: a run over many entries shows no box per entry.
    volltext.Eintragen();
    if (volltextStand)
        *volltextStand = volltext.Bilanz().Stand();
    return true;
}

TBilderKopien::TZielMedium TBilderKopien::ZielMedium(const QString& alterPfad, const QString& neuerPfad)
{
    const QString schluessel = alterPfad.left(1).toUpper() + neuerPfad.left(1).toUpper();
    if (stapel_)
        if (const auto gemerkt = stapel_->Medien.constFind(schluessel); gemerkt != stapel_->Medien.constEnd())
            return *gemerkt;
    TZielMedium medium;
    medium.Kennung = qktGetVolumeId(neuerPfad.left(1));
    medium.Neu = MediumDerKopie(alterPfad, neuerPfad);
    // The media of a batch's drives stay what they are for its run.
    if (stapel_)
        stapel_->Medien.insert(schluessel, medium);
    return medium;
}

void TBilderKopien::StapelBeginnen()
{
    stapel_.emplace();
    stapel_->Aufbau = SatzAufbau();
    zielVolltext_.emplace(ziel_, QStringLiteral("FTSBilder3Add"));
}

bool TBilderKopien::StapelFestschreiben(QString& grund)
{
    if (!stapel_ || !ziel_.Tabelle()->Active())
        return true;
    bool gesichert = false;
    {
        TAlbumBereich bereich(ziel_.Tabelle());
        gesichert = dbe_Commit() == 1;
        if (!gesichert)
            grund = QStringLiteral("Das Ziel-Fotoalbum ") + ziel_.Dateien().Dbf() +
                    QStringLiteral(" konnte nicht gesichert werden: ") + QString::fromUtf8(dbe_LastError());
    }
    zielVolltext_->Eintragen(gesichert);
    ziel_.Tabelle()->Refresh();
    return gesichert;
}

void TBilderKopien::StapelEnde(TVolltextBilanz& volltext)
{
    if (!stapel_)
        return;
    QString grund;
    StapelFestschreiben(grund);
    volltext.Dazu(zielVolltext_->Bilanz());
    zielVolltext_.reset();
    stapel_.reset();
}

void TBilderKopien::ZielPacken()
{
    if (!ziel_.Tabelle()->Active()) {
        ShowMessage(QStringLiteral("Fotoalbum ist nicht geöffnet !"));
        return;
    }
    Screen->SetCursor(crHourGlass);
    const QStringList fehler = ZielPackenLauf();
    Screen->SetCursor(crDefault);
    // Another program that uses the target keeps the pack from it: that is
    // the one message, and the target is opened shared again unpacked.
    for (const QString& text : fehler)
        ShowMessage(text);
    if (fehler.isEmpty())
        PackHinweis();
}

QStringList TBilderKopien::ZielPackenLauf()
{
    TdkTable* const zielTabelle = ziel_.Tabelle();
    TDbe* const zielDbe = ziel_.Dbe();
    QStringList fehler;
    StopUhr(QStringLiteral("START"));
    StatusSchritte = 10;
    Application->ProcessMessages();
    zielDbe->IndexClose();
    zielTabelle->SetIndexName(QString());
    zielTabelle->Close();
    // Each open is tried whatever the one before did: the target is open
    // shared again in the end.
    const auto oeffnen = [&](bool exklusiv, const QString& text) {
        QString belegt;
        bool offen = false;
        try {
            offen = ziel_.Oeffnen(exklusiv, &belegt);
        } catch (...) {
            belegt = TEintragsLauf::AktuellerGrund();
        }
        if (!offen)
            fehler << text + ziel_.Dateien().Dbf() + QStringLiteral(" !") +
                          (belegt.isEmpty() ? QString() : QLatin1Char(' ') + belegt);
        return offen;
    };
    if (oeffnen(true, QStringLiteral("Fehler beim exclusiven Öffnen von "))) {
        TControlsDisabler aus(zielTabelle);
        Application->ProcessMessages();
        if (!zielDbe->Pack())
            fehler << QStringLiteral("Fehler beim Packen von ") + ziel_.Dateien().Dbf() + QStringLiteral(" ! ") +
                          zielDbe->PackFailure();
        zielTabelle->Close();
    }
    if (oeffnen(false, QStringLiteral("Fehler beim normalen (shareable) Öffnen von ")))
        zielTabelle->Refresh();
    Application->ProcessMessages();
    return fehler;
}

void TBilderKopien::PackHinweis()
{
    const QString notiz = PackNotiz();
    if (!notiz.isEmpty())
        dienste_.Hinweis(QStringLiteral("Abschlußmeldung"), notiz, 100);
}

QString TBilderKopien::PackNotiz()
{
    const TProgrammOptionenStand& optionen = umgebung_.Optionen();
    if (!optionen.CheckBoxAlleMeldungen)
        return QString();
    const QString zeit = StopUhr(QStringLiteral("STOP"));
    if (optionen.CheckBoxBearbeitungszeitAnzeigen) {
        dienste_.Protokoll(QStringLiteral("Info"),
                           QStringLiteral("MainForm.PackeKopierteDBF, Bearbeitungszeit = ") + zeit);
        return QStringLiteral("Bearbeitungszeit = ") + zeit;
    }
    dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("MainForm.PackeKopierteDBF, Fertig !"));
    return QStringLiteral("Fertig mit dem Packen des Fotoalbums !");
}

void TBilderKopien::ZielPackenMitVolltext()
{
    const uint32_t vorher = ziel_.Dbe()->RecCount();
    ZielPacken();
    VolltextNachPacken(vorher);
}

void TBilderKopien::ZielPackenImLauf(bool hinweis)
{
    VolltextNachPacken(ZielPackenOderWerfen());
    if (hinweis)
        PackHinweis();
}

QString TBilderKopien::ZielPackenAlsSchritt()
{
    ZielPackenOderWerfen();
    return PackNotiz();
}

uint32_t TBilderKopien::ZielPackenOderWerfen()
{
    if (!ziel_.Tabelle()->Active())
        throw Exception(QStringLiteral("Fotoalbum ist nicht geöffnet !"));
    const uint32_t vorher = ziel_.Dbe()->RecCount();
    const QString index = ziel_.Dateien().Cdx();
    const bool beiseiteVorher = FileExists(index + QStringLiteral(".bad"));
    const QStringList fehler = [&] {
        TSanduhr sanduhr;
        return ZielPackenLauf();
    }();
    if (!fehler.isEmpty()) {
        ziel_.Fts()->Close();
        // A full medium, and an index the engine set aside, are told as
        // such: what the failed pack left and what to do (packing the
        // source album would not help). Another failure keeps the command's
        // own words.
        const bool voll = fehler.join(QLatin1Char(' ')).contains(FileErrorText(ENOSPC));
        const bool beiseite = !FileExists(index) && FileExists(index + QStringLiteral(".bad")) && !beiseiteVorher;
        if (!voll && !beiseite)
            throw Exception(fehler.join(QLatin1Char(' ')));
        QStringList teile{QStringLiteral("Das Ziel-Fotoalbum %1 konnte danach nicht gepackt werden: %2")
                              .arg(ziel_.Dateien().Dbf(), GrundOhneNichtsGeaendert(fehler.join(QLatin1Char(' '))))};
        if (beiseite)
            teile << QStringLiteral("Seine Indexdatei wurde als %1 beiseitegelegt, das Ziel-Fotoalbum ist bis zu "
                                    "seinem nächsten Öffnen ohne Index; dann wird er neu aufgebaut.")
                         .arg(index + QStringLiteral(".bad"));
        if (voll)
            teile << QStringLiteral("Der Datenträger des Ziel-Fotoalbums ist voll: schaffen Sie dort Platz und packen "
                                    "Sie dann das Ziel-Fotoalbum.");
        else
            teile << QStringLiteral("Packen Sie ggfs. zunächst das Quellfotoalbum und versuchen Sie den Vorgang "
                                    "erneut.");
        QStringList saetze;
        for (const QString& teil : teile)
            saetze << AlsSatz(teil);
        throw ENachlauf(saetze.join(QLatin1Char(' ')));
    }
    return vorher;
}

void TBilderKopien::VolltextNachPacken(uint32_t vorDemPacken)
{
    // Packing renumbered the target: its full-text entries follow, built
    // anew in the index's own file (another program may have it open).
    if (ziel_.Tabelle()->Active() && ziel_.Dbe()->RecCount() != vorDemPacken) {
        ziel_.Fts()->Close();
        album_.ZielVolltextOeffnen(true);
    }
    ziel_.Fts()->Close();
}

bool TBilderKopien::VorschauBildKopieren()
{
    TDbe* const quellDbe = quelle_.Dbe();
    // The target's record is written past its dataset: its full-text entry
    // is marked before and put after.
    const uint32_t satz = ziel_.Dbe()->RecNo();
    TVolltextPflege volltext(ziel_, QStringLiteral("FTSBilder3Add"));
    volltext.Vormerken(satz);
    volltext.Geschrieben(satz);
    if (umgebung_.Optionen().CheckBoxVorschauBilderAlsBlobSpeichern && !quellDbe->Empty(QStringLiteral("VORSCHAU"))) {
        const TRunTempFile temp(QStringLiteral("VORSCHAU.BMP"));
        if (!temp.IsValid() || !quellDbe->BlobToFile(QStringLiteral("VORSCHAU"), temp.WinPath())) {
            ShowMessage(QStringLiteral("Fehler beim Schreiben des Vorschaubildes aus Fotoalbum"));
            return true;  // told already; the entry itself was copied
        }
        if (!ziel_.Dbe()->Replace(QStringLiteral("VORSCHAU"), 0x2000, temp.WinPath()))
            return false;
    }
    ziel_.Dbe()->PostIfEditing();
    return true;
}

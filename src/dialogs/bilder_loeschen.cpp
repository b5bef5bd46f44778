/*
 * Deletes the album's current entry, or every entry the grid shows, and on request the picture
 * file each entry names. A click on Delete is guarded against a second click while a run is busy.
 * The click checks that the album can be written and holds entries, and resets the counters that
 * Bilanz reports. The single path deletes through the dataset's current record. The run over all
 * shown entries hands each row to EintragLoeschen through the walk lauf_, then restores the
 * cursor, the views and the filter and gives one closing message. Esc stops a run through the
 * static flag TTextVollbildForm::Abbruch, which TLoeschAnzeige reads.
 */
#include "dialogs/bilder_loeschen.h"

#include "album/arbeitsbereich.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"
#include "datagrid/dk_table.h"
#include "dialogs/album_dialog_host.h"
#include "dialogs/album_dialog_parts.h"
#include "dialogs/form_parts.h"
#include "dialogs/full_size_form.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/data/dataset.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/std_ctrls.h"
#include "shared/picture_files.h"
#include "shared/qk_ini.h"
#include "storage/tdbe.h"

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

// The INI section for the dialog's four choices: QKINI1ReadINI reads it when the dialog is built,
// and FormClose writes it on every close.
const QString kSektion = QStringLiteral("Einstellungen LoeschDialog");

}  // namespace

// Builds every control and wires its events before Loaded and FormCreate run, because FormCreate
// reads the INI into the radio buttons and check boxes and so needs them to exist.
TBilderLoeschenForm::TBilderLoeschenForm(TComponent* AOwner, TAlbumDialogHauptfenster& hauptfenster,
                                         TOffenesAlbum& album, TProgrammDienste& dienste)
    : TForm(AOwner), haupt_(hauptfenster), album_(album), dienste_(dienste), lauf_(album.Bilder(), dienste)
{
    Name = QStringLiteral("BilderLoeschenForm");
    SetCaption(QStringLiteral("Bilder / Einträge löschen"));
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    KeyPreview = true;
    SetClientWidth(600);
    SetClientHeight(250);

    PanelMain = DialogControl<TPanel>(this, this, "PanelMain", 0, 0, 600, 250);
    PanelMain->SetCaption(QString());

    GroupBoxWelche = DialogGruppe(this, PanelMain, "GroupBoxWelche", QStringLiteral("Welche löschen"),
                                  Bounds(8, 8, 420, 72));
    RadioButtonNurSelektiertenSatzLoeschen =
        DialogRadio(this, GroupBoxWelche, "RadioButtonNurSelektiertenSatzLoeschen",
                    QStringLiteral("Nur ausgewählten Eintrag löschen"), 20, 320);
    RadioButtonAlleSaetzeLoeschen = DialogRadio(this, GroupBoxWelche, "RadioButtonAlleSaetzeLoeschen",
                                                QStringLiteral("Alle angezeigten Einträge löschen"), 44, 320);
    RadioButtonNurSelektiertenSatzLoeschen->SetChecked(true);

    GroupBoxOptionen =
        DialogGruppe(this, PanelMain, "GroupBoxOptionen", QStringLiteral("Optionen"), Bounds(8, 88, 420, 72));
    // Each option check box gets Tag 12, which CheckBoxBilderMitloeschenMouseUp passes on to
    // TonSpielen as the sound to play.
    auto box = [this](const char* name, const QString& text, int top) {
        auto* c = new TCheckBox(this);
        c->Name = QString::fromLatin1(name);
        c->SetParent(GroupBoxOptionen);
        c->SetBounds(10, top, 405, 20);
        c->SetCaption(text);
        c->Tag = 12;
        return c;
    };
    CheckBoxBilderMitloeschen = box("CheckBoxBilderMitloeschen",
                                    QStringLiteral("Zum Eintrag gehörende Bilder (Dateien)  auch löschen"), 20);
    CheckBoxJedesBildVorLoeschenAnzeigen = box(
        "CheckBoxJedesBildVorLoeschenAnzeigen", QStringLiteral("Jedes Bild vor dem Löschen anzeigen (Sicherheitsabfrage)"), 44);
    // Only the default for a fresh dialog: FormCreate runs after this and sets the box from the
    // INI, where the default is also true.
    CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(true);

    ImageWindow3 = DialogBild(this, PanelMain, "ImageWindow3", Bounds(440, 14, 150, 146));
    ImageWindow3->SetHint(QStringLiteral("Klick: Vollbildanzeige"));

    BitBtnDelete = DialogKnopf(this, PanelMain, QStringLiteral("BitBtnDelete"), bkOK, QStringLiteral("Löschen"),
                               TRect(8, 200, 8 + 110, 200 + 30));
    // Every early return of BitBtnDeleteClick (nothing to delete, No to the prompt, medium not in
    // the drive) therefore leaves the dialog open.
    BitBtnDelete->ModalResult = mrNone;  // the run sets the result when it ends
    BitBtnClose = DialogKnopf(this, PanelMain, QStringLiteral("BitBtnClose"), bkClose, QString(),
                              TRect(130, 200, 130 + 110, 200 + 30));
    BitBtnHelp = DialogKnopf(this, PanelMain, QStringLiteral("BitBtnHelp"), bkHelp, QString(),
                             TRect(252, 200, 252 + 110, 200 + 30));

    QKINI1 = new TQKINI(this);
    QKINI1->Name = QStringLiteral("QKINI1");

    BitBtnDelete->OnClick = [this](TObject* s) { BitBtnDeleteClick(s); };
    BitBtnClose->OnClick = [this](TObject* s) { BitBtnCloseClick(s); };
    BitBtnHelp->OnClick = [this](TObject* s) { BitBtnHelpClick(s); };
    RadioButtonAlleSaetzeLoeschen->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        RadioButtonAlleSaetzeLoeschenMouseUp();
    };
    CheckBoxBilderMitloeschen->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        CheckBoxBilderMitloeschenMouseUp();
    };
    ImageWindow3->OnClick = [this](TObject* s) { ImageWindow3Click(s); };
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    QKINI1->OnReadINI = [this](TObject* s) { QKINI1ReadINI(s); };
    QKINI1->OnWriteINI = [this](TObject* s) { QKINI1WriteINI(s); };
    Loaded();
    FormCreate(this);
}

TBilderLoeschenForm::~TBilderLoeschenForm() = default;

void TBilderLoeschenForm::FormCreate(TObject*)
{
    // The stored choices come from the program's own ini file, so they are shared with the other
    // dialogs that use it.
    QKINI1->SetINIFileName(dienste_.Ini().INIFileName());
    QKINI1->ReadINI();
    ZeigeVorschauBildAusBlob();
    // Clears a stale Esc from an earlier window, so the first run of this dialog is not stopped at
    // once.
    TTextVollbildForm::Abbruch = false;
}

void TBilderLoeschenForm::QKINI1ReadINI(TObject*)
{
    const bool alle = QKINI1->INIReadBool(kSektion, QStringLiteral("AlleSaetzeLoeschen"), false);
    // "All" wins whenever AlleSaetzeLoeschen is true or NurSelektiertenSatzLoeschen is false: both
    // false or both true give "all", and a fresh INI with neither key gives "only the selected
    // entry".
    if (alle || !QKINI1->INIReadBool(kSektion, QStringLiteral("NurSelektiertenSatzLoeschen"), true))
        RadioButtonAlleSaetzeLoeschen->SetChecked(true);
    else
        RadioButtonNurSelektiertenSatzLoeschen->SetChecked(true);
    CheckBoxBilderMitloeschen->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("BilderMitloeschen"), false));
    CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(
        QKINI1->INIReadBool(kSektion, QStringLiteral("JedesBildVorLoeschenAnzeigen"), true));
}

void TBilderLoeschenForm::QKINI1WriteINI(TObject*)
{
    QKINI1->INIWriteBool(kSektion, QStringLiteral("NurSelektiertenSatzLoeschen"),
                         RadioButtonNurSelektiertenSatzLoeschen->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("AlleSaetzeLoeschen"), RadioButtonAlleSaetzeLoeschen->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("BilderMitloeschen"), CheckBoxBilderMitloeschen->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("JedesBildVorLoeschenAnzeigen"),
                         CheckBoxJedesBildVorLoeschenAnzeigen->Checked());
}

void TBilderLoeschenForm::FormClose(TObject*, TCloseAction&)
{
    dienste_.TonSpielen(20);
    // Writing here keeps the choices on every way the dialog closes, including the mrOk close
    // after a deletion.
    QKINI1->WriteINI();
    haupt_.AnsichtenZeigen(true);
}

void TBilderLoeschenForm::BitBtnCloseClick(TObject*)
{
    // Views come back before Close; FormClose shows them again, which does no harm.
    haupt_.AnsichtenZeigen(true);
    Close();
}

void TBilderLoeschenForm::BitBtnHelpClick(TObject*)
{
    dienste_.TonSpielen(50);
    haupt_.Hilfe(QStringLiteral("Hlp_BilderLoeschen"));
}

void TBilderLoeschenForm::RadioButtonAlleSaetzeLoeschenMouseUp()
{
    ShowMessage(QStringLiteral("ACHTUNG, wenn Sie jetzt den \"Löschen\" - Button drücken, werden alle angezeigten "
                               "Einträge (Sätze) gelöscht! "));
}

void TBilderLoeschenForm::CheckBoxBilderMitloeschenMouseUp()
{
    dienste_.TonSpielen(int(CheckBoxBilderMitloeschen->Tag));
    if (CheckBoxBilderMitloeschen->Checked())
        ShowMessage(QStringLiteral("ACHTUNG, wenn Sie jetzt den \"Löschen\" - Button drücken, werden die zum "
                                   "Datensatz gehörenden Bilder (Dateien) auch gelöscht! "));
}

void TBilderLoeschenForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    // Only sets the shared flag: the walk reads it through TLoeschAnzeige::Abbruch at its next
    // step.
    if (Key == VK_ESCAPE)
        TTextVollbildForm::Abbruch = true;
}

void TBilderLoeschenForm::ImageWindow3Click(TObject*)
{
    haupt_.VollbildAnzeigen();
}

void TBilderLoeschenForm::ZeigeVorschauBildAusBlob()
{
    VorschauAusBlobZeigen(album_.Bilder().Dbe(), ImageWindow3);
}

// Reads the picture through the dataset's current record; the walk uses BildDesBereichs instead,
// because the dataset does not follow every entry of a run.
TBilderLoeschenForm::TEintragsBild TBilderLoeschenForm::BildDesDatensatzes()
{
    TDbe* dbe = album_.Bilder().Dbe();
    return {dbe->GetTrimString(QStringLiteral("PFAD")), dbe->GetTrimString(QStringLiteral("LABELKENNU")),
            dbe->GetTrimString(QStringLiteral("LABEL"))};
}

TBilderLoeschenForm::TEintragsBild TBilderLoeschenForm::BildDesBereichs()
{
    TAlbumBereich bereich(album_.Bilder().Tabelle());
    // The fields are read as bytes from the record the engine area is on and decoded as
    // Windows-1252; `bereich` stays alive until all three are read.
    const auto text = [](const char* feld) { return Win1252Decode(QByteArrayView(dbe_GetTrimString(feld))); };
    return {text("PFAD"), text("LABELKENNU"), text("LABEL")};
}

// True when the entry names no picture or its medium is in the drive. Otherwise the entry counts
// in MediumFehlt and is logged, and only a single deletion (`einzeln`) shows the message at once,
// since a run reports the count at its end.
bool TBilderLoeschenForm::EigenesMedium(const TEintragsBild& bild, bool einzeln)
{
    const QString& pfad = bild.Pfad;
    if (pfad.isEmpty())
        return true;
    const QString& kennung = bild.Kennung;
    if (!MediumNichtImLaufwerk(pfad, kennung))
        return true;
    ++MediumFehlt;
    const QString text = MediumFehltText(pfad, bild.Label, kennung);
    dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("BilderLoeschen, ") + text);
    if (einzeln)
        ShowMessage(text);
    return false;
}

void TBilderLoeschenForm::BildDateiLoeschen(const QString& pfad)
{
    // A path that is empty or names no existing file is passed over quietly and counts neither as
    // deleted nor as failed.
    if (pfad.isEmpty() || BildDateiPruefen(pfad).Zustand != TDateiZustand::Da)
        return;
    // Each failed delete is counted, logged with its reason and shown in its own warning, so a run
    // may show several of them.
    if (const TDateiErgebnis weg = BildLoeschen(pfad); !weg) {
        ++DateiFehler;
        dienste_.Protokoll(QStringLiteral("Fehler"), pfad + QStringLiteral(" konnte nicht gelöscht werden! ") + weg.Grund);
        MessageDlg(pfad + QStringLiteral(" konnte nicht gelöscht werden!"), mtWarning, {mbOK});
        return;
    }
    ++BilderGeloescht;
}

void TBilderLoeschenForm::BitBtnDeleteClick(TObject*)
{
    // The walk calls Application->ProcessMessages, so a second click could arrive while a run is
    // busy; the guard drops it.
    TBusyGuard busy(laeuft_);
    if (!busy.Entered())
        return;
    TDbe* dbe = album_.Bilder().Dbe();
    // Nothing happens when there is no active dataset, when the read-only check refuses, or when
    // the album holds no entries.
    if (!dbe || !dbe->IsActive() ||
        lauf_.NurLesenAbgelehnt(QStringLiteral("seine Einträge können nicht gelöscht werden")) ||
        dbe->QueryRecCount() == 0)
        return;
    // Reset for each click, so Bilanz and the closing message count only this run.
    Geloescht = 0;
    BilderGeloescht = 0;
    DateiFehler = 0;
    MediumFehlt = 0;
    // Kept because VorEintragFragen is handed the check box during the run; the box's state is set
    // back after AlleLoeschen.
    const bool jedesVorher = CheckBoxJedesBildVorLoeschenAnzeigen->Checked();
    const bool dateien = CheckBoxBilderMitloeschen->Checked();
    if (dateien && haupt_.AlbumDialogOptionen().Sicherheitsabfragen &&
        MessageDlg(QStringLiteral("Sie haben die Option inkl. Bilderdateien löschen angewählt, wollen Sie wirklich "
                                  "auch die Bilder löschen (ggfs. nicht wieder herstellbar) ?"),
                   mtWarning, {mbYes, mbNo}) != mrYes)
        return;
    // Views stay hidden while deleting; the mrOk close brings them back through FormClose, and the
    // medium failure below brings them back itself.
    haupt_.AnsichtenZeigen(false);

    if (RadioButtonNurSelektiertenSatzLoeschen->Checked()) {
        // The medium is checked only when files go too; deleting the entry alone does not need the
        // medium.
        if (dateien && !EigenesMedium(BildDesDatensatzes(), true)) {
            haupt_.AnsichtenZeigen(true);
            return;
        }
        // Read before Delete, since afterwards the dataset stands on another record.
        const QString pfad = dbe->GetTrimString(QStringLiteral("PFAD"));
        dbe->Delete();
        ++Geloescht;
        if (dateien)
            BildDateiLoeschen(pfad);
        // The preview now shows the record the dataset moved to after the delete.
        ZeigeVorschauBildAusBlob();
        ModalResult = mrOk;
        return;
    }
    AlleLoeschen();
    CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(jedesVorher);
    ModalResult = mrOk;
}

namespace {

// The walk of the delete dialog: the count in the dialog's title and events
// go through at the walk's pace (each new percent and every 32 entries: a
// title set for every entry made the window system draw the title bar
// anew for each), Esc here or in the viewer's short-description window
// stops it.
class TLoeschAnzeige : public TLaufAnzeige {
public:
    explicit TLoeschAnzeige(std::function<void(int aktuell)> zeigen) : zeigen_(std::move(zeigen)) {}
    void Fortschritt(int, int aktuell) override
    {
        // Processing messages here lets Esc and repaints through during the walk; without it the
        // flag could not be set until the run ended.
        zeigen_(aktuell);
        Application->ProcessMessages();
    }
    void Verbergen() override {}
    bool Abbruch() override { return TTextVollbildForm::Abbruch; }
    // Clears the flag once the walk has used it, so the next run does not stop at its first entry.
    void AbbruchVerbraucht() override { TTextVollbildForm::Abbruch = false; }

private:
    std::function<void(int)> zeigen_;
};

}  // namespace

// One step of the walk on entry `satz`: an answer from VorEintragFragen is returned as it stands.
// Otherwise the result is Unveraendert when the picture's medium is missing, Fehler when the entry
// cannot be reached or deleted, and Geaendert once it is gone.
TLaufSchritt TBilderLoeschenForm::EintragLoeschen(uint32_t satz)
{
    if (CheckBoxJedesBildVorLoeschenAnzeigen->Checked())
        ZeigeVorschauBildAusBlob();
    if (const auto antwort = VorEintragFragen(QStringLiteral("Den angezeigten Satz jetzt löschen ?"),
                                              CheckBoxJedesBildVorLoeschenAnzeigen, lauf_, album_.Bilder(), satz))
        return *antwort;
    const bool dateien = CheckBoxBilderMitloeschen->Checked();
    TEintragsBild bild;
    if (dateien) {
        // The entry's picture as the album's area reads it: the dataset
        // follows the walk only while each entry is shown before it goes.
        TAlbumBereich bereich(album_.Bilder().Tabelle());
        // The area is moved only when it is not already on `satz`; any result of dbe_Go other than
        // 1 is kept as a read failure of that entry.
        if (dbe_RecNo() != satz && dbe_Go(satz) != 1) {
            lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Lesen, satz);
            return TLaufSchritt::Fehler;
        }
        bild = BildDesBereichs();
        // An entry whose medium is missing stays in the album and is counted only in MediumFehlt.
        if (!EigenesMedium(bild, false))
            return TLaufSchritt::Unveraendert;
    }
    {
        TAlbumBereich bereich(album_.Bilder().Tabelle());
        // A failed positioning or a failed delete is kept as a write failure, and the picture file
        // is then left untouched.
        if ((dbe_RecNo() != satz && dbe_Go(satz) != 1) || dbe_Delete() != 1) {
            lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Schreiben, satz);
            return TLaufSchritt::Fehler;
        }
    }
    // The entry is gone before its picture.
    if (dateien)
        BildDateiLoeschen(bild.Pfad);
    return TLaufSchritt::Geaendert;
}

// Joins the parts with spaces and is empty when files were not chosen and nothing failed; for
// example 3 files deleted and 1 failure give "Es wurden 3 Bilddateien gelöscht. 1 Bilddateien
// konnten nicht gelöscht werden."
QString TBilderLoeschenForm::Bilanz() const
{
    QStringList teile;
    if (CheckBoxBilderMitloeschen->Checked())
        teile << (BilderGeloescht == 1 ? QStringLiteral("Es wurde 1 Bilddatei gelöscht.")
                                       : QStringLiteral("Es wurden %1 Bilddateien gelöscht.").arg(BilderGeloescht));
    if (DateiFehler > 0)
        teile << QStringLiteral("%1 Bilddateien konnten nicht gelöscht werden.").arg(DateiFehler);
    if (MediumFehlt > 0)
        teile << QString::number(MediumFehlt) +
                     QStringLiteral(" Einträge nicht gelöscht, ihr Datenträger ist nicht im Laufwerk (siehe Protokoll).");
    return teile.join(QLatin1Char(' '));
}

void TBilderLoeschenForm::AlleLoeschen()
{
    const QString name = QStringLiteral("BilderLoeschen");
    TArbeitsbereich& bilder = album_.Bilder();
    lauf_.Beginnen(QStringLiteral("gelöscht"));
    // Exactly the rows the grid shows, all known before the first is
    // deleted: a deleted entry leaves the filter, the scope and the tags,
    // which must not move the walk.
    std::vector<uint32_t> saetze;
    if (!lauf_.Angezeigte(saetze)) {
        lauf_.FehlerMelden(name);
        return;
    }
    AnsichtGelesen = true;
    // The filter state, the current record and the title are taken before the run so they can be
    // put back afterwards.
    const bool filterVorher = FilterGesetzt(bilder);
    const uint32_t gemerkt = bilder.Dbe()->RecNo();
    std::set<uint32_t> entfernt;
    const QString caption = Caption();
    TLaufEnde ende = TLaufEnde::Fertig;
    {
        TEintragsLauf::TAnzeigeRuht ruht(lauf_, name);
        album_.NebenAnsichtenSchliessen();
        TLoeschAnzeige anzeige([&](int aktuell) {
            SetCaption(caption + QStringLiteral(" (") + QString::number(aktuell) + QStringLiteral(")"));
        });
        const TEintragsLauf::TEsc esc{name + QStringLiteral(", ESC gedrückt, abgebrochen!")};
        ende = lauf_.Abarbeiten(
            anzeige, saetze, esc,
            [&] {
                // The walk has moved the dataset to the row; only rows that were really deleted go
                // into `entfernt`, so CursorNachLauf does not return to one of them.
                const uint32_t satz = dbe_RecNo();
                const TLaufSchritt r = EintragLoeschen(satz);
                if (r == TLaufSchritt::Geaendert)
                    entfernt.insert(satz);
                return r;
            },
            // The dataset follows the walk only to show each entry before it
            // is deleted: for each entry it reads the rows around it again,
            // which cost as much as the delete itself.
            {true, CheckBoxJedesBildVorLoeschenAnzeigen->Checked()});
        // The title loses its count on every end of the walk: finished, Esc or failure.
        SetCaption(caption);
        // The cursor on the entry current before, or the next one left.
        if (const uint32_t cursor = CursorNachLauf(saetze, gemerkt, entfernt))
            lauf_.Zurueck(name, cursor);
        ruht.Ende();
        // Every shown entry is gone: the album is opened again, in the
        // order the grid shows (NeuOeffnen keeps it).
        if (ende == TLaufEnde::Fertig && lauf_.Geaendert() == saetze.size())
            lauf_.Nachlauf(
                name,
                [&] {
                    if (album_.NeuOeffnen() != 1)
                        throw Exception(QStringLiteral("Das Fotoalbum ist nicht geöffnet."));
                },
                QStringLiteral("das Fotoalbum konnte danach nicht wieder geöffnet werden"));
        // Each Nachlauf step gets the text that is reported when that step throws.
        lauf_.Nachlauf(
            name,
            [&] {
                // The second view beside the album; a busy album is told in
                // the one message of the run.
                if (!bilder.Tabelle()->Active())
                    return;
                QString belegt;
                if (!album_.Bilder2().Oeffnen(bilder.Dateien(), false, &belegt, bilder.NurLesen()))
                    throw Exception(belegt.isEmpty() ? QStringLiteral("Die zweite Ansicht ließ sich nicht öffnen.")
                                                     : belegt);
            },
            QStringLiteral("die zweite Ansicht konnte danach nicht wieder geöffnet werden"));
        FilterAufhebenNachlauf(lauf_, name, filterVorher, [this] { haupt_.BilderOhneFilter(); });
    }
    // The deleted entries are counted by the walk, not by EintragLoeschen.
    Geloescht = int(lauf_.Geaendert());
    Screen->SetCursor(crDefault);
    // Bilanz is handed on so that a run that stopped also says what it deleted; when Melden
    // returns true, that message has been given and nothing more is said.
    if (lauf_.Melden(name, ende, Bilanz()))
        return;
    const QString bilanz = Bilanz();
    // The entry count comes first, then the file counts: for example "Es wurden 4 Einträge
    // gelöscht. Es wurde 1 Bilddatei gelöscht."
    QStringList teile{Geloescht == 1 ? QStringLiteral("Es wurde 1 Eintrag gelöscht.")
                                     : QStringLiteral("Es wurden %1 Einträge gelöscht.").arg(Geloescht)};
    if (!bilanz.isEmpty())
        teile << bilanz;
    if (lauf_.NachlaufMelden(teile.join(QLatin1Char(' '))))
        return;
    if (MediumFehlt > 0)
        ShowMessage(QString::number(MediumFehlt) +
                    QStringLiteral(" Einträge nicht gelöscht, ihr Datenträger ist nicht im Laufwerk (siehe Protokoll)."));
}

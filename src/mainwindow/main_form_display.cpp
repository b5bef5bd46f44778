// The album display: counts and byte sum, row and title colours, gauges,
// page switching, record moves, the single-record view and the thumbnail of
// the current entry.

#include "mainwindow/main_form.h"
#include "mainwindow/main_options.h"

#include "album/eintrags_lauf.h"

#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win_path.h"
#include "platform/data/data_source.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/std_ctrls.h"
#include "shared/general_texts.h"
#include "shared/qk_gauge.h"
#include "shared/routine_support.h"
#include "datacontrols/dk_db_combo.h"
#include "datacontrols/dk_db_edit.h"
#include "datacontrols/dk_record_view.h"
#include "shared/qk_ini.h"
#include "shared/qk_wav.h"
#include "platform/dbf/dbe.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

// Returns whether the picture could be shown. When the path cannot be converted, the file is not
// found, or loading throws, the picture is cleared, so a failed load never leaves the previous
// entry's image on screen.
bool TMainForm::BildLaden(TImage* bild, const QString& datei)
{
    const auto pfad = WinToLinux(datei);
    if (!pfad || !FileExists(datei)) {
        bild->Picture()->SetGraphic(nullptr);
        return false;
    }
    try {
        bild->Picture()->LoadFromFile(*pfad);
        return true;
    } catch (const std::exception&) {
        bild->Picture()->SetGraphic(nullptr);
        return false;
    }
}

QString TMainForm::BytesText(int64_t summe)
{
    // The digits are grouped in threes from the right with dots. Inserting from the right keeps
    // the smaller positions still to come valid. For example, 1234567 becomes 1234.567 at i=4,
    // then 1.234.567 at i=1, and the loop stops at i=-2. For -1234 the digits become 1.234 and the
    // sign is put back as -1.234.
    QString ziffern = QString::number(summe < 0 ? -summe : summe);
    for (int i = ziffern.length() - 3; i > 0; i -= 3)
        ziffern.insert(i, QLatin1Char('.'));
    return summe < 0 ? QLatin1Char('-') + ziffern : ziffern;
}

// Fills status panel 2 with the summed BYTES field of the rows the grid shows. It only does this
// when the option is on, the album is open and not being edited, and the query count differs from
// the last one summed.
void TMainForm::BilderBytesZeigen()
{
    if (!TableBilder->Active() || !Einstellungen().Bool("BilderbytesAddieren"))
        return;
    // The album's own area stands on the grid's current row while it is
    // edited: the sum waits for the next count.
    if (TableBilder->State() == dsEdit || TableBilder->State() == dsInsert)
        return;
    // The count is the only trigger for a new sum. A change that keeps the number of rows the
    // same, such as an edited BYTES value, leaves the shown sum as it is until the count changes.
    const int angezeigt = int(DbeBilder->QueryRecCount());
    if (angezeigt == anzeige_.LetzteSatzanzahl)
        return;
    // The grid's rows: the album's area walked as the grid walks it (its
    // order, its query and query bits, its scope; a deleted entry is no
    // row), then put back on the entry it stood on.
    int64_t summe = 0;
    bool gelesen = true;
    {
        TSanduhr sanduhr;
        TAlbumBereich bereich(TableBilder);
        // The record number is taken before the walk and restored by dbe_Go after it, including
        // when a move fails partway.
        const uint32_t vorher = dbe_RecNo();
        gelesen = !ZugFehlgeschlagen(dbe_GoTop());
        while (gelesen && !dbe_Eof()) {
            if (!dbe_Deleted())
                summe += int64_t(QString::fromLatin1(dbe_GetString("BYTES")).trimmed().toDouble());
            gelesen = !ZugFehlgeschlagen(dbe_Skip(1));
        }
        dbe_Go(vorher);
    }
    // A sum the album could not give whole is not shown; the next count
    // tries again.
    if (!gelesen)
        return;
    // The count is stored only after a complete walk. This is what lets a failed walk be tried
    // again on the next call.
    anzeige_.LetzteSatzanzahl = angezeigt;
    StatusBarBilder1->Panels()->Items(2)->SetText(BytesText(summe));
}

void TMainForm::GridSeiteZeigen() { PageControlBilder->SetActivePage(TabSheetBilderDatenbank); }

void TMainForm::EinzelsatzVerbergen() { PageControlBilderdaten->SetVisible(false); }

void TMainForm::EinzelsatzWiederherstellen() { PageControlBilderdaten->SetVisible(anzeige_.EinzelsatzAnzeige); }

void TMainForm::FortschrittVerbergen() { BilderGaugePanel->SetVisible(false); }

void TMainForm::GridVerbergen() { PanelBilderGrid->SetVisible(false); }

void TMainForm::GridZeigen() { PanelBilderGrid->SetVisible(true); }

// The status bar panels are used as follows: 0 holds the record number, 1 this count text, 2 the
// byte sum, 3 the sort order and 4 the filter.
void TMainForm::SatzAnzahlTextZeigen(const QString& text) { StatusBarBilder1->Panels()->Items(1)->SetText(text); }

void TMainForm::AktualisiereBilderGauge(int Total, int Current)
{
    // A non-positive total returns at once, which also keeps the division below from dividing by
    // zero.
    if (Total <= 0)
        return;
    BilderGaugePanel->SetVisible(true);
    // The product is formed in 64 bits so that Current*100 cannot overflow int. For example, Total
    // 400 and Current 150 give 15000/400 = 37.
    const int prozent = int(int64_t(Current) * 100 / Total);
    QKGaugeBilder->SetProgress(prozent);
    // At 100 percent or more the panel hides itself again, so the caller needs no separate hide
    // call after the last step.
    if (prozent >= 100)
        BilderGaugePanel->SetVisible(false);
    // Lets the gauge repaint while the caller's loop keeps the event loop busy.
    Application->ProcessMessages();
}

void TMainForm::AktualisiereBilderGauge2(int Total, int Current)
{
    if (Total <= 0)
        return;
    BilderGaugePanel2->SetVisible(true);
    // This is the same calculation as the first gauge, applied to the second panel and gauge.
    const int prozent = int(int64_t(Current) * 100 / Total);
    QKGaugeBilder2->SetProgress(prozent);
    if (prozent >= 100)
        BilderGaugePanel2->SetVisible(false);
    Application->ProcessMessages();
}

// Later rules override earlier ones. The starting value is the default, then the alternating
// colour by row parity, and finally the no-access colour for rows without access. For example, row
// 3 with zugriff false and both options on gets NoAccessGridRowsColor.
TColor TMainForm::ZeilenFarbe(int zeile, bool zugriff, TColor vorgabe) const
{
    if (!Einstellungen().Bool("FarbSystemBenutzen"))
        return vorgabe;
    TColor farbe = vorgabe;
    if (Einstellungen().Bool("RowColors"))
        farbe = TColor(Einstellungen().Int(zeile % 2 ? "GeradeGridZeilenColor" : "UngeradeGridZeilenColor"));
    if (Einstellungen().Bool("NichtDaRowColors") && !zugriff)
        farbe = TColor(Einstellungen().Int("NoAccessGridRowsColor"));
    return farbe;
}

TColor TMainForm::TitelFarbe(const QString& feldName, TColor vorgabe) const
{
    // With colours off, no tags, or a closed album, the title keeps the default colour.
    if (!Einstellungen().Bool("FarbSystemBenutzen") || BereichBilder().Tags().Count() == 0 || !TableBilder->Active())
        return vorgabe;
    bool enthalten = false;
    for (int i = 0; i < BereichBilder().Tags().Count(); ++i)
        enthalten |= BereichBilder().Tags()[i].contains(feldName, Qt::CaseInsensitive);
    if (!enthalten)
        return TColor(Einstellungen().Int("GridOhneIndexTitelColor"));
    const TMenuItem* nurVerfuegbare = MenuItem(QStringLiteral("NurverfuegbareBilderanzeigen1"));
    // An exact tag name is required here. When the availability menu entry is checked, "2" is
    // appended, so field LABEL looks for tag LABEL2. A field that is contained in a tag but has no
    // exact match keeps the default colour.
    const QString gesucht = feldName.toUpper() + (nurVerfuegbare && nurVerfuegbare->Checked() ? QStringLiteral("2") : QString());
    for (int i = 0; i < BereichBilder().Tags().Count(); ++i)
        if (BereichBilder().Tags()[i].toUpper() == gesucht)
            return TColor(Einstellungen().Int("GridMitIndexTitelColor"));
    return vorgabe;
}

void TMainForm::PageControlBilderChanging(TObject* Sender, bool& AllowChange)
{
    (void)Sender;
    // Leaving the page is never refused. The record number is remembered so that the change
    // handler can return the grid to it.
    AllowChange = true;
    if (TableBilder->Active())
        GemerkteSatzNr = int(DbeBilder->RecNo());
}

void TMainForm::PageControlBilderChange(TObject* Sender)
{
    // Without an open album the page has already switched. Only the message appears, and nothing
    // is loaded.
    if (!TableBilder->Active()) {
        ShowMessage(QStringLiteral("Kein Fotoalbum geöffnet, öffnen Sie zunächst ein Fotoalbum!"));
        return;
    }
    Ton(Sender);
    TTabSheet* seite = PageControlBilder->ActivePage();
    if (seite == TabSheetVorschauBilder) {
        PanelVorschauBilder->SetHint(
            QStringLiteral("Mit einem Doppelklick laden Sie das Hauptbild in die Vollbildanzeige...."));
        VorschaubilderEinlesen();
        Protokoll(QStringLiteral("Info"), QStringLiteral("PageControlBilderChange(), auf Vorschaubilder umgeschaltet"));
    } else if (seite == TabSheetBilderDatenbank) {
        // The remembered number is used only if it lies between 1 and the record count, so a
        // smaller album opened in between cannot be sent past its end.
        if (GemerkteSatzNr > 0 && uint32_t(GemerkteSatzNr) <= DbeBilder->RecCount()) {
            DbeBilder->Go(uint32_t(GemerkteSatzNr));
            TableBilder->Refresh();
        }
        ZeigeVorschauBildAusBlob();
        Protokoll(QStringLiteral("Info"), QStringLiteral("PageControlBilderChange(), auf Datenbankanzeige umgeschaltet"));
    } else if (seite == TabSheetGrossBild) {
        // Showing the large-image page runs the same handler as the menu command, with no sender.
        ScannerbildAnzeige1Click(nullptr);
    }
}

void TMainForm::PageControlBilderdatenChange(TObject* Sender)
{
    Ton(Sender);
    Protokoll(QStringLiteral("Info"),
              QStringLiteral("PageControlBilderdatenChange(), zwischen Datenteil1 und Datenteil2 gewechselt..."));
}

void TMainForm::DataSourceBilderDataChange(TObject* Sender)
{
    (void)Sender;
    if (!DataSourceBilder->DataSet() || !TableBilder->Active())
        return;
    // A view without entries stands on no record: its number is 0, not the
    // number past the end that the engine gives then.
    const uint32_t satz = TableBilder->IsEmpty() ? 0 : DbeBilder->RecNo();
    StatusBarBilder1->Panels()->Items(0)->SetText(QStringLiteral("SatzNr. ") + QString::number(satz));
    // When the option is set, the timer is started on every record change rather than loading the
    // preview here directly.
    if (BeiScrollBarClickZeigeVorschauBild)
        Timer4->SetEnabled(true);
    const QString pfad = Trim(TableBilder->FieldByName(QStringLiteral("PFAD"))->AsString());
    EditDateiname->SetText(ExtractFileName(pfad));
    // Neighbouring entries mostly share their folder: the path box is laid
    // out again only when its line changes.
    const QString ordner = ExtractFilePath(pfad);
    if (MemoPfad->Lines()->Count() != 1 || MemoPfad->Lines()->Get(0) != ordner) {
        MemoPfad->Lines()->Clear();
        MemoPfad->Lines()->Add(ordner);
    }
    // The picture beside the entry follows every change of the current
    // entry, whichever command made it (a filter, a search, a scan).
    ZeigeVorschauBildAusBlob();
}

void TMainForm::DataSourceBilderStateChange()
{
    // A command that closes the album (a backup of it, a delete) leaves the
    // window at once without its name: no caption, status or count names
    // an album that is not open.
    if (TableBilder->Active() || Destroying())
        return;
    // The caption is put back only when a first caption was stored; otherwise the window keeps its
    // current one.
    if (!ErsteCaption.isEmpty())
        SetCaption(ErsteCaption);
    StatusBarBilder1->Panels()->Items(0)->SetText(QStringLiteral("SatzNr. 0"));
    StatusBarBilder1->Panels()->Items(1)->SetText(QStringLiteral("0 von 0 Einträge angezeigt"));
    StatusBarBilder2->Panels()->Items(0)->SetText(QString());
    // Nor does the record panel: no file name, folder or thumbnail of it.
    EditDateiname->SetText(QString());
    MemoPfad->Lines()->Clear();
    ZeigeVorschauBildAusBlob();
}

// Toggles the single-record view. The menu check and the stored flag change together, and the flag
// is what EinzelsatzWiederherstellen later restores. Without the menu item nothing changes.
void TMainForm::Einzelsatzanzeige1Click(TObject* Sender)
{
    (void)Sender;
    TMenuItem* item = MenuItem(QStringLiteral("Einzelsatzanzeige1"));
    if (!item)
        return;
    item->SetChecked(!item->Checked());
    anzeige_.EinzelsatzAnzeige = item->Checked();
    Protokoll(QStringLiteral("Info"), QStringLiteral("Einzelsatzanzeige1Click(), Funktion aufgerufen!"));
    PageControlBilderdaten->SetVisible(anzeige_.EinzelsatzAnzeige);
}

void TMainForm::SatzeditorBilderClick(TObject* Sender)
{
    (void)Sender;
    TMenuItem* item = MenuItem(QStringLiteral("SatzeditorBilder"));
    // The dialog opens even when the menu item is not found; only the check mark depends on it.
    if (item)
        item->SetChecked(!item->Checked());
    // The window opens where the user left it: the size is taken before the
    // layout, as the controls' creation reads it again.
    const QString sektion = QStringLiteral("Einstellungen SatzEditorBilder");
    TdkFormPosition& p = RecordViewDialogBilder->FormPosition;
    // Each stored value falls back to the dialog's current value when the INI file has no entry
    // for it.
    p.Left = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Left"), p.Left);
    p.Top = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Top"), p.Top);
    p.Width = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Width"), p.Width);
    p.Height = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Height"), p.Height);
    RecordViewDialogBilder->Execute();
}

void TMainForm::FeldfarbenSetzen()
{
    const bool farben = Einstellungen().Bool("FarbSystemBenutzen");
    const TColor info = TColor(Einstellungen().Int("Infofarbe"));
    // On a read-only album the editable fields take the info colour as well, so they look the same
    // as the fields the program fills.
    const TColor kann = BereichBilder().NurLesen() ? info : TColor(Einstellungen().Int("Kannfarbe"));
    // Fields the program fills, and fields the user edits.
    const std::vector<TWinControl*> programm = {EditDateiname,     MemoPfad,          DBEditBytes,
                                                DBEditBreite,      DBEditHoehe,       DBEditBilderLabelKennung,
                                                DBEditBilderPfad,  DBEditBilderDatum};
    const std::vector<TWinControl*> benutzer = {
        DBEditBilderLabel,          DBEditBenutzerdefiniert1,  DBEditBenutzerdefiniert2, DBEditBenutzerdefiniert3,
        DBEditShortDesc,            DBMemoBilder,              DBComboBoxMotivQualitaet2, DBComboBoxBilderQualitaet2, DBComboBoxBildQuelle2,
        DBComboboxBilderPlayListe2, DBEditSerie,               DBEditBilderUrheber,      DBEditBilderAUFNDATUM};
    // With the colour system off, both groups go back to clWindow.
    for (TWinControl* c : programm)
        c->SetColor(farben ? info : clWindow);
    for (TWinControl* c : benutzer)
        c->SetColor(farben ? kann : clWindow);
}

void TMainForm::PicklistenAnwenden()
{
    if (!optionenDialog_)
        return;
    // Slot 0 feeds the playlist combos and slot 1 the source combos. Each list is copied into both
    // the first and the second page's combo, so the two stay alike.
    const QStringList* listen = optionenDialog_->Anbindung().PickListe;
    const auto setzen = [](TdkDBComboBox* a, TdkDBComboBox* b, const QStringList& eintraege) {
        // An empty list leaves the combos' existing items untouched instead of clearing them.
        if (eintraege.isEmpty())
            return;
        a->SetItems(eintraege);
        b->SetItems(eintraege);
    };
    setzen(DBComboboxBilderPlayListe, DBComboboxBilderPlayListe2, listen[0]);
    setzen(DBComboBoxBildQuelle, DBComboBoxBildQuelle2, listen[1]);
}

void TMainForm::PicklisteZugeklappt()
{
    if (Einstellungen().Bool("PRGWave"))
        QKWAV1->PlayWAV(IncludeTrailingBackslash(Trim(Einstellungen().Text("PRGWavePfad"))) +
                            QStringLiteral("ComboCloseUp.WAV"),
                        TwFlags{NODEFAULT});
    // The value chosen in the drop-down is posted as soon as the list closes, so it is saved
    // without leaving the field.
    if (TableBilder->Active() && (TableBilder->State() == dsEdit || TableBilder->State() == dsInsert))
        TableBilder->Post();
}

void TMainForm::AlbumAnsichtenNachWechsel()
{
    // The album just opened is shown at once; its count follows.
    BilderSatzAnzahlVormerken();
    // The thumbnail shown belongs to the album before, whatever its record
    // number: the new album's current entry is shown afresh.
    PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
    // The caption is built only from a non-empty base caption, in the form base (table name).
    if (TableBilder->Active() && !BasisCaption.isEmpty())
        SetCaption(BasisCaption + QStringLiteral(" (") + TableBilder->TableName() + QStringLiteral(")"));
}

// ---------------------------------------------------------------------------
// The views of the filters and searches
// ---------------------------------------------------------------------------

void TMainForm::GridFokussieren()
{
    // Focus goes to the grid only while its page is showing and it can take focus.
    if (PageControlBilder->ActivePage() == TabSheetBilderDatenbank && DBGridBilder->CanFocus())
        DBGridBilder->SetFocus();
}

QString TMainForm::GridFeld() const
{
    const TField* feld = DBGridBilder->GetSelectedField();
    return feld ? feld->FieldName : QString();
}

void TMainForm::VorschauseiteAuffrischen()
{
    // Reruns the page-change handler to reload the thumbnails, but only while the preview page is
    // active.
    if (PageControlBilder->ActivePage() == TabSheetVorschauBilder)
        PageControlBilderChange(nullptr);
}

void TMainForm::SortierungZeigen(const QString& text) { StatusBarBilder1->Panels()->Items(3)->SetText(text); }

void TMainForm::FilterZeigen(const QString& text) { StatusBarBilder1->Panels()->Items(4)->SetText(text); }

QString TMainForm::Suchtext() const { return edSearch ? edSearch->Text() : QString(); }

void TMainForm::SuchtextSetzen(const QString& text)
{
    if (edSearch)
        edSearch->SetText(text);
}

// Maps each search-button kind to its button. A value outside the four cases gives nullptr, which
// every caller below checks before use.
TButton* TMainForm::SuchKnopf(TSuchKnopf knopf) const
{
    switch (knopf) {
    case TSuchKnopf::Naechster:
        return ButNext;
    case TSuchKnopf::Vorheriger:
        return ButPrev;
    case TSuchKnopf::Filter:
        return ButFilt;
    case TSuchKnopf::FilterReset:
        return ButNoneFilter;
    }
    return nullptr;
}

bool TMainForm::SuchKnopfAktiv(TSuchKnopf knopf) const
{
    const TButton* b = SuchKnopf(knopf);
    // A missing button counts as disabled.
    return b && b->Enabled();
}

void TMainForm::SuchKnopfAktivieren(TSuchKnopf knopf, bool aktiv)
{
    if (TButton* b = SuchKnopf(knopf))
        b->SetEnabled(aktiv);
}

QString TMainForm::SuchKnopfText(TSuchKnopf knopf) const
{
    const TButton* b = SuchKnopf(knopf);
    return b ? b->Caption() : QString();
}

void TMainForm::SuchKnopfTextSetzen(TSuchKnopf knopf, const QString& text)
{
    if (TButton* b = SuchKnopf(knopf))
        b->SetCaption(text);
}

void TMainForm::SuchFortschrittBeginnen(int maximum)
{
    PanelGaugeBilderFts->SetVisible(true);
    // The maximum sets the scale for the positions later passed to SuchFortschritt;
    // SuchFortschrittVerbergen hides the panel again.
    QKGaugeBilderFts->SetMaxValue(maximum);
}

void TMainForm::SuchFortschritt(int position) { QKGaugeBilderFts->SetProgress(position); }

void TMainForm::SuchFortschrittVerbergen() { PanelGaugeBilderFts->SetVisible(false); }

void TMainForm::Fortschritt2Verbergen() { BilderGaugePanel2->SetVisible(false); }

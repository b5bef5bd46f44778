// The main window appears: FormShow and the one-shot deferred start-up
// (Timer3Timer), with the routines they use.

#include "mainwindow/main_form.h"

#include "datagrid/dk_db_grid.h"
#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win_path.h"
#include "platform/os/shell.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "shared/general_files.h"
#include "shared/general_system.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"
#include "shared/qk_wav.h"
#include "storage/grid_settings.h"
#include "dialogs/program_options.h"
#include "album/pick_list.h"
#include "mainwindow/programm_link.h"
#include "storage/tdbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// Calls `gemalt` once, when the first paint of `fenster` has ended: the
// window's paint event comes first, its children paint in the same pass,
// and a zero timer posted then runs after the whole pass.
class TPaintWache : public QObject {
public:
    TPaintWache(QWidget* fenster, std::function<void()> gemalt) : QObject(fenster), gemalt_(std::move(gemalt))
    {
        fenster->installEventFilter(this);
    }
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (obj == parent() && ev->type() == QEvent::Paint) {
            obj->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> gemalt = std::move(gemalt_);
                deleteLater();
                gemalt();
            });
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    std::function<void()> gemalt_;
};

void NachDemErstenPaint(QWidget* fenster, std::function<void()> gemalt)
{
    new TPaintWache(fenster, std::move(gemalt));
}

}  // namespace

void TMainForm::FormShow(TObject* Sender)
{
    (void)Sender;
    // 1: the grid layout.
    if (TableBilder->Active()) {
        GridLayoutZuruecklesen();
    }
    // 2-4.
    PageControlBilder->SetActivePage(TabSheetBilderDatenbank);
    PageControlBilderdaten->SetActivePage(TabSheetBilderDBFTeil1);
    FeldfarbenSetzen();
    if (DirectoryExists(ProgrammOptionen()->EditTempDir))
        BlobTempDir = ProgrammOptionen()->EditTempDir;
    // 5.
    if (TableBilder->Active()) {
        DbeBilder->SetOrder(BereichBilder().Sortierung());
        BilderSatzAnzahlVormerken();
    }
    if (!fensterGemalt_ && !paintWache_) {
        paintWache_ = true;
        NachDemErstenPaint(Handle(), [this] {
            fensterGemalt_ = true;
            SatzAnzahlPlanen(0);
        });
    }
    // 6: the desktop link, offered once.
    if (!LinkErstellt) {
        LinkErstellt = true;
        if (MessageDlg(QStringLiteral("Programm-Link jetzt auf dem Desktop erstellen ?"), mtConfirmation,
                       TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
            const QString ordner = ProgrammLinkAnlegen(QStringLiteral("QV-Lumadex"));
            ShowMessage(ordner.isEmpty() ? QStringLiteral("Irgendwas ist bei der Erstellung des Links auf Ihrem "
                                                          "Desktop schief gegangen !")
                                         : ProgrammLinkMeldung(ordner));
        }
    }
    // 7.
    PageControlBilderdaten->SetVisible(anzeige_.EinzelsatzAnzeige);
    if (TMenuItem* item = MenuItem(QStringLiteral("Einzelsatzanzeige1")))
        item->SetChecked(anzeige_.EinzelsatzAnzeige);
    // 8.
    if (Screen->Width() == 640)
        ShowMessage(QStringLiteral("Ihr Computer ist auf eine Auflösung von 640x480 Pixel eingestellt, ab 800x600 "
                                   "Pixel ist für QV-Lumadex besser !"));
    // 9.
    eingabeSeitDemZeigen_.Beobachten();
    Timer3->SetEnabled(true);
    // 10: on a first start the sounds stay off without their files, and the
    // single-record view is switched as the user left it.
    const QString tonOrdner = Trim(Einstellungen().Text("PRGWavePfad"));
    if (lauf_.ErstStart()) {
        if (!FileExists(IncludeTrailingBackslash(tonOrdner) + QStringLiteral("SCHOEN.WAV")))
            Einstellungen().Setzen("PRGWave", false);
    }
    // 11.
    if (QKINI_Prog->INIReadInteger(QStringLiteral("WinPos"), QStringLiteral("Main_LastRes"), 0) != Screen->Width())
        FensterAnfangsGroesse();
    // 12.
    if (Einstellungen().Bool("PRGWave"))
        QKWAV1->PlayWAV(IncludeTrailingBackslash(tonOrdner) + QStringLiteral("SCHOEN.WAV"), TwFlags{NODEFAULT});
    // The toolbar's place as it was left.
    ToolbarPositionLaden();
    // 13: no album.
    if (!TableBilder->Active()) {
        BildLaden(ImageWindow2, lauf_.ProgrammPfad() + QStringLiteral("Logo.jpg"));
        NachrichtenDialog(QStringLiteral("Hinweis"), QStringLiteral("Es ist kein Fotoalbum geöffnet !"),
                          lauf_.AnzeigeZeit(), 130, TColor(Einstellungen().Int("Infofarbe")), clBlack, true);
        StatusBarBilder1->Panels()->Items(1)->SetText(QStringLiteral("0 von 0 Einträge angezeigt"));
        StatusBarBilder2->Panels()->Items(0)->SetText(QString());
        return;
    }
    // 14: the toolbar as stored.
    if (TMenuItem* item = MenuItem(QStringLiteral("BilderToolBarAnzeigen"))) {
        item->SetChecked(!Einstellungen().Bool("Aktiv"));
        BilderToolBarAnzeigenClick(item);
    }
    // 15-16: the pick lists, saved beside the album unless it is read-only
    // (the options dialog writes the side files).
    if (ProgrammOptionenForm) {
        ProgrammOptionenForm->ReadPlayListFromMemo();
        ProgrammOptionenForm->ReadQuellenFromMemo();
        PicklistenAnwenden();
    }
    // 17.
    VorschauTempDatei =
        IncludeTrailingBackslash(Einstellungen().Text("TempBilderPfad")) + QStringLiteral("VORSCHAU.BMP");
}

void TMainForm::Timer3Timer(TObject* Sender)
{
    (void)Sender;
    if (ZeitgeberWartet())
        return;
    Timer3->SetEnabled(false);
    // An end asked for before: nothing of the start is shown any more.
    if (lauf_.EndeAngefordert() || lauf_.ProgrammEndet())
        return;
    InstallPfad = ProgrammPfadGlobal;

    // 2: first-use notices, or the tips later. (Every notice and question
    // of the start goes through StartHinweis.)
    if (lauf_.ErstStart()) {
        FensterAnfangsGroesse();
        if (TableBilder->Active()) {
            StartHinweis([this] {
                if (DbeBilder->RecCount() <= 1)
                    ShowMessage(QStringLiteral("Ihre Fotoalbum könnte noch leer sein, wählen Sie  \"Bearbeiten-> "
                                               "Hinzufügen\" um Bilderdateien in das Fotoalbum einzutragen...."));
                else
                    ShowMessage(QStringLiteral("Mit \"Bearbeiten-> Hinzufügen\" oder per Drag&Drop können Sie "
                                               "weitere Bilderdateien in das Fotoalbum eintragen...."));
            });
            // Help shows only when the user asks for it.
        }
    } else {
        Timer2->SetEnabled(true);
        tipsUhr_.start();
    }

    // 3: the action log's size. The question, when it cannot be asked now,
    // comes at the next start; the account is logged in any case.
    const QString log = lauf_.ProgrammPfad() + QStringLiteral("LXLog.DBF");
    const int64_t maximum = Einstellungen().Int("MaxLogSize");
    const int64_t groesse = FileSizeOf(log);
    if (groesse > maximum * 1024) {
        bool loeschen = true;
        if (Einstellungen().Bool("Sicherheitsabfragen")) {
            bool ja = false;
            loeschen = StartHinweis([&] {
                ja = MessageDlg(log + QStringLiteral(" ist größer als ") + QString::number(maximum) +
                                    QStringLiteral(" KB, soll sie jetzt gelöscht werden ?"),
                                mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
            }) && ja;
        }
        if (loeschen) {
            const QString text =
                !DeleteFile(log) ? QStringLiteral("Beim Löschen von ") + log +
                                       QStringLiteral(" ist irgendwas schief gegangen!")
                                 : log + QStringLiteral(" war größer als ") + QString::number(maximum) +
                                       QStringLiteral(" KB und wurde gelöscht!");
            Protokoll(QStringLiteral("Info"), QStringLiteral("Timer3Timer(), ") + text);
            StartHinweis([&text] { ShowMessage(text); });
        }
    }

    // 4: another version since the last run; when it cannot be told now,
    // the last run's version text stays, so the next start tells it.
    const QString revision = QKINI_Prog->INIReadString(QString::fromLatin1(kSektionHaupt),
                                                       QStringLiteral("Revision"), QString());
    if (!revision.isEmpty() && revision != ProgrammRevision()) {
        versionErwaehnt_ = StartHinweis([&] {
            QKINI_Prog->INIWriteString(QString::fromLatin1(kSektionHaupt), QStringLiteral("LastRevision"), revision);
            MessageDlg(QStringLiteral("Sie haben seit dem letzten Programmstart eine andere (neuere?) Version von "
                                      "QV-Lumadex installiert, bitte lesen Sie unbedingt die Datei \"UPDATE.TXT\" "
                                      "und ggfs. die Datei \"Lumadex.HIS\" bevor Sie mit QV-Lumadex weiterarbeiten !"),
                       mtInformation, TMsgDlgButtons{mbOK});
            AktionV211();
        });
    }

    // 7: the last order and record of the album.
    if (TableBilder->Active()) {
        DbeBilder->SetOrder(QKINI_Prog->INIReadInteger(QString::fromLatin1(kSektionHaupt), QStringLiteral("LastOrder"), 6));
        BilderSatzAnzahlVormerken();
        // The order the rows stand in (one whose tag cannot be read is not taken).
        const int order = DbeBilder->IndexOrd();
        const QString tag = DbeBilder->TagName(order);
        StatusBarBilder1->Panels()->Items(3)->SetText(
            order > 0 && !tag.isEmpty() ? QStringLiteral("Sortierung=") + tag : QStringLiteral("Sortierung=Keine"));
        const int satz = QKINI_Prog->INIReadInteger(QString::fromLatin1(kSektionHaupt), QStringLiteral("LastRecNo"), 1);
        if (satz >= 1 && uint32_t(satz) <= DbeBilder->RecCount())
            DbeBilder->Go(uint32_t(satz));
        AufSichtbarenEintrag();
        TableBilder->Refresh();
    }
    // 8.
    ZeigeVorschauBildAusBlob();
    // 10 and 13: the editors' menu captions and the user fields' names.
    BeschriftungenSetzen();
    // 11: the caption names the album.
    BasisCaption = Caption().left(100);
    ErsteCaption = BasisCaption;
    if (TableBilder->Active())
        SetCaption(BasisCaption + QStringLiteral(" (") + TableBilder->TableName() + QStringLiteral(")"));
    // 12: albums on inserted CDs.
    if (Einstellungen().Bool("CDRcheck")) {
        const QString gemerkt = Caption();
        SetCaption(QStringLiteral("Suche nach neuen Fotoalben auf eingelegten CD´s ...."));
        CheckObNeueAlbenAufCDR(true);
        SetCaption(gemerkt);
    }
    // 14.
    DBGridBilder->Invalidate();
}

void TMainForm::FensterAnfangsGroesse()
{
    const int breite = Screen->Width();
    if (breite < 1024)
        SetBounds(0, 0, Width(), Height());
    else if (breite == 1024)
        SetBounds(150, 100, Width(), Height());
    else if (breite == 1152)
        SetBounds(230, 170, Width(), Height());
    else if (breite == 1280)
        SetBounds(280, 200, Width(), Height());
}

void TMainForm::AktionV211()
{
    const QString sektion = QString::fromLatin1(kSektionHaupt);
    const QString letzte = Trim(QKINI_Prog->INIReadString(sektion, QStringLiteral("LastRevision"), QString()));
    if (letzte.isEmpty())
        return;
    try {
        VersionZerlegen(letzte);
        const int altMajor = VersionMajor, altMinor = VersionMinor, altBuild = VersionRelease;
        VersionZerlegen(ProgrammRevision());
        const bool neuer = VersionMajor >= altMajor && VersionMinor >= altMinor && VersionRelease > altBuild;
        if (neuer && altMajor == 1 && altMinor == 50 && altBuild >= 192 && altBuild <= 211) {
            QKINI_Prog->INIWriteString(sektion, QStringLiteral("LastRevision"), ProgrammRevision());
            ShowMessage(QStringLiteral("Packen Sie jedes Album einmal (Bearbeiten->Fotoalbenfunktionen), damit die "
                                       "Änderungen im Update greifen können!"));
        }
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Fehler beim Löschen von Indexdateien, starten Sie das Programm erneut!"));
    }
}

void TMainForm::LesePickliste(const QString& FieldName)
{
    anzeige_.PickListe.Clear();
    anzeige_.PickListe.SetSorted(true);
    anzeige_.PickListe.SetDuplicates(TDuplicates::dupIgnore);
    if (!TableBilder3->Active())
        album_->ZielOeffnen(BereichBilder().Dateien());
    if (!TableBilder3->Active())
        return;
    // Through the field's tag: one seek per distinct value. The tag holds the
    // entries that are not deleted, and so offers what the field filter,
    // which runs on that tag, can show. Without the tag every record is read
    // (deleted ones too: the filter then runs in natural order).
    if (PicklisteUeberTag(static_cast<uint16_t>(TableBilder3->Handle()), FieldName, anzeige_.PickListe))
        return;
    for (DbeBilder3->GoTop(); !DbeBilder3->Eof(); DbeBilder3->Skip(1)) {
        const QString wert = DbeBilder3->GetTrimString(FieldName);
        if (!wert.isEmpty())
            anzeige_.PickListe.Add(wert);
    }
}

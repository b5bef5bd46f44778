// The main window's commands that hand their work to a dialog or tool: the
// album manager (and through it the CD-R preparation), upload from camera
// or scanner, the scans into the multi-picture components, HTML and ASCII
// export, ASCII import, e-mail, wallpaper, the thumbnail settings and the
// print layout chooser.

#include "mainwindow/main_form.h"

#include "controls/directory_chooser.h"
#include "datagrid/dk_table.h"
#include "dialogs/album_manager.h"
#include "dialogs/ascii_dialogs.h"
#include "dialogs/druckformate.h"
#include "dialogs/email.h"
#include "dialogs/html_export_form.h"
#include "dialogs/program_options.h"
#include "dialogs/small_forms.h"
#include "dialogs/wallpaper.h"
#include "imaging/image_window.h"
#include "imaging/multi_picture.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/data/field.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "shared/general_dates.h"
#include "shared/general_files.h"
#include "shared/general_system.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"
#include "shared/utility_files.h"
#include "storage/grid_settings.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <cstring>

// Finds the member function for a command name by an exact, case-sensitive strcmp over a fixed
// table of fifteen entries and returns the first match. An unknown name gives nullptr, so a caller
// must check the result before calling through it.
TMainForm::TBefehlsMethode TMainForm::WerkzeugBefehl(const char* name)
{
    // The table is static and built once. Each name appears once, so the order of the entries does
    // not change which method a name finds.
    static const struct {
        const char* Name;
        TBefehlsMethode Methode;
    } kBefehle[] = {
        {"Bilderuploaden1Click", &TMainForm::Bilderuploaden1Click},
        {"QKAutoButtonUploadenClick", &TMainForm::QKAutoButtonUploadenClick},
        {"BilderuploadenII1Click", &TMainForm::BilderuploadenII1Click},
        {"Button1Click", &TMainForm::Button1Click},
        {"Button3Click", &TMainForm::Button3Click},
        {"BilderHTMLExport1Click", &TMainForm::BilderHTMLExport1Click},
        {"ASCIIExport1Click", &TMainForm::ASCIIExport1Click},
        {"ASCIIImport1Click", &TMainForm::ASCIIImport1Click},
        {"CDRZusammenstellen2Click", &TMainForm::CDRZusammenstellen2Click},
        {"PereMailversenden1Click", &TMainForm::PereMailversenden1Click},
        {"BildalsHintergrundbildladen1Click", &TMainForm::BildalsHintergrundbildladen1Click},
        {"BilderlistenAuswahl1Click", &TMainForm::BilderlistenAuswahl1Click},
        {"Einzelbilddrucken2Click", &TMainForm::Einzelbilddrucken2Click},
        {"QKAutoButtonBilderDruckenClick", &TMainForm::QKAutoButtonBilderDruckenClick},
        {"Drucken2Click", &TMainForm::Drucken2Click},
    };
    for (const auto& b : kBefehle)
        if (std::strcmp(b.Name, name) == 0)
            return b.Methode;
    return nullptr;
}

// ---- Upload -----------------------------------------------------------------

void TMainForm::Bilderuploaden1Click(TObject* Sender)
{
    // Pending window events run first, so the window is repainted before a chooser or a modal
    // dialog can open.
    Application->ProcessMessages();
    // A stored mode of 0 means ask each time. A negative answer from the chooser means the user
    // cancelled, and the command ends quietly.
    int quelle = optionen_->Zahl(QStringLiteral("BilderUploadmodus"));
    if (quelle == 0) {
        quelle = UploadquelleWaehlen(UploadmodusEintraege());
        if (quelle < 0)
            return;
    }
    // The chooser can also answer 0, meaning nothing was picked. Then a message is shown and
    // nothing runs. A value of 2 takes the camera path, and any other nonzero value takes the
    // scanner path.
    if (quelle == 0) {
        ShowMessage(QStringLiteral("Sie haben keine Uploadquelle angegeben, versuchen Sie es erneut..."));
        return;
    }
    // The stopwatch started here is read at the end. Every early return below skips that reading
    // and the closing log line.
    StopUhr(QStringLiteral("START"));
    Ton(Sender);
    if (quelle == 2) {
        // Camera: the pictures are taken from the camera (through SANE) into
        // the source folder, then copied into the target folder.
        if (BilderDBFOffen() == 0)
            return;
        Protokoll(QStringLiteral("Info"), QStringLiteral("Bilderuploaden1Click(), Funktion gestartet !"));
        // The picture lands in the camera's source folder under the name the
        // copy into the target folder looks for.
        const QString ordner = IncludeTrailingBackslash(optionen_->Text(QStringLiteral("SourcePfad")));
        // The folder chain is created before the camera writes into it. The result is not checked;
        // Acquire meets a missing folder itself.
        ForceDirectories(ordner);
        // The mask is the source folder plus the name prefix. With folder "D:\Kamera\" and names
        // "IMG", the picture is saved as "D:\Kamera\IMG", then whatever NaechsteFreieNummer gives
        // for "D:\Kamera\IMG*.JPG", then ".JPG".
        const QString maske = ordner + optionen_->Text(QStringLiteral("SourceFileNames"));
        // The suffix is trimmed, so a blank setting counts as empty and falls back to JPG.
        QString endung = optionen_->Text(QStringLiteral("SourceFileSuffix")).trimmed();
        if (endung.isEmpty())
            endung = QStringLiteral("JPG");
        // The acquisition window lives only in this block and is gone before the copy command
        // runs.
        TImageWindow kamera(nullptr);
        kamera.Acquire(nullptr, maske + NaechsteFreieNummer(maske + QStringLiteral("*.") + endung) +
                                    QStringLiteral(".") + endung);
        // Answering No leaves the picture in the source folder and returns without the timing
        // message.
        if (MessageDlg(QStringLiteral("Bilder jetzt ins Zielverzeichnis kopieren ?"), mtConfirmation,
                       TMsgDlgButtons{mbYes, mbNo}) != mrYes)
            return;
        // The copy into the target folder is looked up by its command name and gets the same
        // Sender.
        Handler("Bilderumkopieren1Click")(Sender);
    } else {
        // Scanning needs an open album table. Without one, the message appears and panel 1 of the
        // status bar is set to show zero entries.
        if (!TableBilder->Active()) {
            Hinweis(QStringLiteral("Hinweis"), QStringLiteral("Es ist kein Fotoalbum geöffnet !"), 130);
            StatusBarBilder1->Panels()->Items(1)->SetText(QStringLiteral("0 von 0 Einträge angezeigt"));
            return;
        }
        Protokoll(QStringLiteral("Info"), QStringLiteral("Bilderuploaden1Click(), Funktion gestartet !"));
        // The stored scanner folder is the default. When the option asks every time, the folder
        // dialog starts there if the folder exists. The chosen folder is normalised and stored
        // back, so the next scan starts from it. Cancelling ends the command.
        QString ziel = optionen_->Text(QStringLiteral("ScannerZielDir"));
        if (optionen_->Bool(QStringLiteral("ScanZielDirImmerNachfragen"))) {
            TDirDlgForm dlg(nullptr);
            dlg.SetCaption(QStringLiteral("Zielpfad für zur scannendes Bild angeben !"));
            if (DirectoryExists(ziel))
                dlg.DirectoryListBox1->SetDirectory(ziel);
            if (dlg.ShowModal() != mrOk)
                return;
            ziel = OrdnerNormalisiert(dlg.DirectoryListBox1->Directory());
            optionen_->SetText(QStringLiteral("ScannerZielDir"), ziel);
        }
        // The view switches to the large-picture tab before the scan starts.
        PageControlBilder->SetActivePage(TabSheetGrossBild);
        TImageWindow scanner(nullptr);
        // The save path must be set before the scan, because SaveAs below starts from it.
        scanner.DefaultSavePath = ziel;
        // Short-circuit: the save question is asked only when the scan reported success.
        if (scanner.AcquireFromScanner() &&
            MessageDlg(QStringLiteral("Gescanntes Bild jetzt speichern ?"), mtConfirmation,
                       TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
            ShowMessage(QStringLiteral("ACHTUNG, Sie müssen unbedingt einen gültigen Dateinamen PLUS dateierweiterung "
                                       "(z.B. JPG) im nachfolgenden Speicherdialog eingeben!"));
            scanner.SaveAs();
            // Adding the saved file to the album is a separate command, offered here and looked up
            // by name.
            if (MessageDlg(QStringLiteral("Hinzufügen-Dialog jetzt starten ?"), mtConfirmation,
                           TMsgDlgButtons{mbYes, mbNo}) == mrYes)
                Handler("BilderHinzufuegen1Click")(Sender);
        }
    }
    // The elapsed time is logged and shown only when the option checkbox is set; otherwise only a
    // plain finish line is logged.
    const QString zeit = StopUhr(QStringLiteral("STOP"));
    if (optionen_->CheckBoxBearbeitungszeitAnzeigen) {
        Protokoll(QStringLiteral("Info"), QStringLiteral("Bilderuploaden1Click(), Bearbeitungszeit = ") + zeit);
        Hinweis(QStringLiteral("Abschlußmeldung"), QStringLiteral("Bearbeitungszeit = ") + zeit, 100);
    } else {
        Protokoll(QStringLiteral("Info"), QStringLiteral("Bilderuploaden1Click(), Fertig !"));
    }
}

// The toolbar button runs the same command with a null Sender.
void TMainForm::QKAutoButtonUploadenClick(TObject*) { Bilderuploaden1Click(nullptr); }

// Scans straight into a multi-picture component. No album check and no questions come first.
void TMainForm::BilderuploadenII1Click(TObject*)
{
    TMultiPicture bild(nullptr);
    bild.ScanImage();
}

// The scan source can be picked first. The scan runs whether the answer is Yes or No.
void TMainForm::Button1Click(TObject*)
{
    TMultiPicture bild(nullptr);
    if (MessageDlg(QStringLiteral("Scanner auswählen ?"), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes)
        bild.SelectScanSource();
    bild.ScanImage();
}

// Shows the volume identifier that qktGetVolumeId returns for drive "A:\" in a message box.
void TMainForm::Button3Click(TObject*) { ShowMessage(qktGetVolumeId(QStringLiteral("A:\\"))); }

// ---- Export and import --------------------------------------------------------

void TMainForm::BilderHTMLExport1Click(TObject*)
{
    // Only an explicit No stops here; any other result of the dialog goes on. The export covers
    // the records the current filter lets through.
    if (MessageDlg(QStringLiteral("Der HTML-Export bezieht sich immer auf die im Zugriff befindlichen Einträge des "
                                  "Fotoalbums (Filter), fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrNo)
        return;
    if (BilderDBFOffen() == 0)
        return;
    // The context carries everything the export form needs. A trailing backslash is added only to
    // a folder that is set, so an empty folder stays empty.
    THTMLExportKontext k;
    k.Bereich = &BereichBilder();
    k.Dienste = &Dienste();
    k.ExportOrdner = optionen_->Text(QStringLiteral("HTMLExportPfad"));
    if (!k.ExportOrdner.isEmpty())
        k.ExportOrdner = IncludeTrailingBackslash(k.ExportOrdner);
    k.ProgrammOrdner = lauf_.ProgrammPfad();
    k.IniDatei = QKINI_Prog->INIFileName();
    k.MeldungsZeit = lauf_.AnzeigeZeit();
    k.Infofarbe = optionen_->Farbe(QStringLiteral("Infofarbe"));
    // The callbacks capture this. The form is local and modal, so it ends before the main window
    // could.
    k.Klang = [this](int n) { PrgWavSpielen(n); };
    k.GaugePanelVerbergen = [this] { BilderGaugePanel->SetVisible(false); };
    TPicHTMLForm form(nullptr, k);
    form.ShowModal();
}

namespace {

// Picks which half of the shared ASCII command runs.
enum class TAsciiRichtung { Export, Import };

}  // namespace

// Shared body of ASCII export and import. The caller passes in two callbacks, one that logs and
// one that opens the options dialog. The rest depends only on the direction.
static void AsciiBefehl(TMainForm& f, TObject* Sender, TAsciiRichtung richtung,
                        const std::function<void(const QString&)>& protokoll,
                        const std::function<void()>& optionen)
{
    if (f.BilderDBFOffen() == 0)
        return;
    // The sound number is the Sender's Tag. A null Sender, or one that is not a component, plays
    // nothing.
    if (auto* c = dynamic_cast<TComponent*>(Sender))
        f.PrgWavSpielen(c->Tag);
    const bool exp = richtung == TAsciiRichtung::Export;
    // Yes opens the options first. Either answer then goes on to the export or import form, so a
    // folder that is still unset reaches the form as it is.
    if (MessageDlg(exp ? QStringLiteral("Achtung, für diese Funktion ist es notwendig, dass ein ZielPfad für die "
                                        "Exportdateien eingestellt ist, Optionen-/Einstellungsmenü jetzt aufrufen? ")
                       : QStringLiteral("Achtung, für diese Funktion ist es notwendig, dass ein QuellPfad für die "
                                        "Importdateien eingestellt ist, Optionen-/Einstellungsmenü jetzt aufrufen? "),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
        protokoll(exp ? QStringLiteral("Export1Click(), Optionenmenü aufgerufen!")
                      : QStringLiteral("ASCIIImport1Click(), Optionenmenü aufgerufen!"));
        optionen();
    }
    protokoll(exp ? QStringLiteral("Export1Click(), Bilder Export-Funktion aufgerufen!")
                  : QStringLiteral("ASCIIImport1Click(), Bilder Import-Funktion aufgerufen!"));
    // This object lives until the function returns, so it covers the whole modal form.
    TControlsDisabler aus(f.TableBilder);
    // The settings pointer is set by TMainFormOptionenDialog's constructor and cleared by its
    // destructor. It must therefore be used only while that object exists.
    TProgrammOptionenStand& o = *f.ProgrammOptionen();
    if (exp) {
        // Export takes the data engine and the export folder. Import takes the album area, the
        // services and the import folder.
        TBilderDBFExportForm form(nullptr, f.DbeBilder, o.Text(QStringLiteral("ASCIIExportPfad")),
                                  f.Dienste().Lauf().ProgrammPfad());
        form.ShowModal();
    } else {
        TBilderDBFImportForm form(nullptr, f.BereichBilder(), f.Dienste(), o.Text(QStringLiteral("ASCIIImportPfad")),
                                  f.Dienste().Lauf().ProgrammPfad());
        form.ShowModal();
    }
}

void TMainForm::ASCIIExport1Click(TObject* Sender)
{
    AsciiBefehl(
        *this, Sender, TAsciiRichtung::Export, [this](const QString& t) { Protokoll(QStringLiteral("Info"), t); },
        [this] {
            // When no options form exists, answering Yes only writes the log line.
            if (ProgrammOptionenForm)
                ProgrammOptionenForm->Zeigen(rtVerzeichnisse);
        });
}

void TMainForm::ASCIIImport1Click(TObject* Sender)
{
    AsciiBefehl(
        *this, Sender, TAsciiRichtung::Import, [this](const QString& t) { Protokoll(QStringLiteral("Info"), t); },
        [this] {
            if (ProgrammOptionenForm)
                ProgrammOptionenForm->Zeigen(rtVerzeichnisse);
        });
    // The table is refreshed and the record count shown after every import call. This happens even
    // when the helper returned early because no album was open.
    if (TableBilder->Active())
        TableBilder->Refresh();
    BilderSatzAnzahlZeigen();
}

// ---- CD-R, e-mail, wallpaper --------------------------------------------------

void TMainForm::CDRZusammenstellen2Click(TObject* Sender)
{
    // The flag is visible to code reached from the album-manager command only during this call. It
    // is cleared on a normal return and on an exception, and the exception is rethrown unchanged.
    CDRStartFlag = true;
    try {
        AndereBilderdatenbankoeffnen1Click(Sender);
    } catch (...) {
        CDRStartFlag = false;
        throw;
    }
    CDRStartFlag = false;
}

void TMainForm::PereMailversenden1Click(TObject*)
{
    if (BilderDBFOffen() == 0)
        return;
    // The path field is trimmed before use, so blanks around a stored path do not reach the mail
    // step.
    const QString pfad = TableBilder->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed();
    BildPerEmailVersenden(pfad, *QKINI_Prog);
}

void TMainForm::BildalsHintergrundbildladen1Click(TObject*)
{
    if (BilderDBFOffen() == 0)
        return;
    WallpaperZeigen();
}

// Sets the current record's picture as the desktop background. It first looks for the picture
// itself, then converts it to BMP, then hands it on.
void TMainForm::WallpaperZeigen()
{
    QString pfad = TableBilder->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed();
    if (!FileExists(pfad)) {
        bool gefunden = false;
        // With the option on, only the first character is swapped for each letter from C to Z, and
        // the search stops at the first file that exists. For example, "E:\Fotos\a.jpg" tries
        // "C:\Fotos\a.jpg", then "D:\Fotos\a.jpg", and so on. The length check ensures there is a
        // rest to keep.
        if (optionen_->Bool(QStringLiteral("WennFileNichtGefundenAnderesLWtesten")) && pfad.size() > 1) {
            for (char lw = 'C'; lw <= 'Z' && !gefunden; ++lw) {
                const QString versuch = QChar::fromLatin1(lw) + pfad.mid(1);
                if (FileExists(versuch)) {
                    pfad = versuch;
                    gefunden = true;
                }
            }
        }
        // The message names the record's LABEL field, which identifies the medium to insert.
        if (!gefunden) {
            // Without the picture there is nothing to set: say so and stop.
            ShowMessage(QStringLiteral("Bild ist nicht im Zugriff! Legen Sie den Datenträger \"") +
                        TableBilder->FieldByName(QStringLiteral("LABEL"))->AsString().trimmed() +
                        QStringLiteral("\" ein und versuchen Sie es erneut!"));
            return;
        }
    }
    TImageWindow bild(nullptr);
    // The picture is saved as BMP into the Windows folder. The run's own Windows path wins when it
    // is set; otherwise WindowsVerzeichnis is used. If the save fails, the background is left
    // unchanged.
    bild.LoadFromFile(pfad, 0, 0);
    const QString datei =
        (lauf_.WindowsPfad().isEmpty() ? WindowsVerzeichnis() : lauf_.WindowsPfad()) + QStringLiteral("Galvora.BMP");
    if (!bild.ImageInWindow()->SaveImageToFile(datei, 100, 0)) {
        ShowMessage(QStringLiteral("Das Bild ") + pfad + QStringLiteral(" kann nicht als Hintergrundbild gespeichert "
                                                                         "werden!"));
        return;
    }
    // The tile and stretch settings are passed along as stored.
    HintergrundbildSetzen(datei, optionen_->Bool(QStringLiteral("WallpaperTile")),
                          optionen_->Bool(QStringLiteral("WallpaperStretch")));
}

// ---- Print layouts -------------------------------------

void TMainForm::BilderlistenAuswahl1Click(TObject* Sender)
{
    if (BilderDBFOffen() == 0)
        return;
    // Both large-picture flags are cleared before the chooser opens. A layout chosen here
    // therefore starts from a cleared state.
    druck_.GrossBild8 = false;
    druck_.GrossBild10 = false;
    Ton(Sender);
    Protokoll(QStringLiteral("Info"), QStringLiteral("BilderlistenAuswahl1Click(), Funktion aufgerufen!"));
    TDruckformatKontext k;
    k.ProgrammOrdner = lauf_.ProgrammPfad();
    k.IniDatei = QKINI_Prog->INIFileName();
    // The chooser prints through these two callbacks with the template the user picked.
    k.DruckeBilderListe = [this](const QString& vorlage) { DruckeBilderListe(vorlage); };
    k.DruckeBilderListe2 = [this](const QString& vorlage) { DruckeBilderListe2(vorlage); };
    TBilderlistenForm form(nullptr, k);
    form.ShowModal();
}

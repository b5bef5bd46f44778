// The options dialog: tabs built from the table and bound to the store, the
// close that stores everything, colours, fonts, folder checks, program
// browse, pick lists and the reset; a screenshot of every tab.

#include <QFont>
#include <QSet>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "controls/directory_chooser.h"
#include "controls/shadow_button.h"
#include "dialogs/program_options.h"
#include "options_test_host.h"
#include "platform/core/exceptions.h"
#include "platform/core/ini_file.h"
#include "platform/os/folders.h"
#include "platform/ui/buttons.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/std_ctrls.h"
#include "test_environment.h"

namespace {

// Fixture that gives each test a fresh options dialog on a test main window, with the ini file
// placed in the test's own temporary folder. The helpers reach the dialog's settings store and its
// controls by name, and run the dialog modally with a scripted user.
class OptionsTest : public ::testing::Test {
protected:
    // The ini path must be set on the main window before the dialog is made, because making it
    // already reads the settings: the first test finds "Lesen" among the main window's calls
    // before anything is shown.
    void SetUp() override
    {
        haupt.ini = WinPfad(dir / "Lumadex.INI");
        dialog = std::make_unique<TProgrammOptionen>(nullptr, haupt);
    }
    // The dialog's settings store. Tests write values here to see the controls and the main window
    // follow, and read values here to see what the controls stored.
    TProgrammEinstellungen& E() { return dialog->Einstellungen(); }
    template <typename T>
    T* El(const char* name)
    {
        // Finds a control by its name and type. A missing control fails the test with its name,
        // but the null pointer is still returned, so a caller that uses it further stops there.
        T* c = dialog->Element<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Runs the dialog modally; fn acts as the user, then the dialog closes.
    void Modal(int reiter, const std::function<void(TProgrammOptionen&)>& fn)
    {
        // The script has to be in place before Zeigen starts the modal run. Inside that run the
        // script hands the dialog to fn, and setting mrOk afterwards ends the run through the
        // dialog's normal close, which is the close that stores everything.
        TPromptScript script;
        script.Modal<TProgrammOptionen>([&](TProgrammOptionen& f) {
            fn(f);
            f.ModalResult = mrOk;
        });
        // reiter is the index of the tab that is active when the dialog opens.
        dialog->Zeigen(reiter);
    }

    // Declared before the main window and the dialog, so the folder and its ini file are removed
    // only after both are destroyed.
    lxtest::TempDir dir;
    TTestHauptfenster haupt;
    std::unique_ptr<TProgrammOptionen> dialog;
};

}  // namespace

TEST_F(OptionsTest, ControlsAreBuiltWhenFirstShownAndShowTheStoreAsItStandsThen)
{
    // Made, the dialog has read the settings and applied the hint times,
    // but built no tab yet.
    EXPECT_FALSE(dialog->SteuerelementeGebaut());
    EXPECT_EQ(dialog->PageControlMain, nullptr);
    // Before the first show the dialog owns only non-visual components; no owned component is a
    // control yet.
    for (int i = 0; i < dialog->ComponentCount(); ++i)
        EXPECT_EQ(dynamic_cast<TControl*>(dialog->Components(i)), nullptr) << dialog->Components(i)->Name.toStdString();
    // Making the dialog has called the main window once, to read the settings.
    EXPECT_EQ(haupt.aufrufe, QStringList({"Lesen"}));
    // The start hint times as the main window receives them: 200 ms before a hint shows and 20000
    // ms before it hides.
    EXPECT_EQ(haupt.hintPause, 200);
    EXPECT_EQ(haupt.hintHide, 20000);
    // Changes of the store before the dialog is shown: the hint times reach
    // the main window at once, the pick list is read into the store.
    E().SetBool("AlleMeldungen", false);
    // The store gives the main window seconds times 1000: MouseHintTime 2 becomes a pause of 2000
    // ms and HintHidePause 7 a hide time of 7000 ms, while the dialog is still unshown.
    E().SetZahl("MouseHintTime", 2);
    E().SetZahl("HintHidePause", 7);
    EXPECT_EQ(haupt.hintPause, 2000);
    EXPECT_EQ(haupt.hintHide, 7000);
    haupt.album = WinPfad(dir.path()) + "\\";
    haupt.gpr = WinPfad(dir / "URLAUB.GPR");
    // The side file of the group list holds two names, each ending in CRLF.
    lxtest::WriteFile(dir / "URLAUB.GPR", "Familie\r\nFreunde\r\n");
    E().ReadPlayListFromMemo(haupt.gpr);
    // Each pick list entry is the name, a tab and its zero-based position, so the two lines give
    // "Familie\t0" and "Freunde\t1".
    EXPECT_EQ(haupt.picklisten[0], QStringList({"Familie\t0", "Freunde\t1"}));
    // Reading the pick list into the store does not build the tabs.
    EXPECT_FALSE(dialog->SteuerelementeGebaut());
    // Shown on the copy tab: every control shows the store.
    bool gezeigt = false;
    // The first show builds the controls and fills them from the store as it stands at that
    // moment, including the values changed above.
    Modal(rtKopieren, [&](TProgrammOptionen& f) {
        gezeigt = true;
        ASSERT_TRUE(f.SteuerelementeGebaut());
        EXPECT_EQ(f.PageControlMain->ActivePageIndex(), int(rtKopieren));
        EXPECT_FALSE(f.Element<TCheckBox>("CheckBoxAlleMeldungen")->Checked());
        EXPECT_EQ(f.Element<TScrollBar>("ScrollBarHintHidePause")->Position(), 7);
        // The label beside the hint pause bar shows the stored 2 with its unit.
        EXPECT_EQ(f.WertLabel("ScrollBarHintPause")->Caption(), "2 Sek.");
        // The memo shows the side file's text unchanged, line ends included.
        EXPECT_EQ(f.MemoGruppenListe->Lines()->Text(), "Familie\r\nFreunde\r\n");
        EXPECT_EQ(f.Element<TEdit>("EditBildbearbeitung1")->Text(), "Externe Bildbearbeitung1");
    });
    EXPECT_TRUE(gezeigt);
    // The close wrote the changed hide time into the main section of the ini file.
    EXPECT_EQ(TMemIniFile(haupt.ini).ReadString(kSektionHaupt, "HintHidePause", ""), "7");
}

TEST_F(OptionsTest, EveryRowHasItsControlOnItsTabWithTheStoredValue)
{
    EXPECT_EQ(dialog->Caption(), "Einstellungen / Optionen");
    // Builds the tabs without showing the dialog.
    dialog->SteuerelementeBauen();
    ASSERT_EQ(dialog->PageControlMain->PageCount(), 9);
    // A doubled ampersand in a caption stands for one shown ampersand.
    EXPECT_EQ(dialog->PageControlMain->Pages(7)->Caption(), "Schriften && Farben");
    EXPECT_EQ(dialog->PageControlMain->ActivePageIndex(), 0);
    // Building reads the ini file again, so the first recorded call is still a read.
    EXPECT_EQ(haupt.aufrufe.value(0), "Lesen");  // the create reads the ini again
    // Every row of the settings table must have its control, visible unless the row is marked
    // hidden, on the tab the row names.
    for (const TEinstellung& z : EinstellungsTabelle()) {
        TControl* c = dialog->Steuerelement(z.Steuerelement);
        ASSERT_NE(c, nullptr) << z.Steuerelement;
        EXPECT_EQ(c->Visible(), !z.Versteckt) << z.Steuerelement;
        // The control stands on its tab.
        TControl* p = c;
        // Walks up the parents to the nearest tab sheet; a control with no tab sheet above it ends
        // at nullptr and fails the comparison.
        while (p && !dynamic_cast<TTabSheet*>(p))
            p = p->Parent();
        EXPECT_EQ(p, dialog->Reiter[z.Reiter]) << z.Steuerelement;
    }
    EXPECT_TRUE(El<TCheckBox>("CheckBoxAlleMeldungen")->Checked());
    EXPECT_TRUE(El<TRadioButton>("RadioButtonWallPaper1zu1")->Checked());
    // The start values: the message time bar at 10, its label "10 Sek.", the log size in KB and
    // the slide show time in minutes.
    EXPECT_EQ(El<TScrollBar>("ScrollBarMeldungszeit")->Position(), 10);
    EXPECT_EQ(dialog->WertLabel("ScrollBarMeldungszeit")->Caption(), "10 Sek.");
    EXPECT_EQ(dialog->WertLabel("ScrollBarMaxLogSize")->Caption(), "200 KB");
    EXPECT_EQ(dialog->WertLabel("ScrollBarAutoSlideShow")->Caption(), "1 Min.");
    EXPECT_EQ(El<TEdit>("EditBildbearbeitung1")->Text(), "Externe Bildbearbeitung1");
    EXPECT_EQ(El<TShadowButton>("ShadowButtonKannfarbe")->FaceColor(), clLime);
    EXPECT_EQ(El<TComboBox>("ComboBoxUploadmodus")->Items()->Count(), 3);
    EXPECT_EQ(dialog->ComboBoxFonts->Items()->Count(), 9);
    // Browse buttons are found through the edit they serve; their own names follow no pattern, so
    // EditDestDir has SpeedButton4 and the second image program edit SpeedButton1.
    EXPECT_EQ(dialog->SuchKnopf("EditDestDir")->Name, "SpeedButton4");
    EXPECT_EQ(dialog->SuchKnopf("EditExternerProgrammPfadBildBearbeitung2")->Name, "SpeedButton1");
}

TEST_F(OptionsTest, ControlsAndStoreFollowEachOther)
{
    El<TCheckBox>("CheckBoxProtokollieren")->SetChecked(true);
    EXPECT_TRUE(E().Bool("Protokollieren"));
    El<TEdit>("EditSourceFileNames")->SetText("DSC");
    EXPECT_EQ(E().Text("SourceFileNames"), "DSC");
    auto* modus = El<TComboBox>("ComboBoxUploadmodus");
    // OnChange is called by hand after setting the index, as a user's pick would fire it; the
    // store then holds the index 2.
    modus->SetItemIndex(2);
    modus->OnChange(modus);
    EXPECT_EQ(E().Zahl("BilderUploadmodus"), 2);
    // JPG and BMP display are one radio group: checking JPG stores true for it and false for BMP.
    El<TRadioButton>("RadioButtonJPGAnzeigen")->SetChecked(true);
    EXPECT_TRUE(E().Bool("JPGAnzeigen"));
    EXPECT_FALSE(E().Bool("BMPAnzeigen"));
    // The other way: the main window's read shows in the controls.
    E().SetBool("AlleMeldungen", false);
    EXPECT_FALSE(El<TCheckBox>("CheckBoxAlleMeldungen")->Checked());
    // With both wallpaper modes false in the store, no radio button of that group stays checked.
    E().SetBool("WallpaperTile", false);
    E().SetBool("Wallpaper1zu1", false);
    EXPECT_FALSE(El<TRadioButton>("RadioButtonWallPaper1zu1")->Checked());  // none of the group selected
    // A store change reaches the value label and the main window's hide time at once.
    E().SetZahl("HintHidePause", 7);
    EXPECT_EQ(dialog->WertLabel("ScrollBarHintHidePause")->Caption(), "7 Sek.");
    EXPECT_EQ(haupt.hintHide, 7000);
    EXPECT_EQ(haupt.hintPause, 200);  // position 0 gives 200 ms
    EXPECT_TRUE(haupt.toene.empty());  // hidden: no sound
}

TEST_F(OptionsTest, ClosingStoresEverySettingAndReadsItBack)
{
    // The dialog opens on tab 1; the user sets the message time to 25 and names a user-defined
    // field.
    Modal(1, [](TProgrammOptionen& f) {
        EXPECT_EQ(f.PageControlMain->ActivePageIndex(), 1);
        f.Element<TScrollBar>("ScrollBarMeldungszeit")->SetPosition(25);
        f.Element<TEdit>("EditBenutzerdefiniertFeld2")->SetText("Ort");
    });
    // The close applies the options to the main window, writes the ini file and reads it back, in
    // that order, as its last three calls.
    EXPECT_EQ(haupt.aufrufe.mid(haupt.aufrufe.size() - 3),
              QStringList({"OptionenAnwenden", "Schreiben", "Lesen"}));
    // The last sound played on close has the number 20.
    EXPECT_EQ(haupt.toene.back(), 20);
    EXPECT_TRUE(std::find(haupt.toene.begin(), haupt.toene.end(), 16) != haupt.toene.end());  // the bar's sound
    const TMemIniFile ini(haupt.ini);
    EXPECT_EQ(ini.ReadString(kSektionHaupt, "RequesterAnzeigeZeit", ""), "25");
    EXPECT_EQ(ini.ReadString(kSektionHaupt, "BezeichnerBenutzerdefiniertesFeld2", ""), "Ort");
    // The dialog's window position is stored as well, under the "WinPos" section.
    EXPECT_TRUE(ini.ValueExists("WinPos", "QKINISettings_Top"));
}

TEST_F(OptionsTest, FolderChecksFollowTheRules)
{
    auto* edit = El<TEdit>("EditBackupDir");
    // A drive root stays as typed.
    edit->SetText("C:\\");
    dialog->OrdnerPruefen(edit);
    EXPECT_EQ(edit->Text(), "C:\\");
    // A single letter is no valid folder; the check empties the edit.
    edit->SetText("C");
    dialog->OrdnerPruefen(edit);
    EXPECT_EQ(edit->Text(), "");
    {
        TPromptScript script;
        // The folder does not exist yet; the scripted yes to the creation question makes it.
        script.Answer(mrYes, "Erzeugen");
        edit->SetText(WinPfad(dir / "Sicherung"));
        dialog->OrdnerPruefen(edit);
    }
    // The made folder is kept with a trailing backslash, both in the edit and in the store.
    EXPECT_EQ(edit->Text(), WinPfad(dir / "Sicherung") + "\\");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Sicherung"));
    EXPECT_EQ(E().Text("BackupDir"), WinPfad(dir / "Sicherung") + "\\");
    {
        TPromptScript script;
        // Declining the creation leads to the "Pfad ungültig!" message; the folder is not made.
        script.Answer(mrNo, "Erzeugen").Answer(TPromptKind::Message, mrOk, "Pfad ungültig!");
        edit->SetText(WinPfad(dir / "nein"));
        dialog->OrdnerPruefen(edit);
    }
    // The destination folder hands its pictures to the main window.
    lxtest::WriteFile(dir / "ziel" / "a.bmp", "BM");
    lxtest::WriteFile(dir / "ziel" / "unter" / "b.BMP", "BM");
    lxtest::WriteFile(dir / "ziel" / "c.jpg", "x");
    auto* ziel = El<TEdit>("EditDestDir");
    ziel->SetText(WinPfad(dir / "ziel"));
    dialog->OrdnerPruefen(ziel);
    // The destination folder reaches the main window with a trailing backslash.
    EXPECT_EQ(haupt.zielOrdner, WinPfad(dir / "ziel") + "\\");
    EXPECT_EQ(haupt.zielBilder, 2);
}

TEST_F(OptionsTest, BrowseButtonsTakeTheChosenFolderAndProgram)
{
    std::filesystem::create_directories(dir / "Export");
    {
        // The edit's default folder does not exist yet: not made, the tree
        // starts elsewhere.
        TPromptScript script;
        // Two answers in order: no to creating the edit's default folder, then the folder dialog
        // is steered to Export and closed with BitBtn1.
        script.Answer(mrNo, "Erzeugen").Modal<TDirDlgForm>([&](TDirDlgForm& d) {
            d.DirectoryListBox1->SetDirectory(WinPfad(dir / "Export"));
            d.BitBtn1->Click();
        });
        dialog->SuchKnopf("EditHTMLExportPfad")->Click();
    }
    // The chosen folder is stored with a trailing backslash.
    EXPECT_EQ(E().Text("HTMLExportPfad"), WinPfad(dir / "Export") + "\\");
    {
        TPromptScript script;
        // The answer for the open-file dialog; the first prompt recorded must be that dialog.
        script.AnswerValue("C:\\usr\\bin\\gimp");
        dialog->SuchKnopf("EditExternerProgrammPfadBildBearbeitung1")->Click();
        EXPECT_EQ(script.Records().at(0).Kind, TPromptKind::OpenFile);
    }
    EXPECT_EQ(E().Text("PfadBildBearbeitung1"), "C:\\usr\\bin\\gimp");
    // Choosing a program writes the ini file at once, without closing the dialog; the path lands
    // in the picture section.
    EXPECT_EQ(haupt.aufrufe.back(), "Schreiben");  // stored at once
    EXPECT_EQ(TMemIniFile(haupt.ini).ReadString(kSektionBilder, "PfadBildBearbeitung1", ""), "C:\\usr\\bin\\gimp");
}

TEST_F(OptionsTest, EditRulesOnExitAndChange)
{
    auto* suffix = El<TEdit>("EditSourceFileSuffix");
    suffix->SetText("");
    // OnExit is called by hand as the edit loses focus; an empty suffix becomes "*".
    suffix->OnExit(suffix);
    EXPECT_EQ(suffix->Text(), "*");
    // Typing alone stores the suffix, upper-cased.
    suffix->SetText("jpg");
    EXPECT_EQ(E().Text("SourceFileSuffix"), "JPG");
    auto* namen = El<TEdit>("EditSourceFileNames");
    // A CJK character the store cannot hold. Leaving the edit shows a message and puts back the
    // stored value, which is empty here.
    namen->SetText(QString::fromUtf8("DSC\u5199"));
    {
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "nicht gespeichert werden");
        namen->OnExit(namen);
    }
    EXPECT_EQ(namen->Text(), "");  // back to the stored value
    auto* menue = El<TEdit>("EditBildbearbeitung3");
    // An empty menu text for the third image program is replaced by "3" on leaving.
    menue->SetText("");
    menue->OnExit(menue);
    EXPECT_EQ(E().Text("Bildbearbeitung3"), "3");
    auto* kante = El<TEdit>("EditBreiteOderLaenge");
    kante->SetText("640");
    // Digits are stored as they are typed.
    EXPECT_EQ(E().Text("BreiteOderLaenge"), "640");
    {
        TPromptScript script;
        script.Answer(TPromptKind::Exception, mrOk, "Nur Zahlen als Eingabe erlaubt");
        // A non-digit raises an error shown to the user; the store keeps the last good number,
        // 640.
        kante->SetText("64x");
    }
    EXPECT_EQ(E().Text("BreiteOderLaenge"), "640");
    kante->OnExit(kante);  // leaving it shows the stored number again, without another message
    EXPECT_EQ(kante->Text(), "640");
    auto* spin = El<TEdit>("SpinEditSlideShowInterval");
    // 99 lies outside the spin range; leaving puts back the stored 5. An in-range 12 is stored.
    spin->SetText("99");
    spin->OnExit(spin);
    EXPECT_EQ(spin->Text(), "5");  // out of range: back to the value
    spin->SetText("12");
    spin->OnExit(spin);
    EXPECT_EQ(E().Zahl("SlideShowInterval"), 12);
}

TEST_F(OptionsTest, ColourButtonsSetTheColourAndRecolourTheMainWindow)
{
    {
        TPromptScript script;
        // The colour dialog's answer is given as a number; 0x0000FF is stored as 0xFF and shown on
        // the button.
        script.AnswerValue(QString::number(0x0000FF));
        El<TShadowButton>("ShadowButtonInfofarbe")->Click();
    }
    EXPECT_EQ(E().Farbe("Infofarbe"), 0xFF);
    EXPECT_EQ(El<TShadowButton>("ShadowButtonInfofarbe")->FaceColor(), 0xFF);
    // Every colour button ends by recolouring the main window's fields.
    EXPECT_EQ(haupt.aufrufe.back(), "FeldfarbenSetzen");
    {
        TPromptScript script;  // cancelled: the colour stays, the main window is re-coloured anyway
        script.Answer(TPromptKind::Color, mrCancel);
        El<TShadowButton>("ShadowButtonPflichtfarbe")->Click();
    }
    // Cancelled, the stored colour keeps its value of 16776960, yet the fields are recoloured a
    // second time.
    EXPECT_EQ(E().Farbe("Pflichtfarbe"), 16776960);
    EXPECT_EQ(haupt.aufrufe.count("FeldfarbenSetzen"), 2);
    {
        TPromptScript script;
        script.AnswerValue(QString::number(0x00FF00));
        // The full-screen text background goes to the main window itself as well as into the
        // store.
        El<TShadowButton>("ShadowButtonTextVollbildHintergrund")->Click();
    }
    EXPECT_EQ(haupt.textVollbildFarbe, 0x00FF00);
    EXPECT_EQ(E().Farbe("TextVollbildBGColor"), 0x00FF00);
    // Switching the colour system off disables the list colours.
    auto* system = El<TCheckBox>("CheckBoxFarbSystemBenutzen");
    // The handler reacts to the mouse-up, so the test unchecks the box and sends the mouse-up
    // itself.
    system->SetChecked(false);
    system->OnMouseUp(system, mbLeft, {}, 1, 1);
    EXPECT_FALSE(El<TGroupBox>("GroupBoxListenFarben")->Enabled());
    EXPECT_FALSE(El<TCheckBox>("CheckBoxRowColors")->Enabled());
    // Switching the colour system off refreshes the album table first, then the field colours, and
    // plays sound 12.
    EXPECT_EQ(haupt.aufrufe.mid(haupt.aufrufe.size() - 2),
              QStringList({"AlbumTabelleAktualisieren", "FeldfarbenSetzen"}));
    EXPECT_EQ(haupt.toene.back(), 12);
}

TEST_F(OptionsTest, FontCombo)
{
    QFont gross("Courier", 14);
    {
        TPromptScript script;
        script.AnswerValue(gross.toString());
        // Font index 7 is stored under the DBCheckBox keys and applied to the main window as the
        // pair (7, name).
        dialog->FontZuweisen(7);
    }
    ASSERT_EQ(haupt.schriften.size(), 1u);
    EXPECT_EQ(haupt.schriften[0], std::make_pair(7, QString("Courier")));
    TMemIniFile ini(haupt.ini);
    EXPECT_EQ(ini.ReadString(kSektionFonts, "DBCheckBox_Name", ""), "Courier");
    EXPECT_EQ(ini.ReadString(kSektionFonts, "DBCheckBox_Size", ""), "14");
    {
        // Cancelled: the start font is applied and stored unchanged.
        TPromptScript script;
        script.Answer(TPromptKind::Font, mrCancel);
        // Index 1 is the grid font; its start font is Arial at size 9, applied and stored as it
        // is.
        dialog->FontZuweisen(1);
    }
    EXPECT_EQ(haupt.schriften[1], std::make_pair(1, QString("Arial")));
    EXPECT_EQ(TMemIniFile(haupt.ini).ReadString(kSektionFonts, "GridFont_Size", ""), "9");
    // A font name the machine does not have is handed on; nothing breaks.
    {
        TMemIniFile ini(haupt.ini);
        // A font name the machine lacks and a size that is no number, written straight into the
        // ini file.
        ini.WriteString(kSektionFonts, "RadioButton_Name", "GibtEsNicht Schrift");
        ini.WriteString(kSektionFonts, "RadioButton_Size", "viel");
        ini.UpdateFile();
    }
    // The start-up read gives the stored fonts to the main window.
    haupt.schriften.clear();
    // Reading at start-up hands the stored fonts to the main window in index order, 1, 7 and 8,
    // the last with the unknown name unchanged.
    dialog->LeseFontAusIni(haupt.ini);
    ASSERT_EQ(haupt.schriften.size(), 3u);
    EXPECT_EQ(haupt.schriften[0].first, 1);
    EXPECT_EQ(haupt.schriften[1].first, 7);
    EXPECT_EQ(haupt.schriften[2], std::make_pair(8, QString("GibtEsNicht Schrift")));
    {
        TPromptScript script;
        script.Answer(mrYes, "Wollen Sie wirklich alle Schriften zurücksetzen ?")
            .Answer(mrOk, "Die neuen Schriften werden nach dem nächsten Programmstart sichtbar !");
        // Index 0 resets all fonts after a yes and a notice; the whole fonts section is removed
        // from the ini file.
        dialog->FontZuweisen(0);
    }
    EXPECT_FALSE(TMemIniFile(haupt.ini).SectionExists(kSektionFonts));
}

TEST_F(OptionsTest, PickListsFromSideFilesWithDefaultsAndNoWriteOnCd)
{
    haupt.album = WinPfad(dir.path()) + "\\";
    haupt.gpr = WinPfad(dir / "URLAUB.GPR");
    haupt.qul = WinPfad(dir / "URLAUB.QUL");
    // The main window's reload goes through the dialog's store.
    E().ReadPlayListFromMemo(haupt.gpr);
    EXPECT_EQ(El<TMemo>("MemoGruppenListe")->Lines()->Count(), 11);
    // The fourth default entry carries the position 3.
    EXPECT_EQ(haupt.picklisten[0].at(3), "3. Gruppe\t3");
    EXPECT_EQ(E().MemoGruppenListe.Count(), 11);
    // The first 28 bytes are the two first lines: "Keine Zuordnung" with CRLF is 17 bytes and "1.
    // Gruppe" with CRLF is 11.
    EXPECT_EQ(lxtest::ReadFile(dir / "URLAUB.GPR").substr(0, 28), "Keine Zuordnung\r\n1. Gruppe\r\n");
    // Read again at the next start: a file that holds the list already is
    // left as it is, not replaced by a new file of the same bytes.
    const auto inode = [&] {
        struct stat st{};
        ::stat((dir / "URLAUB.GPR").c_str(), &st);
        return st.st_ino;
    };
    const auto vorher = inode();
    E().ReadPlayListFromMemo(haupt.gpr);
    EXPECT_EQ(inode(), vorher);
    EXPECT_EQ(haupt.picklisten[0].size(), 11);
    // Editing the memo stores it and refills the combos; an empty last line is an entry.
    El<TMemo>("MemoQuellenListe")->SetText("Kamera\r\nScanner\r\n\r\n");
    // Leaving the memo of list 1 stores it into the QUL side file and refills that pick list.
    dialog->MemoListeExit(1);
    EXPECT_EQ(haupt.picklisten[1], QStringList({"Kamera\t0", "Scanner\t1", "\t2"}));
    // The side file receives the memo text byte for byte.
    EXPECT_EQ(lxtest::ReadFile(dir / "URLAUB.QUL"), "Kamera\r\nScanner\r\n\r\n");

    // A read-only album, on a CD drive and on a fixed or removable one:
    // its lists are read (defaults) and reach the combos, and nothing is
    // written beside it, neither on reading nor after an edit.
    lxtest::TempDir cd;
    for (const char* typ : {"CDROM", "HD", "DISK"}) {
        SCOPED_TRACE(typ);
        // E: is mapped to the empty temporary folder with each drive type in turn.
        lxtest::WriteDriveTable({{"C", "/", "HD"}, {"E", cd.str(), typ}});
        haupt.album = "E:\\";
        haupt.gpr = "E:\\CD.GPR";
        haupt.qul = "E:\\CD.QUL";
        haupt.nurLesen = true;
        // Emptied first, so the eleven entries below come from this read.
        haupt.picklisten[0].clear();
        dialog->ReadPlayListFromMemo();
        dialog->ReadQuellenFromMemo();
        EXPECT_EQ(haupt.picklisten[0].size(), 11);
        EXPECT_FALSE(haupt.picklisten[1].isEmpty());
        // An edit of a read-only album's list still reaches nothing on disk.
        El<TMemo>("MemoQuellenListe")->SetText("Kamera\r\n");
        dialog->MemoListeExit(1);
        EXPECT_FALSE(std::filesystem::exists(cd / "CD.GPR"));
        EXPECT_FALSE(std::filesystem::exists(cd / "CD.QUL"));
    }
    // The same album writable: its lists are made beside it.
    haupt.nurLesen = false;
    dialog->ReadPlayListFromMemo();
    EXPECT_TRUE(std::filesystem::exists(cd / "CD.GPR"));
    // The drive table is set back to C: alone, so the fake E: does not remain.
    lxtest::WriteDriveTable({{"C", "/", "HD"}});
}

TEST_F(OptionsTest, PickListErrorNamesTheSideFile)
{
    haupt.album = WinPfad(dir.path()) + "\\";
    // The save of the default list fails because its folder is missing; the error names the side
    // file.
    haupt.gpr = WinPfad(dir / "fehlt" / "X.GPR");  // its folder does not exist: the save fails
    try {
        dialog->ReadPlayListFromMemo();
        FAIL() << "kein Fehler";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Fehler bei der Gruppenverwaltung " + haupt.gpr);
    }
}

TEST_F(OptionsTest, ResetKeepsThePathsAndCountersAndGivesEverythingElseItsDefault)
{
    E().SetZahl("RequesterAnzeigeZeit", 3);
    E().SetText("DestPfad", "C:\\Ziel\\");
    // The changed values are written before the reset, so the reset has a file to work on.
    E().Schreiben(haupt.ini);
    {
        TMemIniFile ini(haupt.ini);
        // A counter the reset must keep and a key unknown to the table that it must drop.
        ini.WriteString(kSektionHaupt, "ProgAufrufe", "17");
        ini.WriteString(kSektionHaupt, "Fremd", "weg");
        ini.UpdateFile();
    }
    {
        TPromptScript script;
        script.Answer(mrYes, "Jetzt die Grundeinstellungen wieder herstellen ?")
            .Answer(TPromptKind::Message, mrOk, "Grundeinstellungen grösstenteils wieder hergestellt (bis auf Pfade) !");
        // BitBtn3 is the reset button; it asks first and confirms with a notice.
        El<TBitBtn>("BitBtn3")->Click();
    }
    // The message time is back at its default of 10, and the bar shows it.
    EXPECT_EQ(E().Zahl("RequesterAnzeigeZeit"), 10);
    EXPECT_EQ(E().Text("DestPfad"), "C:\\Ziel\\");
    EXPECT_EQ(El<TScrollBar>("ScrollBarMeldungszeit")->Position(), 10);
    const TMemIniFile ini(haupt.ini);
    EXPECT_EQ(ini.ReadString(kSektionHaupt, "ProgAufrufe", ""), "17");
    EXPECT_FALSE(ini.ValueExists(kSektionHaupt, "Fremd"));
    // The rewritten file records the program folder.
    EXPECT_EQ(ini.ReadString(kSektionHaupt, "ProgrammPfad", ""), E().ProgrammPfad());
}

TEST_F(OptionsTest, ResetThatCannotDeleteTheFileChangesNothing)
{
    // A folder in the ini file's place cannot be deleted as a file, not
    // even by root.
    E().SetZahl("RequesterAnzeigeZeit", 3);
    // A folder with content in the ini file's place makes deleting the file fail.
    std::filesystem::create_directories(dir / "Lumadex.INI" / "inhalt");
    {
        TPromptScript script;
        script.Answer(mrYes).Answer(TPromptKind::Message, mrOk,
                                    "lumadex.ini konnte NICHT gelöscht werden, Einstellungen NICHT zurückgesetzt!");
        El<TBitBtn>("BitBtn3")->Click();
        // The message is the text returned by WindowsFolder() followed by the fixed sentence.
        EXPECT_EQ(script.Records().back().Text, WindowsFolder() + "lumadex.ini konnte NICHT gelöscht werden, "
                                                                  "Einstellungen NICHT zurückgesetzt!");
    }
    // The store keeps the value set before, and the folder is still there.
    EXPECT_EQ(E().Zahl("RequesterAnzeigeZeit"), 3);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Lumadex.INI" / "inhalt"));
}

TEST_F(OptionsTest, ScreenshotOfEveryTab)
{
    // Showing the dialog builds its controls.
    dialog->Show();
    ASSERT_TRUE(dialog->SteuerelementeGebaut());  // built as it shows
    QSet<QString> namen;
    for (int r = 0; r < rtAnzahl; ++r) {
        dialog->PageControlMain->SetActivePageIndex(r);
        // Lets the new tab lay out and paint before it is captured.
        Application->ProcessMessages();
        const QImage bild = Bildschirmfoto(dialog->Handle(), QString("optionen_%1").arg(r));
        // The screenshot is as wide as the dialog's client area.
        EXPECT_EQ(bild.width(), dialog->ClientWidth());
        // Every visible control lies inside its tab and overlaps no sibling.
        TTabSheet* seite = dialog->Reiter[r];
        std::vector<TControl*> kinder;
        // Walks the tab's controls depth first, skipping hidden ones and everything below them.
        std::function<void(TWinControl*)> sammeln = [&](TWinControl* w) {
            for (int i = 0; i < w->ControlCount(); ++i) {
                TControl* c = w->Controls(i);
                if (!c->Visible())
                    continue;
                // Right and bottom edges must stay inside the parent's client area.
                EXPECT_LE(c->Left() + c->Width(), w->ClientWidth()) << c->Name.toStdString();
                EXPECT_LE(c->Top() + c->Height(), w->ClientHeight()) << c->Name.toStdString();
                for (TControl* k : kinder)
                    if (k->Parent() == w) {
                        // Two rectangles overlap only when both ranges intersect with strict
                        // bounds, so controls that just touch at an edge pass.
                        const bool ueber = c->Left() < k->Left() + k->Width() && k->Left() < c->Left() + c->Width() &&
                                           c->Top() < k->Top() + k->Height() && k->Top() < c->Top() + c->Height();
                        EXPECT_FALSE(ueber) << c->Name.toStdString() << " / " << k->Name.toStdString();
                    }
                // Added after its checks, so each control is compared only with earlier siblings:
                // each pair is checked once, never a control with itself.
                kinder.push_back(c);
                if (auto* ww = dynamic_cast<TWinControl*>(c))
                    sammeln(ww);
            }
        };
        sammeln(seite);
    }
    dialog->Hide();
}

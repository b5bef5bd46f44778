// The tips dialog, the about window, the upload chooser, the filter dialog,
// the processing message window and the floating thumbnail window.

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/about_form.h"
#include "dialogs/floating_preview.h"
#include "dialogs/small_forms.h"
#include "dialogs/tips_dialog.h"
#include "options_test_host.h"
#include "platform/core/ini_file.h"
#include "platform/ui/buttons.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/std_ctrls.h"
#include "shared/qk_ini.h"
#include "shared/qk_scroll_text.h"
#include "shared/status4_form.h"
#include "test_environment.h"

// TipText numbers its tips from 1 to 10 and gives an empty string for 11, so the list built here
// holds every text the label may legitimately show.
TEST(TipsDialog, ShowsOneOfTheTenTipsAndStoresTheBox)
{
    lxtest::TempDir dir;
    const QString ini = WinPfad(dir / "Lumadex.INI");
    QStringList tips;
    for (int i = 1; i <= 10; ++i)
        tips << TipText(i);
    EXPECT_EQ(TipText(11), "");
    {
        TPromptScript script;
        // The handler registered here runs only when ShowTips below opens the dialog modally, so
        // all these checks happen inside that call; the script must therefore exist before
        // ShowTips is reached.
        script.Modal<TTipsDialog>([&](TTipsDialog& d) {
            EXPECT_EQ(d.Caption(), "Tips und Tricks");
            EXPECT_TRUE(d.TipsZeigenCheckBox->Checked());  // no entry: true
            EXPECT_TRUE(tips.contains(d.TipLabel->Caption()));
            // Twenty clicks with only ten tips carry the label past the last tip at least once,
            // and each step must still land on a text from the list.
            for (int i = 0; i < 20; ++i) {
                d.BitBtn1->Click();
                EXPECT_TRUE(tips.contains(d.TipLabel->Caption()));
            }
            d.Show();
            Bildschirmfoto(d.Handle(), "tips_dialog");
            d.TipsZeigenCheckBox->SetChecked(false);
            d.OKBtn->Click();
        });
        ShowTips(1, 10, ini, 20);
    }
    EXPECT_EQ(TMemIniFile(ini).ReadString("TipsDialog", "DialogZeigen", ""), "0");
    {
        TPromptScript script;  // at start-up with the box off: no dialog
        EXPECT_EQ(ShowStartTips(nullptr, 1, 10, ini, 10), nullptr);
    }
    // Declining to show the dialog at start-up leaves the stored value as it was.
    EXPECT_EQ(TMemIniFile(ini).ReadString("TipsDialog", "DialogZeigen", ""), "0");
    {
        TPromptScript script;  // the menu command shows it anyway
        script.Modal<TTipsDialog>([](TTipsDialog& d) { d.OKBtn->Click(); });
        ShowTips(1, 10, ini, 20);
    }
}

// The tips of the start stand beside the window they came with: not modal,
// shown without taking the activation, and whichever way they close (OK,
// Enter, the window's close button, the program's Close) they store their
// box and free themselves.
TEST(TipsDialog, AtTheStartTheyBlockNoWindowAndStoreTheBoxHoweverTheyClose)
{
    // Each case pairs a name for the failure messages with one way of closing the dialog; the
    // loops run every case with the box both off and on, eight runs in all.
    struct Fall {
        const char* Name;
        std::function<void(TTipsDialog&)> Schliessen;
    };
    const Fall faelle[] = {
        {"OK", [](TTipsDialog& d) { d.OKBtn->Click(); }},
        {"Enter", [](TTipsDialog& d) { QTest::keyClick(d.TipsZeigenCheckBox->Handle(), Qt::Key_Return); }},
        {"Schließfeld", [](TTipsDialog& d) {
             QCloseEvent schliessen;
             QCoreApplication::sendEvent(d.Handle(), &schliessen);
         }},
        {"Close", [](TTipsDialog& d) { d.Close(); }},
    };
    for (const Fall& fall : faelle) {
        for (const bool zeigen : {false, true}) {
            lxtest::TempDir dir;
            const QString ini = WinPfad(dir / "Lumadex.INI");
            // The INI is seeded with the box on before each run, so in the runs that turn the box
            // off a stored "0" can only come from the closing dialog.
            TMemIniFile vorher(ini);
            vorher.WriteBool("TipsDialog", "DialogZeigen", true);
            vorher.UpdateFile();
            TForm besitzer(nullptr);
            TPromptScript script;  // a modal dialog would fail the test
            // The guarded pointer becomes null once the widget is destroyed; it is read instead of
            // d after closing, because closing may free the dialog and leave d dangling.
            QPointer<QWidget> fenster;
            {
                TTipsDialog* d = ShowStartTips(&besitzer, 1, 10, ini, 10);
                ASSERT_NE(d, nullptr) << fall.Name;
                fenster = d->Handle();
                EXPECT_TRUE(fenster->isVisible()) << fall.Name;
                EXPECT_FALSE(d->Modal()) << fall.Name;
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << fall.Name;
                EXPECT_TRUE(fenster->testAttribute(Qt::WA_ShowWithoutActivating)) << fall.Name;
                d->TipsZeigenCheckBox->SetChecked(zeigen);
                fall.Schliessen(*d);
            }
            // qWaitFor keeps processing events until the pointer goes null, giving any deletion
            // posted as an event the chance to run; if it never does, the wait times out and the
            // check fails.
            EXPECT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); })) << fall.Name << " is not freed";
            EXPECT_EQ(TMemIniFile(ini).ReadString("TipsDialog", "DialogZeigen", ""), zeigen ? "1" : "0")
                << fall.Name;
        }
    }
}

TEST(AboutForm, LinesTimerAndScreenshot)
{
    TAboutForm f(nullptr);
    f.Show();
    EXPECT_EQ(f.RevisionsLabel->Caption(), "Revision: 1.50.230 (31.05.2006)");
    EXPECT_EQ(f.QKScrollText1->Interval(), 60);
    EXPECT_EQ(f.Zeile(), 1);
    const QStringList zeilen = TAboutForm::Zeilen();
    ASSERT_EQ(zeilen.size(), 17);
    EXPECT_EQ(zeilen[15], "Auf gehts....");
    EXPECT_EQ(zeilen[16], "(Zum Fortfahren klick mich an)");
    for (int i = 1; i < 17; ++i) {
        f.QKScrollText1->OnStartText(f.QKScrollText1);
        EXPECT_EQ(f.QKScrollText1->Caption(), zeilen[i]);
    }
    // Past the last line: the pass keeps its text, then line 2 follows.
    f.QKScrollText1->OnStartText(f.QKScrollText1);
    EXPECT_EQ(f.QKScrollText1->Caption(), zeilen[16]);
    f.QKScrollText1->OnStartText(f.QKScrollText1);
    EXPECT_EQ(f.QKScrollText1->Caption(), zeilen[1]);
    f.QKScrollText1->SetCaption(zeilen[0]);
    for (int i = 0; i < 300; ++i)  // let the text scroll into view
        f.QKScrollText1->TimerTick(nullptr);
    Bildschirmfoto(f.Handle(), "about_form");
    // 6000 ms is the six seconds; calling Timer() directly fires it without waiting.
    EXPECT_EQ(f.Timer1->Interval(), 6000);
    f.Timer1->Timer();  // six seconds without input
    EXPECT_EQ(f.ModalResult, mrOk);
    // Esc or Enter released closes it as well, as does a click.
    for (Word key : {Word(VK_ESCAPE), Word(VK_RETURN)}) {
        // ModalResult is reset before each key so the check proves that this key, and not the
        // timer earlier, set mrOk.
        f.ModalResult = mrNone;
        f.OnKeyUp(&f, key, {});
        EXPECT_EQ(f.ModalResult, mrOk);
    }
    f.ModalResult = mrNone;
    f.ProductName->Click();
    EXPECT_EQ(f.ModalResult, mrOk);
}

TEST(SmallForms, UploadChooserOffersTheOptionsItems)
{
    // The three items stand in for the options list; the chooser preselects index 1, and
    // UploadquelleWaehlen returns the chosen index (2 here) or -1 on cancel.
    const QStringList items{"Auswahldialog anzeigen", "Flachbettscanner", "Digitale Kamera"};
    {
        TPromptScript script;
        script.Modal<TUploadAuswahlForm>([](TUploadAuswahlForm& f) {
            EXPECT_EQ(f.Caption(), "Uploadquelle auswählen");
            EXPECT_EQ(f.ComboBox_UploadQuelle->ItemIndex(), 1);
            f.Show();
            Bildschirmfoto(f.Handle(), "upload_auswahl");
            f.ComboBox_UploadQuelle->SetItemIndex(2);
            f.BitBtnOK->Click();
        });
        EXPECT_EQ(UploadquelleWaehlen(items), 2);
    }
    {
        TPromptScript script;
        script.Modal<TUploadAuswahlForm>([](TUploadAuswahlForm& f) { f.BitBtnAbbruch->Click(); });
        EXPECT_EQ(UploadquelleWaehlen(items), -1);
    }
}

TEST(SmallForms, FilterDialogAndMessageWindow)
{
    TBilderDialogForm filter(nullptr);
    EXPECT_EQ(filter.Caption(), "Filter-Dialog");
    EXPECT_FALSE(filter.LabelHinweis->Visible());
    EXPECT_EQ(filter.cboEingabe->DropDownCount(), 11);
    filter.Show();
    // Processing messages lets the shown form settle its focus before Edit1 is checked.
    Application->ProcessMessages();
    EXPECT_TRUE(filter.Edit1->Focused());
    Bildschirmfoto(filter.Handle(), "filter_dialog");
    filter.Hide();

    TMeldungForm meldung(nullptr);
    EXPECT_EQ(meldung.Panel1->Caption(), "Bearbeitung läuft, bitte warten Sie  ...");
    EXPECT_EQ(meldung.FormStyle(), fsStayOnTop);
    meldung.Show();
    Bildschirmfoto(meldung.Handle(), "meldung_form");
    // EscAbbruch is a global flag; it is cleared before the key so that the 1 can only come from
    // the message window's handler, and cleared again so later tests don't inherit it.
    EscAbbruch = 0;
    Word key = VK_ESCAPE;
    meldung.OnKeyDown(&meldung, key, {});
    EXPECT_EQ(EscAbbruch, 1);
    EscAbbruch = 0;
    meldung.Hide();
}

namespace {
// Stands for the main window behind the floating preview: it supplies the INI path the preview
// writes its position to, counts full-screen requests and records rotations in order.
struct TTestVorschau : TVorschauHauptfenster {
    QString ini;
    int vollbild = 0;
    std::vector<int> drehungen;
    QString IniDatei() const override { return ini; }
    void VollbildAnzeige() override { ++vollbild; }
    void BildDrehen(int grad) override { drehungen.push_back(grad); }
};
}  // namespace

TEST(FloatingPreview, PagesButtonsAndPosition)
{
    lxtest::TempDir dir;
    TTestVorschau haupt;
    haupt.ini = WinPfad(dir / "Lumadex.INI");
    QImage bild(300, 200, QImage::Format_RGB32);
    bild.fill(Qt::darkGreen);
    ASSERT_TRUE(bild.save(QString::fromStdString((dir / "Wald.jpg").string())));
    {
        TFormSchwebeneVorschau f(nullptr, haupt);
        EXPECT_EQ(f.Caption(), "Vorschaubild");
        EXPECT_TRUE(f.BildZeigen(WinPfad(dir / "Wald.jpg")));
        EXPECT_EQ(f.LabelDateiname->Caption(), "Wald.jpg");
        // The path label holds the folder's Windows path with a trailing backslash, while the name
        // label shows the file name alone.
        EXPECT_EQ(f.LabelPfad->Caption(), WinPfad(dir.path()) + "\\");
        f.Show();
        Bildschirmfoto(f.Handle(), "schwebende_vorschau");
        // The two buttons reach the host as 90 and then 0, in click order.
        f.Button90->Click();
        f.Button0->Click();
        EXPECT_EQ(haupt.drehungen, std::vector<int>({90, 0}));
        f.ImageWindow2->DblClick();
        EXPECT_EQ(haupt.vollbild, 1);
        // NaechsteSeite turns to page 1, and the double click on the path label goes back to page
        // 0.
        f.NaechsteSeite(&f);
        EXPECT_EQ(f.Notebook1->PageIndex(), 1);
        f.LabelPfad->DblClick();
        EXPECT_EQ(f.Notebook1->PageIndex(), 0);
        // A missing file makes BildZeigen return false.
        EXPECT_FALSE(f.BildZeigen(WinPfad(dir / "fehlt.jpg")));
        // The form's scope ends right after Close, so whatever it stores on closing is already in
        // the file when the INI is read below.
        f.SetLeft(123);
        f.Close();
    }
    TMemIniFile ini(haupt.ini);
    EXPECT_EQ(ini.ReadString("WinPos", "QKINI_Vorschau_Left", ""), "123");
}

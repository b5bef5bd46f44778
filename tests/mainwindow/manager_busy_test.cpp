// The album manager beside another program that is stopped in the middle of
// a change to an album (its index locked): each command says what happened
// and nothing more. Reading all albums again counts the busy one and does
// not open it again at its end; opening the busy album shows the busy
// message, never a fault of the program; a merge whose only marked source is
// busy merged nothing and asks nothing about a result. The manager's add
// registers the album it opened. The other program is a process of its own
// (album_halter.h in the test support folder).
#include "main_form_fixture.h"

#include "album_halter.h"
#include "dialogs/album_manager.h"
#include "platform/ui/buttons.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TSchnelleWartezeit;

// Answers every prompt (Yes or OK; a file dialog with `datei`) and keeps
// what was shown: the text of each message and notice.
class TGezeigt : public TPromptService {
public:
    TGezeigt() { vorher_ = SetPromptService(this); }
    ~TGezeigt() override { SetPromptService(vorher_); }
    int Show(const TPrompt& p, QString* value) override
    {
        texte << p.Text;
        if (value && !datei.isEmpty())
            *value = datei;
        return p.Buttons.Contains(mbYes) ? mrYes : mrOk;
    }
    TModalResult ShowModal(TCustomForm& f) override
    {
        if (auto* notiz = dynamic_cast<TMSGDLGForm*>(&f))
            texte << notiz->Label1->Caption();
        else
            texte << f.Name;
        return mrOk;
    }
    // The texts that contain `teil`.
    int Mit(const QString& teil) const
    {
        return int(std::count_if(texte.begin(), texte.end(), [&](const QString& t) { return t.contains(teil); }));
    }
    std::string Alle() const { return texte.join(" | ").toStdString(); }
    QStringList texte;
    QString datei;

private:
    TPromptService* vorher_ = nullptr;
};

class ManagerBusyTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        form->QKINI_Prog->INIWriteBool("Einstellungen Hauptprogramm", "ErstStart", false);
        ManagerAnlegen();
    }
    TAlbumManagerUmgebung& U() { return *dynamic_cast<TAlbumManagerUmgebung*>(form->AlbumManager()); }
    // An album of `anzahl` entries, opened (and so registered with that
    // description).
    void Album(const QString& name, const QString& beschreibung, int anzahl)
    {
        std::vector<TTestEintrag> eintraege;
        for (int i = 1; i <= anzahl; ++i)
            eintraege.push_back({"Bild " + std::to_string(i)});
        AlbumAnlegen(name, eintraege);
        form->BereichBilder().NameSetzen(name);
        TPromptScript script;
        script.AnswerValue(beschreibung, "kurze Beschreibung");
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    // ALBUMA (marked) and ALBUMB, ALBUMB open in the window shown with its
    // grid full of rows; the other program stopped inside a change of
    // `belegt`.
    void ZweiAlben(const char* belegt)
    {
        Album("ALBUMA.DBF", "Urlaub", 3);
        Album("ALBUMB.DBF", "Familie", 40);
        FensterZeigen();
        form->DbeBilderDatenbanken->SetOrder(0);
        form->DbeBilderDatenbanken->Go(1);
        form->TableBilderDatenbanken->Edit();
        form->TableBilderDatenbanken->FieldByName("MARKIERT")->SetAsBoolean(true);
        form->TableBilderDatenbanken->Post();
        halter = std::make_unique<TAlbumHalter>(File(belegt), THalteArt::Indexsperre);
        ASSERT_TRUE(halter->Haelt());
        ASSERT_TRUE(halter->Anhalten());
    }
    // The manager shown over the window; what was shown so far forgotten.
    TBilderDBFManagerForm& Verwalten()
    {
        manager = std::make_unique<TBilderDBFManagerForm>(nullptr, form->Album(), form->Dienste(), U());
        manager->FormShow();
        gezeigt.texte.clear();
        return *manager;
    }
    void TearDown() override
    {
        manager.reset();
        halter.reset();
        MainFormTest::TearDown();
    }
    TSchnelleWartezeit schnell;
    TGezeigt gezeigt;
    std::unique_ptr<TAlbumHalter> halter;
    std::unique_ptr<TBilderDBFManagerForm> manager;
};

// Reading all albums again beside the stopped program that holds the open
// album: its busy message, the closing message counting it as not read,
// and nothing more: the busy album is not opened again at the end.
TEST_F(ManagerBusyTest, ReadingAllAlbumsAgainSaysWhatHappenedAndNoMore)
{
    ASSERT_NO_FATAL_FAILURE(ZweiAlben("ALBUMB.DBF"));
    Verwalten().BitBtnDatenFileAttribute->Click();
    EXPECT_EQ(gezeigt.Mit("ALBUMB.DBF wird gerade von einem anderen Programm benutzt"), 1) << gezeigt.Alle();
    EXPECT_EQ(gezeigt.Mit("Die Daten von 1 Fotoalben konnten NICHT neu ermittelt"), 1) << gezeigt.Alle();
    EXPECT_EQ(gezeigt.texte.size(), 2) << gezeigt.Alle();
    EXPECT_EQ(halter->Loslassen(), 0);
    EXPECT_TRUE(form->TableBilder->Active());
}

// Opening the busy album from the manager: the album is busy, and the user
// reads that, not a fault of the program to report to its programmer.
TEST_F(ManagerBusyTest, OpeningTheBusyAlbumSaysItIsBusy)
{
    ASSERT_NO_FATAL_FAILURE(ZweiAlben("ALBUMB.DBF"));
    TBilderDBFManagerForm& m = Verwalten();
    form->DbeBilderDatenbanken->SetOrder(0);
    form->DbeBilderDatenbanken->Go(2);
    m.BitBtnOeffnen->Click();
    EXPECT_EQ(gezeigt.Mit("bitte informieren Sie evtl. den Programmierer"), 0) << gezeigt.Alle();
    EXPECT_GE(gezeigt.Mit("ALBUMB.DBF wird gerade von einem anderen Programm benutzt"), 1) << gezeigt.Alle();
    EXPECT_EQ(halter->Loslassen(), 0);
}

// A merge whose only marked source is busy: the busy message, and no
// question about opening a result, as nothing was merged.
TEST_F(ManagerBusyTest, AMergeOfABusySourceOnlyMergesNothingAndAsksNothingMore)
{
    ASSERT_NO_FATAL_FAILURE(ZweiAlben("ALBUMA.DBF"));
    TBilderDBFManagerForm& m = Verwalten();
    gezeigt.datei = Win(dir.path()) + "\\ZIEL.DBF";
    m.BitBtnMerge->Click();
    EXPECT_EQ(gezeigt.Mit("ALBUMA.DBF wird gerade von einem anderen Programm benutzt"), 1) << gezeigt.Alle();
    EXPECT_EQ(gezeigt.Mit("Neues Fotoalbum jetzt öffnen"), 0) << gezeigt.Alle();
    EXPECT_EQ(halter->Loslassen(), 0);
    EXPECT_EQ(form->TableBilder->TableName(), "ALBUMB.DBF");
}

// A backup of both albums, the second one busy: the first is in the archive
// already when the second is refused. One message says what the archive
// holds, where it is, and which album it lacks; not that nothing changed.
TEST_F(ManagerBusyTest, ABackupThatMeetsABusyAlbumSaysWhatItSavedWhereAndWhatItLeftOut)
{
    form->ProgrammOptionen()->SetText("BackupDir", Win(dir.path() / "backup") + "\\");
    ASSERT_NO_FATAL_FAILURE(ZweiAlben("ALBUMB.DBF"));
    form->DbeBilderDatenbanken->Go(2);
    form->TableBilderDatenbanken->Edit();
    form->TableBilderDatenbanken->FieldByName("MARKIERT")->SetAsBoolean(true);
    form->TableBilderDatenbanken->Post();
    TBilderDBFManagerForm& m = Verwalten();
    const QString archiv = m.BackupArchivName();
    m.BitBtnBackupClick();
    EXPECT_EQ(halter->Loslassen(), 0);
    const QStringList gesagt = gezeigt.texte.filter("ALBUMB.DBF");
    ASSERT_EQ(gesagt.size(), 1) << gezeigt.Alle();
    const QString text = gesagt.front();
    EXPECT_TRUE(text.contains("wird gerade von einem anderen Programm benutzt")) << text.toStdString();
    EXPECT_TRUE(text.contains("Gesichert in " + archiv + ": ALBUMA.DBF.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Nicht gesichert: ALBUMB.DBF.")) << text.toStdString();
    EXPECT_FALSE(text.contains("nichts geändert")) << text.toStdString();
    const std::string liste = Run("unzip -l " + (dir.path() / "backup" / "BILDERBACKUP1.ZIP").string());
    EXPECT_NE(liste.find("ALBUMA.DBF"), std::string::npos) << liste;
    EXPECT_EQ(liste.find("ALBUMB"), std::string::npos) << liste;
}

}  // namespace

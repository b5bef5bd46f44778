// The album manager table: creation with its three tags, registration of
// every opened album with its statistics, read back by python3-dbfread; the
// CD-R copy of an album through the window's pack, with its full-text index.
#include "main_form_fixture.h"

#include "album_dateien_lesen.h"

#include "datacontrols/dk_db_edit.h"
#include "dialogs/album_manager.h"
#include "dialogs/cdr_form.h"
#include "platform/fts/fts.h"
#include "platform/core/drive_map.h"
#include "platform/ui/list_view.h"
#include "shared/qk_auto_button.h"
#include "shared/qk_ini.h"
#include "storage/tfts.h"

#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QTest>

#include <functional>
#include <sstream>

namespace {

using lxtest::VolltextSaetze;

const char* kManagerRows = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1]):
    print("|".join(str(r[k]).strip() for k in ("PFAD", "SHORTDESC", "BYTESDBF", "BYTESCDX", "BYTESFPT", "BYTESIA",
        "BYTESSUM", "SAETZE", "MITDESC", "OHNEDESC", "MARKIERTE", "PICBYTES", "ZUGRIFF", "LABEL", "LABELKENNU",
        "LASTFDATE")))
)PY";

class ManagerTest : public MainFormTest {
protected:
    void SetUp() override
    {
        lxtest::WriteDriveTable({{"C", "/", "HD", "SYSTEM", "1A2B3C4D", 1ull << 34}});
        TDriveMap::Instance().Refresh();
        MainFormTest::SetUp();
        form->QKINI_Prog->INIWriteBool("Einstellungen Hauptprogramm", "ErstStart", false);
    }
    std::vector<std::vector<std::string>> Rows()
    {
        const std::string out = RunScript("/usr/bin/python3", "rows.py", kManagerRows, (dir / "db" / "LXMan.DBF").string());
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> cells;
            std::istringstream c(line);
            std::string cell;
            while (std::getline(c, cell, '|'))
                cells.push_back(cell);
            EXPECT_EQ(cells.size(), 16u) << out;
            rows.push_back(cells);
        }
        return rows;
    }
};

TEST_F(ManagerTest, EveryOpenedAlbumIsRegisteredOnceWithItsFiguresAndMedium)
{
    ManagerAnlegen();
    TTestEintrag markiert{"mit Text"};
    markiert.Markiert = true;
    markiert.Bytes = 2500;
    const std::vector<std::vector<TTestEintrag>> inhalte = {
        {{"eins"}, {""}, markiert},
        // A deleted entry counts nowhere.
        {{"a"}, {"b"}, {.ShortDesc = "weg", .Geloescht = true, .Bytes = 7000, .Markiert = true}},
        {},
    };
    const char* namen[] = {"ALBUMA.DBF", "ALBUMB.DBF", "ALBUMC.DBF"};
    for (int i = 0; i < 3; ++i) {
        AlbumAnlegen(namen[i], inhalte[i]);
        form->BereichBilder().NameSetzen(namen[i]);
        TPromptScript script;
        script.AnswerValue(QString("Album %1").arg(i + 1), "Geben Sie eine kurze Beschreibung ein");
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    {
        // Opening one of them again adds nothing.
        form->BereichBilder().NameSetzen(namen[0]);
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    {
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "ist schon eingetragen !");
        form->BilderDBFinDBFVerwaltungEintragen("  " + form->BereichBilder().Ordner().toLower() + "albumb.dbf ", 1, 0);
    }
    // The figures that need every entry read come after each open.
    while (form->Album().ManagerZahlenLaufen())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    form.reset();
    dbe_CloseAll();

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    const char* saetze[] = {"3", "2", "0"};
    const char* mit[] = {"2", "2", "0"};
    const char* ohne[] = {"1", "0", "0"};
    const char* markierte[] = {"1", "0", "0"};
    const char* picBytes[] = {"4500", "2000", "0"};
    for (int i = 0; i < 3; ++i) {
        const auto& r = rows[i];
        const std::string base = std::string(namen[i], 6);
        EXPECT_EQ(r[0], (Win(dir.path()) + "\\" + namen[i]).toStdString());
        EXPECT_EQ(r[1], "Album " + std::to_string(i + 1));
        const auto size = [&](const char* ext) {
            return std::to_string(std::filesystem::file_size(dir / (base + ext)));
        };
        EXPECT_EQ(r[2], size(".DBF"));
        EXPECT_EQ(r[3], size(".CDX"));
        EXPECT_EQ(r[4], size(".FPT"));
        EXPECT_EQ(r[5], "-1");  // no full-text index yet
        EXPECT_EQ(std::stoll(r[6]), std::stoll(r[2]) + std::stoll(r[3]) + std::stoll(r[4]));
        EXPECT_EQ(r[7], saetze[i]);
        EXPECT_EQ(r[8], mit[i]);
        EXPECT_EQ(r[9], ohne[i]);
        EXPECT_EQ(r[10], markierte[i]);
        EXPECT_EQ(r[11], picBytes[i]);
        EXPECT_EQ(r[12], "True");
        EXPECT_EQ(r[13], "SYSTEM");
        EXPECT_EQ(r[14], "439041101");
        EXPECT_EQ(r[15].size(), 10u);  // a date
    }
}

// A description typed in the manager is in the table on disk once the user
// leaves the edit, however it is left, and the album's caption in the list
// shows it at once.
TEST_F(ManagerTest, ADescriptionTypedInTheManagerIsSavedWhenTheEditIsLeft)
{
    ManagerAnlegen();
    for (const char* name : {"ALBUMA.DBF", "ALBUMB.DBF"}) {
        AlbumAnlegen(name, {{"eins"}});
        form->BereichBilder().NameSetzen(name);
        TPromptScript script;
        script.AnswerValue("Alt", "Geben Sie eine kurze Beschreibung ein");
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    const auto zeileKlicken = [](TBilderDBFManagerForm& m, int zeile) {
        QListWidget* liste = m.ListView1->List();
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, liste->visualItemRect(liste->item(zeile)).center());
    };
    const struct {
        const char* wie;
        // Ends the typing; null: the dialog is closed with the text still in
        // the edit.
        std::function<void(TBilderDBFManagerForm&)> verlassen;
        bool fokusBleibt;
    } faelle[] = {
        {"Tab", [](TBilderDBFManagerForm& m) { QTest::keyClick(m.DBEditShortDesc->Handle(), Qt::Key_Tab); }, false},
        {"Enter", [](TBilderDBFManagerForm& m) { QTest::keyClick(m.DBEditShortDesc->Handle(), Qt::Key_Return); },
         true},
        {"Zeile",
         [&](TBilderDBFManagerForm& m) {
             zeileKlicken(m, 1);
             EXPECT_EQ(m.DBEditPfad->Text().section('\\', -1), "ALBUMB.DBF");
         },
         false},
        {"Schliessen", nullptr, true},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.wie);
        const QString text = QStringLiteral("Neu über ") + fall.wie;
        TPromptScript script;
        script.Modal<TBilderDBFManagerForm>([&](TBilderDBFManagerForm& m) {
            m.Handle()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m.Handle()));
            zeileKlicken(m, 0);
            ASSERT_EQ(m.DBEditPfad->Text().section('\\', -1), "ALBUMA.DBF");
            QWidget* edit = m.DBEditShortDesc->Handle();
            QTest::mouseClick(edit, Qt::LeftButton);
            ASSERT_TRUE(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            // Each character as its key types it (Latin-1 keys bear the
            // capital's code, as Qt's key codes do).
            for (QChar c : text)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), c, Qt::NoModifier);
            if (fall.verlassen) {
                fall.verlassen(m);
                EXPECT_EQ(edit->hasFocus(), fall.fokusBleibt);
                EXPECT_EQ(m.ListView1->ItemCaption(0).toStdString(), (text + "\r\n(ALBUMA.DBF)").toStdString());
            }
            // "Schliessen" takes no focus: the text is still in the edit.
            m.ToolButtons[5]->Click();
        });
        form->MenuItem("AndereBilderdatenbankoeffnen1")->Click();
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][1], text.toStdString());
        EXPECT_EQ(rows[1][1], "Alt");
    }
}

TEST_F(ManagerTest, MissingManagerTableIsCreatedAndItsIndexRebuilt)
{
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Datenbank für Fotoalben-Manager (");
        ASSERT_EQ(form->BilderDBFsOeffnen(), 1);
    }
    QStringList tags;
    for (int n = 1; !form->DbeBilderDatenbanken->TagName(n).isEmpty(); ++n)
        tags << form->DbeBilderDatenbanken->TagName(n).toUpper();
    EXPECT_EQ(tags, QStringList({"PFAD", "MARKIERT", "TYPE"}));
    EXPECT_EQ(form->DbeBilderDatenbanken->FieldCount(), kManagerFeldAnzahl);
    EXPECT_EQ(form->DbeBilderDatenbanken->FieldName(12), "LABELKENNU");

    form->TableBilderDatenbanken->Close();
    std::filesystem::remove(dir / "db" / "LXMan.CDX");
    form->ProgrammOptionen()->CheckBoxAlleMeldungen = true;
    QString text;
    {
        TPromptScript script;
        script.Modal(NachrichtOk(&text));
        ASSERT_EQ(form->BilderDBFsOeffnen(), 1);
    }
    EXPECT_EQ(text, "Datenbanken-Indexdatei neu aufgebaut !");
    EXPECT_TRUE(std::filesystem::exists(dir / "db" / "LXMan.CDX"));

    // Refused creation and no other folder: nothing opens.
    form->TableBilderDatenbanken->Close();
    form->ProgrammOptionen()->EditDatenbankenVerzeichnis = Win(dir.path()) + "\\leer\\";
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrNo, "nicht gefunden, jetzt erstellen ?")
        .Answer(TPromptKind::Dialog, mrNo, "Datenbank wo anders suchen ?");
    EXPECT_EQ(form->BilderDBFsOeffnen(), 0);
}

// Two albums are listed; in the manager the user presses "Hinzufügen" and
// names an album that is not there yet. After the yes to making it, the
// album is made, opened and listed in the same manager (no second manager
// over it); after the no, nothing is made or written, not even its pick-list
// files, and the manager lists the two albums.
TEST_F(ManagerTest, HinzufuegenOfANewAlbumNameWithTwoAlbumsListedMakesItInTheSameManager)
{
    ManagerAnlegen();
    for (const char* name : {"ALBUMA.DBF", "ALBUMB.DBF"}) {
        AlbumAnlegen(name, {{"eins"}});
        form->BereichBilder().NameSetzen(name);
        TPromptScript script;
        script.AnswerValue(name, "kurze Beschreibung");
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    for (const int antwort : {mrNo, mrYes}) {
        SCOPED_TRACE(antwort == mrYes ? "ja" : "nein");
        const QString neu = Win(dir.path()) + "\\NEU1.DBF";
        TPromptScript script;
        script.Modal<TBilderDBFManagerForm>([&](TBilderDBFManagerForm& m) {
            m.Handle()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m.Handle()));
            ASSERT_EQ(m.ListView1->ItemCount(), 2);
            script.AnswerValue(neu).Answer(TPromptKind::Dialog, antwort,
                                           "Fotoalbum (" + neu + ") nicht gefunden, jetzt erstellen ?");
            if (antwort == mrYes)
                script.AnswerValue("Neu gemacht", "kurze Beschreibung");
            // The toolbar's first button, "Hinzufügen", clicked with the mouse.
            TQKAutoButton* hinzufuegen = m.ToolButtons[0];
            ASSERT_EQ(hinzufuegen->Caption(), "Hinzufügen");
            QTest::mouseClick(hinzufuegen->Handle(), Qt::LeftButton);
            EXPECT_EQ(script.Pending(), 0u);
            ASSERT_EQ(m.ListView1->ItemCount(), antwort == mrYes ? 3 : 2);
            if (antwort == mrYes) {
                EXPECT_EQ(m.ListView1->ItemCaption(2), "Neu gemacht\r\n(NEU1.DBF)");
            } else {
                // The window's command for another album, as the open of a
                // missing album calls it, while the manager is open: no
                // second manager comes over this one.
                form->AndereBilderdatenbankoeffnen1Click(nullptr);
            }
            m.ToolButtons[5]->Click();
        });
        form->MenuItem("AndereBilderdatenbankoeffnen1")->Click();
        EXPECT_EQ(script.Pending(), 0u);
        // One manager window was shown.
        int fenster = 0;
        for (const TPromptRecord& r : script.Records())
            fenster += r.Kind == TPromptKind::Modal;
        EXPECT_EQ(fenster, 1);
        const auto rows = Rows();
        if (antwort == mrNo) {
            EXPECT_EQ(rows.size(), 2u);
            for (const auto& datei : std::filesystem::directory_iterator(dir.path()))
                EXPECT_NE(datei.path().filename().string().rfind("NEU1.", 0), 0u) << datei.path();
            EXPECT_EQ(form->TableBilder->TableName(), "ALBUMB.DBF");
        } else {
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_TRUE(QString::fromStdString(rows[2][0]).endsWith("NEU1.DBF")) << rows[2][0];
            EXPECT_EQ(rows[2][1], "Neu gemacht");
            for (const char* datei : {"NEU1.DBF", "NEU1.CDX"})
                EXPECT_TRUE(std::filesystem::exists(dir.path() / datei)) << datei;
            EXPECT_EQ(form->TableBilder->TableName(), "NEU1.DBF");
        }
    }
}

// The CD-R copy of the album FOTOS.DBF ("Hafen" and "Strand", their pictures
// in the folder "altordner", its full-text index made from them) while
// another album is the open one, through the window's pack: when every
// entry stays and when the first one's picture is gone, the copy's
// full-text index holds the copy's entries under their numbers after the
// pack and their paths on the medium; the open album keeps its index open.
class ManagerCdrTest : public ManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ManagerCdrTest, TheCopysFullTextIndexFollowsTheCopyThroughThePack)
{
    const bool hafenDa = GetParam();
    const std::filesystem::path fall = dir.path();
    std::filesystem::create_directories(fall / "altordner");
    std::vector<TTestEintrag> eintraege;
    for (const char* name : {"Hafen", "Strand"}) {
        const auto bild = fall / "altordner" / (std::string(name) + ".jpg");
        if (hafenDa || std::string(name) != "Hafen") {
            QImage img(16, 12, QImage::Format_RGB32);
            img.fill(Qt::blue);
            ASSERT_TRUE(img.save(QString::fromStdString(bild.string())));
        }
        TTestEintrag e{name};
        e.Pfad = Win(bild).toStdString();
        eintraege.push_back(e);
    }
    ManagerAnlegen();
    const QString ordner = Win(fall) + "\\";
    for (const char* name : {"FOTOS.DBF", "ANDERES.DBF"}) {
        form->ErzeugeBilderDatenbank(ordner, name);
        EintraegeSchreiben((fall / name).string(), std::string(name) == "FOTOS.DBF" ? eintraege
                                                                                : std::vector<TTestEintrag>{});
        form->BereichBilder().DateienSetzen(TAlbumDateien(ordner, name));
        TPromptScript script;
        script.AnswerValue(name, "kurze Beschreibung");
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
        form->OeffneBilderFTS();
    }
    ASSERT_EQ(VolltextSaetze(fall / "FOTOS.IA", "altordner"), (std::vector<int>{1, 2}));
    form->DbeBilderDatenbanken->SetOrder(0);
    form->DbeBilderDatenbanken->Go(1);
    ASSERT_TRUE(form->TableBilderDatenbanken->FieldByName("PFAD")->AsString().endsWith("FOTOS.DBF"));
    form->TableBilderDatenbanken->Edit();
    form->TableBilderDatenbanken->FieldByName("MARKIERT")->SetAsBoolean(true);
    form->TableBilderDatenbanken->Post();

    TCDRForm cdr(nullptr, form->Album(), form->Dienste(),
                 *dynamic_cast<TAlbumManagerUmgebung*>(form->AlbumManager()));
    for (TCheckBox* c : {cdr.CheckBoxBenutzerMarkierteSaetze, cdr.CheckBoxCDRMarkierteSaetze,
                         cdr.CheckBoxInternetMarkierteSaetze, cdr.CheckBoxAlleSaetze, cdr.CheckBoxMitLumadex,
                         cdr.CheckBoxAutorun})
        c->SetChecked(false);
    cdr.CheckBoxNurMarkierteDatenbanken->SetChecked(true);
    std::filesystem::create_directories(fall / "cdr");
    cdr.EditCDRDir->SetText(ordner + "cdr\\");
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?")
            .Answer(TPromptKind::Dialog, mrNo, "Vorher das gesamte CDR-Zielverzeichnis löschen ?");
        if (hafenDa)
            script.Answer(TPromptKind::Message, mrOk, "2 Schlüssel für Volltextsuche in FOTOS.IA eingeführt.");
        script.Answer(TPromptKind::Dialog, mrOk, "als Root (Wurzelverzeichnis) !")
            .Answer(TPromptKind::Dialog, mrYes, "Soll der CDR-Dialog jetzt geschlossen werden ?");
        int nach = -1;
        EXPECT_TRUE(cdr.Assistent1CanPageChange(2, nach));
        EXPECT_EQ(script.Pending(), 0u);
    }
    const auto kopie = fall / "cdr" / "Data" / "Database" / "FOTOS";
    const std::vector<int> alle = hafenDa ? std::vector<int>{1, 2} : std::vector<int>{1};
    EXPECT_EQ(lxtest::VolltextEintraege(kopie / "FOTOS.IA"), int(alle.size()));
    EXPECT_EQ(VolltextSaetze(kopie / "FOTOS.IA", "pics"), alle);
    EXPECT_EQ(VolltextSaetze(kopie / "FOTOS.IA", "strand"), std::vector<int>{alle.back()});
    EXPECT_EQ(VolltextSaetze(kopie / "FOTOS.IA", "hafen"), hafenDa ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(VolltextSaetze(kopie / "FOTOS.IA", "altordner"), std::vector<int>{});
    // The album and its own index are as they were; the open album
    // keeps its index.
    EXPECT_EQ(VolltextSaetze(fall / "FOTOS.IA", "altordner"), (std::vector<int>{1, 2}));
    EXPECT_EQ(form->TableBilder->TableName(), "ANDERES.DBF");
    EXPECT_GT(form->BereichBilder().Fts()->Handle(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faelle, ManagerCdrTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AlleBleiben" : "HafenFehlt");
                         });

}  // namespace

// The count of the pictures "Bilder umkopieren" would copy, in a started
// program: the options open on their copy page, the options window's
// caption comes back, and the walk with sub-folders logs each name the copy
// would give.

#include "start_fixture.h"

#include "aktions_protokoll.h"

#include "dialogs/program_options.h"
#include "platform/core/win_path.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/menus.h"

#include <QFile>
#include <QImage>

namespace {

class CountTest : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        // Builds a source tree of two JPEG pictures, both 480 high: eins.jpg 640 wide at the top
        // and unter/zwei.jpg 800 wide in a sub-folder, which the copy reaches only because
        // InklusiveSubDirs is set below.
        StartenUndZeigen();
        quelle = dir.path() / "quelle";
        std::filesystem::create_directories(quelle / "unter");
        for (const auto& [name, breite] : {std::pair{"eins.jpg", 640}, std::pair{"unter/zwei.jpg", 800}}) {
            QImage bild(breite, 480, QImage::Format_RGB32);
            bild.fill(Qt::darkCyan);
            ASSERT_TRUE(bild.save(QString::fromStdString((quelle / name).string()), "JPG"));
        }
        TProgrammOptionenStand* o = form->ProgrammOptionen();
        o->SetText("SourcePfad", Win(quelle) + "\\");
        o->SetText("DestPfad", Win(dir.path() / "ziel") + "\\");
        o->SetText("SourceFileNames", "");
        o->SetText("SourceFileSuffix", "JPG");
        o->SetBool("InklusiveSubDirs", true);
        o->SetBool("DateTimeFileName", false);
        o->CheckBoxProtokollieren = true;
        o->CheckBoxBearbeitungszeitAnzeigen = false;
    }
    // The action log's texts, as it keeps them.
    QStringList Protokoll() const
    {
        // The log file is LXLog.DBF beside the program, turned into a Linux path before it is
        // read.
        return lxtest::ProtokollTexte(*WinToLinux(form->Dienste().Lauf().ProgrammPfad() + "LXLog.DBF"));
    }
    std::filesystem::path quelle;
};

TEST_F(CountTest, OptionsOpenOnTheCopyPageAndTheCaptionComesBack)
{
    TProgrammOptionen* optionen = form->ProgrammOptionenForm;
    ASSERT_NE(optionen, nullptr);
    const QString caption = optionen->Caption();
    // The prompt about special settings is answered Yes; the checks below expect the options
    // window to have been shown modally on its copy page.
    prompts.Antworten["spezielle Einstellungen"] = mrYes;
    form->MenuItem("Bilderzaehlen1")->Click();
    EXPECT_TRUE(prompts.Gezeigt("<Modal " + optionen->Name + ">"));
    EXPECT_EQ(optionen->PageControlMain->ActivePage()->Caption(), "Bilder (um)kopieren");
    EXPECT_TRUE(prompts.Gezeigt("2 Bild(er) würden kopiert!"));
    // The caption read before the click must be back once the count is over.
    EXPECT_EQ(optionen->Caption(), caption);
}

TEST_F(CountTest, WithSubFoldersEachCountedPictureIsLoggedWithTheNameTheCopyWouldGive)
{
    struct Fall {
        const char* Kante;
        const char* Meldung;
        std::vector<std::string> Zeilen;
    };
    const QString ziel = Win(dir.path() / "ziel") + "\\";
    // Empty edge: both pictures count and the first logged name is 00001.JPG. Edge "800": only the
    // 800x480 picture counts, and its logged name carries its size.
    for (const Fall& f : {Fall{"", "2 Bild(er) würden kopiert!", {"00001.JPG kopiert"}},
                          Fall{"800", "1 Bild(er) würden kopiert!", {"00001.JPG,800,480 kopiert"}}}) {
        form->ProgrammOptionen()->SetText("BreiteOderLaenge", f.Kante);
        // Drops the prompts of the previous pass, so the message check sees only this pass.
        prompts.Texte.clear();
        form->MenuItem("Bilderzaehlen1")->Click();
        EXPECT_TRUE(prompts.Gezeigt(f.Meldung)) << f.Kante;
        const QStringList log = Protokoll();
        for (const std::string& name : f.Zeilen) {
            const QString zeile = "Bilderzaehlen1Click(), " + ziel + QString::fromStdString(name);
            EXPECT_TRUE(log.contains(lxtest::WieProtokolliert(zeile))) << zeile.toStdString();
        }
        // Both files are read into the list in either case, even when the edge filter then counts
        // just one.
        EXPECT_TRUE(log.contains("Bilderzaehlen1Click(), 2 Files in StringList eingelesen"));
    }
}

}  // namespace

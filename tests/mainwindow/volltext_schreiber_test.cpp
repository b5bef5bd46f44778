// Every command that writes album entries keeps their full-text entries:
// after each one, the full-text filter and a search of the index for the
// word the command took away and for the word it brought equal a check
// against the records themselves (volltext_gegenprobe.h). And a copy of the
// program killed in the middle of "Kurze Beschreibung ersetzen" leaves the
// next open's filter equal to that check: every record it wrote whose entry
// it had not put yet is marked beside the index, and the open puts it.

#include "maintenance_fixture.h"
#include "volltext_gegenprobe.h"

#include "dialogs/ascii_import.h"
#include "dialogs/search_missed_files_form.h"
#include "mainwindow/bilder_kopien.h"
#include "platform/core/sys_utils.h"
#include "platform/data/field.h"
#include "platform/dbf/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

extern char** environ;

namespace {

using lxtest::volltext::Gegenprobe;

void Klick(TMainForm& f, const char* handler) { f.Handler(handler)(nullptr); }

class VolltextSchreiberTest : public MaintenanceTest {
public:
    // For the commands of the table: a path in the test folder, and a path
    // in Windows form.
    std::filesystem::path Pfad(const std::string& relativ = {}) const
    {
        return relativ.empty() ? dir.path() : dir / relativ;
    }
    static QString WinPfad(const std::filesystem::path& p) { return Win(p); }

protected:
    void SetUp() override
    {
        // (A test before may have ended the program's run: the picture
        // search stops at once then.)
        Application->ClearTerminated();
        MaintenanceTest::SetUp();
        std::filesystem::create_directories(dir / "platte");
        Laufwerke({{"C", "/", "HD", "SYSTEM", "0000ABCD"}});
    }

    // Four entries with the pictures urlaubsfoto1..4.jpg on the disk, the
    // second one's description naming the word; the others' descriptions
    // "regenwetter n", the first "sonnenschein am meer".
    void Anlegen()
    {
        std::vector<TTestEintrag> e;
        for (int i = 1; i <= 4; ++i) {
            TTestEintrag t{i == 1 ? "sonnenschein am meer"
                           : i == 2 ? "das urlaubsfoto vom strand, regenwetter 2"
                                    : "regenwetter " + std::to_string(i)};
            t.Pfad = Bild("platte/urlaubsfoto" + std::to_string(i) + ".jpg").toStdString();
            t.Bytes = 100;  // the pictures' size
            t.Label = "ALTLABEL";
            t.Kennung = qktGetVolumeId("C").toStdString();
            e.push_back(t);
        }
        AlbumAnlegen("TEST.DBF", e);
        for (uint32_t n = 1; n <= 4; ++n)
            Setzen(n, "MOTIV", "qqq");
        Oeffnen();
        ASSERT_GT(form->FtsBilder->Handle(), 0);
        form->Dienste().Lauf().ErstStartSetzen(false);
        form->Einstellungen().Setzen("DateTimeFileName", false);
        form->DbeBilder->SetOrder(0);
        form->DbeBilder->Go(1);
    }
};

struct TSchreiber {
    const char* Name;
    std::function<void(VolltextSchreiberTest&, TMainForm&)> Befehl;
    const char* Alt;  // a word the command takes from entries
    const char* Neu;  // a word it brings
};

class VolltextSchreiberTabelle : public VolltextSchreiberTest, public ::testing::WithParamInterface<TSchreiber> {};

TEST_P(VolltextSchreiberTabelle, FilterAndSearchFollowTheRecords)
{
    const TSchreiber& s = GetParam();
    Anlegen();
    const std::string dbf = File("TEST.DBF");
    const auto vorher = lxtest::volltext::SaetzeMitWort(dbf, s.Neu);
    s.Befehl(*this, *form);
    ASSERT_NE(lxtest::volltext::SaetzeMitWort(dbf, s.Neu), vorher) << "the command changed no entry";
    Gegenprobe(*form, dbf, {s.Alt, s.Neu});
}

const TSchreiber kSchreiber[] = {
    {"AngezeigteBilderUmbenennen",
     [](VolltextSchreiberTest&, TMainForm& f) {
         TAlleJa ja;
         Klick(f, "AngezeigteBilderumbenennen1Click");
     },
     "urlaubsfoto", "0000"},
    {"BildUmbenennen",
     [](VolltextSchreiberTest&, TMainForm& f) {
         TPromptScript script;
         script.AnswerValue("neuername.jpg");
         Klick(f, "Bildumbenennen1Click");
     },
     "urlaubsfoto1", "neuername"},
    {"VerschobeneBilderSuchen",
     [](VolltextSchreiberTest& t, TMainForm& f) {
         // The pictures went from the folder "platte" into "neuordner".
         std::filesystem::create_directories(t.Pfad("platte/neuordner"));
         for (int i = 1; i <= 4; ++i)
             std::filesystem::rename(t.Pfad("platte/urlaubsfoto" + std::to_string(i) + ".jpg"),
                                     t.Pfad("platte/neuordner/urlaubsfoto" + std::to_string(i) + ".jpg"));
         const QString ordner = VolltextSchreiberTest::WinPfad(t.Pfad("platte")).mid(2) + "\\";
         TPromptScript script;
         script.Answer(TPromptKind::Dialog, mrYes, "auf vorhandensein geprüft")
             .Modal<TSearchMissedFilesForm>([&](TSearchMissedFilesForm& d) {
                 d.CheckBox(QChar('C'))->SetChecked(true);
                 d.EditPfad('C')->SetText(ordner);
                 d.BitBtn1Click(nullptr);
             })
             .Modal([](TCustomForm& m) { m.ModalResult = mrOk; });
         f.VerschobeneBilderSuchen();
         std::string gezeigt;
         for (const TPromptRecord& r : script.Records())
             gezeigt += r.Text.toStdString() + " | ";
         EXPECT_EQ(script.Pending(), 0u) << gezeigt;
     },
     "platte\\urlaubsfoto", "neuordner"},
    {"GroessenMitDatentraeger",
     [](VolltextSchreiberTest&, TMainForm& f) {
         TAlleJa ja;
         Klick(f, "GroessedereingetragenenBilderneuermitteln1Click");
     },
     "altlabel", "system"},
    {"KurzeBeschreibungErsetzen",
     [](VolltextSchreiberTest&, TMainForm& f) {
         TAlleJa ja;
         Klick(f, "KurzeBeschreibungErsetzen1Click");
     },
     "regenwetter", "sonnenschein"},
    {"Markieren",
     [](VolltextSchreiberTest&, TMainForm& f) {
         TAlleJa ja;
         Klick(f, "AlleAngezeigtenBilderMarkieren2Click");
     },
     // MOTIV "qqq", then MARKIERT and ZUGRIFF.
     "qqqft", "qqqtt"},
    {"AsciiImport",
     [](VolltextSchreiberTest& t, TMainForm& f) {
         lxtest::WriteFile(t.Pfad("import.txt"), "importiert eins;\r\nimportiert zwei;\r\n");
         TAlleJa ja;
         TBilderAsciiImport imp(f.BereichBilder(), f.Dienste(), VolltextSchreiberTest::WinPfad(t.Pfad()) + "\\");
         imp.Felder = {"SHORTDESC"};
         f.DbeBilder->Go(2);
         EXPECT_EQ(imp.Ausfuehren(VolltextSchreiberTest::WinPfad(t.Pfad("import.txt"))), 2);
     },
     "regenwetter", "importiert"},
    {"DatensatzGespeichert",
     [](VolltextSchreiberTest&, TMainForm& f) {
         f.DbeBilder->Go(3);
         f.TableBilder->Edit();
         f.TableBilder->FieldByName("SHORTDESC")->SetAsString("handgeschrieben");
         f.TableBilder->Post();
     },
     "regenwetter", "handgeschrieben"},
    {"KopieInsOffeneAlbum",
     [](VolltextSchreiberTest& t, TMainForm& f) {
         TAlleJa ja;
         f.Album().ZielOeffnen(TAlbumDateien(VolltextSchreiberTest::WinPfad(t.Pfad()) + "\\", "TEST.DBF"));
         f.Album().ZielVolltextOeffnen();
         f.DbeBilder->Go(2);
         QString grund;
         EXPECT_TRUE(f.Kopien().EintragKopieren(VolltextSchreiberTest::WinPfad(t.Pfad("kopieziel/bild.jpg")), &grund))
             << grund.toStdString();
         f.Album().ZielSchliessen();
         // (The open album's index comes back as the copy commands bring it.)
         f.OeffneBilderFTS();
     },
     "urlaubsfoto2", "kopieziel"},
};

INSTANTIATE_TEST_SUITE_P(Befehle, VolltextSchreiberTabelle, ::testing::ValuesIn(kSchreiber),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// A copy of the program killed halfway through a command
// ---------------------------------------------------------------------------

constexpr const char* kKindAlbum = "LXTEST_VOLLTEXT_KIND_ALBUM";
constexpr const char* kKindSchreibt = "LXTEST_VOLLTEXT_KIND_FD";
constexpr int kKindEintraege = 3000;
// The record writes the copy makes before it stops for the kill.
constexpr int kKindSchreibeBis = 1700;

// The other copy: opens the album of the task with its full-text index and
// replaces every shown entry's description with the current one's; at its
// kKindSchreibeBis-th write into the table it says 'k' and waits there to be
// killed.
TEST_F(VolltextSchreiberTest, DISABLED_KindErsetzt)
{
    const char* album = std::getenv(kKindAlbum);
    const char* fd = std::getenv(kKindSchreibt);
    if (!album || !fd)
        GTEST_SKIP() << "only run as the copy of another test";
    const int melden = std::atoi(fd);
    form->BereichBilder().DateienSetzen(TAlbumDateien(Win(album) + "\\", "TEST.DBF"));
    Oeffnen();
    ASSERT_GT(form->FtsBilder->Handle(), 0);
    form->DbeBilder->SetOrder(0);
    form->DbeBilder->Go(1);
    auto zaehler = std::make_shared<int>(0);
    dbf::SetIoFaultHook([zaehler, melden](dbf::IoOp op, const std::string& pfad) {
        if (op == dbf::IoOp::Write && SeamDatei(pfad, "TEST.DBF") && ++*zaehler == kKindSchreibeBis) {
            const char k = 'k';
            (void)!::write(melden, &k, 1);
            for (;;)
                ::pause();
        }
        return false;
    });
    TAlleJa ja;
    Klick(*form, "KurzeBeschreibungErsetzen1Click");
    ADD_FAILURE() << "the command ended before it was killed";
}

TEST_F(VolltextSchreiberTest, ACopyKilledHalfwayThroughAReplaceLeavesTheNextOpensFilterRight)
{
    std::vector<TTestEintrag> e;
    for (int i = 1; i <= kKindEintraege; ++i)
        e.push_back({i == 1 ? "sonne am meer" : "regen und wind " + std::to_string(i)});
    AlbumAnlegen("TEST.DBF", e);
    // The copy, started as the test program itself.
    int draht[2];
    ASSERT_EQ(::pipe2(draht, O_CLOEXEC), 0);
    std::vector<std::string> umgebung;
    for (char** v = environ; *v; ++v)
        umgebung.emplace_back(*v);
    umgebung.push_back(std::string(kKindAlbum) + "=" + dir.path().string());
    umgebung.push_back(std::string(kKindSchreibt) + "=3");
    std::vector<char*> envp;
    for (std::string& v : umgebung)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string programm = "volltext-kind", filter = "--gtest_filter=VolltextSchreiberTest.DISABLED_KindErsetzt",
                auchAus = "--gtest_also_run_disabled_tests";
    char* argv[] = {programm.data(), filter.data(), auchAus.data(), nullptr};
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, draht[1], 3);
    posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t kind = -1;
    ASSERT_EQ(::posix_spawn(&kind, "/proc/self/exe", &aktionen, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(draht[1]);
    char wort = 0;
    const bool gemeldet = ::read(draht[0], &wort, 1) == 1 && wort == 'k';
    ::close(draht[0]);
    ::kill(kind, SIGKILL);
    int status = 0;
    ::waitpid(kind, &status, 0);
    ASSERT_TRUE(gemeldet) << "the copy did not reach the middle of its command";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Killed halfway: some entries hold the new description, some the old.
    const std::string dbf = File("TEST.DBF");
    const size_t neu = lxtest::volltext::SaetzeMitWort(dbf, "sonne").size();
    ASSERT_GT(neu, 100u);
    ASSERT_LT(neu, size_t(kKindEintraege) - 100);

    // The next copy of the program opens the album.
    Oeffnen();
    ASSERT_GT(form->FtsBilder->Handle(), 0);
    Gegenprobe(*form, dbf, {"sonne", "regen"});
}

}  // namespace

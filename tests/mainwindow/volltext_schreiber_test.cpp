// Every command that writes album entries keeps their full-text entries:
// after each one, the full-text filter and a search of the index for the
// word the command took away and for the word it brought equal a check
// against the records themselves (volltext_gegenprobe.h). And a copy of the
// program killed in the middle of "Kurze Beschreibung ersetzen", at each
// step of the full-text rule, leaves the next open's filter equal to that
// check: every record it wrote whose entry it had not put yet is marked
// beside the index, and the open puts it.

#include "maintenance_fixture.h"
#include "volltext_gegenprobe.h"

#include "album/volltext_pflege.h"
#include "dialogs/ascii_import.h"
#include "dialogs/search_missed_files_form.h"
#include "mainwindow/bilder_kopien.h"
#include "platform/core/sys_utils.h"
#include "platform/data/field.h"
#include "platform/dbf/file_io.h"
#include "platform/fts/fts.h"
#include "shared/short_name.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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
    using MaintenanceTest::Setzen;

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
    // "regenwetter n", the first "sonnenschein am meer". `album`, when
    // given, changes the album file before it is opened.
    void Anlegen(const std::function<void(VolltextSchreiberTest&)>& album = {})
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
        if (album)
            album(*this);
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
    // Changes the album before it is opened (none: as Anlegen makes it).
    std::function<void(VolltextSchreiberTest&)> Album = {};
};
void PrintTo(const TSchreiber& s, std::ostream* os) { *os << s.Name; }

class VolltextSchreiberTabelle : public VolltextSchreiberTest, public ::testing::WithParamInterface<TSchreiber> {};

TEST_P(VolltextSchreiberTabelle, FilterAndSearchFollowTheRecords)
{
    const TSchreiber& s = GetParam();
    Anlegen(s.Album);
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
     "altlabel", "system",
     // The short names and sizes are right already: only the medium's
     // label and id change.
     [](VolltextSchreiberTest& t) {
         for (uint32_t n = 1; n <= 4; ++n) {
             const std::string bild = "platte/urlaubsfoto" + std::to_string(n) + ".jpg";
             t.Setzen(n, "SHORTNAME", StringToCRC32(VolltextSchreiberTest::WinPfad(t.Pfad(bild))).toStdString());
             t.Setzen(n, "LABELKENNU", "4711");
         }
     }},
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
         // The lines of entries 2 and 3, named by their pictures.
         std::string zeilen;
         for (const auto& [satz, text] : {std::pair{2u, "importiert eins;"}, std::pair{3u, "importiert zwei;"}}) {
             f.DbeBilder->Go(satz);
             zeilen += text + f.DbeBilder->GetTrimString("PFAD").toStdString() + ";\r\n";
         }
         lxtest::WriteFile(t.Pfad("import.txt"), zeilen);
         TAlleJa ja;
         TBilderAsciiImport imp(f.BereichBilder(), f.Dienste(), VolltextSchreiberTest::WinPfad(t.Pfad()) + "\\");
         imp.Felder = {"SHORTDESC", "PFAD"};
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
constexpr const char* kKindHalt = "LXTEST_VOLLTEXT_KIND_HALT";
constexpr int kKindEintraege = 3000;
// The halt told to the copy: a write into the table, or a step of the
// full-text rule (TVolltextPflege), and the how-manieth.
constexpr const char* kSchreibenInDieTabelle = "tabelle";

// Where the copy stops to be killed, the `Bei`-th time it comes there.
struct THalt {
    const char* Name;
    const char* Wo;    // kSchreibenInDieTabelle (before that write), or a step
    int Bei;
    bool Eingetragen;  // the entries of the records written are put by then
};
void PrintTo(const THalt& h, std::ostream* os) { *os << h.Name; }

const THalt kHalte[] = {
    {"BeforeARecordWrite", kSchreibenInDieTabelle, 1700, false},
    {"AfterARecordWrite", TVolltextPflege::kSchrittGeschrieben, 1500, false},
    {"BeforeThePut", TVolltextPflege::kSchrittEintragen, 1, false},
    {"BetweenThePutAndTheDrop", TVolltextPflege::kSchrittEingetragen, 1, true},
};

// The other copy: opens the album of the task with its full-text index and
// replaces every shown entry's description with the current one's; at the
// halt of its task ("<where>:<n>") it says 'k' and waits there to be killed.
TEST_F(VolltextSchreiberTest, DISABLED_KindErsetzt)
{
    const char* album = std::getenv(kKindAlbum);
    const char* fd = std::getenv(kKindSchreibt);
    const char* halt = std::getenv(kKindHalt);
    if (!album || !fd || !halt)
        GTEST_SKIP() << "only run as the copy of another test";
    const int melden = std::atoi(fd);
    const std::string wo(halt, std::strrchr(halt, ':'));
    const int bei = std::atoi(std::strrchr(halt, ':') + 1);
    form->BereichBilder().DateienSetzen(TAlbumDateien(Win(album) + "\\", "TEST.DBF"));
    Oeffnen();
    ASSERT_GT(form->FtsBilder->Handle(), 0);
    form->DbeBilder->SetOrder(0);
    form->DbeBilder->Go(1);
    const auto anhalten = [melden] {
        const char k = 'k';
        (void)!::write(melden, &k, 1);
        for (;;)
            ::pause();
    };
    auto zaehler = std::make_shared<int>(0);
    if (wo == kSchreibenInDieTabelle)
        dbf::SetIoFaultHook([=](dbf::IoOp op, const std::string& pfad) {
            if (op == dbf::IoOp::Write && SeamDatei(pfad, "TEST.DBF") && ++*zaehler == bei)
                anhalten();
            return false;
        });
    else
        dbf::SetStepObserver([=](const std::string& schritt) {
            if (schritt == wo && ++*zaehler == bei)
                anhalten();
        });
    TAlleJa ja;
    Klick(*form, "KurzeBeschreibungErsetzen1Click");
    ADD_FAILURE() << "the command ended before it was killed";
}

// The records of the album whose entries in its full-text file, as the
// copy left it, hold `wort`.
lxtest::volltext::TSaetze IndexTreffer(const std::string& ia, const char* wort)
{
    lxtest::volltext::TSaetze treffer;
    const int h = FtsOpen(ia.c_str(), 20, kFtsOpenReadOnly);
    EXPECT_GT(h, 0) << ia;
    if (FtsSet(h, wort) > 0)
        for (int r = FtsNextRec(h); r > 0; r = FtsNextRec(h))
            treffer.insert(uint32_t(r));
    FtsClose(h);
    return treffer;
}

class VolltextKillTabelle : public VolltextSchreiberTest, public ::testing::WithParamInterface<THalt> {};

// A copy of the program killed in the middle of "Kurze Beschreibung
// ersetzen", at each point of the full-text rule: before a record's write,
// after it, after the records were synced and before their entries are
// put, and after the put before the marks are dropped. The next copy that
// opens the album shows the filter and a search equal to the records, and
// the killed copy's marks are gone.
TEST_P(VolltextKillTabelle, TheNextOpensFilterAndSearchFollowTheRecords)
{
    const THalt& halt = GetParam();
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
    umgebung.push_back(std::string(kKindHalt) + "=" + halt.Wo + ":" + std::to_string(halt.Bei));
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
    ASSERT_TRUE(gemeldet) << "the copy did not reach its halt";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Killed halfway: some records hold the new description, some the old;
    // the index holds the new ones only where the copy had put them.
    const std::string dbf = File("TEST.DBF");
    const std::string ia = File("TEST.IA");
    const lxtest::volltext::TSaetze neu = lxtest::volltext::SaetzeMitWort(dbf, "sonne");
    ASSERT_GT(neu.size(), 100u);
    ASSERT_LT(neu.size(), size_t(kKindEintraege) - 100);
    EXPECT_EQ(IndexTreffer(ia, "sonne") == neu, halt.Eingetragen);

    // The next copy of the program opens the album.
    Oeffnen();
    ASSERT_GT(form->FtsBilder->Handle(), 0);
    Gegenprobe(*form, dbf, {"sonne", "regen"});
    FtsPendingMarks marken;
    EXPECT_EQ(FtsPending(ia.c_str(), marken), 0);
    EXPECT_TRUE(marken.recNos.empty()) << marken.recNos.size() << " marks left";
}

INSTANTIATE_TEST_SUITE_P(Halte, VolltextKillTabelle, ::testing::ValuesIn(kHalte),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// Every maintenance command that writes many entries, run with the
// engine's N-th changing file operation failing, for every N until the
// command runs through: afterwards the album opens with its tags in step,
// every entry is as before or as after the command, and a command that
// met the fault said so and never reported success.
#include "maintenance_fixture.h"

#include "shared/short_name.h"

namespace {

// The twin under AddressSanitizer looks for memory faults, not for another
// run of the same fault points: it takes every fifth N.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSchrittweite = 5;
#else
constexpr int kSchrittweite = 1;
#endif

struct TBefehl {
    const char* Handler;
    bool Ganz;  // the album changes as a whole (pack, delete all)
};

}  // namespace

class MaintenanceFaultTest : public MaintenanceTest, public ::testing::WithParamInterface<TBefehl> {
protected:
    // A fresh window over a fresh album of seven entries.
    void Neu()
    {
        MainFormTest::TearDown();
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
            if (f.path().filename().string().rfind("TEST.", 0) == 0)
                std::filesystem::remove(f.path());
        std::filesystem::remove_all(dir / "db");
        MainFormTest::SetUp();
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= 7; ++n) {
            TTestEintrag t{"eintrag" + std::to_string(n)};
            t.Pfad = n % 2 ? Win(dir / ("fehlt" + std::to_string(n) + ".jpg")).toStdString()
                           : Bild("bild" + std::to_string(n) + ".jpg").toStdString();
            t.Markiert = n % 3 == 0;
            t.Zugriff = n % 2 != 0;  // every answer of the availability test changes
            t.Geloescht = n == 2 || n == 5;
            t.Notiz = "Notiz " + std::to_string(n);
            e.push_back(t);
        }
        AlbumAnlegen("TEST.DBF", e);
        for (uint32_t n = 1; n <= 7; ++n) {
            Setzen(n, "SERIE", "S" + std::to_string(n));
            Setzen(n, "LABELKENNU", qktGetVolumeId("C").toStdString());
            Setzen(n, "SHORTNAME", StringToCRC32(QString::fromStdString(e[n - 1].Pfad)).toStdString());
        }
        Oeffnen();
        form->ProgrammOptionen()->CheckBoxAlleMeldungen = true;
        form->Einstellungen().Setzen("Sicherheitsabfragen", true);
        form->DbeBilder->SetOrder(0);
        form->DbeBilder->Go(1);
    }
    // Runs the command; true when the fault was reached.
    bool Lauf(int n, TAlleJa& antworten)
    {
        auto getroffen = std::make_shared<bool>(false);
        if (n > 0)
            FehlerBei(n, getroffen);
        form->Handler(GetParam().Handler)(nullptr);
        dbf::SetIoFaultHook({});
        (void)antworten;
        return *getroffen;
    }
    // The album opened afresh: its tags hold exactly the undeleted entries.
    void PruefeOeffnen(int n)
    {
        MainFormTest::TearDown();
        MainFormTest::SetUp();
        form->ProgrammOptionen()->CheckBoxBearbeitungszeitAnzeigen = false;
        {
            TAlleJa ja;
            ManagerAnlegen();
            ASSERT_EQ(form->BilderDBFOeffnen(), 1) << "N=" << n;
        }
        const auto s = Lesen();
        uint32_t sichtbar = 0;
        for (const auto& e : s)
            sichtbar += !e.Geloescht;
        form->DbeBilder->SetOrder(form->DbeBilder->TagArea("SHORTDESC"));
        uint32_t imTag = 0;
        for (form->DbeBilder->GoTop(); !form->DbeBilder->Eof(); form->DbeBilder->Skip(1))
            ++imTag;
        EXPECT_EQ(imTag, sichtbar) << "N=" << n;
    }
};

TEST_P(MaintenanceFaultTest, EveryFailedWriteLeavesEntriesBeforeOrAfterAndIsReported)
{
    Neu();
    const auto vorher = Lesen();
    {
        TAlleJa ja;
        ASSERT_FALSE(Lauf(0, ja));
    }
    const auto nachher = Lesen();
    ASSERT_NE(vorher, nachher) << "the command changes nothing";
    int n = 1;
    for (; n < 2000; n += kSchrittweite) {
        Neu();
        TAlleJa ja;
        const bool getroffen = Lauf(n, ja);
        const auto s = Lesen();
        if (GetParam().Ganz) {
            EXPECT_TRUE(s == vorher || s == nachher) << "N=" << n;
        } else {
            ASSERT_EQ(s.size(), vorher.size()) << "N=" << n;
            for (size_t i = 0; i < s.size(); ++i)
                EXPECT_TRUE(s[i] == vorher[i] || s[i] == nachher[i]) << "N=" << n << " Satz " << i + 1;
        }
        // The engine may get over a failed operation by itself (it reads a
        // shared index again and retries); then the command is done. What
        // is not done is reported, and a report is never followed by a
        // success message.
        const bool gemeldet = ja.Enthaelt("Fehler");
        if (s != nachher) {
            EXPECT_TRUE(gemeldet) << "N=" << n;
        }
        if (gemeldet) {
            EXPECT_FALSE(ja.Enthaelt("Fertig !")) << "N=" << n;
            EXPECT_FALSE(ja.Enthaelt("Bearbeitungszeit")) << "N=" << n;
            EXPECT_FALSE(ja.Enthaelt("Es wurden alle Einträge gelöscht")) << "N=" << n;
            EXPECT_FALSE(ja.Enthaelt("Einträge gelöscht,")) << "N=" << n;
        }
        PruefeOeffnen(n);
        if (!getroffen || HasFailure())
            break;
    }
    EXPECT_GT(n, 1);
}

INSTANTIATE_TEST_SUITE_P(Befehle, MaintenanceFaultTest,
                         ::testing::Values(TBefehl{"AlleAngezeigtenBilderMarkieren2Click", false},
                                           TBefehl{"BilderMarkierungenEntfernen2Click", false},
                                           TBefehl{"BileSerieErsetzen1Click", false},
                                           TBefehl{"AlleBilderSaetzeZurueckholen1Click", false},
                                           TBefehl{"WelcheBildersindverfuegbarClick", false},
                                           TBefehl{"BilderDieNichtMehrVorhandenSindAustragen1Click", false},
                                           TBefehl{"BilderDBFpacken1Click", true},
                                           TBefehl{"AlleBilderSaetzeLoeschen1Click", true}),
                         [](const auto& info) { return std::string(info.param.Handler); });

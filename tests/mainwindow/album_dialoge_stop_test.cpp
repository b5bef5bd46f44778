// The delete dialog and the copy/move dialog over all shown entries when
// the album fails them at an entry (the first, one in the middle, the last
// the grid shows): the engine's move seam fails the move onto it, or another
// program (a process of its own, album_halter.h) takes the album's index
// before it and is stopped there. Each run says once where it stopped, how
// many entries and picture files it did and why; its closing steps run (the
// order, the controls, the second view, the filter lifted, the count, the
// cursor), and a target album keeps exactly what was copied, packed, with
// its full-text entries.
#include "maintenance_fixture.h"

#include "album_dateien_lesen.h"
#include "album_halter.h"
#include "grid_zeilen.h"

#include "album/eintrags_lauf.h"
#include "dialogs/bilder_kopieren.h"
#include "dialogs/bilder_loeschen.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sqlite3.h>

#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TSchnelleWartezeit;

constexpr int kEintraege = 12;
constexpr const char* kZielAlbum = "ZIEL.DBF";

enum class TBefehl { Loeschen, Verschieben, Kopieren };
enum class TStoerung { Zug, Halter };

struct TFall {
    TBefehl Befehl;
    int Eintrag;  // the failing entry, 1-based in the grid's order
    TStoerung Stoerung;
    bool Gefiltert = false;  // a filter shows the entries (all of them)
};

std::string FallName(const ::testing::TestParamInfo<TFall>& info)
{
    const TFall& f = info.param;
    const char* befehl = f.Befehl == TBefehl::Loeschen      ? "Loeschen"
                         : f.Befehl == TBefehl::Verschieben ? "Verschieben"
                                                            : "Kopieren";
    return std::string(befehl) + "_Eintrag" + std::to_string(f.Eintrag) +
           (f.Stoerung == TStoerung::Zug ? "_Zug" : "_Halter") + (f.Gefiltert ? "_Filter" : "");
}

// Answers as a user who wants the run: Yes to every question but the one to
// pack the album, OK to every notice; the dialog itself is set up and its
// button clicked by `Dialog`. Keeps every text shown.
class TBenutzer : public TAlleJa {
public:
    std::function<void(TCustomForm&)> Dialog;

    int Show(const TPrompt& p, QString* wert) override
    {
        if (p.Text.contains("packen")) {
            Texte.push_back(p.Text);
            return mrNo;
        }
        return TAlleJa::Show(p, wert);
    }
    TModalResult ShowModal(TCustomForm& form) override
    {
        const bool dialog = dynamic_cast<TBilderLoeschenForm*>(&form) || dynamic_cast<TBilderKopierenForm*>(&form);
        if (!dialog || !Dialog)
            return TAlleJa::ShowModal(form);
        auto fn = std::move(Dialog);
        Dialog = nullptr;
        form.BeginModal();
        fn(form);
        if (form.ModalResult == mrNone)
            form.ModalResult = mrCancel;
        form.CloseModal();
        const TModalResult r = form.ModalResult;
        form.EndModal();
        return r;
    }
    // The texts shown but the question to make the target album.
    std::vector<QString> Meldungen() const
    {
        std::vector<QString> m;
        for (const QString& t : Texte)
            if (!t.contains("jetzt erstellen ?"))
                m.push_back(t);
        return m;
    }
};

// Breaks the run at its k-th entry. `erledigt` counts from outside how many
// entries the run finished (picture files gone, or made in the target
// folder); the run holds the grid's controls still while it walks.
// - Zug: the first move of the album's table once the walk runs and k-1
//   entries are done fails (once): the walk's move onto entry k.
// - Halter: each move of the album's table posts a call; the first that
//   runs while the walk stands before entry k (at its turn of the event
//   loop there) has the holder take the album's index and stop.
class TStoerer {
public:
    TStoerer(const TFall& fall, std::string tabelle, TdkTable* grid, std::function<int()> erledigt,
             TAlbumHalter* halter)
        : stand_(std::make_shared<TStand>())
    {
        stand_->halter = halter;
        const auto davor = [grid, erledigt, k = fall.Eintrag] {
            return grid->ControlsDisabled() && erledigt() == k - 1;
        };
        dbf::SetMoveFaultHook([stand = stand_, fall, tabelle = std::move(tabelle), davor](const std::string& pfad) {
            if (pfad != tabelle || stand->ausgeloest)
                return false;
            if (fall.Stoerung == TStoerung::Zug) {
                stand->ausgeloest = davor();
                return stand->ausgeloest;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [stand, davor] {
                    if (stand->aus || stand->ausgeloest || !davor())
                        return;
                    stand->ausgeloest = true;
                    stand->gesperrt = stand->halter->Sperren() && stand->halter->Anhalten();
                },
                Qt::QueuedConnection);
            return false;
        });
    }
    ~TStoerer()
    {
        dbf::SetMoveFaultHook({});
        stand_->aus = true;
    }
    bool Ausgeloest() const { return stand_->ausgeloest; }
    bool Gesperrt() const { return stand_->gesperrt; }

private:
    struct TStand {
        TAlbumHalter* halter = nullptr;
        bool ausgeloest = false;
        bool gesperrt = false;
        bool aus = false;
    };
    std::shared_ptr<TStand> stand_;
};

class ShownAlbumTest : public MaintenanceTest {
protected:
    // 12 entries, each with its picture in "quelle", shown in the order of
    // the tag SHORTDESC (the reverse of the record order).
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        fs::create_directories(dir / "ziel");
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= kEintraege; ++n) {
            TTestEintrag t{"eintrag" + std::to_string(1000 - n)};
            t.Pfad = Bild("quelle/bild" + std::to_string(n) + ".jpg", 100 + size_t(n)).toStdString();
            e.push_back(t);
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
        form->Einstellungen().Setzen("Sicherheitsabfragen", false);
        FensterZeigen();
        form->DBGridBilderTitleButtonClick(nullptr, "SHORTDESC");
        form->TableBilder->First();
        ASSERT_EQ(Zeilen().rfind("eintrag988 | eintrag989", 0), 0u) << Zeilen();
        // The second view beside it, as the window opens it.
        ASSERT_EQ(form->Album().ZweiteAnsichtOeffnen(), 1);
        ordnung = form->DbeBilder->IndexOrd();
        ASSERT_GT(ordnung, 0);
    }

    std::string Zeilen() { return lxtest::GridZeilen(form->DBGridBilder); }

    // The record shown in grid row `zeile` (0-based) before the run.
    static int SatzInZeile(int zeile) { return kEintraege - zeile; }
    static fs::path Quelle(int satz) { return "quelle/bild" + std::to_string(satz) + ".jpg"; }
    static fs::path Ziel(int satz) { return "ziel/bild" + std::to_string(satz) + ".jpg"; }

    // Entries the run finished, counted from their picture files.
    int Erledigt(TBefehl befehl) const
    {
        int n = 0;
        for (int satz = 1; satz <= kEintraege; ++satz)
            n += befehl == TBefehl::Kopieren ? fs::exists(dir / Ziel(satz)) : !fs::exists(dir / Quelle(satz));
        return n;
    }

    // Sets up the dialog of `befehl` for all shown entries, without a
    // question on the way, and clicks its button.
    void Dialog(TBefehl befehl, TCustomForm& form)
    {
        if (auto* d = dynamic_cast<TBilderLoeschenForm*>(&form)) {
            d->RadioButtonAlleSaetzeLoeschen->SetChecked(true);
            d->CheckBoxBilderMitloeschen->SetChecked(true);
            d->CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(false);
            d->BitBtnDeleteClick(nullptr);
            return;
        }
        auto* d = dynamic_cast<TBilderKopierenForm*>(&form);
        ASSERT_NE(d, nullptr);
        d->RadioButtonAlleSaetzeKopierenVerschieben->SetChecked(true);
        const bool verschieben = befehl == TBefehl::Verschieben;
        (verschieben ? d->RadioButtonVerschieben : d->RadioButtonKopieren)->SetChecked(true);
        d->SetzeCaptions(verschieben ? 2 : 1);
        (verschieben ? d->RadioButtonBilderUndDatensaetzeKopieren : d->RadioButtonNurBilderKopieren)->SetChecked(true);
        d->WasGeaendert();
        d->CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(false);
        d->EditZielDir->SetText(Win(dir / "ziel"));
        d->EditZielDBFName->SetText(kZielAlbum);
        d->BitBtnKopierenVerschieben->Click();
    }

    void Starten(TBefehl befehl, TBenutzer& benutzer)
    {
        benutzer.Dialog = [this, befehl](TCustomForm& f) { Dialog(befehl, f); };
        Application->Guarded(nullptr, [&] {
            if (befehl == TBefehl::Loeschen)
                form->BilderLoeschenClick(nullptr);
            else
                form->BilderKopierenClick(nullptr);
        });
    }

    int ordnung = 0;
};

class DialogStoppedTest : public ShownAlbumTest, public ::testing::WithParamInterface<TFall> {};

// "Bis dahin wurden n von m Einträgen <verb>." as the walk's account says it.
QString ErledigtSatz(int n, const char* verb)
{
    if (n == 0)
        return QStringLiteral("Es wurde kein Eintrag %1.").arg(verb);
    return QStringLiteral("Bis dahin %1 %2 von %3 Einträgen %4.")
        .arg(n == 1 ? "wurde" : "wurden")
        .arg(n)
        .arg(kEintraege)
        .arg(verb);
}

TEST_P(DialogStoppedTest, TheRunSaysOnceWhereItStoppedWhatItDidAndWhy)
{
    const TFall fall = GetParam();
    const int k = fall.Eintrag;
    const int fertig = k - 1;  // entries done before the failing one
    const int satz = SatzInZeile(k - 1);
    const bool halter = fall.Stoerung == TStoerung::Halter;
    const auto vorher = Lesen();
    if (fall.Gefiltert) {
        form->DbeBilder->Query("'eintrag' $ SHORTDESC");
        form->TableBilder->Refresh();
        ASSERT_EQ(form->DbeBilder->QueryRecCount(), uint32_t(kEintraege));
    }

    std::optional<TAlbumHalter> halten;
    if (halter) {
        halten.emplace(File("TEST.DBF"), THalteArt::Spaeter);
        ASSERT_TRUE(halten->Haelt());
    }
    TBenutzer benutzer;
    {
        TSchnelleWartezeit schnell;
        TStoerer stoerer(fall, File("TEST.DBF"), form->TableBilder, [this, &fall] { return Erledigt(fall.Befehl); },
                         halten ? &*halten : nullptr);
        Starten(fall.Befehl, benutzer);
        ASSERT_TRUE(stoerer.Ausgeloest()) << "the run never reached entry " << k;
        if (halter) {
            ASSERT_TRUE(stoerer.Gesperrt()) << "the other program did not take the album's index";
        }
    }
    const std::string zeilenNachher = Zeilen();
    if (halten) {
        EXPECT_EQ(halten->Loslassen(), 0);
    }

    // One message: where, how many, why.
    const std::vector<QString> meldungen = benutzer.Meldungen();
    ASSERT_EQ(meldungen.size(), 1u) << QStringList(meldungen.begin(), meldungen.end()).join(" | ").toStdString();
    const QString text = meldungen.front();
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("(Satz %1), die Bearbeitung wurde abgebrochen!").arg(satz)));
    const char* verb = fall.Befehl == TBefehl::Loeschen      ? "gelöscht"
                       : fall.Befehl == TBefehl::Verschieben ? "verschoben"
                                                             : "kopiert";
    EXPECT_TRUE(text.contains(ErledigtSatz(fertig, verb)));
    switch (fall.Befehl) {
    case TBefehl::Loeschen:
        EXPECT_TRUE(text.contains(fertig == 1 ? QStringLiteral("Es wurde 1 Bilddatei gelöscht.")
                                              : QStringLiteral("Es wurden %1 Bilddateien gelöscht.").arg(fertig)));
        break;
    case TBefehl::Verschieben:
        EXPECT_TRUE(text.contains(QStringLiteral("Verschobene Bilder: %1; in das Ziel-Fotoalbum ZIEL.DBF "
                                                 "übernommene Einträge: %2.")
                                      .arg(fertig)
                                      .arg(fertig + (halter ? 1 : 0))));
        break;
    case TBefehl::Kopieren:
        EXPECT_TRUE(text.contains(QStringLiteral("Kopierte Bilder: %1.").arg(fertig)));
        break;
    }
    if (halter) {
        EXPECT_TRUE(text.contains("Fehler beim Schreiben in das Fotoalbum"));
        EXPECT_TRUE(text.contains("TEST.DBF") && text.contains("von einem anderen Programm"));
    } else {
        EXPECT_TRUE(text.contains("Fehler beim Lesen aus dem Fotoalbum"));
        EXPECT_TRUE(text.contains("lässt sich nicht lesen"));
    }
    EXPECT_FALSE(text.contains("nichts geändert"));
    // The filter stays only where there was one and the album could not be
    // read to lift it.
    EXPECT_EQ(text.contains("Der Filter konnte danach nicht aufgehoben werden"), fall.Gefiltert && halter);

    // The closing steps ran.
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(form->TableBilder->ControlsDisabled());
    EXPECT_EQ(form->DbeBilder->IndexOrd(), ordnung) << "the order was not put back";
    EXPECT_TRUE(form->TableBilder2->Active()) << "the second view was not opened again";
    if (!halter) {
        // The view shows what is left, in its order, and counts it.
        const bool weg = fall.Befehl != TBefehl::Kopieren;
        const int gezeigt = weg ? kEintraege - fertig : kEintraege;
        EXPECT_EQ(zeilenNachher.rfind("eintrag" + std::to_string(1000 - SatzInZeile(weg ? fertig : 0)), 0), 0u)
            << zeilenNachher;
        EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(1)->Text(),
                  QStringLiteral("%1 von %1 Einträge angezeigt").arg(gezeigt));
    }

    // The album and the folders: the first k-1 rows done, the rest as
    // before; the k-th of a move beside the holder was copied, not moved.
    const auto nachher = Lesen();
    ASSERT_GE(nachher.size(), size_t(kEintraege));
    std::vector<std::string> imZiel;
    for (int zeile = 0; zeile < kEintraege; ++zeile) {
        const int n = SatzInZeile(zeile);
        SCOPED_TRACE("entry " + std::to_string(n));
        const bool erledigt = zeile < fertig;
        const bool nurKopiert = halter && fall.Befehl == TBefehl::Verschieben && zeile == fertig;
        const bool entfernt = erledigt && fall.Befehl != TBefehl::Kopieren;
        EXPECT_EQ(nachher[size_t(n - 1)].Geloescht, entfernt);
        if (!entfernt) {
            EXPECT_EQ(nachher[size_t(n - 1)], vorher[size_t(n - 1)]);
        }
        EXPECT_EQ(fs::exists(dir / Quelle(n)), !entfernt);
        EXPECT_EQ(fs::exists(dir / Ziel(n)), fall.Befehl != TBefehl::Loeschen && (erledigt || nurKopiert));
        if ((erledigt || nurKopiert) && fall.Befehl == TBefehl::Verschieben)
            imZiel.push_back(vorher[size_t(n - 1)]["SHORTDESC"]);
    }
    if (fall.Befehl != TBefehl::Loeschen) {
        // The album's full-text index, closed for the target's, is open again.
        EXPECT_GE(form->FtsBilder->NumRecs(), kEintraege);
    }
    if (fall.Befehl == TBefehl::Verschieben) {
        // The target holds the entries it got, in the grid's order, packed,
        // each with its full-text entry.
        form->TableBilder3->Close();
        std::vector<std::string> ziel;
        for (const TSatzStand& s : Lesen((dir / "ziel" / kZielAlbum).string())) {
            EXPECT_FALSE(s.Geloescht) << "the target was not packed";
            ziel.push_back(s["SHORTDESC"]);
        }
        EXPECT_EQ(ziel, imZiel);
        TFts fts(nullptr);
        ASSERT_GT(fts.OpenIndex(Win(dir / "ziel" / "ZIEL.IA"), 20, 0), 0);
        EXPECT_EQ(fts.NumRecs(), int(imZiel.size()));
        fts.Close();
    }
}

std::vector<TFall> Faelle()
{
    std::vector<TFall> faelle;
    for (const int k : {1, kEintraege / 2, kEintraege}) {
        for (const TStoerung s : {TStoerung::Zug, TStoerung::Halter}) {
            faelle.push_back({TBefehl::Loeschen, k, s});
            faelle.push_back({TBefehl::Verschieben, k, s});
        }
        // A copy of the pictures writes nothing into the album: only a move
        // that fails stops it.
        faelle.push_back({TBefehl::Kopieren, k, TStoerung::Zug});
    }
    for (const TStoerung s : {TStoerung::Zug, TStoerung::Halter}) {
        faelle.push_back({TBefehl::Loeschen, kEintraege / 2, s, true});
        faelle.push_back({TBefehl::Verschieben, kEintraege / 2, s, true});
    }
    return faelle;
}

INSTANTIATE_TEST_SUITE_P(Stellen, DialogStoppedTest, ::testing::ValuesIn(Faelle()), FallName);

// ---------------------------------------------------------------------------
// The target album: taken by another program, or its full-text file failing
// ---------------------------------------------------------------------------

// The target album ZIEL.DBF made in "ziel" with its index, as a copy before
// made it.
void ZielAnlegen(TMainForm& form, const std::filesystem::path& ordner)
{
    const QString win = *LinuxToWin(QString::fromStdString(ordner.string())) + "\\";
    form.ErzeugeBilderDatenbank(win, kZielAlbum);
    TAlleJa antworten;
    form.Album().ZielOeffnen(TAlbumDateien(win, kZielAlbum));
    form.Album().ZielSchliessen();
}

// The copy dialog set up to copy or move the pictures and entries of all
// shown entries into ZIEL.DBF in "ziel", nothing asked on the way; its
// button clicked.
void MitEintraegenStarten(TBilderKopierenForm& d, bool verschieben, const QString& zielOrdner)
{
    d.RadioButtonAlleSaetzeKopierenVerschieben->SetChecked(true);
    (verschieben ? d.RadioButtonVerschieben : d.RadioButtonKopieren)->SetChecked(true);
    d.SetzeCaptions(verschieben ? 2 : 1);
    d.RadioButtonBilderUndDatensaetzeKopieren->SetChecked(true);
    d.WasGeaendert();
    d.CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(false);
    d.EditZielDir->SetText(zielOrdner);
    d.EditZielDBFName->SetText(kZielAlbum);
    d.BitBtnKopierenVerschieben->Click();
}

// "Bilder und Einträge kopieren" of the shown entries into ZIEL.DBF, whose
// index another program takes before the sixth entry and keeps (it is
// stopped there). The pictures go into the target folder first and the
// entries only after the pictures were synced: the first entry the target
// refuses stops the run there, and the copies that no entry names are
// taken back. The one message says where the run stopped and why in the
// program's words, never that nothing was changed, and counts only what
// stayed in the target: as many pictures as the target folder holds, as
// many entries as the target album shows.
TEST_F(ShownAlbumTest, ACopyIntoATargetTakenByAnotherProgramCountsWhatStayed)
{
    constexpr int k = kEintraege / 2;
    ZielAnlegen(*form, dir / "ziel");
    TAlbumHalter halter((dir / "ziel" / kZielAlbum).string(), THalteArt::Spaeter);
    ASSERT_TRUE(halter.Haelt());
    TBenutzer benutzer;
    int kopiert = -1, eintraege = -1;
    benutzer.Dialog = [&](TCustomForm& f) {
        auto* d = dynamic_cast<TBilderKopierenForm*>(&f);
        ASSERT_NE(d, nullptr);
        MitEintraegenStarten(*d, false, Win(dir / "ziel"));
        kopiert = d->BilderKopiert;
        eintraege = d->EintraegeKopiert;
    };
    {
        TSchnelleWartezeit schnell;
        TStoerer stoerer({TBefehl::Kopieren, k, TStoerung::Halter}, File("TEST.DBF"), form->TableBilder,
                         [this] { return Erledigt(TBefehl::Kopieren); }, &halter);
        Application->Guarded(nullptr, [&] { form->BilderKopierenClick(nullptr); });
        ASSERT_TRUE(stoerer.Ausgeloest()) << "the run never reached entry " << k;
        ASSERT_TRUE(stoerer.Gesperrt()) << "the other program did not take the target's index";
    }
    EXPECT_EQ(halter.Loslassen(), 0);

    // Nothing stayed: the target refused the first row's entry, and no
    // picture copy is left that no entry names.
    EXPECT_EQ(Erledigt(TBefehl::Kopieren), 0);
    EXPECT_EQ(kopiert, 0);
    EXPECT_EQ(eintraege, 0);
    form->TableBilder3->Close();
    std::vector<std::string> imZiel;
    for (const TSatzStand& s : Lesen((dir / "ziel" / kZielAlbum).string()))
        if (!s.Geloescht && !s["SHORTDESC"].empty())
            imZiel.push_back(s["SHORTDESC"]);
    EXPECT_EQ(imZiel, std::vector<std::string>{});

    const std::vector<QString> meldungen = benutzer.Meldungen();
    ASSERT_EQ(meldungen.size(), 1u) << QStringList(meldungen.begin(), meldungen.end()).join(" | ").toStdString();
    const QString& text = meldungen.front();
    SCOPED_TRACE(text.toStdString());
    // The entry is named by its picture, never by its record number.
    const QString bild = Win(dir / Quelle(SatzInZeile(0)));
    EXPECT_TRUE(text.startsWith("Der Eintrag des Bildes " + bild + " konnte nicht in das Ziel-Fotoalbum"));
    EXPECT_TRUE(text.contains("Die Bearbeitung wurde beim Eintrag des Bildes " + bild + " abgebrochen."));
    EXPECT_FALSE(text.contains("Satz")) << "a record number is named";
    EXPECT_TRUE(text.contains(ErledigtSatz(0, "kopiert")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Kopierte Bilder: 0; in das Ziel-Fotoalbum ZIEL.DBF übernommene Einträge: 0.")));
    EXPECT_TRUE(text.contains("von einem anderen Programm"));
    EXPECT_FALSE(text.contains("nichts geändert"));
}

// A full disk under the full-text files of one album: SQLite's default file
// system is wrapped, and while `voll` answers true every write to a file
// whose name holds `name` (the index and its log) fails as a full disk
// fails it. The wrapper stays registered for the rest of the program (the
// files opened through it may outlive a test); a test makes it the default
// for the connections opened meanwhile.
class TVolleVolltextPlatte {
public:
    TVolleVolltextPlatte(std::string name, std::function<bool()> voll)
    {
        Stand& s = stand();
        s.name = std::move(name);
        s.voll = std::move(voll);
        s.fehlschlaege = 0;
        sqlite3_vfs_register(&s.vfs, 1);
    }
    ~TVolleVolltextPlatte()
    {
        Stand& s = stand();
        sqlite3_vfs_register(s.echt, 1);
        s.voll = nullptr;
    }
    TVolleVolltextPlatte(const TVolleVolltextPlatte&) = delete;
    TVolleVolltextPlatte& operator=(const TVolleVolltextPlatte&) = delete;
    int Fehlschlaege() const { return stand().fehlschlaege; }

private:
    struct Datei {
        sqlite3_file basis;
        sqlite3_file* echt;
        bool beobachtet;
    };
    struct Stand {
        sqlite3_vfs* echt = nullptr;
        sqlite3_vfs vfs{};
        sqlite3_io_methods methoden{};
        std::string name;
        std::function<bool()> voll;
        int fehlschlaege = 0;
    };
    static sqlite3_file* E(sqlite3_file* f) { return reinterpret_cast<Datei*>(f)->echt; }
    static Stand& stand()
    {
        static Stand s = [] {
            Stand n;
            n.echt = sqlite3_vfs_find(nullptr);
            n.vfs = *n.echt;
            n.vfs.zName = "lxtest-volle-platte";
            n.vfs.szOsFile = int(sizeof(Datei)) + n.echt->szOsFile;
            n.vfs.pNext = nullptr;
            n.vfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* aus) {
                Stand& st = stand();
                auto* d = reinterpret_cast<Datei*>(f);
                d->echt = reinterpret_cast<sqlite3_file*>(d + 1);
                d->beobachtet = name && std::string(name).find(st.name) != std::string::npos;
                const int rc = st.echt->xOpen(st.echt, name, d->echt, flags, aus);
                d->basis.pMethods = rc == SQLITE_OK && d->echt->pMethods ? &st.methoden : nullptr;
                return rc;
            };
            n.vfs.xDelete = [](sqlite3_vfs*, const char* z, int s) { return stand().echt->xDelete(stand().echt, z, s); };
            n.vfs.xAccess = [](sqlite3_vfs*, const char* z, int f, int* r) {
                return stand().echt->xAccess(stand().echt, z, f, r);
            };
            n.vfs.xFullPathname = [](sqlite3_vfs*, const char* z, int m, char* o) {
                return stand().echt->xFullPathname(stand().echt, z, m, o);
            };
            n.vfs.xDlOpen = [](sqlite3_vfs*, const char* z) { return stand().echt->xDlOpen(stand().echt, z); };
            n.vfs.xDlError = [](sqlite3_vfs*, int m, char* o) { stand().echt->xDlError(stand().echt, m, o); };
            n.vfs.xDlSym = [](sqlite3_vfs*, void* h, const char* z) { return stand().echt->xDlSym(stand().echt, h, z); };
            n.vfs.xDlClose = [](sqlite3_vfs*, void* h) { stand().echt->xDlClose(stand().echt, h); };
            n.vfs.xRandomness = [](sqlite3_vfs*, int m, char* o) { return stand().echt->xRandomness(stand().echt, m, o); };
            n.vfs.xSleep = [](sqlite3_vfs*, int us) { return stand().echt->xSleep(stand().echt, us); };
            n.vfs.xCurrentTime = [](sqlite3_vfs*, double* t) { return stand().echt->xCurrentTime(stand().echt, t); };
            n.vfs.xGetLastError = [](sqlite3_vfs*, int m, char* o) {
                return stand().echt->xGetLastError(stand().echt, m, o);
            };
            n.vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) {
                return stand().echt->xCurrentTimeInt64(stand().echt, t);
            };
            n.vfs.xSetSystemCall = nullptr;
            n.vfs.xGetSystemCall = nullptr;
            n.vfs.xNextSystemCall = nullptr;
            n.vfs.iVersion = 2;
            sqlite3_io_methods& m = n.methoden;
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return E(f)->pMethods->xClose(E(f)); };
            m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return E(f)->pMethods->xRead(E(f), b, n, o); };
            m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                Stand& st = stand();
                if (reinterpret_cast<Datei*>(f)->beobachtet && st.voll && st.voll()) {
                    ++st.fehlschlaege;
                    return SQLITE_FULL;
                }
                return E(f)->pMethods->xWrite(E(f), b, n, o);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return E(f)->pMethods->xTruncate(E(f), s); };
            m.xSync = [](sqlite3_file* f, int fl) { return E(f)->pMethods->xSync(E(f), fl); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return E(f)->pMethods->xFileSize(E(f), s); };
            m.xLock = [](sqlite3_file* f, int l) { return E(f)->pMethods->xLock(E(f), l); };
            m.xUnlock = [](sqlite3_file* f, int l) { return E(f)->pMethods->xUnlock(E(f), l); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return E(f)->pMethods->xCheckReservedLock(E(f), r); };
            m.xFileControl = [](sqlite3_file* f, int op, void* a) { return E(f)->pMethods->xFileControl(E(f), op, a); };
            m.xSectorSize = [](sqlite3_file* f) { return E(f)->pMethods->xSectorSize(E(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) { return E(f)->pMethods->xDeviceCharacteristics(E(f)); };
            m.xShmMap = [](sqlite3_file* f, int p, int g, int x, void volatile** a) {
                return E(f)->pMethods->xShmMap(E(f), p, g, x, a);
            };
            m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return E(f)->pMethods->xShmLock(E(f), o, n, fl); };
            m.xShmBarrier = [](sqlite3_file* f) { E(f)->pMethods->xShmBarrier(E(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int d) { return E(f)->pMethods->xShmUnmap(E(f), d); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                return E(f)->pMethods->xFetch(E(f), o, n, p);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return E(f)->pMethods->xUnfetch(E(f), o, p); };
            return n;
        }();
        return s;
    }
};

// "Bilder und Einträge verschieben" of the shown entries into a new album
// on a disk that is full for a moment: the full-text entry of the sixth
// entry cannot be written. No box comes in the middle of the run; the
// entry is marked beside the index (where even that fails, the message
// says so), the run goes on, and the closing message names it. The target's
// index holds every moved entry in the end: a later write of the index puts
// the entry before it.
class TargetFullTextFailsTest : public ShownAlbumTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TargetFullTextFailsTest, NoBoxInTheRunAndTheClosingMessageNamesTheEntry)
{
    const bool markierbar = GetParam();
    constexpr int k = kEintraege / 2;
    // The marks beside the index cannot be written where a folder has
    // their name.
    if (!markierbar)
        fs::create_directories(dir / "ziel" / "ZIEL.IA-pending");
    const auto imZiel = [this] {
        int n = 0;
        for (int satz = 1; satz <= kEintraege; ++satz)
            n += fs::exists(dir / Ziel(satz));
        return n;
    };
    TBenutzer benutzer;
    benutzer.Dialog = [&](TCustomForm& f) {
        auto* d = dynamic_cast<TBilderKopierenForm*>(&f);
        ASSERT_NE(d, nullptr);
        MitEintraegenStarten(*d, true, Win(dir / "ziel"));
    };
    int fehlschlaege = 0;
    {
        // Full while the k-th picture is the last one copied.
        TVolleVolltextPlatte platte("ZIEL.IA", [&] { return imZiel() == k; });
        Application->Guarded(nullptr, [&] { form->BilderKopierenClick(nullptr); });
        fehlschlaege = platte.Fehlschlaege();
    }
    ASSERT_GT(fehlschlaege, 0) << "the full-text file of the target never failed";
    EXPECT_EQ(imZiel(), kEintraege);

    const std::vector<QString> meldungen = benutzer.Meldungen();
    const std::string alle = QStringList(meldungen.begin(), meldungen.end()).join(" | ").toStdString();
    for (const QString& t : meldungen)
        EXPECT_FALSE(t.contains("Fehler beim Hinzufügen eines neuen Schlüssels für Volltextsuche")) << alle;
    ASSERT_FALSE(meldungen.empty());
    const QString& schluss = meldungen.back();
    EXPECT_TRUE(schluss.startsWith("Verarbeitung abgeschlossen (")) << alle;
    const QString album = Win(dir / "ziel" / kZielAlbum);
    EXPECT_TRUE(schluss.contains(
        markierbar ? QStringLiteral("Der Volltexteintrag von 1 Eintrag des Fotoalbums %1 konnte nicht geschrieben "
                                    "werden; er wird nachgetragen")
                         .arg(album)
                   : QStringLiteral("Bei 1 Eintrag des Fotoalbums %1 konnte der Volltexteintrag weder geschrieben "
                                    "noch für später vorgemerkt werden")
                         .arg(album)))
        << alle;

    // Every moved entry is in the target, and found in its index.
    form->TableBilder3->Close();
    std::vector<std::string> ziel;
    for (const TSatzStand& s : Lesen((dir / "ziel" / kZielAlbum).string()))
        ziel.push_back(s["SHORTDESC"]);
    ASSERT_EQ(ziel.size(), size_t(kEintraege));
    EXPECT_EQ(lxtest::VolltextEintraege(dir / "ziel" / "ZIEL.IA"), kEintraege);
    for (size_t n = 0; n < ziel.size(); ++n)
        EXPECT_EQ(lxtest::VolltextSaetze(dir / "ziel" / "ZIEL.IA", ziel[n].c_str()), std::vector<int>{int(n) + 1})
            << ziel[n];
}

INSTANTIATE_TEST_SUITE_P(Marken, TargetFullTextFailsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Vorgemerkt" : "NichtVorgemerkt");
                         });

// A walk without a window of its own.
class TStilleAnzeige : public TLaufAnzeige {
public:
    void Fortschritt(int, int) override {}
    void Verbergen() override {}
    bool Abbruch() override { return false; }
    void AbbruchVerbraucht() override {}
};

// The walk frame with the album's dataset following the walk under the
// shown grid, whose dataset reads rows around each entry: every step runs
// with the album's engine area on its entry, as the engine calls of a step
// (a delete, a replace) expect.
TEST_F(ShownAlbumTest, WithTheDatasetFollowingEachStepFindsTheAreaOnItsEntry)
{
    TEintragsLauf lauf(form->BereichBilder(), form->Dienste());
    lauf.Beginnen();
    std::vector<uint32_t> saetze;
    ASSERT_TRUE(lauf.Angezeigte(saetze));
    ASSERT_EQ(saetze.size(), size_t(kEintraege));
    std::vector<uint32_t> gesehen;
    TStilleAnzeige anzeige;
    {
        TEintragsLauf::TAnzeigeRuht ruht(lauf, "Test");
        EXPECT_EQ(lauf.Abarbeiten(
                      anzeige, saetze, {},
                      [&] {
                          gesehen.push_back(dbe_RecNo());
                          return TLaufSchritt::Unveraendert;
                      },
                      {true, true}),
                  TLaufEnde::Fertig);
    }
    EXPECT_EQ(gesehen, saetze);
}

// ---------------------------------------------------------------------------
// Moving a picture only: the entry follows it, whatever write fails
// ---------------------------------------------------------------------------

// The writes of the album's files (table, index, memo) while a picture is
// moved: writes and syncs. Those after the last fail nothing.
constexpr int kVerschiebenSchreibt = 10;

struct TSchreibFall {
    bool Alle;  // a run over the shown entries (one is shown), else the current entry
    int Fehlschlag;  // the write (or sync) of the album's files that fails
};

class MovedPictureTest : public ShownAlbumTest, public ::testing::WithParamInterface<TSchreibFall> {};

// "Nur Bilder verschieben" of entry 12 (the grid's first row) into "ziel",
// its n-th write to the album's files failing (the disk full, the medium
// gone). Whatever fails, the entry names a picture that is there, and a
// picture that was copied is deleted only when the entry surely names its
// source: after a failure the picture stays where the entry says, the copy
// goes when the entry still names the source and stays when it may name the
// copy, and one message says what failed. When no write failed the picture
// moved and its entry names it; on the same medium the entry's medium name
// and id stay as they were.
TEST_P(MovedPictureTest, TheEntryNamesThePictureWhateverWriteFails)
{
    const TSchreibFall fall = GetParam();
    if (fall.Alle) {
        form->DbeBilder->Query("SHORTDESC = 'eintrag988'");
        form->TableBilder->Refresh();
    }
    ASSERT_EQ(form->DbeBilder->RecNo(), 12u);
    const fs::path quelle = dir / Quelle(12), ziel = dir / Ziel(12);
    const std::string quelleWin = Win(quelle).toStdString(), zielWin = Win(ziel).toStdString();
    const TSatzStand vorher = Lesen().at(11);
    ASSERT_EQ(vorher["PFAD"], quelleWin);

    bool ausgeloest = false;
    TBenutzer benutzer;
    benutzer.Dialog = [&](TCustomForm& f) {
        auto* d = dynamic_cast<TBilderKopierenForm*>(&f);
        ASSERT_NE(d, nullptr);
        (fall.Alle ? d->RadioButtonAlleSaetzeKopierenVerschieben : d->RadioButtonNurSelektiertenSatzKopierenVerschieben)
            ->SetChecked(true);
        d->RadioButtonVerschieben->SetChecked(true);
        d->SetzeCaptions(2);
        d->RadioButtonNurBilderKopieren->SetChecked(true);
        d->WasGeaendert();
        d->CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(false);
        d->EditZielDir->SetText(Win(dir / "ziel"));
        int schreibt = 0;
        dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string& pfad) {
            if (op != dbf::IoOp::Write && op != dbf::IoOp::Sync)
                return false;
            if (!SeamDatei(pfad, "TEST.DBF") && !SeamDatei(pfad, "TEST.CDX") && !SeamDatei(pfad, "TEST.FPT"))
                return false;
            const bool jetzt = ++schreibt == fall.Fehlschlag;
            ausgeloest = ausgeloest || jetzt;
            return jetzt;
        });
        d->BitBtnKopierenVerschieben->Click();
        dbf::SetIoFaultHook({});
    };
    Application->Guarded(nullptr, [&] { form->BilderKopierenClick(nullptr); });
    dbf::SetIoFaultHook({});
    if (fall.Fehlschlag > kVerschiebenSchreibt) {
        EXPECT_FALSE(ausgeloest) << "the move writes more than " << kVerschiebenSchreibt << " times";
    }

    std::vector<QString> meldungen;
    for (const QString& t : benutzer.Texte)
        if (!t.startsWith("Verarbeitung abgeschlossen"))
            meldungen.push_back(t);
    const QString alle = QStringList(meldungen.begin(), meldungen.end()).join(" | ");
    SCOPED_TRACE(alle.toStdString());
    form->TableBilder->Close();
    const TSatzStand eintrag = Lesen().at(11);
    const std::string pfad = eintrag["PFAD"];
    EXPECT_TRUE(pfad == quelleWin || pfad == zielWin) << pfad;
    // The picture is where its entry says.
    EXPECT_TRUE(fs::exists(pfad == zielWin ? ziel : quelle)) << "the entry names a picture that is not there";
    EXPECT_EQ(eintrag["LABELKENNU"], vorher["LABELKENNU"]);
    EXPECT_EQ(eintrag["LABEL"], vorher["LABEL"]);
    // A write the engine could do again (a page of the index, written
    // once more at the commit) lets the move go through; a run that moved
    // its entry and then failed to commit says so.
    if (!fs::exists(quelle)) {
        EXPECT_EQ(pfad, zielWin);
        if (!meldungen.empty()) {
            EXPECT_TRUE(fall.Alle && ausgeloest);
            ASSERT_EQ(meldungen.size(), 1u);
            EXPECT_TRUE(meldungen.front().startsWith("Fehler beim Schreiben in das Fotoalbum (Satz 12)"));
            EXPECT_TRUE(meldungen.front().contains("Bis dahin wurde 1 von 1 Einträgen verschoben."));
        }
        return;
    }
    EXPECT_TRUE(ausgeloest) << "the move stopped without a failure";
    // The move stopped: one message names the failure. The copy went when
    // the entry still names the source; when the entry may name the copy it
    // stays (and the message says so).
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_TRUE(meldungen.front().startsWith(fall.Alle ? "Fehler beim Schreiben in das Fotoalbum (Satz 12)"
                                                       : "Fehler beim Speichern des neuen Pfades"));
    EXPECT_FALSE(meldungen.front().contains("nichts geändert"));
    if (pfad == quelleWin) {
        EXPECT_FALSE(fs::exists(ziel)) << "a copy that no entry names was left";
    } else {
        EXPECT_TRUE(meldungen.front().contains(
            QStringLiteral("Die Kopie %1 bleibt erhalten, da ihr Eintrag nicht mehr sicher auf %2 zeigt")
                .arg(Win(ziel), Win(quelle))));
    }
}

std::vector<TSchreibFall> SchreibFaelle()
{
    std::vector<TSchreibFall> faelle;
    for (const bool alle : {false, true})
        for (int n = 1; n <= kVerschiebenSchreibt + 1; ++n)
            faelle.push_back({alle, n});
    return faelle;
}

INSTANTIATE_TEST_SUITE_P(Schreiben, MovedPictureTest, ::testing::ValuesIn(SchreibFaelle()),
                         [](const ::testing::TestParamInfo<TSchreibFall>& info) {
                             return std::string(info.param.Alle ? "Alle" : "Einer") + "_Schreiben" +
                                    std::to_string(info.param.Fehlschlag);
                         });

}  // namespace


namespace {

// With every message wanted and the processing time shown, a move of the
// shown entries into a new album: the notice that the new album's index was
// built comes before the run (as its opening has it). A run that stops at
// its sixth entry says so in its one message, with no notice of the
// target's pack before it; a run that goes through tells of the pack, then
// asks to register the target and ends with its closing message.
TEST_F(ShownAlbumTest, WithAllMessagesOnlyARunThatWentThroughTellsOfItsPack)
{
    form->ProgrammOptionen()->CheckBoxAlleMeldungen = true;
    form->ProgrammOptionen()->CheckBoxBearbeitungszeitAnzeigen = true;
    {
        TBenutzer benutzer;
        TStoerer stoerer({TBefehl::Verschieben, kEintraege / 2, TStoerung::Zug}, File("TEST.DBF"), form->TableBilder,
                         [this] { return Erledigt(TBefehl::Verschieben); }, nullptr);
        Starten(TBefehl::Verschieben, benutzer);
        ASSERT_TRUE(stoerer.Ausgeloest());
        const std::vector<QString> texte = benutzer.Meldungen();
        const std::string alle = QStringList(texte.begin(), texte.end()).join(" | ").toStdString();
        ASSERT_EQ(texte.size(), 2u) << alle;
        EXPECT_EQ(texte[0], "Bilder-Indexdatei neu aufgebaut !");
        EXPECT_TRUE(texte[1].startsWith("Fehler beim Lesen aus dem Fotoalbum (Satz 7)")) << alle;
    }
    // The entries left, moved into the same album, which exists now.
    TBenutzer benutzer;
    Starten(TBefehl::Verschieben, benutzer);
    const std::vector<QString> texte = benutzer.Meldungen();
    const std::string alle = QStringList(texte.begin(), texte.end()).join(" | ").toStdString();
    ASSERT_EQ(texte.size(), 5u) << alle;
    EXPECT_TRUE(texte[0].startsWith("Bearbeitungszeit = ")) << alle;
    EXPECT_TRUE(texte[1].contains("packen")) << alle;
    EXPECT_EQ(texte[2], "Ziel-Fotoalbum in den Fotoalbum-Manager eintragen ?");
    EXPECT_EQ(texte[3], "Geben Sie eine kurze Beschreibung ein");  // the manager's row
    EXPECT_TRUE(texte[4].startsWith("Verarbeitung abgeschlossen (")) << alle;
}

}  // namespace

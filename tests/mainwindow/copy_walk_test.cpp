// Copying the shown entries into a new album ("In neues Fotoalbum
// kopieren", and the full-text filter's "Gefundene kopieren") through the
// main window: it copies exactly the rows the grid shows, in the grid's
// order, whatever order, filter, query bits or scope the view has; a copy
// that stops at its first, a middle or its last entry (a move of the open
// album fails, or another program takes the target's index and is stopped
// there) says in one message how many entries it copied, where and why, and
// leaves the target finished for what was copied: each entry whole with its
// note and thumbnail, a full-text entry per record, packed when nothing
// holds it. Its closing steps (cursor, grid, controls, the open album's
// full-text index) run on every way out. Albums are read back by record
// number in an area of their own.
#include "maintenance_fixture.h"

#include "grid_ansichten.h"

#include "album_dateien_lesen.h"
#include "album_halter.h"
#include "zuege.h"

#include "platform/data/dataset.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/forms.h"

#include <map>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lxtest::Memo;

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TNachZuegen;
using lxtest::TSchnelleWartezeit;
using lxtest::TZugFehler;

std::string Notiz(const std::string& kurz) { return "Notiz zu " + kurz + " \xe4\xf6\xfc"; }

std::string Vorschau(int n)
{
    std::string bytes = "BM";
    for (int i = 0; i < 200 + n * 11; ++i)
        bytes += static_cast<char>((i * 13 + n) % 256);  // zero bytes included
    return bytes;
}

// One entry of the target as read back.
struct TZielEintrag {
    bool Geloescht = false;
    std::string Kurz;
    std::string Notiz;
    std::string Vorschau;
};

// Every record of an album by record number, read in an area of its own.
std::vector<TZielEintrag> AlbumLesen(const std::string& datei)
{
    std::vector<TZielEintrag> eintraege;
    const uint16_t vorher = dbe_WorkArea(nullptr);
    const uint16_t area = dbe_Use(datei.c_str(), "ZIELLESEN", DBE_SHARED, DBE_TYPE_FOX);
    EXPECT_NE(area, 0) << dbe_LastError();
    if (area == 0)
        return eintraege;
    dbe_SetOrder(0);
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
        dbe_Go(n);
        eintraege.push_back({dbe_Deleted() != 0, dbe_GetTrimString("SHORTDESC"), Memo("NOTIZ"), Memo("VORSCHAU")});
    }
    dbe_Close();
    dbe_Select(vorher);
    return eintraege;
}

// The full-text entries of a word in an album's index file, as record
// numbers; none when it cannot be opened.
std::vector<int> VolltextTreffer(const QString& ia, const QString& wort, int* eintraege = nullptr)
{
    std::vector<int> treffer;
    TFts fts(nullptr);
    if (fts.OpenIndex(ia, 20, 0) <= 0)
        return treffer;
    if (eintraege)
        *eintraege = fts.NumRecs();
    if (fts.SetQuery(wort.toLatin1()) > 0)
        for (int r = fts.NextRec(); r > 0; r = fts.NextRec())
            treffer.push_back(r);
    fts.Close();
    return treffer;
}

// Answers the copy's prompts as a user would: Yes to copying the found
// entries, the target file in the file dialog, Yes to creating it, No to
// registering it; keeps the messages (every prompt but these) and counts
// the registration questions.
class TKopierAntworten : public TPromptService {
public:
    explicit TKopierAntworten(QString ziel) : ziel_(std::move(ziel)) { vorher_ = SetPromptService(this); }
    ~TKopierAntworten() override { SetPromptService(vorher_); }
    int Show(const TPrompt& p, QString* wert) override
    {
        if (p.Kind == TPromptKind::OpenFile) {
            if (wert)
                *wert = ziel_;
            return mrOk;
        }
        if (p.Text.contains("jetzt erstellen ?") || p.Text.contains("Gefundene Bilder in neues Fotoalbum kopieren ?"))
            return mrYes;
        if (p.Text.contains("Fotoalben-Manager eintragen ?")) {
            ++Anmeldefragen;
            return mrNo;
        }
        Meldungen << p.Text;
        return p.Kind == TPromptKind::Dialog ? mrNo : mrOk;
    }
    TModalResult ShowModal(TCustomForm&) override { return mrCancel; }
    std::string Text() const { return Meldungen.join(" | ").toStdString(); }

    QStringList Meldungen;
    int Anmeldefragen = 0;

private:
    QString ziel_;
    TPromptService* vorher_;
};

class CopyWalkTest : public MaintenanceTest {
protected:
    std::string Ziel() const { return File("ziel/ZIEL.DBF"); }
    QString ZielWin() const { return Win(dir / "ziel") + "\\ZIEL.DBF"; }
    QString ZielIa() const { return Win(dir / "ziel") + "\\ZIEL.IA"; }

    // The rows the grid's dataset delivers, from its first to its last, as
    // record numbers; the dataset back on its first row.
    std::vector<uint32_t> GridSaetze()
    {
        std::vector<uint32_t> saetze;
        TDataSet* t = form->TableBilder;
        for (t->First(); !t->Eof(); t->Next())
            saetze.push_back(form->DbeBilder->RecNo());
        t->First();
        return saetze;
    }

    // The command is over: cursor, controls, the grid and the open album's
    // full-text index are back.
    void IstZurueck()
    {
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_FALSE(form->TableBilder->ControlsDisabled());
        EXPECT_TRUE(form->PanelBilderGrid->Visible());
        EXPECT_GE(form->FtsBilder->NumRecs(), 0) << "the open album's full-text index is closed";
    }

    // The target holds as its first records the copies of `kurz`, in that
    // order, each whole, then `fremde` records another program appended;
    // its full-text index has an entry per copy and finds each copy at its
    // record.
    void ZielHaelt(const std::vector<std::string>& kurz, size_t fremde = 0)
    {
        const auto ziel = AlbumLesen(Ziel());
        ASSERT_EQ(ziel.size(), kurz.size() + fremde);
        for (size_t i = 0; i < kurz.size(); ++i) {
            SCOPED_TRACE("target record " + std::to_string(i + 1));
            EXPECT_FALSE(ziel[i].Geloescht);
            EXPECT_EQ(ziel[i].Kurz, kurz[i]);
            EXPECT_EQ(ziel[i].Notiz, Notiz(kurz[i]));
            EXPECT_EQ(ziel[i].Vorschau, vorschauen.at(kurz[i]));
        }
        int eintraege = -1;
        for (size_t i = 0; i < kurz.size(); ++i)
            EXPECT_EQ(VolltextTreffer(ZielIa(), QString::fromStdString(kurz[i] + " "), &eintraege),
                      std::vector<int>{int(i) + 1})
                << kurz[i];
        if (!kurz.empty()) {
            EXPECT_EQ(eintraege, int(kurz.size()));
        }
    }

    // The short descriptions of the source's records.
    std::vector<std::string> Kurz(const std::vector<uint32_t>& saetze)
    {
        const auto s = Lesen();
        std::vector<std::string> kurz;
        for (uint32_t n : saetze)
            kurz.push_back(s.at(n - 1)["SHORTDESC"]);
        return kurz;
    }

    void EintraegeAnlegen(const std::vector<TTestEintrag>& eintraege)
    {
        std::vector<TTestEintrag> e = eintraege;
        for (size_t i = 0; i < e.size(); ++i) {
            e[i].Notiz = Notiz(e[i].ShortDesc);
            e[i].Vorschau = Vorschau(int(i) + 1);
            vorschauen[e[i].ShortDesc] = e[i].Vorschau;
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
        form->ProgrammOptionen()->CheckBoxVorschauBilderAlsBlobSpeichern = true;
    }

    std::map<std::string, std::string> vorschauen;
};

// ---------------------------------------------------------------------------
// Exactly the grid's rows
// ---------------------------------------------------------------------------

constexpr int kSichtbar = 30;

using lxtest::kAnsichten;
using lxtest::TAnsicht;

// Entry n is deleted when n % 5 == 0 (the album of grid_ansichten.h).
bool Geloescht(int n) { return lxtest::AnsichtGeloescht(n); }

class CopyShownRowsTest : public CopyWalkTest, public ::testing::WithParamInterface<TAnsicht> {
protected:
    void SetUp() override
    {
        CopyWalkTest::SetUp();
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= kSichtbar; ++n) {
            TTestEintrag t{std::string("b").append(std::to_string(100 - n))};
            t.Zugriff = n % 3 != 0;
            t.Geloescht = Geloescht(n);
            e.push_back(t);
        }
        EintraegeAnlegen(e);
    }
};

// The target holds the grid's rows, in the grid's order, each whole, and
// nothing else; the open album is unchanged.
TEST_P(CopyShownRowsTest, TheCopyTakesExactlyTheGridsRowsInItsOrder)
{
    GetParam().Setzen(*form);
    const std::vector<uint32_t> zeilen = GridSaetze();
    ASSERT_FALSE(zeilen.empty());
    for (uint32_t n : zeilen)
        EXPECT_FALSE(Geloescht(int(n))) << "the deleted entry " << n << " is a row";
    const auto vorher = Lesen();
    {
        TKopierAntworten antworten(ZielWin());
        form->KopiereSaetzeInNeuesFotoalbum();
        EXPECT_TRUE(antworten.Meldungen.isEmpty()) << antworten.Text();
        EXPECT_EQ(antworten.Anmeldefragen, 1);
    }
    IstZurueck();
    EXPECT_TRUE(Lesen() == vorher) << "the open album changed";
    EXPECT_EQ(GridSaetze(), zeilen) << "the view changed";
    form->TableBilder3->Close();
    ZielHaelt(Kurz(zeilen));
}

INSTANTIATE_TEST_SUITE_P(Views, CopyShownRowsTest, ::testing::ValuesIn(kAnsichten),
                         [](const auto& info) { return std::string(info.param.Name); });

// A view that shows no entry copies none: the new album is made, empty,
// and nothing is reported but the question to register it.
TEST_F(CopyShownRowsTest, AViewWithoutRowsGivesAnEmptyAlbum)
{
    form->DbeBilder->Query("'zz' $ SHORTDESC");
    form->TableBilder->Refresh();
    ASSERT_TRUE(GridSaetze().empty());
    {
        TKopierAntworten antworten(ZielWin());
        form->KopiereSaetzeInNeuesFotoalbum();
        EXPECT_TRUE(antworten.Meldungen.isEmpty()) << antworten.Text();
        EXPECT_EQ(antworten.Anmeldefragen, 1);
    }
    IstZurueck();
    form->TableBilder3->Close();
    ZielHaelt({});
}

// "Gefundene kopieren": after a full-text filter the user lets the hits go
// into a new album; exactly the hits arrive.
TEST_F(CopyWalkTest, TheFoundEntriesOfAFullTextFilterReachANewAlbum)
{
    std::vector<TTestEintrag> e;
    for (int n = 1; n <= 12; ++n)
        e.push_back({std::string(n % 4 == 1 ? "Sonne" : "Regen").append(std::to_string(n))});
    e[8].Geloescht = true;  // "Sonne9": a hit of the index, but no entry
    EintraegeAnlegen(e);
    form->ProgrammOptionen()->SetBool("GefundeneBilderKopieren", true);
    {
        TKopierAntworten antworten(ZielWin());
        form->edSearch->SetText("sonne");
        form->ButFiltClick(nullptr);
        EXPECT_TRUE(antworten.Meldungen.isEmpty()) << antworten.Text();
        EXPECT_EQ(antworten.Anmeldefragen, 1);
    }
    const std::vector<uint32_t> zeilen = GridSaetze();
    EXPECT_EQ(std::set<uint32_t>(zeilen.begin(), zeilen.end()), (std::set<uint32_t>{1, 5}));
    IstZurueck();
    form->TableBilder3->Close();
    ZielHaelt(Kurz(zeilen));
}

// An album open read-only (its files write-protected, as on a CD) is only
// read by the copy: its entries reach the new album, and its files stay as
// they were.
TEST_F(CopyWalkTest, AReadOnlyAlbumIsCopiedAndStaysAsItWas)
{
    std::vector<TTestEintrag> e;
    for (int n = 1; n <= 6; ++n)
        e.push_back({std::string("schutz").append(std::to_string(n))});
    e[2].Geloescht = true;
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].Notiz = Notiz(e[i].ShortDesc);
        e[i].Vorschau = Vorschau(int(i) + 1);
        vorschauen[e[i].ShortDesc] = e[i].Vorschau;
    }
    AlbumAnlegen("TEST.DBF", e);
    // Opened once, which builds its index, then protected.
    Oeffnen();
    form->Album().AllesSchliessen();
    std::map<std::string, std::string> vorher;
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
        const auto datei = dir / (std::string("TEST") + ext);
        vorher[ext] = lxtest::DateiInhalt(datei);
        std::filesystem::permissions(datei, std::filesystem::perms(0444));
    }
    {
        TAlleJa hinweise;  // the notice that the album is read-only
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
        form->OeffneBilderFTS();
    }
    ASSERT_TRUE(form->BereichBilder().NurLesen());
    form->ProgrammOptionen()->CheckBoxVorschauBilderAlsBlobSpeichern = true;
    const std::vector<uint32_t> zeilen = GridSaetze();
    ASSERT_EQ(zeilen.size(), 5u);
    {
        TKopierAntworten antworten(ZielWin());
        form->KopiereSaetzeInNeuesFotoalbum();
        EXPECT_TRUE(antworten.Meldungen.isEmpty()) << antworten.Text();
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    form->TableBilder3->Close();
    ZielHaelt(Kurz(zeilen));
    for (const auto& [ext, inhalt] : vorher) {
        const auto datei = dir / (std::string("TEST") + ext);
        EXPECT_EQ(lxtest::DateiInhalt(datei), inhalt) << ext;
        std::filesystem::permissions(datei, std::filesystem::perms(0644));
    }
}

// ---------------------------------------------------------------------------
// A copy that stops
// ---------------------------------------------------------------------------

constexpr int kEintraege = 30;
// Collecting the shown entries moves the open album's area once more than
// there are entries, and once back; the walk then moves once per entry.
constexpr int kGesammelt = kEintraege + 2;

enum class TWo { Erster, Mitte, Letzter };
enum class TStoerung { Zug, Halter };

struct TStopFall {
    TWo Wo;
    TStoerung Stoerung;
};

void PrintTo(const TStopFall& f, std::ostream* os) { *os << int(f.Wo) << "/" << int(f.Stoerung); }

std::string FallName(const ::testing::TestParamInfo<TStopFall>& info)
{
    const char* wo[] = {"Erster", "Mitte", "Letzter"};
    return std::string(wo[int(info.param.Wo)]) + (info.param.Stoerung == TStoerung::Zug ? "Zug" : "Halter");
}

// Runs `fn` once the target album (`ziel`, a Linux path) and its full-text
// index are open in the main window, at the next point where the command
// lets events through after a move of the target's area: outside every call
// of the engine.
class TSobaldZielOffen {
public:
    TSobaldZielOffen(TMainForm& form, std::string ziel, std::function<void()> fn)
        : stand_(std::make_shared<TStand>())
    {
        stand_->fn = std::move(fn);
        dbf::SetMoveFaultHook([stand = stand_, &form, ziel = std::move(ziel)](const std::string& pfad) {
            if (pfad != ziel || stand->erreicht)
                return false;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [stand, &form] {
                    if (stand->aus || stand->erreicht || !form.TableBilder3->Active() ||
                        form.FtsBilder3->NumRecs() < 0)
                        return;
                    stand->erreicht = true;
                    stand->fn();
                },
                Qt::QueuedConnection);
            return false;
        });
    }
    ~TSobaldZielOffen()
    {
        dbf::SetMoveFaultHook({});
        stand_->aus = true;
    }
    bool Erreicht() const { return stand_->erreicht; }

private:
    struct TStand {
        std::function<void()> fn;
        bool erreicht = false;
        bool aus = false;
    };
    std::shared_ptr<TStand> stand_;
};

class CopyStopsTest : public CopyWalkTest, public ::testing::WithParamInterface<TStopFall> {
protected:
    // 30 entries shown in the order of the tag SHORTDESC, the reverse of the
    // record order; the target exists, empty, with its index.
    void SetUp() override
    {
        CopyWalkTest::SetUp();
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= kEintraege; ++n)
            e.push_back({std::string("eintrag").append(std::to_string(1000 - n))});
        EintraegeAnlegen(e);
        form->Einstellungen().Setzen("Sicherheitsabfragen", false);
        FensterZeigen();
        form->DBGridBilderTitleButtonClick(nullptr, "SHORTDESC");
        zeilen = GridSaetze();
        ASSERT_EQ(zeilen.size(), size_t(kEintraege));
        ASSERT_EQ(zeilen.front(), uint32_t(kEintraege));
        std::filesystem::create_directories(dir / "ziel");
        form->ErzeugeBilderDatenbank(Win(dir / "ziel") + "\\", "ZIEL.DBF");
        // Opened once as the target, which builds its index.
        form->Album().ZielOeffnen(TAlbumDateien(Win(dir / "ziel") + "\\", "ZIEL.DBF"));
        form->TableBilder3->Close();
        ASSERT_TRUE(std::filesystem::exists(dir / "ziel" / "ZIEL.CDX"));
    }

    // The entry (1-based, in the grid's order) at which the copy stops.
    int Stelle() const
    {
        switch (GetParam().Wo) {
        case TWo::Erster: return 1;
        case TWo::Mitte: return kEintraege / 2;
        case TWo::Letzter: return kEintraege;
        }
        return 0;
    }

    std::vector<uint32_t> zeilen;
};

TEST_P(CopyStopsTest, OneMessageSaysWhatWasCopiedAndTheTargetIsFinishedForIt)
{
    const int k = Stelle();
    const bool halter = GetParam().Stoerung == TStoerung::Halter;
    const auto vorher = Lesen();
    TKopierAntworten antworten(ZielWin());
    std::optional<TAlbumHalter> halterProzess;
    if (halter) {
        // Another program with the target open takes its index before entry
        // k (between two entries; for the first, once the target and its
        // full-text index are open) and is stopped there.
        halterProzess.emplace(Ziel(), THalteArt::Spaeter);
        ASSERT_TRUE(halterProzess->Haelt());
        const auto sperren = [&] {
            ASSERT_TRUE(halterProzess->Sperren());
            ASSERT_TRUE(halterProzess->Anhalten());
        };
        TSchnelleWartezeit schnell;
        if (k == 1) {
            TSobaldZielOffen offen(*form, Ziel(), sperren);
            form->KopiereSaetzeInNeuesFotoalbum();
            ASSERT_TRUE(offen.Erreicht()) << antworten.Text();
        } else {
            TNachZuegen imLauf(File("TEST.DBF"), kGesammelt + k - 1, sperren);
            form->KopiereSaetzeInNeuesFotoalbum();
            ASSERT_TRUE(imLauf.Erreicht()) << antworten.Text();
        }
    } else {
        // The move onto entry k fails (an unreadable record).
        TZugFehler fehler(File("TEST.DBF"), kGesammelt + k);
        form->KopiereSaetzeInNeuesFotoalbum();
        EXPECT_EQ(fehler.Fehler(), 1) << "the chosen move was not reached";
    }
    ASSERT_EQ(antworten.Meldungen.size(), 1) << antworten.Text();
    const QString text = antworten.Meldungen.front();
    const std::string t = text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(Satz %1), die Bearbeitung wurde abgebrochen!").arg(zeilen[size_t(k - 1)])))
        << t;
    EXPECT_TRUE(text.contains(k == 1 ? QStringLiteral("Es wurde kein Eintrag kopiert.")
                              : k == 2 ? QStringLiteral("Bis dahin wurde 1 von %1 Einträgen kopiert.").arg(kEintraege)
                                       : QStringLiteral("Bis dahin wurden %1 von %2 Einträgen kopiert.")
                                             .arg(k - 1)
                                             .arg(kEintraege)))
        << t;
    EXPECT_FALSE(text.contains("nichts geändert")) << t;
    if (halter) {
        EXPECT_TRUE(text.startsWith("Fehler beim Kopieren in das Ziel-Fotoalbum")) << t;
        EXPECT_TRUE(text.contains("ZIEL.DBF") && text.contains("von einem anderen Programm")) << t;
        // Another program holds the target: it cannot be packed now, nor
        // opened again (so it cannot be registered either).
        EXPECT_TRUE(text.contains("Ziel-Fotoalbum konnte danach nicht gepackt werden")) << t;
        EXPECT_EQ(antworten.Anmeldefragen, 0);
    } else {
        EXPECT_TRUE(text.startsWith("Fehler beim Lesen aus dem Fotoalbum")) << t;
        EXPECT_TRUE(text.contains("lässt sich nicht lesen")) << t;
        // The target may be registered as it is.
        EXPECT_EQ(antworten.Anmeldefragen, 1);
    }
    IstZurueck();
    EXPECT_TRUE(Lesen() == vorher) << "the open album changed";
    if (halterProzess) {
        EXPECT_EQ(halterProzess->Loslassen(), 0);
    }
    form->TableBilder3->Close();
    // The entries before k, whole; after a stopped holder its blank entry
    // follows them (it appended it when it took the index).
    ZielHaelt(Kurz(std::vector<uint32_t>(zeilen.begin(), zeilen.begin() + (k - 1))), halter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Stellen, CopyStopsTest,
                         ::testing::Values(TStopFall{TWo::Erster, TStoerung::Zug}, TStopFall{TWo::Mitte, TStoerung::Zug},
                                           TStopFall{TWo::Letzter, TStoerung::Zug},
                                           TStopFall{TWo::Erster, TStoerung::Halter},
                                           TStopFall{TWo::Mitte, TStoerung::Halter},
                                           TStopFall{TWo::Letzter, TStoerung::Halter}),
                         FallName);

}  // namespace

// Packing a target of copies that held a deleted entry (as the copy dialog
// and the CD-R preparation do) numbers its records anew: its full-text index
// is built anew in its own file, which another program may hold open, and
// finds every entry at its new number.
TEST_F(CopyWalkTest, APackedTargetKeepsItsFullTextFileAndFindsEachEntryAtItsNewNumber)
{
    std::vector<TTestEintrag> e;
    for (int n = 1; n <= 3; ++n)
        e.push_back({"Bild" + std::to_string(n)});
    EintraegeAnlegen(e);
    {
        TKopierAntworten antworten(ZielWin());
        form->KopiereSaetzeInNeuesFotoalbum();
        ASSERT_TRUE(antworten.Meldungen.isEmpty()) << antworten.Text();
    }
    form->TableBilder3->Close();
    {
        // The target's first entry deleted.
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Ziel().c_str(), "ZIELWEG", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Go(1), 1);
        ASSERT_EQ(dbe_Delete(), 1);
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
    }
    // Another program holds the full-text file open meanwhile.
    const std::filesystem::path ia = dir / "ziel" / "ZIEL.IA";
    const int offen = ::open(ia.c_str(), O_RDONLY);
    ASSERT_GE(offen, 0);
    {
        TKopierAntworten antworten(ZielWin());
        form->Album().ZielOeffnen(TAlbumDateien(Win(dir / "ziel") + "\\", "ZIEL.DBF"));
        ASSERT_TRUE(form->TableBilder3->Active()) << antworten.Text();
        form->PackeKopierteDBF();
        EXPECT_TRUE(antworten.Meldungen.filter("Fehler").isEmpty()) << antworten.Text();
    }
    form->TableBilder3->Close();
    struct stat gehalten {}, jetzt {};
    ASSERT_EQ(::fstat(offen, &gehalten), 0);
    ::close(offen);
    ASSERT_EQ(::stat(ia.c_str(), &jetzt), 0);
    EXPECT_GT(gehalten.st_nlink, 0u) << "the full-text file was deleted under the other program";
    EXPECT_EQ(jetzt.st_ino, gehalten.st_ino) << "the full-text file was replaced";
    ASSERT_EQ(AlbumLesen(Ziel()).size(), 2u);
    EXPECT_EQ(VolltextTreffer(ZielIa(), "bild1 "), std::vector<int>{});
    EXPECT_EQ(VolltextTreffer(ZielIa(), "bild2 "), (std::vector<int>{1}));
    EXPECT_EQ(VolltextTreffer(ZielIa(), "bild3 "), (std::vector<int>{2}));
}

namespace {

// TKopierAntworten that runs `beiFrage` when the full-text filter asks
// whether to copy its hits.
class TGefundenAntworten : public TKopierAntworten {
public:
    using TKopierAntworten::TKopierAntworten;
    int Show(const TPrompt& p, QString* wert) override
    {
        if (p.Text.contains("Gefundene Bilder in neues Fotoalbum kopieren ?") && beiFrage)
            beiFrage();
        return TKopierAntworten::Show(p, wert);
    }
    std::function<void()> beiFrage;
};

}  // namespace

// "Gefundene kopieren" while another copy of the program (a process of its
// own) takes the open album's index in the middle of the copy and is
// stopped there. The copy reads the entries by record number and finishes;
// the view cannot be read again afterwards. One message says that all hits
// were copied and what could not be done after, never that nothing was
// changed; the target holds every hit.
TEST_F(CopyWalkTest, TheFoundEntriesCopiedBesideAStoppedProgramGiveOneMessage)
{
    std::vector<TTestEintrag> e;
    for (int n = 1; n <= kEintraege; ++n)
        e.push_back({std::string("Sonne").append(std::to_string(100 + n))});
    EintraegeAnlegen(e);
    FensterZeigen();
    form->ProgrammOptionen()->SetBool("GefundeneBilderKopieren", true);
    TAlbumHalter halter(File("TEST.DBF"), THalteArt::Spaeter);
    ASSERT_TRUE(halter.Haelt());
    std::optional<TNachZuegen> imLauf;
    std::vector<uint32_t> zeilen;
    {
        TSchnelleWartezeit schnell;
        TGefundenAntworten antworten(ZielWin());
        antworten.beiFrage = [&] {
            zeilen = GridSaetze();
            // Ten entries into the copy (the entries are collected first).
            imLauf.emplace(File("TEST.DBF"), kGesammelt + 10, [&] {
                ASSERT_TRUE(halter.Sperren());
                ASSERT_TRUE(halter.Anhalten());
            });
        };
        form->edSearch->SetText("sonne");
        form->ButFiltClick(nullptr);
        ASSERT_TRUE(imLauf && imLauf->Erreicht()) << antworten.Text();
        imLauf.reset();
        ASSERT_EQ(antworten.Meldungen.size(), 1) << antworten.Text();
        const QString text = antworten.Meldungen.front();
        const std::string t = text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Es wurden alle %1 angezeigten Einträge in das Ziel-Fotoalbum ")
                                        .arg(kEintraege)))
            << t;
        EXPECT_TRUE(text.contains("TEST.DBF") && text.contains("von einem anderen Programm")) << t;
        EXPECT_FALSE(text.contains("nichts geändert")) << t;
    }
    EXPECT_EQ(halter.Loslassen(), 0);
    ASSERT_EQ(zeilen.size(), size_t(kEintraege));
    form->TableBilder3->Close();
    ZielHaelt(Kurz(zeilen));
}

// The commands over the shown entries act on exactly the rows the grid
// shows, whatever order, filter, query bits or scope the view has: a deleted
// entry is never a row, is never changed, and its picture is never renamed
// or deleted. Checked against the album file and the picture folder (and,
// for the move dialog, the target album and folder).
#include "maintenance_fixture.h"

#include "grid_ansichten.h"

#include "dialogs/bilder_kopieren.h"
#include "dialogs/bilder_loeschen.h"
#include "mainwindow/bilder_wartung.h"
#include "platform/data/dataset.h"
#include "dialogs/html_export_form.h"
#include "platform/core/win_path.h"
#include "platform/ui/std_ctrls.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace {

constexpr int kEintraege = 30;

using lxtest::kAnsichten;
using lxtest::TAnsicht;

// Entry n is deleted when n % 5 == 0 (the album of grid_ansichten.h).
bool Geloescht(int n) { return lxtest::AnsichtGeloescht(n); }

// Answers Yes as TAlleJa, but No to packing the album: the entries are
// compared by record number afterwards.
class TJaOhnePacken : public TAlleJa {
public:
    int Show(const TPrompt& p, QString* wert) override
    {
        if (p.Text.contains("packen"))
            return mrNo;
        return TAlleJa::Show(p, wert);
    }
};

// The folder the move dialog moves into, and its target album.
std::filesystem::path ZielOrdner(TMainForm& f)
{
    return WinToLinux(f.BereichBilder().Ordner())->toStdString() + "/ziel";
}
constexpr const char* kZielAlbum = "ZIEL.DBF";

// The delete dialog over every shown entry, with their pictures, without a
// question on the way.
void LoeschDialog(TMainForm& f)
{
    TPromptScript script;
    script.Modal<TBilderLoeschenForm>([](TBilderLoeschenForm& d) {
        d.RadioButtonAlleSaetzeLoeschen->SetChecked(true);
        d.CheckBoxBilderMitloeschen->SetChecked(true);
        d.CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(false);
        TAlleJa ja;
        d.BitBtnDeleteClick(nullptr);
    });
    f.BilderLoeschenClick(nullptr);
}

// The copy/move dialog moving every shown entry with its picture into a new
// album in another folder, without a question on the way.
void VerschiebeDialog(TMainForm& f)
{
    const std::filesystem::path ziel = ZielOrdner(f);
    std::filesystem::create_directories(ziel);
    TPromptScript script;
    script.Modal<TBilderKopierenForm>([&](TBilderKopierenForm& d) {
        d.RadioButtonAlleSaetzeKopierenVerschieben->SetChecked(true);
        d.RadioButtonVerschieben->SetChecked(true);
        d.RadioButtonBilderUndDatensaetzeKopieren->SetChecked(true);
        d.WasGeaendert();
        d.CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(false);
        d.EditZielDir->SetText(*LinuxToWin(QString::fromStdString(ziel.string())));
        d.EditZielDBFName->SetText(kZielAlbum);
        TJaOhnePacken ja;
        d.BitBtnKopierenVerschiebenClick(nullptr);
    });
    f.BilderKopierenClick(nullptr);
}

struct TBefehl {
    const char* Name;
    void (*Ausfuehren)(TMainForm&);
    // Whether it changed an entry: the entry before and after, and whether
    // the picture it named before is gone.
    bool (*Geaendert)(const TSatzStand& vorher, const TSatzStand& nachher, bool bildWeg);
    // Where set: what a changed entry must show, all of it (deleted and its
    // picture gone, say).
    bool (*Ganz)(const TSatzStand& vorher, const TSatzStand& nachher, bool bildWeg) = nullptr;
    // The command copies the entries it changed, in the grid's order, into
    // the album kZielAlbum of ZielOrdner.
    bool InsZiel = false;
};

const TBefehl kBefehle[] = {
    {"Replace", [](TMainForm& f) { f.Wartung().AlleBilderSaetzeErsetzen("SERIE", "NEU", DBE_REPL_TEXT); },
     [](const TSatzStand& v, const TSatzStand& n, bool) { return v["SERIE"] != n["SERIE"]; }},
    {"Marks", [](TMainForm& f) { f.Wartung().AlleBilderSaetzeMarkieren2("ANYWHERE"); },
     [](const TSatzStand& v, const TSatzStand& n, bool) { return v["ANYWHERE"] != n["ANYWHERE"]; }},
    {"DeleteShown", [](TMainForm& f) { f.BilderSatzLoeschen(3); },
     [](const TSatzStand& v, const TSatzStand& n, bool) { return v.Geloescht != n.Geloescht; }},
    {"Remeasure", [](TMainForm& f) { f.GroessedereingetragenenBilderneuermitteln1Click(nullptr); },
     [](const TSatzStand& v, const TSatzStand& n, bool) { return v["BYTES"] != n["BYTES"]; }},
    {"RenameShown", [](TMainForm& f) { f.AngezeigteBilderumbenennen1Click(nullptr); },
     [](const TSatzStand& v, const TSatzStand& n, bool weg) { return v["PFAD"] != n["PFAD"] || weg; }},
    {"DeleteDialog", LoeschDialog,
     [](const TSatzStand& v, const TSatzStand& n, bool weg) { return v.Geloescht != n.Geloescht || weg; },
     [](const TSatzStand&, const TSatzStand& n, bool weg) { return n.Geloescht && weg; }},
    {"MoveDialog", VerschiebeDialog,
     [](const TSatzStand& v, const TSatzStand& n, bool weg) { return v.Geloescht != n.Geloescht || weg; },
     [](const TSatzStand&, const TSatzStand& n, bool weg) { return n.Geloescht && weg; }, true},
};

void PrintTo(const TBefehl& b, std::ostream* os) { *os << b.Name; }

}  // namespace

class ShownEntriesBasis : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= kEintraege; ++n) {
            TTestEintrag t{"b" + std::to_string(100 - n)};
            t.Pfad = Bild("bilder/bild" + std::to_string(n) + ".jpg").toStdString();
            t.Bytes = 1;  // the files have 100 bytes: re-measuring changes it
            t.Zugriff = n % 3 != 0;
            t.Geloescht = Geloescht(n);
            e.push_back(t);
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
        // Nothing asks to pack the album afterwards.
        form->Einstellungen().Setzen("Sicherheitsabfragen", false);
    }

    // The rows the grid's dataset delivers, from its first to its last, as
    // record numbers.
    std::vector<uint32_t> GridSaetze()
    {
        std::vector<uint32_t> saetze;
        TDataSet* t = form->TableBilder;
        for (t->First(); !t->Eof(); t->Next())
            saetze.push_back(form->DbeBilder->RecNo());
        return saetze;
    }
};

class ShownEntriesTest : public ShownEntriesBasis,
                         public ::testing::WithParamInterface<std::tuple<TAnsicht, TBefehl>> {};

TEST_P(ShownEntriesTest, TheCommandActsOnExactlyTheGridsRows)
{
    const auto& [ansicht, befehl] = GetParam();
    ansicht.Setzen(*form);
    const std::vector<uint32_t> zeilen = GridSaetze();
    ASSERT_FALSE(zeilen.empty());
    for (uint32_t n : zeilen)
        EXPECT_FALSE(Geloescht(int(n))) << "the deleted entry " << n << " is a row";
    const std::vector<TSatzStand> vorher = Lesen();
    {
        TAlleJa ja;
        befehl.Ausfuehren(*form);
    }
    const std::vector<TSatzStand> nachher = Lesen();
    ASSERT_EQ(nachher.size(), vorher.size());
    std::set<uint32_t> geaendert;
    for (size_t i = 0; i < nachher.size(); ++i) {
        const std::string alt = WinToLinux(QString::fromStdString(vorher[i]["PFAD"]))->toStdString();
        const bool weg = !std::filesystem::exists(alt);
        if (befehl.Geaendert(vorher[i], nachher[i], weg)) {
            geaendert.insert(uint32_t(i + 1));
            if (befehl.Ganz) {
                EXPECT_TRUE(befehl.Ganz(vorher[i], nachher[i], weg)) << "entry " << i + 1 << " changed only in part";
            }
        }
        if (vorher[i].Geloescht) {
            EXPECT_EQ(nachher[i], vorher[i]) << "the deleted entry " << i + 1 << " changed";
        }
    }
    EXPECT_EQ(geaendert, std::set<uint32_t>(zeilen.begin(), zeilen.end()));
    // The pictures of the deleted entries stay where they were.
    for (int n = 5; n <= kEintraege; n += 5)
        EXPECT_TRUE(std::filesystem::exists(dir / ("bilder/bild" + std::to_string(n) + ".jpg"))) << n;
    if (befehl.InsZiel) {
        // The target holds the rows, in the grid's order, and their pictures.
        form->TableBilder3->Close();
        const std::filesystem::path ziel = ZielOrdner(*form);
        const std::vector<TSatzStand> kopiert = Lesen((ziel / kZielAlbum).string());
        std::vector<std::string> erwartet, ist;
        for (uint32_t n : zeilen) {
            erwartet.push_back(vorher[n - 1]["SHORTDESC"]);
            EXPECT_TRUE(std::filesystem::exists(ziel / ("bild" + std::to_string(n) + ".jpg"))) << n;
        }
        for (const TSatzStand& s : kopiert)
            if (!s.Geloescht)
                ist.push_back(s["SHORTDESC"]);
        EXPECT_EQ(ist, erwartet);
        size_t dateien = 0;
        for (const auto& e : std::filesystem::directory_iterator(ziel))
            dateien += e.path().extension() == ".jpg" ? 1 : 0;
        EXPECT_EQ(dateien, zeilen.size());
    }
}

INSTANTIATE_TEST_SUITE_P(ViewsAndCommands, ShownEntriesTest,
                         ::testing::Combine(::testing::ValuesIn(kAnsichten), ::testing::ValuesIn(kBefehle)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// The HTML export shows exactly the grid's rows, in its order: one
// thumbnail per row on the overview page, none of a deleted entry or of an
// entry the view hides; the grid keeps its rows and its current row.
class ShownEntriesExportTest : public ShownEntriesBasis, public ::testing::WithParamInterface<TAnsicht> {};

TEST_P(ShownEntriesExportTest, TheHtmlExportShowsExactlyTheGridsRows)
{
    {
        // Every entry a JPEG entry, which the export takes.
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(File("TEST.DBF").c_str(), "TYPEN", DBE_SHARED, DBE_TYPE_FOX), 0);
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            ASSERT_EQ(dbe_Go(n), 1);
            ASSERT_EQ(dbe_Replace("TYPE", DBE_REPL_TEXT, "1"), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
        form->TableBilder->Refresh();
    }
    GetParam().Setzen(*form);
    const std::vector<uint32_t> zeilen = GridSaetze();
    ASSERT_FALSE(zeilen.empty());
    const uint32_t aktuell = form->DbeBilder->RecNo();
    const QString ordner = QString::fromStdString((dir / "html").string());
    QDir().mkpath(ordner);
    THTMLExportKontext k;
    k.Bereich = &form->BereichBilder();
    k.Dienste = &form->Dienste();
    k.ExportOrdner = *LinuxToWin(ordner) + "\\";
    k.ProgrammOrdner = k.ExportOrdner;
    k.IniDatei = k.ExportOrdner + "Lumadex.INI";
    TPicHTMLForm f(nullptr, k);

    f.txtPicAnz->SetWert(0);  // all on one page
    TAlleJa ja;
    f.BitBtnCreateClick();
    QStringList erwartet;
    for (uint32_t n : zeilen)
        erwartet << QString("_bild%1.jpg").arg(n);
    QFile seite(ordner + "/galvora.htm");
    ASSERT_TRUE(seite.open(QIODevice::ReadOnly));
    QStringList gezeigt;
    static const QRegularExpression bild(QStringLiteral("<img src=\"(_[^\"]+)\""));
    for (auto it = bild.globalMatch(QString::fromLatin1(seite.readAll())); it.hasNext();)
        gezeigt << it.next().captured(1);
    EXPECT_EQ(gezeigt, erwartet);
    EXPECT_EQ(QDir(ordner).entryList({"_*.jpg"}, QDir::Files).size(), erwartet.size());
    // The grid keeps its rows (its scope too) and its current row.
    EXPECT_EQ(GridSaetze(), zeilen);
    EXPECT_EQ(form->DbeBilder->RecNo(), aktuell);
}

INSTANTIATE_TEST_SUITE_P(Views, ShownEntriesExportTest, ::testing::ValuesIn(kAnsichten),
                         [](const auto& info) { return std::string(info.param.Name); });

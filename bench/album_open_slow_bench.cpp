// Opening a 100 000-entry album from a slow medium, cold: the album's folder
// is mounted afresh for every open through slow_medium_fs, which reads at a
// set rate (30 MB/s, a slow stick or network share; 6 MB/s, a CD drive;
// unlimited, the FUSE round trips alone) and counts the bytes it read.
//
// - BM_AlbumOeffnen: TMainForm::BilderDBFOeffnen as at the program's start:
//   the engine has no sort-weight table yet (the program hands it over
//   after the table's open), the album's saved order is its description's.
// - BM_MotorZaehlt, the floor: the engine alone opens the album shared with
//   its index, hides deleted records and counts the live entries in the
//   description's order (the program's sort-weight table set).
// - BM_ErstesOeffnen: the same open of an album the album manager has no row
//   for yet, past the program's first start: the open registers it. Timed:
//   the open. Counters besides: the seconds and MB until the row holds
//   every figure (those that need every entry may come after the open,
//   while the window's events go on).
// - BM_VolltextFilter: the full-text filter (F5) for "urlaub", a word of
//   every entry's path, on the album just opened with its full-text index.
//   Timed: the filter alone.
// - BM_VolltextFilterFenster: the same filter given as a user gives it
//   (the text typed into the bar, Return) with the main window shown, for
//   "urlaub" and for "strand", a word of every 32nd description (fewer hits
//   than the engine sorts by key, shown in the description's order).
// - BM_FilterNachErstemOeffnen: the first open of an album the manager has
//   no row for (untimed), in the shown window, and at once the filter for
//   "urlaub" given as a user gives it. Timed: the filter. Counter beside:
//   the seconds after the filter until the manager row holds every figure.
// - BM_MotorFiltert, the floor of the filters: the engine and the
//   full-text engine alone on the album opened shared with its index (and
//   its full-text index): the search's hits as the query's bits, their
//   count in the description's order and its first 20 rows.
//
// - BM_ErsteSucheNachOeffnen: the first search after an open. In the shown
//   window the album is opened anew (untimed) with its full-text index, and
//   at once the filter for "strand" given as a user gives it. Timed: the
//   filter (which waits for a check of the index's structures, should one
//   run). Stempel 0: the index's stamp as the program kept it at its last
//   close (the program opened the album through this mount once before the
//   first repetition); Stempel 1, the reference: the stamp kept for it set
//   to the file's own just before the open, so the program takes it as
//   checked. Counters besides: MB the medium read from the open to the end
//   of the filter, and of those from the full-text file. MBs -1: the album
//   opened on the local disk itself (no mount, no counters).
//
// Counters per open (per filter): MB the medium read, its read requests.
// LUMADEX_BENCH_OEFFNEN=<MB/s> opens the album once at that rate (no
// benchmark) and prints the time and bytes, e.g. to run it under a debugger.

#include "bench_antworten.h"
#include "bench_hauptfenster.h"
#include "bench_ordner.h"
#include "slow_medium.h"

#include "datagrid/dk_table.h"
#include "dialogs/album_manager.h"
#include "mainwindow/main_form.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"
#include "shared/qk_ini.h"
#include "storage/album_dateien.h"
#include "storage/tfts.h"
#include "storage/database_bridge.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "album/volltext_pruefung.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEintraege = 100000;
// Every 50th entry is deleted (2 000 of them).
constexpr int kJedesGeloeschte = 50;
// Every 32nd entry has "Strand" in its description (3 000 of the live ones).
constexpr int kJedesStrand = 32;
constexpr uint32_t kStrandTreffer = kEintraege / kJedesStrand - kEintraege / 800;
constexpr double kMB = 1e6;
// The small album beside it (the album manager's reference).
constexpr int kKleinEintraege = 200;

fs::path gDir;

fs::path Medium() { return gDir / "medium"; }
fs::path Einhaengepunkt() { return gDir / "mnt"; }

QString WinOrdner(const fs::path& ordner) { return *LinuxToWin(QString::fromStdString(ordner.string())) + "\\"; }

// A noisy 150 x 112 thumbnail in 256 colours (BMP, about 18 KB), as the
// intake writes them; 16 of them take turns.
QByteArray Vorschaubild(int i)
{
    QImage bild(150, 112, QImage::Format_RGB32);
    QRandomGenerator zufall(quint32(i + 1));
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            bild.setPixel(x, y, qRgb((x * 255 / 150 + i * 16) & 255, (y * 255 / 112) & 255, int(zufall.bounded(256))));
    QByteArray bytes;
    QBuffer puffer(&bytes);
    puffer.open(QIODevice::WriteOnly);
    bild.convertToFormat(QImage::Format_Indexed8).save(&puffer, "BMP");
    return bytes;
}

void AlbumFuellen(const std::string& datei, int eintraege = kEintraege)
{
    std::vector<QByteArray> bilder;
    for (int i = 0; i < 16; ++i)
        bilder.push_back(Vorschaubild(i));
    if (dbe_Use(datei.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX) == 0)
        std::abort();
    for (int i = 1; i <= eintraege; ++i) {
        const std::string desc =
            "Bild " + std::to_string((i * 7919) % kEintraege) + (i % kJedesStrand == 0 ? " Strand" : "");
        const std::string pfad = "C:\\Bilder\\Urlaub\\img_" + std::to_string(i) + ".jpg";
        const double bytes = 1000.0 + i;
        const char zugriff = 'T';
        const QByteArray& bild = bilder[std::size_t(i) % bilder.size()];
        if (dbe_AppendBlank() != 1 || dbe_Replace("SHORTDESC", DBE_REPL_TEXT, desc.c_str()) != 1 ||
            dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.c_str()) != 1 ||
            dbe_Replace("SHORTNAME", DBE_REPL_TEXT, std::to_string(i).c_str()) != 1 ||
            dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes) != 1 ||
            dbe_Replace("AUFNDATUM", DBE_REPL_DTOS, "20240131") != 1 ||
            dbe_Replace("ZUGRIFF", DBE_REPL_LOGICAL, &zugriff) != 1 ||
            dbe_ReplaceBlob("VORSCHAU", bild.constData(), uint32_t(bild.size()), 1) != 1 ||
            (i % kJedesGeloeschte == 0 && dbe_Delete() != 1)) {
            std::fprintf(stderr, "Eintrag %d: %s\n", i, dbe_LastError());
            std::abort();
        }
    }
    if (dbe_Commit() != 1)
        std::abort();
    dbe_Close();
}

// The slow medium's folder stands for a disc or a stick the kernel mounts:
// its locks reach every opener. (The engine's own look at the mount would
// take this FUSE view of a folder for one that others reach past the mount,
// and open the album for this process alone.)
void MediumSperrtWieEinLaufwerk()
{
    const std::string punkt = fs::weakly_canonical(Einhaengepunkt()).string();
    dbf::SetLockSupportProbe([punkt](const std::string& pfad, std::string& grund) {
        char echt[PATH_MAX];
        const std::string datei = ::realpath(pfad.c_str(), echt) ? std::string(echt) : pfad;
        if (datei.rfind(punkt + "/", 0) == 0)
            return true;
        std::ifstream in("/proc/self/mountinfo");
        std::ostringstream text;
        text << in.rdbuf();
        return dbf::MountInfoLocksReach(text.str(), datei, grund);
    });
}

struct Fixture {
    std::unique_ptr<TMainForm> form;
    int beschreibungsTag = 0;

    Fixture()
    {
        fs::create_directories(gDir / "db");
        fs::create_directories(Medium());
        fs::create_directories(Einhaengepunkt());
        MediumSperrtWieEinLaufwerk();
        InstallDatabaseBridge();
        form = std::make_unique<TMainForm>(nullptr);
        // The program's folders (manager table) on the disk, the album on
        // the medium.
        BenchHauptfensterEinrichten(*form, gDir / "db");
        const QString medium = WinOrdner(Medium());
        form->ErzeugeBilderDatenbank(medium, "BILDER.DBF");
        AlbumFuellen((Medium() / "BILDER.DBF").string());
        // The first open builds the 43 tags.
        form->BereichBilder().DateienSetzen(TAlbumDateien(medium, "BILDER.DBF"));
        if (form->BilderDBFOeffnen() != 1)
            std::abort();
        // The full-text index, built here too.
        form->OeffneBilderFTS();
        if (form->FtsBilder->NumRecs() != kEintraege)
            std::abort();
        form->FtsBilder->Close();
        for (int n = 1; !form->DbeBilder->TagName(n).isEmpty(); ++n)
            if (form->DbeBilder->TagName(n).compare(QStringLiteral("SHORTDESC"), Qt::CaseInsensitive) == 0)
                beschreibungsTag = n;
        if (beschreibungsTag == 0)
            std::abort();
        form->BereichBilder().SortierungSetzen(beschreibungsTag);
        form->TableBilder->Close();
        // A small album beside it, with its tags, for the album manager's
        // reference.
        form->ErzeugeBilderDatenbank(medium, "KLEIN.DBF");
        AlbumFuellen((Medium() / "KLEIN.DBF").string(), kKleinEintraege);
        form->BereichBilder().DateienSetzen(TAlbumDateien(medium, "KLEIN.DBF"));
        if (form->BilderDBFOeffnen() != 1)
            std::abort();
        form->TableBilder->Close();
        // From now on the album is opened on the medium.
        form->BereichBilder().DateienSetzen(TAlbumDateien(WinOrdner(Einhaengepunkt()), "BILDER.DBF"));
    }
    ~Fixture()
    {
        form.reset();
        UninstallDatabaseBridge();
    }

    // The window as a user has it, on the album's grid page, and painted;
    // hidden again after.
    void FensterZeigen()
    {
        form->SetBounds(0, 0, 1200, 800);
        {
            TBenchAntworten a;
            a.Antwort("Programm-Link", mrNo);
            form->Show();
        }
        form->Timer2->SetEnabled(false);
        form->Timer3->SetEnabled(false);
        form->PageControlBilder->SetActivePage(form->TabSheetBilderDatenbank);
        Application->ProcessMessages();
    }
    void FensterVerbergen()
    {
        form->Hide();
        Application->ProcessMessages();
    }
};

// Made on first use; main frees it while the application still exists.
std::unique_ptr<Fixture> gFixture;

Fixture& F()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

struct TGelesen {
    std::uint64_t bytes = 0;
    std::uint64_t anfragen = 0;
    std::string jeDatei;  // of the last open
};

// One open of the album on a freshly mounted medium, closed again before
// the medium goes; the figures of the medium added to `gelesen`. The timed
// part is the open alone.
template <typename Oeffnen, typename Schliessen>
bool KaltOeffnen(benchmark::State* state, double mbJeSekunde, TGelesen& gelesen, Oeffnen oeffnen,
                 Schliessen schliessen)
{
    TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), mbJeSekunde * kMB);
    if (state)
        state->ResumeTiming();
    const bool offen = oeffnen();
    if (state)
        state->PauseTiming();
    gelesen.bytes += medium.GeleseneBytes();
    gelesen.anfragen += medium.Leseanfragen();
    gelesen.jeDatei = medium.JeDatei();
    schliessen();
    return offen;
}

// The program's open, as at its start.
bool ProgrammOeffnet(Fixture& f)
{
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
    return f.form->BilderDBFOeffnen() == 1 && f.form->TableBilder->Active();
}

// The engine alone: the album, its live entries counted in the order of
// the description, and closed.
bool MotorZaehlt(Fixture& f, std::uint32_t& anzahl)
{
    SortiertabelleSetzen();
    const std::string datei = (Einhaengepunkt() / "BILDER.DBF").string();
    const uint16_t vorher = dbe_WorkArea(nullptr);
    if (dbe_Use(datei.c_str(), "BODEN", DBE_SHARED, DBE_TYPE_FOX) == 0) {
        std::fprintf(stderr, "%s\n", dbe_LastError());
        return false;
    }
    dbe_SetAreaDeleted(1);
    dbe_SetOrder(f.beschreibungsTag);
    anzahl = dbe_IndexOrd() == f.beschreibungsTag ? dbe_QueryRecCount() : 0;
    if (anzahl == 0)
        std::fprintf(stderr, "%s\n", dbe_LastError());
    dbe_Close();
    dbe_Select(vorher);
    return anzahl > 0;
}

const QString kHauptprogramm = QStringLiteral("Einstellungen Hauptprogramm");

// The album manager made anew (on the disk): it has no row yet.
void ManagerNeu(Fixture& f)
{
    f.form->TableBilderDatenbanken->Close();
    for (const char* endung : {".DBF", ".CDX"})
        fs::remove(gDir / "db" / (std::string("LXMan") + endung));
    const QString db = WinOrdner(gDir / "db");
    f.form->ErzeugeBilderDatenbankenVerwaltung(db, "LXMan.DBF");
    if (f.form->BilderDBFsOeffnen() != 1)
        std::abort();
}

// The album's field `feld` in its manager row, trimmed; null without a row.
std::optional<QString> ManagerFeld(Fixture& f, const char* feld)
{
    TDbe* m = f.form->DbeBilderDatenbanken;
    if (DatensatzSuchen(m, "PFAD", f.form->BereichBilder().Dateien().Dbf()) != 1)
        return std::nullopt;
    return m->GetTrimString(feld).trimmed();
}

void Zaehler(benchmark::State& state, const TGelesen& gelesen)
{
    state.counters["MB"] = benchmark::Counter(double(gelesen.bytes) / kMB, benchmark::Counter::kAvgIterations);
    state.counters["Leseanfragen"] = benchmark::Counter(double(gelesen.anfragen), benchmark::Counter::kAvgIterations);
}

void BM_AlbumOeffnen(benchmark::State& state)
{
    Fixture& f = F();
    TGelesen gelesen;
    for (auto _ : state) {
        state.PauseTiming();
        if (!KaltOeffnen(
                &state, double(state.range(0)), gelesen, [&] { return ProgrammOeffnet(f); },
                [&] { f.form->TableBilder->Close(); }))
            state.SkipWithError("open failed");
        state.ResumeTiming();
    }
    Zaehler(state, gelesen);
}

void BM_MotorZaehlt(benchmark::State& state)
{
    Fixture& f = F();
    TGelesen gelesen;
    std::uint32_t anzahl = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!KaltOeffnen(
                &state, double(state.range(0)), gelesen, [&] { return MotorZaehlt(f, anzahl); }, [] {}))
            state.SkipWithError("count failed");
        state.ResumeTiming();
    }
    if (anzahl != kEintraege - kEintraege / kJedesGeloeschte)
        state.SkipWithError("wrong count");
    Zaehler(state, gelesen);
}

void BM_ErstesOeffnen(benchmark::State& state)
{
    Fixture& f = F();
    TGelesen gelesen;
    double nachtragSekunden = 0, nachtragBytes = 0;
    constexpr int lebend = kEintraege - kEintraege / kJedesGeloeschte;
    for (auto _ : state) {
        state.PauseTiming();
        ManagerNeu(f);
        f.form->QKINI_Prog->INIWriteBool(kHauptprogramm, "ErstStart", false);
        {
            // The description and the medium's name are asked for.
            TBenchAntworten antworten;
            antworten.Nachsichtig();
            TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            state.ResumeTiming();
            const bool offen = ProgrammOeffnet(f);
            state.PauseTiming();
            gelesen.bytes += medium.GeleseneBytes();
            gelesen.anfragen += medium.Leseanfragen();
            gelesen.jeDatei = medium.JeDatei();
            // The row's figures, there at once or gathered while the
            // window's events go on.
            const std::uint64_t bytesVorher = medium.GeleseneBytes();
            const auto start = std::chrono::steady_clock::now();
            const auto schutz = start + std::chrono::minutes(10);
            while (ManagerFeld(f, "MITDESC").value_or(QString()).isEmpty() && std::chrono::steady_clock::now() < schutz)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            nachtragSekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            nachtragBytes += double(medium.GeleseneBytes() - bytesVorher);
            const QString erwartet = QString::number(lebend);
            if (!offen || ManagerFeld(f, "SAETZE") != erwartet || ManagerFeld(f, "MITDESC") != erwartet ||
                ManagerFeld(f, "OHNEDESC") != QStringLiteral("0"))
                state.SkipWithError("open or its manager row failed");
            f.form->TableBilder->Close();
        }
        f.form->QKINI_Prog->INIWriteBool(kHauptprogramm, "ErstStart", true);
        state.ResumeTiming();
    }
    Zaehler(state, gelesen);
    state.counters["Nachtrag_s"] = benchmark::Counter(nachtragSekunden, benchmark::Counter::kAvgIterations);
    state.counters["Nachtrag_MB"] = benchmark::Counter(nachtragBytes / kMB, benchmark::Counter::kAvgIterations);
}

void BM_VolltextFilter(benchmark::State& state)
{
    Fixture& f = F();
    TGelesen gelesen;
    constexpr uint32_t lebend = kEintraege - kEintraege / kJedesGeloeschte;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            if (!ProgrammOeffnet(f))
                state.SkipWithError("open failed");
            f.form->OeffneBilderFTS();
            f.form->edSearch->SetText(QStringLiteral("urlaub"));
            const std::uint64_t bytesVorher = medium.GeleseneBytes();
            const std::uint64_t anfragenVorher = medium.Leseanfragen();
            {
                TBenchAntworten antworten;
                antworten.Antwort(QStringLiteral("kombinieren"), mrNo).Antwort(QStringLiteral("kopieren"), mrNo);
                state.ResumeTiming();
                f.form->ButFiltClick(nullptr);
                state.PauseTiming();
                if (!antworten.Fehler().isEmpty())
                    state.SkipWithError(antworten.Fehler().join(QStringLiteral("; ")).toStdString().c_str());
            }
            gelesen.bytes += medium.GeleseneBytes() - bytesVorher;
            gelesen.anfragen += medium.Leseanfragen() - anfragenVorher;
            gelesen.jeDatei = medium.JeDatei();
            if (f.form->DbeBilder->QueryRecCount() != lebend || f.form->DbeBilder->DBFilter().isEmpty())
                state.SkipWithError("the filter shows other entries");
            f.form->BilderOhneFilter1Click(nullptr);
            f.form->FtsBilder->Close();
            f.form->TableBilder->Close();
        }
        state.ResumeTiming();
    }
    Zaehler(state, gelesen);
}

// The full-text filter for `wort` as a user gives it: the text typed into
// the search bar, Return; a question to combine with a filter in force or to
// copy the hits is answered No. False (with the reason) when another prompt
// came.
bool FilterGeben(Fixture& f, const QString& wort, std::string& fehler)
{
    f.form->edSearch->SetText(wort);
    TBenchAntworten antworten;
    antworten.Antwort(QStringLiteral("kombinieren"), mrNo).Antwort(QStringLiteral("kopieren"), mrNo);
    Word taste = VK_RETURN;
    f.form->edSearch->OnKeyDown(f.form->edSearch, taste, TShiftState{});
    fehler = antworten.Fehler().join(QStringLiteral("; ")).toStdString();
    return fehler.empty();
}

// The words of the filters, with their live hits.
struct TSuchwort {
    const char* wort;
    uint32_t treffer;
};
constexpr TSuchwort kSuchwoerter[] = {{"urlaub", kEintraege - kEintraege / kJedesGeloeschte},
                                      {"strand", kStrandTreffer}};

void BM_VolltextFilterFenster(benchmark::State& state)
{
    Fixture& f = F();
    const TSuchwort& such = kSuchwoerter[state.range(1)];
    state.SetLabel(such.wort);
    TGelesen gelesen;
    f.FensterZeigen();
    for (auto _ : state) {
        state.PauseTiming();
        {
            TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            if (!ProgrammOeffnet(f))
                state.SkipWithError("open failed");
            f.form->OeffneBilderFTS();
            Application->ProcessMessages();
            const std::uint64_t bytesVorher = medium.GeleseneBytes();
            const std::uint64_t anfragenVorher = medium.Leseanfragen();
            std::string fehler;
            state.ResumeTiming();
            const bool ok = FilterGeben(f, QString::fromLatin1(such.wort), fehler);
            state.PauseTiming();
            if (!ok)
                state.SkipWithError(fehler.c_str());
            gelesen.bytes += medium.GeleseneBytes() - bytesVorher;
            gelesen.anfragen += medium.Leseanfragen() - anfragenVorher;
            if (f.form->DbeBilder->QueryRecCount() != such.treffer || f.form->DbeBilder->DBFilter().isEmpty())
                state.SkipWithError("the filter shows other entries");
            f.form->BilderOhneFilter1Click(nullptr);
            f.form->FtsBilder->Close();
            f.form->TableBilder->Close();
        }
        state.ResumeTiming();
    }
    f.FensterVerbergen();
    Zaehler(state, gelesen);
}

void BM_FilterNachErstemOeffnen(benchmark::State& state)
{
    Fixture& f = F();
    TGelesen gelesen;
    double nachtragSekunden = 0;
    constexpr int lebend = kEintraege - kEintraege / kJedesGeloeschte;
    f.FensterZeigen();
    for (auto _ : state) {
        state.PauseTiming();
        ManagerNeu(f);
        f.form->QKINI_Prog->INIWriteBool(kHauptprogramm, "ErstStart", false);
        {
            TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            bool offen = false;
            {
                // The description and the medium's name are asked for.
                TBenchAntworten antworten;
                antworten.Nachsichtig();
                offen = ProgrammOeffnet(f);
                f.form->OeffneBilderFTS();
            }
            const std::uint64_t bytesVorher = medium.GeleseneBytes();
            const std::uint64_t anfragenVorher = medium.Leseanfragen();
            std::string fehler;
            state.ResumeTiming();
            const bool ok = FilterGeben(f, QStringLiteral("urlaub"), fehler);
            state.PauseTiming();
            if (!ok)
                state.SkipWithError(fehler.c_str());
            gelesen.bytes += medium.GeleseneBytes() - bytesVorher;
            gelesen.anfragen += medium.Leseanfragen() - anfragenVorher;
            if (f.form->DbeBilder->QueryRecCount() != uint32_t(lebend))
                state.SkipWithError("the filter shows other entries");
            // The row's figures, gathered while the window's events go on.
            const auto start = std::chrono::steady_clock::now();
            const auto schutz = start + std::chrono::minutes(10);
            while (ManagerFeld(f, "MITDESC").value_or(QString()).isEmpty() && std::chrono::steady_clock::now() < schutz)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            nachtragSekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const QString erwartet = QString::number(lebend);
            if (!offen || ManagerFeld(f, "SAETZE") != erwartet || ManagerFeld(f, "MITDESC") != erwartet ||
                ManagerFeld(f, "OHNEDESC") != QStringLiteral("0"))
                state.SkipWithError("open or its manager row failed");
            f.form->BilderOhneFilter1Click(nullptr);
            f.form->FtsBilder->Close();
            f.form->TableBilder->Close();
        }
        f.form->QKINI_Prog->INIWriteBool(kHauptprogramm, "ErstStart", true);
        state.ResumeTiming();
    }
    f.FensterVerbergen();
    Zaehler(state, gelesen);
    state.counters["Nachtrag_s"] = benchmark::Counter(nachtragSekunden, benchmark::Counter::kAvgIterations);
}

// The bytes the medium read of the file `name` since it was mounted.
std::uint64_t GelesenVon(const TLangsamesMedium& medium, const std::string& name)
{
    std::istringstream zeilen(medium.JeDatei());
    std::string zeile;
    while (std::getline(zeilen, zeile)) {
        std::istringstream teile(zeile);
        std::uint64_t bytes = 0, anfragen = 0;
        std::string pfad;
        if (teile >> bytes >> anfragen >> pfad && pfad.size() >= name.size() &&
            pfad.compare(pfad.size() - name.size(), name.size(), name) == 0)
            return bytes;
    }
    return 0;
}

// The stamp the program keeps for the open album's full-text file set to
// the file's own as it is now: the next open takes the file as checked.
void StempelAktuell(Fixture& f)
{
    const QString ia = f.form->BereichBilder().Dateien().Ia();
    f.form->Album().Volltextpruefung().Merken(ia, TVolltextPruefung::Stempel(ia));
}

void BM_ErsteSucheNachOeffnen(benchmark::State& state)
{
    Fixture& f = F();
    const bool aktuell = state.range(1) == 1;
    state.SetLabel(aktuell ? "Stempel aktuell" : "Stempel wie gemerkt");
    // MBs -1: the album opened on the local disk itself, not through a mount.
    const bool lokal = state.range(0) < 0;
    // Once on each way: the album opened and closed, as the program had it
    // before (its stamp there is kept as the program keeps it).
    static bool eingelaufen[2] = {false, false};
    if (!eingelaufen[lokal]) {
        eingelaufen[lokal] = true;
        std::optional<TLangsamesMedium> medium;
        if (lokal)
            f.form->BereichBilder().DateienSetzen(TAlbumDateien(WinOrdner(Medium()), "BILDER.DBF"));
        else
            medium.emplace(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), 0);
        if (!ProgrammOeffnet(f))
            state.SkipWithError("open failed");
        f.form->OeffneBilderFTS();
        f.form->Album().Volltextpruefung().Abwarten();
        f.form->FtsBilder->Close();
        f.form->TableBilder->Close();
        f.form->BereichBilder().DateienSetzen(TAlbumDateien(WinOrdner(Einhaengepunkt()), "BILDER.DBF"));
    }
    TGelesen gelesen;
    double iaBytes = 0;
    f.FensterZeigen();
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::optional<TLangsamesMedium> medium;
            if (lokal)
                f.form->BereichBilder().DateienSetzen(TAlbumDateien(WinOrdner(Medium()), "BILDER.DBF"));
            else
                medium.emplace(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            if (!ProgrammOeffnet(f))
                state.SkipWithError("open failed");
            if (aktuell)
                StempelAktuell(f);
            f.form->OeffneBilderFTS();
            Application->ProcessMessages();
            std::string fehler;
            state.ResumeTiming();
            const bool ok = FilterGeben(f, QStringLiteral("strand"), fehler);
            state.PauseTiming();
            if (!ok)
                state.SkipWithError(fehler.c_str());
            if (medium) {
                gelesen.bytes += medium->GeleseneBytes();
                gelesen.anfragen += medium->Leseanfragen();
                iaBytes += double(GelesenVon(*medium, "BILDER.IA"));
            }
            if (f.form->DbeBilder->QueryRecCount() != kStrandTreffer || f.form->DbeBilder->DBFilter().isEmpty())
                state.SkipWithError("the filter shows other entries");
            f.form->BilderOhneFilter1Click(nullptr);
            f.form->Album().Volltextpruefung().Abwarten();
            f.form->FtsBilder->Close();
            f.form->TableBilder->Close();
            if (lokal)
                f.form->BereichBilder().DateienSetzen(TAlbumDateien(WinOrdner(Einhaengepunkt()), "BILDER.DBF"));
        }
        state.ResumeTiming();
    }
    f.FensterVerbergen();
    Zaehler(state, gelesen);
    state.counters["IA_MB"] = benchmark::Counter(iaBytes / kMB, benchmark::Counter::kAvgIterations);
}

// The engine alone: the search's hits set as the query's bits, counted in
// the description's order, and the first 20 rows of that order read.
void BM_MotorFiltert(benchmark::State& state)
{
    Fixture& f = F();
    const TSuchwort& such = kSuchwoerter[state.range(1)];
    state.SetLabel(such.wort);
    TGelesen gelesen;
    const std::string datei = (Einhaengepunkt() / "BILDER.DBF").string();
    for (auto _ : state) {
        state.PauseTiming();
        {
            TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            SortiertabelleSetzen();
            const uint16_t vorher = dbe_WorkArea(nullptr);
            TFts fts(nullptr);
            if (dbe_Use(datei.c_str(), "BODEN", DBE_SHARED, DBE_TYPE_FOX) == 0 ||
                fts.OpenIndex(QString::fromStdString((Einhaengepunkt() / "BILDER.IA").string()), 20, 0) < 0) {
                state.SkipWithError("open failed");
            }
            dbe_SetAreaDeleted(1);
            dbe_SetOrder(f.beschreibungsTag);
            const std::uint64_t bytesVorher = medium.GeleseneBytes();
            const std::uint64_t anfragenVorher = medium.Leseanfragen();
            state.ResumeTiming();
            uint32_t anzahl = 0;
            if (fts.SetQuery(QByteArray(such.wort)) > 0) {
                for (int r = fts.NextRec(); r > 0; r = fts.NextRec())
                    dbe_SetQueryBit(uint32_t(r), 1);
                anzahl = dbe_QueryRecCount();
                dbe_GoTop();
                for (int zeile = 0; zeile < 20 && !dbe_Eof(); ++zeile)
                    dbe_Skip(1);
            }
            state.PauseTiming();
            gelesen.bytes += medium.GeleseneBytes() - bytesVorher;
            gelesen.anfragen += medium.Leseanfragen() - anfragenVorher;
            if (anzahl != such.treffer)
                state.SkipWithError("the engine counts other hits");
            fts.Close();
            dbe_Close();
            dbe_Select(vorher);
        }
        state.ResumeTiming();
    }
    Zaehler(state, gelesen);
}

// The album manager opened with the "Fotoalben" button beside the album
// open from the medium: the 100 000-entry album (Gross 1), or the small one
// of 200 entries (Gross 0, the reference). The album is opened untimed on a
// freshly mounted medium (and its manager row made, when it has none);
// timed: the button's command until the manager's window has been shown
// (its show reads the open album's row anew when the album's files changed
// since the row was last read; Geaendert 1: as after such a change, the
// stamp kept for the row dropped before each show) and closed again.
// Counter: MB the medium read meanwhile.
void BM_ManagerOeffnen(benchmark::State& state)
{
    Fixture& f = F();
    const bool gross = state.range(1) != 0;
    const QString mnt = WinOrdner(Einhaengepunkt());
    TGelesen gelesen;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, Medium(), Einhaengepunkt(), double(state.range(0)) * kMB);
            f.form->BereichBilder().DateienSetzen(TAlbumDateien(mnt, gross ? "BILDER.DBF" : "KLEIN.DBF"));
            if (!ProgrammOeffnet(f)) {
                state.SkipWithError("open failed");
                break;
            }
            if (!ManagerFeld(f, "SAETZE")) {
                TBenchAntworten antworten;
                antworten.Nachsichtig();
                f.form->BilderDBFinDBFVerwaltungEintragen(f.form->BereichBilder().Dateien().Dbf(), 1, 0);
                if (!ManagerFeld(f, "SAETZE")) {
                    state.SkipWithError("no manager row");
                    break;
                }
            }
            if (state.range(2) != 0)
                f.form->QKINI_Prog->INIWriteString(QStringLiteral("Fotoalbenzeilen"),
                                                   *WinToLinux(f.form->BereichBilder().Dateien().Dbf()), QString());
            const std::uint64_t bytesVorher = medium.GeleseneBytes();
            const std::uint64_t anfragenVorher = medium.Leseanfragen();
            bool gezeigt = false;
            {
                TBenchAntworten antworten;
                antworten.Formular<TBilderDBFManagerForm>([&](TBilderDBFManagerForm&) { gezeigt = true; });
                state.ResumeTiming();
                f.form->FotoalbenManagerClick(nullptr);
                state.PauseTiming();
                if (!gezeigt || !antworten.Fehler().isEmpty()) {
                    std::fprintf(stderr, "%s\n", qPrintable(antworten.Fehler().join(QStringLiteral("; "))));
                    state.SkipWithError("the manager did not show as expected");
                }
            }
            gelesen.bytes += medium.GeleseneBytes() - bytesVorher;
            gelesen.anfragen += medium.Leseanfragen() - anfragenVorher;
            f.form->TableBilder->Close();
            f.form->FtsBilder->Close();
        }
        state.ResumeTiming();
    }
    f.form->BereichBilder().DateienSetzen(TAlbumDateien(mnt, "BILDER.DBF"));
    Zaehler(state, gelesen);
}

// 30 MB/s, 6 MB/s, and no limit (0).
void Raten(benchmark::internal::Benchmark* b)
{
    b->ArgName("MBs")->Arg(30)->Arg(6)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The album (1.9 GB with its thumbnails) of a run that was killed stays in
// its folder; such folders of runs that ended are removed (their mount went
// with their helper).
void ResteEntfernen()
{
    const std::string vorsilbe = "lumadex_bench_slow_medium_";
    for (const auto& eintrag : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = eintrag.path().filename().string();
        if (name.rfind(vorsilbe, 0) != 0)
            continue;
        const pid_t pid = pid_t(std::atol(name.c_str() + vorsilbe.size()));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code fehler;
            fs::remove_all(eintrag.path(), fehler);
        }
    }
}

}  // namespace

BENCHMARK(BM_AlbumOeffnen)->Apply(Raten);
BENCHMARK(BM_MotorZaehlt)->Apply(Raten);
BENCHMARK(BM_ErstesOeffnen)->Apply(Raten);
BENCHMARK(BM_VolltextFilter)->Apply(Raten);
// 30 MB/s, 6 MB/s, no limit; "urlaub" and "strand".
void RatenUndWoerter(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"MBs", "Wort"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (int rate : {30, 6, 0})
        for (int wort : {0, 1})
            b->Args({rate, wort});
}
BENCHMARK(BM_VolltextFilterFenster)->Apply(RatenUndWoerter);
BENCHMARK(BM_MotorFiltert)->Apply(RatenUndWoerter);
BENCHMARK(BM_FilterNachErstemOeffnen)->Apply(Raten);
// 6 and 30 MB/s, no limit, and the local disk itself (-1); the stamp as
// kept, and the reference with a current one.
void RatenUndStempel(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"MBs", "Stempel"})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (int rate : {6, 30, 0, -1})
        for (int stempel : {0, 1})
            b->Args({rate, stempel});
}
BENCHMARK(BM_ErsteSucheNachOeffnen)->Apply(RatenUndStempel);
// 6 MB/s and no limit; the large album and the small one; unchanged since
// the row was read, and as after a change.
void RatenUndGroessen(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"MBs", "Gross", "Geaendert"})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (int rate : {6, 0})
        for (int gross : {1, 0})
            for (int geaendert : {0, 1})
                b->Args({rate, gross, geaendert});
}
BENCHMARK(BM_ManagerOeffnen)->Apply(RatenUndGroessen);

int main(int argc, char** argv)
{
    ResteEntfernen();
    gDir = BenchOrdnerAnlegen("slow_medium");
    QApplication app(argc, argv);
    if (const char* rate = std::getenv("LUMADEX_BENCH_OEFFNEN")) {
        Fixture& f = F();
        TGelesen gelesen;
        const auto start = std::chrono::steady_clock::now();
        const bool offen = KaltOeffnen(
            nullptr, std::atof(rate), gelesen, [&] { return ProgrammOeffnet(f); },
            [&] { f.form->TableBilder->Close(); });
        const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %.3f s (mit Ein- und Aushängen), %.2f MB in %llu Leseanfragen\n",
                    offen ? "offen" : "FEHLER", sekunden, double(gelesen.bytes) / kMB,
                    static_cast<unsigned long long>(gelesen.anfragen));
        std::printf("Bytes und Leseanfragen je Datei:\n%s", gelesen.jeDatei.c_str());
        std::printf("Dateien des Fotoalbums:\n");
        for (const auto& datei : fs::directory_iterator(Medium()))
            std::printf("%20llu %s\n", static_cast<unsigned long long>(datei.file_size()),
                        datei.path().filename().c_str());
    } else {
        BenchLaufen(&argc, argv);
    }
    gFixture.reset();
    fs::remove_all(gDir);
    return 0;
}

// Start-up to a shown main window: TMainForm made, its start-up run (ini,
// folders, options dialog, the album of 100 000 entries opened with its
// second view and full-text index, the manager table), the window shown and
// painted. The floor beside it: the same album opened through the engine
// (table and compound index) plus an empty Qt main window shown and painted.

#include "bench_album.h"
#include "bench_ordner.h"
#include "dialogs/program_settings.h"
#include "datagrid/dk_table.h"
#include "mainwindow/main_form.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/prompt_service.h"
#include "shared/qk_ini.h"
#include "storage/database_bridge.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

#include <benchmark/benchmark.h>

#ifdef LX_SLOW_MEDIUM_FS
#include "slow_medium.h"
#endif

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <ctime>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path gDir;

// Nobody answers: messages OK, questions No, forms Cancel.
class TStill : public TPromptService {
public:
    int Show(const TPrompt& p, QString* value) override
    {
        if (value)
            *value = p.Value;
        return p.Kind == TPromptKind::Dialog && p.Buttons.Contains(mbNo) ? mrNo : mrOk;
    }
    TModalResult ShowModal(TCustomForm&) override { return mrCancel; }
};

std::string Album() { return (gDir / "home" / "Data" / "Database" / "BILDER.DBF").string(); }


std::unique_ptr<TMainForm> Starten()
{
    auto form = std::make_unique<TMainForm>(nullptr);
    form->DoCreate();
    form->Show();
    QApplication::processEvents();
    return form;
}

void Beenden(std::unique_ptr<TMainForm>& form)
{
    form->Ende1Click(nullptr);
    form.reset();
    dbe_CloseAll();
}

struct Fixture {
    TStill still;
    Fixture()
    {
        SetPromptService(&still);
        InstallDatabaseBridge();
        // The first start makes the album; the entries come through the
        // engine; the next start builds the index and the full-text index.
        auto form = Starten();
        Beenden(form);
        BenchAlbumFuellen(Album());
        std::filesystem::remove(gDir / "home" / "Data" / "Database" / "BILDER.CDX");
        std::filesystem::remove(gDir / "home" / "Data" / "Database" / "BILDER.IA");
        form = Starten();
        if (!form->TableBilder->Active() || form->DbeBilder->RecCount() != uint32_t(kBenchAlbumEintraege))
            std::abort();
        Beenden(form);
    }
};

Fixture& F()
{
    static Fixture fixture;
    return fixture;
}

void BM_StartBisFenster(benchmark::State& state)
{
    F();
    for (auto _ : state) {
        auto form = Starten();
        state.PauseTiming();
        if (!form->TableBilder->Active())
            std::abort();
        Beenden(form);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartBisFenster)->Unit(benchmark::kMillisecond);

// The parts of the start: the window built (menus, toolbar, pages, grid),
// and built with its start-up run but not shown.
void BM_TeilFensterBauen(benchmark::State& state)
{
    F();
    for (auto _ : state) {
        auto form = std::make_unique<TMainForm>(nullptr);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TeilFensterBauen)->Unit(benchmark::kMillisecond);

void BM_TeilStartOhneZeigen(benchmark::State& state)
{
    F();
    for (auto _ : state) {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->DoCreate();
        state.PauseTiming();
        Beenden(form);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TeilStartOhneZeigen)->Unit(benchmark::kMillisecond);

void BM_BodenEngineUndLeeresFenster(benchmark::State& state)
{
    F();
    for (auto _ : state) {
        const uint16_t area = dbe_Use(Album().c_str(), "", DBE_SHARED, DBE_TYPE_FOX);
        if (area == 0)
            std::abort();
        dbe_SetOrder(1);
        dbe_GoTop();
        QMainWindow fenster;
        fenster.resize(800, 600);
        fenster.show();
        QApplication::processEvents();
        state.PauseTiming();
        dbe_Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BodenEngineUndLeeresFenster)->Unit(benchmark::kMillisecond);

#if defined(LX_LUMADEX) && defined(LX_START_FLOOR)

// The start as a process: the program `lumadex` (with LUMADEX_STARTZEITEN=ende
// it reports when its Qt application stood and when the first paint of its
// main window ended, then ends as "Ende" does) and the floor program (the
// album opened through the engine, an empty main window painted). The time
// taken is from the Qt application to the first paint; the counter
// "ab_prozess_ms" counts from the process's start instead (CLOCK_MONOTONIC is
// the same clock in every process).

long long Jetzt()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct TProzessZeiten {
    double AbQt = 0;       // ms from the Qt application to the painted window
    double AbProzess = 0;  // ms from the process's start
    bool Ok = false;
    std::string Warum;  // when not Ok: how the program ended, and its last output
    int Fehlerkaesten = 0;  // failure boxes the program showed (to its error output, unattended)
};

TProzessZeiten ProzessStarten(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMADEX_STARTZEITEN"), QStringLiteral("ende"));
    p.setProcessEnvironment(env);
    const long long start = Jetzt();
    p.start(programm, argumente);
    const bool geendet = p.waitForFinished(60000);
    const QString fehler = QString::fromUtf8(p.readAllStandardError());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("lumadex-start qt=(\\d+) fenster=(\\d+)")).match(fehler);
    TProzessZeiten z;
    if (!geendet || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !m.hasMatch()) {
        // Said as it is: a start that hangs, one that crashes or fails at
        // its end, and one that never painted are told apart.
        QString warum = !geendet                                  ? QStringLiteral("did not end within 60 s")
                        : p.exitStatus() != QProcess::NormalExit ? QStringLiteral("crashed (signal %1)").arg(p.exitCode())
                        : p.exitCode() != 0                       ? QStringLiteral("ended with exit code %1").arg(p.exitCode())
                                                                  : QStringLiteral("ended without reporting its start");
        if (!m.hasMatch())
            warum += QStringLiteral(", no start report");
        z.Warum = (warum + QStringLiteral("; error output: ") + fehler.right(400).simplified()).toStdString();
        return z;
    }
    z.Fehlerkaesten = int(fehler.count(QRegularExpression(QStringLiteral("(^|\\n)Exception\\t"))));
    const long long qt = m.captured(1).toLongLong(), fenster = m.captured(2).toLongLong();
    z.AbQt = double(fenster - qt) / 1e6;
    z.AbProzess = double(fenster - start) / 1e6;
    z.Ok = true;
    return z;
}

void ProzessMessen(benchmark::State& state, const QString& programm, const QStringList& argumente)
{
    F();
    // A first start of the program as a process: the program folder seeded,
    // what a first start does, done before any figure.
    static const bool eingelaufen = [&] {
        ProzessStarten(QStringLiteral(LX_LUMADEX), {});
        return true;
    }();
    (void)eingelaufen;
    double abProzess = 0;
    int fehlerkaesten = 0;
    for (auto _ : state) {
        const TProzessZeiten z = ProzessStarten(programm, argumente);
        if (!z.Ok) {
            const std::string warum = "the program did not report its start: " + z.Warum;
            state.SkipWithError(warum.c_str());
            return;
        }
        state.SetIterationTime(z.AbQt / 1000);
        abProzess += z.AbProzess;
        fehlerkaesten += z.Fehlerkaesten;
    }
    state.counters["ab_prozess_ms"] = abProzess / double(state.iterations());
    // Starts that ended (at once after the paint) with a failure box.
    state.counters["Fehlerkaesten"] = fehlerkaesten;
}

void BM_ProzessStartBisFenster(benchmark::State& state) { ProzessMessen(state, QStringLiteral(LX_LUMADEX), {}); }
BENCHMARK(BM_ProzessStartBisFenster)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// LUMADEX_BENCH_VORHER names another build of the program (an earlier
// one), measured in the same run for a before/after figure.
void BM_ProzessStartVorher(benchmark::State& state)
{
    const QString vorher = qEnvironmentVariable("LUMADEX_BENCH_VORHER");
    if (vorher.isEmpty()) {
        state.SkipWithError("LUMADEX_BENCH_VORHER is not set");
        return;
    }
    ProzessMessen(state, vorher, {});
}
BENCHMARK(BM_ProzessStartVorher)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

#ifdef LX_SLOW_MEDIUM_FS

// The start on the album lying read-only on a CD (6 MB/s: slow_medium_fs,
// mounted afresh for every start, nothing cached):
// BM_ProzessStartCd/<index>/<build>, timed as BM_ProzessStartBisFenster
// (from the Qt application to the first paint). <index> 0: the album's
// index as this engine writes it; 1: as another program leaves it (its tag
// headers without the engine's bytes 456-501: trees without page checks,
// tags without kept counts; built in machine order, as another program
// builds them). <build> 0: this program; 1: the build named by
// LUMADEX_BENCH_VORHER. Every start is the first on the machine (the
// engine's kept reads removed before it). Counter: MB the medium read in
// the whole run of the program (the count after the paint and the end
// included).

std::filesystem::path CdOrdner(int index) { return gDir / "cd" / (index ? "fremd" : "eigen"); }

// The tag headers of the compound index `cdx` as another program writes
// them: the directory's and each tag's without the engine's bytes.
void FremdenIndexMachen(const std::filesystem::path& cdx)
{
    std::string b;
    {
        std::ifstream in(cdx, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
    };
    std::vector<std::uint32_t> koepfe{0};
    const std::uint32_t wurzel = le32(0);
    const int anzahl = std::uint8_t(b[wurzel + 2]) | std::uint8_t(b[wurzel + 3]) << 8;
    const int bytes = std::uint8_t(b[wurzel + 23]), bits = std::uint8_t(b[wurzel + 20]);
    for (int i = 0; i < anzahl; ++i) {
        std::uint64_t gepackt = 0;
        for (int k = 0; k < bytes; ++k)
            gepackt |= std::uint64_t(std::uint8_t(b[wurzel + 24 + i * bytes + k])) << (8 * k);
        koepfe.push_back(std::uint32_t(gepackt & ((std::uint64_t(1) << bits) - 1)));
    }
    for (const std::uint32_t kopf : koepfe)
        std::fill(b.begin() + kopf + 456, b.begin() + kopf + 502, '\0');
    std::ofstream(cdx, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
}

void CdAlbenMachen()
{
    static const bool gemacht = [] {
        const std::filesystem::path quelle = gDir / "home" / "Data" / "Database";
        for (const int index : {0, 1}) {
            std::filesystem::create_directories(CdOrdner(index));
            for (const auto& datei : std::filesystem::directory_iterator(quelle))
                if (datei.path().filename().string().rfind("BILDER.", 0) == 0)
                    std::filesystem::copy_file(datei.path(), CdOrdner(index) / datei.path().filename());
        }
        // Another program builds its character tags in machine order (the
        // program's own sort weights are this engine's): the copy's index is
        // built so, then its headers are made another program's.
        dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
        const std::string fremd = (CdOrdner(1) / "BILDER.DBF").string();
        const bool neu = dbe_Use(fremd.c_str(), nullptr, DBE_EXCLUSIVE, DBE_TYPE_FOX) && dbe_Reindex() && dbe_Close();
        SortiertabelleSetzen();
        if (!neu)
            std::abort();
        FremdenIndexMachen(CdOrdner(1) / "BILDER.CDX");
        return true;
    }();
    (void)gemacht;
}

void BM_ProzessStartCd(benchmark::State& state)
{
    F();
    CdAlbenMachen();
    const int index = int(state.range(0));
    const QString programm = state.range(1) ? qEnvironmentVariable("LUMADEX_BENCH_VORHER") : QStringLiteral(LX_LUMADEX);
    if (programm.isEmpty()) {
        state.SkipWithError("LUMADEX_BENCH_VORHER is not set");
        return;
    }
    const std::filesystem::path punkt = gDir / "mnt";
    std::filesystem::create_directories(punkt);
    // The album the program opens at its start: the one on the CD; the
    // settings the other benchmarks start with are put back afterwards.
    TQKINI ini(nullptr);
    ini.SetINIFileName(*LinuxToWin(QString::fromStdString((gDir / "win" / "Lumadex.INI").string())));
    const QString sektion = QString::fromLatin1(kSektionBilder);
    const QString vorherName = ini.INIReadString(sektion, QStringLiteral("BilderDBF"), QString());
    const QString vorherOrdner = ini.INIReadString(sektion, QStringLiteral("BilderDBFPfad"), QString());
    const QString cd = *LinuxToWin(QString::fromStdString(punkt.string())) + QStringLiteral("\\");
    // The read-only notice of the start closes itself after the shortest
    // time the options allow (it stands before the window in both indexes).
    const QString haupt = QString::fromLatin1(kSektionHaupt);
    const QString vorherZeit = ini.INIReadString(haupt, QStringLiteral("RequesterAnzeigeZeit"), QStringLiteral("10"));
    ini.INIWriteString(haupt, QStringLiteral("RequesterAnzeigeZeit"), QStringLiteral("1"));
    double mb = 0;
    for (auto _ : state) {
        ini.INIWriteString(sektion, QStringLiteral("BilderDBF"), QStringLiteral("BILDER.DBF"));
        ini.INIWriteString(sektion, QStringLiteral("BilderDBFPfad"), cd);
        // Every start is the first on this machine: nothing the engine kept
        // of an earlier start's read of the table.
        std::filesystem::remove_all(gDir / "win" / "Indexpruefung");
        TLangsamesMedium medium(LX_SLOW_MEDIUM_FS, CdOrdner(index), punkt, 6e6, true);
        const TProzessZeiten z = ProzessStarten(programm, {});
        if (!z.Ok) {
            const std::string warum = "the program did not report its start: " + z.Warum;
            state.SkipWithError(warum.c_str());
            break;
        }
        state.SetIterationTime(z.AbQt / 1000);
        mb += double(medium.GeleseneBytes()) / 1e6;
    }
    ini.INIWriteString(sektion, QStringLiteral("BilderDBF"), vorherName);
    ini.INIWriteString(sektion, QStringLiteral("BilderDBFPfad"), vorherOrdner);
    ini.INIWriteString(haupt, QStringLiteral("RequesterAnzeigeZeit"), vorherZeit);
    state.counters["MB"] = mb / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ProzessStartCd)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

#endif

void BM_ProzessBodenLeeresFenster(benchmark::State& state)
{
    ProzessMessen(state, QStringLiteral(LX_START_FLOOR), {QString::fromStdString(Album())});
}
BENCHMARK(BM_ProzessBodenLeeresFenster)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

#endif

}  // namespace

int main(int argc, char** argv)
{
    char vorlage[] = "/tmp/lumadex_app_bench_XXXXXX";
    if (!::mkdtemp(vorlage))
        return 1;
    gDir = vorlage;
    std::filesystem::create_directories(gDir / "home");
    std::filesystem::create_directories(gDir / "win");
    std::filesystem::create_directories(gDir / "run");
    setenv("LUMADEX_HOME", (gDir / "home").c_str(), 1);
    setenv("LUMADEX_WINDIR", (gDir / "win").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (gDir / "run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "C", 1);
    QApplication app(argc, argv);
    BenchLaufen(&argc, argv);
    // LUMADEX_BENCH_BEHALTEN keeps the folder (its album and settings) for a
    // profile of the program's start.
    if (std::getenv("LUMADEX_BENCH_BEHALTEN"))
        std::fprintf(stderr, "folder kept: %s\n", gDir.c_str());
    else
        std::filesystem::remove_all(gDir);
    return 0;
}

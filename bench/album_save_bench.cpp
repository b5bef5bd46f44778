// Saving one entry of the open album as the main window saves it: a new
// description (a key of a tag changes) posted through the table of the open
// album (shared, with the album's 43 tags), its full-text entry marked
// before and put after. The counters give the syncs of one save, by file
// (through the engine's I/O seam and the full-text engine's sync observer):
// `cdx`, `dbf`, `marks` (the file beside the full-text index), `wal` (the
// full-text index's log), `folder`, and `syncs` in all. The floor does the
// same number of small writes, each followed by its fdatasync, on files of
// the same folder: what the syncs alone cost on this disk.
//
// Each run saves the entries of a 1 000-entry album one after another; the
// first save after the open is left out (it syncs the index's dirty mark
// and makes the marks file).

#include "album_ansicht_protokoll.h"
#include "bench_ordner.h"
#include "io_seam_datei.h"
#include "offenes_album_fixture.h"
#include "album/album_record.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/fts/fts.h"
#include "storage/database_bridge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

std::filesystem::path gDir;
constexpr int kEintraege = 1000;

// The counter a sync of `path` goes to.
const char* Counter(const std::string& path)
{
    const auto ends = [&](const char* tail) {
        const std::string t(tail);
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    if (path.empty() || path.back() == '/' || std::filesystem::is_directory(path))
        return "folder";
    if (ends(".CDX"))
        return "cdx";
    if (ends(".DBF"))
        return "dbf";
    if (ends("-pending"))
        return "marks";
    if (ends("-wal"))
        return "wal";
    return "other";
}

// The album of kEintraege entries with its 43 tags, open shared with its
// full-text index as the program opens it, saving through the table's
// BeforePost and AfterPost as the main window does.
struct TAlbum {
    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
    TArbeitsbereich& Bilder() { return werkstatt->bilder.bereich; }

    TAlbum()
    {
        for (const char* name : {"TEST.DBF", "TEST.FPT", "TEST.CDX", "TEST.IA", "TEST.IA-pending"})
            std::filesystem::remove(gDir / name);
        werkstatt = std::make_unique<TAlbumWerkstatt>(gDir, ansicht);
        Bilder().Erzeugen(Bilder().Dateien(), kAlbumFelder);
        if (!dbe_Use((gDir / "TEST.DBF").c_str(), "FUELLEN", DBE_EXCLUSIVE, DBE_TYPE_FOX))
            std::abort();
        for (int n = 1; n <= kEintraege; ++n) {
            dbe_AppendBlank();
            dbe_Replace("SHORTDESC", DBE_REPL_TEXT, ("Motiv " + std::to_string(n)).c_str());
            dbe_Replace("PFAD", DBE_REPL_TEXT, ("C:\\Bilder\\img_" + std::to_string(n) + ".jpg").c_str());
        }
        dbe_Commit();
        dbe_Close();
        if (!Bilder().IndexNeuAufbauen(kAlbumTags))
            std::abort();
        Bilder().Tabelle()->Close();
        if (!Bilder().Oeffnen(false) || !Bilder().FtsOeffnen(QStringLiteral("Bench, ")))
            std::abort();
        TdkTable* t = Bilder().Tabelle();
        t->BeforePost = [this](TDataSet*) { werkstatt->album.VolltextVormerken(); };
        t->AfterPost = [this](TDataSet*) { werkstatt->album.VolltextEintragen(); };
        Speichern(1);
    }
    void Speichern(int n)
    {
        TdkTable* t = Bilder().Tabelle();
        Bilder().Dbe()->Go(uint32_t(n));
        t->Edit();
        t->FieldByName("SHORTDESC")->SetAsString(QStringLiteral("Neues Motiv %1").arg(n));
        t->Post();
    }
};

void BM_EintragSpeichern(benchmark::State& state)
{
    FtsSetSyncObserver([](const std::string&) {});  // the index opens under the observer
    TAlbum album;
    auto syncs = std::make_shared<std::map<std::string, double>>();
    dbf::SetIoFaultHook([syncs](dbf::IoOp op, const std::string& path) {
        if (op == dbf::IoOp::Sync)
            ++(*syncs)[Counter(lxtest::DateiDerSeam(path))];
        return false;
    });
    FtsSetSyncObserver([syncs](const std::string& path) { ++(*syncs)[Counter(path)]; });
    int n = 2;
    for (auto _ : state)
        album.Speichern(n++ % kEintraege + 1);
    dbf::SetIoFaultHook(nullptr);
    FtsSetSyncObserver(nullptr);
    double all = 0;
    for (const char* name : {"cdx", "dbf", "marks", "wal", "folder", "other"}) {
        const double count = (*syncs)[name];
        state.counters[name] = count / double(state.iterations());
        all += count;
    }
    state.counters["syncs"] = all / double(state.iterations());
}

// The floor: per save, `syncs` writes of 100 bytes, each to a file of its
// own in the album's folder and synced (fdatasync).
void BM_KleineSchreibvorgaengeMitSync(benchmark::State& state)
{
    const int syncs = int(state.range(0));
    std::vector<int> files;
    for (int i = 0; i < syncs; ++i) {
        const std::string name = (gDir / ("boden" + std::to_string(i))).string();
        files.push_back(::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    }
    const std::string bytes(100, 'x');
    off_t at = 0;
    for (auto _ : state) {
        for (const int fd : files) {
            if (::pwrite(fd, bytes.data(), bytes.size(), at) != ssize_t(bytes.size()) || ::fdatasync(fd) != 0)
                std::abort();
        }
        at = (at + 100) % 8192;
    }
    for (const int fd : files)
        ::close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    gDir = BenchOrdnerAnlegen("album_save");
    // The drive table of the tests: C: is "/", so no real device is probed.
    {
        QFile tab(QString::fromStdString((gDir / "drives.tab").string()));
        tab.open(QIODevice::WriteOnly);
        tab.write("C\t/\tHD\tSYSTEM\t1A2B3C4D\t17179869184\n");
    }
    setenv("LUMADEX_DRIVE_TABLE", (gDir / "drives.tab").c_str(), 1);
    QApplication app(argc, argv);
    InstallDatabaseBridge();
    BenchInitialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_EintragSpeichern", BM_EintragSpeichern)->Iterations(200)->Unit(benchmark::kMillisecond);
    for (const int syncs : {4, 6})
        benchmark::RegisterBenchmark("BM_KleineSchreibvorgaengeMitSync", BM_KleineSchreibvorgaengeMitSync)
            ->Arg(syncs)
            ->Iterations(200)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UninstallDatabaseBridge();
    std::filesystem::remove_all(gDir);
    return 0;
}

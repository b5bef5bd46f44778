// The album maintenance commands of TMainForm on a 100 000-entry album, each
// measured beside the engine work it stands on, in the same run: the pack
// command against dbe_Pack, delete all against dbe_Zap, setting a mark for
// all shown entries against a dbe_Replace loop, and the availability test
// against a stat of every picture file. On a second album of 10 000 entries
// shown in the order of the tag "BYTES": the sizes measured again against
// the same file reads alone. On a third album of 10 000 entries with its
// full-text index: "Kurze Beschreibung ersetzen" and the user mark set for
// all shown entries, each writing every entry's record and full-text entry.

#include "bench_album.h"
#include "bench_hauptfenster.h"
#include "bench_ordner.h"
#include "datagrid/dk_table.h"
#include "mainwindow/main_form.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/prompt_service.h"
#include "storage/database_bridge.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 100000;
std::filesystem::path gDir;

// Every question is answered Yes (the question for the media of the size
// command as `medien` says), every notice OK.
class TJa : public TPromptService {
public:
    bool medien = false;
    int Show(const TPrompt& p, QString*) override
    {
        if (p.Kind == TPromptKind::Dialog && p.Text.contains(QStringLiteral("Datenträgerkennungen")))
            return medien ? mrYes : mrNo;
        return p.Kind == TPromptKind::Dialog ? mrYes : p.Kind == TPromptKind::Box ? IDOK : mrOk;
    }
    TModalResult ShowModal(TCustomForm& form) override
    {
        form.BeginModal();
        form.ModalResult = mrOk;
        form.CloseModal();
        form.EndModal();
        return mrOk;
    }
};

std::string Bild(int i) { return (gDir / "pics" / std::to_string(i / 1000) / (std::to_string(i) + ".jpg")).string(); }

// The album of the size command: 10 000 entries whose pictures have sizes
// in no order of the records, each stored one byte too large, so that every
// entry is written and the order of the tag "BYTES" jumps across the table.
constexpr int kGroessenEintraege = 10000;

std::string GroessenBild(int i)
{
    return (gDir / "groessen" / std::to_string(i / 1000) / (std::to_string(i) + ".jpg")).string();
}

int64_t GroessenBytes(int i) { return 1 + (int64_t(i) * 7919) % 5000; }

struct Fixture {
    std::unique_ptr<TMainForm> form;
    TJa ja;
    QString win;

    Fixture()
    {
        SetPromptService(&ja);
        InstallDatabaseBridge();
        form = std::make_unique<TMainForm>(nullptr);
        form->ProgrammOptionen()->CheckBoxBearbeitungszeitAnzeigen = false;
        form->ProgrammOptionen()->CheckBoxBerabeitungsMeldung = false;
        form->Einstellungen().Setzen("Sicherheitsabfragen", false);
        win = BenchHauptfensterEinrichten(*form, gDir);
        Neu();
    }
    // A fresh album of kRecords entries whose pictures exist, opened.
    void Neu()
    {
        if (form->TableBilder->Active())
            form->TableBilder->Close();
        form->TableBilder2->Close();
        for (const char* ext : {".DBF", ".FPT", ".CDX", ".IA"})
            std::filesystem::remove(gDir / (std::string("BILDER") + ext));
        form->ErzeugeBilderDatenbank(win, "BILDER.DBF");
        BenchAlbumFuellen((gDir / "BILDER.DBF").string(), kRecords);
        const uint16_t area = dbe_Use((gDir / "BILDER.DBF").c_str(), "PFADE", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            dbe_Go(n);
            const QByteArray pfad = LinuxToWin(QString::fromStdString(Bild(int(n)))).value().toLatin1();
            dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.constData());
        }
        dbe_Commit();
        dbe_Close();
        (void)area;
        if (form->BilderDBFOeffnen() != 1)
            std::abort();
        form->OeffneBilderFTS();
    }
    // The album of the size command open in the order of the tag "BYTES",
    // every entry's stored size one byte too large again.
    void Groessen()
    {
        const TAlbumDateien groessen(win, "GROESSE.DBF");
        if (form->BereichBilder().Dateien().Dbf() != groessen.Dbf()) {
            form->Album().AllesSchliessen();
            form->BereichBilder().DateienSetzen(groessen);
            if (!std::filesystem::exists(gDir / "GROESSE.DBF")) {
                form->ErzeugeBilderDatenbank(win, "GROESSE.DBF");
                BenchAlbumFuellen((gDir / "GROESSE.DBF").string(), kGroessenEintraege);
                dbe_Use((gDir / "GROESSE.DBF").c_str(), "PFADE", DBE_EXCLUSIVE, DBE_TYPE_FOX);
                for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
                    dbe_Go(n);
                    const QByteArray pfad =
                        LinuxToWin(QString::fromStdString(GroessenBild(int(n)))).value().toLatin1();
                    dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.constData());
                }
                dbe_Commit();
                dbe_Close();
            }
            if (form->BilderDBFOeffnen() != 1)
                std::abort();
        }
        const uint16_t vorher = dbe_Select(uint16_t(form->TableBilder->Handle()));
        const int order = dbe_SetOrder(0);
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            dbe_Go(n);
            const double bytes = double(GroessenBytes(int(n)) + 1);
            dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes);
        }
        if (dbe_Commit() != 1)
            std::abort();
        dbe_SetOrder(order);
        dbe_Select(vorher);
        if (form->DbeBilder->TagArea("BYTES") <= 0)
            std::abort();
        form->TableBilder->First();
    }
    // The album of the full-text commands: kGroessenEintraege entries with
    // their full-text index, open in record order on entry 1, which holds
    // the description `kurz`; every entry's mark cleared.
    void Volltext(const char* kurz)
    {
        const TAlbumDateien album(win, "ERSETZEN.DBF");
        if (form->BereichBilder().Dateien().Dbf() != album.Dbf()) {
            form->Album().AllesSchliessen();
            form->BereichBilder().DateienSetzen(album);
            if (!std::filesystem::exists(gDir / "ERSETZEN.DBF")) {
                form->ErzeugeBilderDatenbank(win, "ERSETZEN.DBF");
                BenchAlbumFuellen((gDir / "ERSETZEN.DBF").string(), kGroessenEintraege);
            }
            if (form->BilderDBFOeffnen() != 1)
                std::abort();
            form->OeffneBilderFTS();
            if (form->FtsBilder->Handle() <= 0)
                std::abort();
        }
        const uint16_t vorher = dbe_Select(uint16_t(form->TableBilder->Handle()));
        dbe_SetOrder(0);
        const char nein = 'F';
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            dbe_Go(n);
            dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &nein);
        }
        dbe_Go(1);
        dbe_Replace("SHORTDESC", DBE_REPL_TEXT, kurz);
        if (dbe_Commit() != 1)
            std::abort();
        dbe_Select(vorher);
        form->DbeBilder->SetOrder(0);
        form->TableBilder->Refresh();
        form->DbeBilder->Go(1);
    }
    // The album of the other commands open again.
    void Gross()
    {
        const TAlbumDateien gross(win, "BILDER.DBF");
        if (form->BereichBilder().Dateien().Dbf() == gross.Dbf())
            return;
        form->Album().AllesSchliessen();
        form->BereichBilder().DateienSetzen(gross);
        if (form->BilderDBFOeffnen() != 1)
            std::abort();
        form->OeffneBilderFTS();
    }
    // Marks every 100th entry deleted.
    void Loeschen()
    {
        const uint16_t vorher = dbe_Select(uint16_t(form->TableBilder->Handle()));
        for (uint32_t n = 1; n <= dbe_RecCount(); n += 100) {
            dbe_Go(n);
            dbe_Delete();
        }
        dbe_Commit();
        dbe_Select(vorher);
    }
    ~Fixture()
    {
        form.reset();
        UninstallDatabaseBridge();
        SetPromptService(nullptr);
    }
};

// Made by the first benchmark, freed before the application ends.
std::unique_ptr<Fixture> gFixture;

Fixture& F()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

void BM_PackCommand(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        state.PauseTiming();
        f.Loeschen();
        state.ResumeTiming();
        f.form->BilderDBFpacken1Click(nullptr);
    }
}

void BM_EnginePack(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        state.PauseTiming();
        f.Loeschen();
        f.form->TableBilder->Close();
        f.form->TableBilder2->Close();
        const uint16_t area = dbe_Use((gDir / "BILDER.DBF").c_str(), "PACK", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        state.ResumeTiming();
        if (dbe_Pack() != 1)
            state.SkipWithError(dbe_LastError());
        state.PauseTiming();
        dbe_Close();
        (void)area;
        f.form->BilderDBFOeffnen();
        state.ResumeTiming();
    }
}

void BM_DeleteAllCommand(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        state.PauseTiming();
        f.Neu();
        state.ResumeTiming();
        f.form->AlleBilderSaetzeLoeschen1Click(nullptr);
    }
}

void BM_EngineZap(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        state.PauseTiming();
        f.Neu();
        f.form->TableBilder->Close();
        f.form->TableBilder2->Close();
        dbe_Use((gDir / "BILDER.DBF").c_str(), "ZAP", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        state.ResumeTiming();
        if (dbe_Zap() != 1)
            state.SkipWithError(dbe_LastError());
        state.PauseTiming();
        dbe_Close();
        state.ResumeTiming();
    }
}

// "Kurze Beschreibung ersetzen" on 10 000 entries with their full-text
// index: every entry gets the current one's description, so every entry's
// record and full-text entry is written.
void BM_ReplaceShortDescCommand(benchmark::State& state)
{
    Fixture& f = F();
    int runde = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string kurz = "beschreibung runde " + std::to_string(++runde);
        f.Volltext(kurz.c_str());
        state.ResumeTiming();
        f.form->Handler("KurzeBeschreibungErsetzen1Click")(nullptr);
    }
}

// The user mark set for all 10 000 shown entries of that album, every mark
// cleared before: every entry's record and full-text entry is written.
void BM_MarkAllCommandTenThousand(benchmark::State& state)
{
    Fixture& f = F();
    for (auto _ : state) {
        state.PauseTiming();
        f.Volltext("beschreibung");
        state.ResumeTiming();
        f.form->Handler("AlleAngezeigtenBilderMarkieren2Click")(nullptr);
    }
}

void BM_MarkAllCommand(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state)
        f.form->Handler("AlleAngezeigtenBilderMarkieren2Click")(nullptr);
}

void BM_EngineReplaceLoop(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        const uint16_t vorher = dbe_Select(uint16_t(f.form->TableBilder->Handle()));
        const int order = dbe_SetOrder(0);
        const char t = 'T';
        for (dbe_GoTop(); !dbe_Eof(); dbe_Skip(1))
            dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &t);
        dbe_Commit();
        dbe_SetOrder(order);
        dbe_Select(vorher);
    }
}

void BM_AvailabilityCommand(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state)
        f.form->WelcheBildersindverfuegbarClick(nullptr);
}

// The album's picture paths read from every record and each file stat'ed
// (the paths as Linux paths, without the drive map's resolution).
void BM_StatEveryFile(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        const uint16_t vorher = dbe_Select(uint16_t(f.form->TableBilder->Handle()));
        int da = 0;
        struct stat st;
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            dbe_Go(n);
            benchmark::DoNotOptimize(dbe_GetString("PFAD"));
            da += ::stat(Bild(int(n)).c_str(), &st) == 0;
        }
        benchmark::DoNotOptimize(da);
        dbe_Select(vorher);
    }
}

// The full-text index built anew from every record, which the pack command
// does after the engine's pack (entry n belongs to record n).
void BM_FullTextBuild(benchmark::State& state)
{
    Fixture& f = F();
    f.Gross();
    for (auto _ : state) {
        state.PauseTiming();
        f.form->FtsBilder->Close();
        std::filesystem::remove(gDir / "BILDER.IA");
        state.ResumeTiming();
        f.form->OeffneBilderFTS();
    }
}

// "Größe der eingetragenen Bilder neu ermitteln" over the 10 000 entries
// shown in the order of the tag "BYTES": every entry's file is measured and
// its size, short name (and, with `medien`, the medium) written.
void BM_SizesCommand(benchmark::State& state)
{
    Fixture& f = F();
    f.ja.medien = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Groessen();
        state.ResumeTiming();
        f.form->GroessedereingetragenenBilderneuermitteln1Click(nullptr);
    }
    f.ja.medien = false;
}

// The same file reads alone: the shown entries walked in the order of the
// tag "BYTES", each entry's path read and its file stat'ed (one stat gives
// whether it is there and its size).
void BM_SizesFileReads(benchmark::State& state)
{
    Fixture& f = F();
    int64_t summe = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Groessen();
        state.ResumeTiming();
        const uint16_t vorher = dbe_Select(uint16_t(f.form->TableBilder->Handle()));
        struct stat st;
        for (dbe_GoTop(); !dbe_Eof(); dbe_Skip(1)) {
            benchmark::DoNotOptimize(dbe_GetString("PFAD"));
            if (::stat(GroessenBild(int(dbe_RecNo())).c_str(), &st) == 0)
                summe += st.st_size;
        }
        dbe_Select(vorher);
    }
    benchmark::DoNotOptimize(summe);
}

// The file reads and the writes the command cannot skip: the shown entries
// collected in the order of the tag "BYTES", then each, by record number in
// natural order, its file stat'ed and its size written, one commit at the
// end.
void BM_SizesFileReadsAndWrites(benchmark::State& state)
{
    Fixture& f = F();
    for (auto _ : state) {
        state.PauseTiming();
        f.Groessen();
        state.ResumeTiming();
        const uint16_t vorher = dbe_Select(uint16_t(f.form->TableBilder->Handle()));
        std::vector<uint32_t> saetze;
        for (dbe_GoTop(); !dbe_Eof(); dbe_Skip(1))
            saetze.push_back(dbe_RecNo());
        const int order = dbe_SetOrder(0);
        struct stat st;
        for (const uint32_t n : saetze) {
            dbe_Go(n);
            benchmark::DoNotOptimize(dbe_GetString("PFAD"));
            if (::stat(GroessenBild(int(n)).c_str(), &st) != 0)
                continue;
            const double bytes = double(st.st_size);
            if (dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes) != 1)
                state.SkipWithError(dbe_LastError());
        }
        if (dbe_Commit() != 1)
            state.SkipWithError(dbe_LastError());
        dbe_SetOrder(order);
        dbe_Select(vorher);
    }
}

}  // namespace

BENCHMARK(BM_SizesCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SizesFileReads)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SizesFileReadsAndWrites)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MarkAllCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceShortDescCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarkAllCommandTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineReplaceLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AvailabilityCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatEveryFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PackCommand)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EnginePack)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullTextBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteAllCommand)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EngineZap)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    gDir = BenchOrdnerAnlegen("wartung");
    // The pictures: 100 folders of 1 000 empty files.
    for (int i = 1; i <= kRecords; ++i) {
        if (i % 1000 == 0 || i == 1)
            std::filesystem::create_directories(std::filesystem::path(Bild(i)).parent_path());
        std::ofstream(Bild(i)).put('x');
    }
    for (int i = 1; i <= kGroessenEintraege; ++i) {
        if (i % 1000 == 0 || i == 1)
            std::filesystem::create_directories(std::filesystem::path(GroessenBild(i)).parent_path());
        std::ofstream(GroessenBild(i)) << std::string(size_t(GroessenBytes(i)), 'x');
    }
    QApplication app(argc, argv);
    BenchLaufen(&argc, argv);
    gFixture.reset();
    std::filesystem::remove_all(gDir);
    return 0;
}

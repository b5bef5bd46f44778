// The full-size viewer going from one 12-megapixel JPEG to the next, shown
// fitted on a 1920 x 1080 window and painted, against a bare scaled decode
// of the same files to the fitted size (QImageReader with its DCT scaling).

#include "album_layout.h"
#include "bench_ordner.h"
#include "dialogs/full_size_form.h"
#include "imaging/image_window.h"
#include "platform/core/win_path.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/forms.h"
#include "platform/ui/prompt_service.h"
#include "storage/database_bridge.h"
#include "storage/tdbe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Temporary directory made by main; it holds the two pictures, the album table and the home, win
// and runtime folders, and main removes it after the run.
std::filesystem::path gDir;
// Both benchmarks fit into this size: the viewer as its window bounds, the scaled decode as its
// target.
const QSize kFenster(1920, 1080);

// Every prompt answered at once; the benchmark never waits for a person.
class TOhneFragen : public TPromptService {
public:
    int Show(const TPrompt&, QString*) override { return mrOk; }
    TModalResult ShowModal(TCustomForm&) override { return mrOk; }
};

// Only n = 0 and n = 1 are used, giving bild0.jpg and bild1.jpg in gDir.
QString Bild(int n) { return QString::fromStdString((gDir / ("bild" + std::to_string(n) + ".jpg")).string()); }

// A 4000 x 3000 photograph-like picture: soft colour fields with fine noise.
void BilderMachen()
{
    // Two pictures with seeds 42 and 43, so they differ from each other but come out the same on
    // every run.
    for (int n = 0; n < 2; ++n) {
        QImage img(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator zufall(42 + n);
        for (int y = 0; y < img.height(); ++y) {
            auto* zeile = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // A ramp from 0 at the left to 254 at the right, plus noise of 0 to 23, masked so
                // overflow wraps: at x = 3999, 254 + 23 = 277 and 277 & 255 = 21.
                const int r = (x * 255 / 4000 + int(zufall.bounded(24))) & 255;
                const int g = (y * 255 / 3000 + int(zufall.bounded(24))) & 255;
                // Division binds before the mask: for n = 1 and r = g = 255, (255 + 255 + 80) / 2
                // = 295, and 295 & 255 = 39.
                zeile[x] = qRgb(r, g, (r + g + n * 80) / 2 & 255);
            }
        }
        img.save(Bild(n), "JPEG", 90);
    }
}

// The host gives the viewer the table, engine, folder and ini file set by the benchmark. Every
// other hook returns a fixed answer or does nothing.
class TGastgeber : public TVollbildHauptfenster {
public:
    TDataSet* AlbumTabelle() override { return tabelle; }
    TDbe* AlbumDbe() override { return dbe; }
    bool AlbumSchreibgeschuetzt() const override { return false; }
    void NebenbeiNichtGeschrieben() override {}
    QString AlbumOrdner() const override { return ordner; }
    TVollbildOptionen VollbildOptionen() const override { return {}; }
    QString IniDatei() const override { return ini; }
    // Every file name counts as internal, so the viewer is never sent to another decoder.
    bool IstInternesBildFormat(const QString&) const override { return true; }
    bool ProgrammEndet() const override { return false; }
    bool HinweiseAn() const override { return false; }
    void HinweiseSetzen(bool) override {}
    void PrgWavSpielen(int) override {}
    void OptionenZeigen() override {}
    void EinzelbildDrucken(const QString&) override {}
    void BildExternBearbeiten(int, const QString&) override {}
    void VorschaubildDrehen(int) override {}
    void VorschaubildNeuErzeugen(const QString&) override {}
    void VollbildGeschlossen() override {}
    TColor TextVollbildFarbe() const override { return clWhite; }
    // Not owned: the benchmark points these at its own locals, which outlive the form.
    TDataSet* tabelle = nullptr;
    TDbe* dbe = nullptr;
    QString ordner, ini;
};

void AlbumMachen()
{
    const std::string datei = (gDir / "ALBUM.DBF").string();
    // A FoxPro-type table with the test layout's fields, created in the order the layout lists
    // them.
    dbe_CreateNew(datei.c_str(), "XXXXXXXXXX", DBE_TYPE_FOX, lxtest::kAlbumLayoutFieldCount);
    for (const lxtest::AlbumLayoutField& f : lxtest::kAlbumLayout)
        dbe_CreateField(f.name, f.type, f.width, f.decimals);
    dbe_CreateExec();
    for (int n = 0; n < 2; ++n) {
        dbe_AppendBlank();
        // The path is stored in the Windows form that LinuxToWin yields, as Latin-1 bytes.
        const QByteArray pfad = LinuxToWin(Bild(n))->toLatin1();
        dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.constData());
        const char wahr = 'T';
        dbe_Replace("ZUGRIFF", DBE_REPL_LOGICAL, &wahr);
        // These match the 4000 x 3000 pictures made by BilderMachen.
        const int32_t w = 4000, h = 3000;
        dbe_Replace("BREITE", DBE_REPL_LONG, &w);
        dbe_Replace("HOEHE", DBE_REPL_LONG, &h);
        dbe_Replace("FLAGS", DBE_REPL_TEXT, " 1");  // whole picture
    }
    // The rows are committed and the file closed before any benchmark opens the table through
    // TTable.
    dbe_Commit();
    dbe_Close();
}

// The viewer alternates between the two entries (next, previous), each
// step loading, fitting and painting the other picture.
void BM_ViewerNaechstesBild(benchmark::State& state)
{
    TOhneFragen ohne;
    // The previous service is kept and put back at the end, so later code prompts as before.
    TPromptService* vorher = SetPromptService(&ohne);
    TTable tabelle;
    TDataSource quelle(&tabelle);
    TDbe dbe(nullptr);
    dbe.SetDataSource(&quelle);
    tabelle.SetDatabaseName(QString::fromStdString(gDir.string()));
    tabelle.SetTableName("ALBUM.DBF");
    tabelle.SetTableType(ttDXFOX);
    tabelle.Open();
    TGastgeber gast;
    gast.tabelle = &tabelle;
    gast.dbe = &dbe;
    // The folder ends with a backslash, so a file name can be appended to it directly.
    gast.ordner = *LinuxToWin(QString::fromStdString(gDir.string())) + "\\";
    gast.ini = *LinuxToWin(QString::fromStdString((gDir / "Lumadex.INI").string()));
    {
        TFullSizeForm f(Application, gast);
        f.BildLaden();
        f.Show();
        f.SetBounds(0, 0, kFenster.width(), kFenster.height());
        // Layout and the first paint happen here, outside the timed loop.
        QApplication::processEvents();
        // With two entries, alternating next and previous makes every step load the other picture.
        bool vor = true;
        for (auto _ : state) {
            if (vor)
                f.Naechstes1Click(nullptr);
            else
                f.Letztes1Click(nullptr);
            vor = !vor;
            // Repainting synchronously counts the paint in the step's time.
            f.ImageWindow1->Handle()->repaint();
        }
        // The width of the pixels the viewer really decoded, for comparison with the scaled
        // decode's fitted width.
        state.counters["decoded_w"] = f.ImageWindow1->ImageInWindow()->DecodedPixels().width();
        f.Close();
    }
    tabelle.Close();
    SetPromptService(vorher);
}

// The floor: the same files decoded straight to the fitted size.
void BM_SkaliertesDekodieren(benchmark::State& state)
{
    // XOR with 1 toggles n between the two files.
    int n = 0;
    QSize groesse;
    for (auto _ : state) {
        QImageReader leser(Bild(n));
        // 4000 x 3000 fitted into 1920 x 1080 with the aspect kept: the height limits it (1080 /
        // 3000 = 0.36), which gives 1440 x 1080.
        groesse = leser.size().scaled(kFenster, Qt::KeepAspectRatio);
        // Set before read, so the reader can decode at that size instead of full size.
        leser.setScaledSize(groesse);
        QImage img = leser.read();
        // Keeps the decoded image from being optimised away.
        benchmark::DoNotOptimize(img.constBits());
        n ^= 1;
    }
    state.counters["decoded_w"] = groesse.width();
}

BENCHMARK(BM_SkaliertesDekodieren)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerNaechstesBild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp fills in the X's in place; on failure the program exits with 1.
    char vorlage[] = "/tmp/lumadex_viewer_bench_XXXXXX";
    if (!::mkdtemp(vorlage))
        return 1;
    gDir = vorlage;
    // The environment is set before QApplication is constructed, so it takes the offscreen
    // platform and the C locale.
    setenv("LUMADEX_HOME", (gDir / "home").c_str(), 1);
    setenv("LUMADEX_WINDIR", (gDir / "win").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", gDir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "C", 1);
    QApplication app(argc, argv);
    BilderMachen();
    AlbumMachen();
    // The bridge stays installed for the whole benchmark run and is removed before the files are
    // deleted.
    InstallDatabaseBridge();
    BenchLaufen(&argc, argv);
    UninstallDatabaseBridge();
    std::filesystem::remove_all(gDir);
    return 0;
}

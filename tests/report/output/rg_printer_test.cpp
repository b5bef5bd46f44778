// The printer: driver settings made from a setup and read back, and the
// job rendered into a PDF that reaches the spooler only when it completed.
// The spooler here is a recording double; the real spooler is tested
// against a private cupsd in rg_printer_cups_test.cpp.
#include "report/output/rg_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "fake_printer_source.h"
#include "job_files.h"
#include "platform/core/run_temp_folder.h"
#include "pdf_tools.h"
#include "recording_spooler.h"
#include "test_environment.h"

using rgtest::InstallFakePrinters;
using rgtest::OfficeLaser;
using rgtest::ToolOutput;
using rgtest::Matches;
using rgtest::TRecordingSpooler;

namespace {

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFakePrinters({OfficeLaser("Laser"), OfficeLaser("Second")});
        // Pointing TMPDIR at tmp_ places the job files the printer writes where TemporaryFiles
        // looks, so each test can check that none are left behind.
        tmpdir_.emplace("TMPDIR", tmp_.str());
        RemoveRunTempFolder();  // the run's folder is made anew inside
    }
    // Undoes SetUp in reverse: the TMPDIR variable object goes first, then the fake printer list
    // is emptied so no printer outlives the test.
    void TearDown() override
    {
        tmpdir_.reset();
        InstallFakePrinters({});
    }

    // Builds a printer whose jobs go to a TRecordingSpooler instead of a real spooler; the refusal
    // test passes a message here, which the spooler turns into the error EndDoc throws.
    std::unique_ptr<TrgPrinter> RecordingPrinter(const QString& refusal = {})
    {
        auto printer = std::make_unique<TrgPrinter>();
        // The spooler appends each job it accepts to jobs_, so tests read the queue, title,
        // copies, media and file of a spooled job from there; it is also given the kept_ folder.
        printer->SetSpooler(std::make_unique<TRecordingSpooler>(jobs_, QString::fromStdString(kept_.str()), refusal));
        return printer;
    }

    // Files left in the temporary folder (job files that were not removed).
    QStringList TemporaryFiles() const { return FilesBelow(tmp_.str()); }

    // Each test takes its setup in millimetres so that the sizes it sets and reads are millimetre
    // values, e.g. 100 becomes 1000 tenths or 100000 thousandths.
    static std::unique_ptr<TrgPrinterSetup> MillimetreSetup()
    {
        auto setup = std::make_unique<TrgPrinterSetup>(nullptr);
        setup->SetUnits(utMillimeters);
        return setup;
    }

    // tmp_ is the folder TMPDIR names and kept_ is the second folder the spooler is given; both
    // live as long as the fixture.
    lxtest::TempDir tmp_;
    lxtest::TempDir kept_;
    // Held in an optional so that TearDown can release it before the fixture itself is destroyed.
    std::optional<lxtest::EnvironmentVariable> tmpdir_;
    // Filled only by the recording spooler; empty means no job reached it.
    std::vector<TrgSpoolJob> jobs_;
};

// ---- driver settings ----

TEST_F(PrinterTest, CopiesGoToTheDriverOnlyWithoutCollation)
{
    // With three copies, the driver gets 3 only when collation is off; with collation on it gets
    // 1.
    for (bool collation : {false, true}) {
        TrgPrinter printer;
        auto setup = MillimetreSetup();
        setup->SetCopies(3);
        setup->SetCollation(collation);
        printer.SetPrinterSetup(*setup);
        ASSERT_NE(printer.DevMode(), nullptr);
        EXPECT_EQ(printer.DevMode()->Copies, collation ? 1 : 3);
        // Whatever the collation, every bit of 0x1103 must be set in the fields mask.
        EXPECT_EQ(printer.DevMode()->Fields & 0x1103u, 0x1103u);
    }
}

TEST_F(PrinterTest, ACustomPaperGivesItsSizeInPortraitEitherWay)
{
    // Width and height are swapped for landscape, so both passes describe the same 100 by 150 mm
    // sheet.
    for (TPrinterOrientation orientation : {poPortrait, poLandscape}) {
        TrgPrinter printer;
        auto setup = MillimetreSetup();
        setup->SetOrientation(orientation);
        setup->SetPaperWidth(orientation == poPortrait ? 100 : 150);
        setup->SetPaperHeight(orientation == poPortrait ? 150 : 100);
        printer.SetPrinterSetup(*setup);
        const TrgDeviceMode* mode = printer.DevMode();
        // A size that is no named paper gets code 256, and the driver gets it upright in tenths of
        // a millimetre: 100 mm gives 1000 and 150 mm gives 1500, with only Orientation (1 or 2)
        // telling the two passes apart.
        EXPECT_EQ(mode->PaperSize, 256);
        EXPECT_EQ(mode->PaperWidth, 1000);
        EXPECT_EQ(mode->PaperLength, 1500);
        EXPECT_EQ(mode->Orientation, orientation == poPortrait ? 1 : 2);
        EXPECT_TRUE(mode->Fields & TrgDeviceMode::dmPaperWidthField);
        EXPECT_TRUE(mode->Fields & TrgDeviceMode::dmPaperLengthField);
        EXPECT_EQ(printer.PaperSizeTenths(), QSize(1000, 1500));
    }
}

TEST_F(PrinterTest, AKnownPaperGivesItsCodeAndDuplexItsNumber)
{
    // A named paper goes to the driver as its code, with no width or length field set.
    TrgPrinter printer;
    auto setup = MillimetreSetup();
    setup->SetPaperName("A5");
    setup->SetDuplex(dpVertical);
    printer.SetPrinterSetup(*setup);
    // A5 gives code 11 and dpVertical gives duplex 3; its size of 148 by 210 mm still reads back
    // as 1480 by 2100 tenths.
    EXPECT_EQ(printer.DevMode()->PaperSize, 11);
    EXPECT_FALSE(printer.DevMode()->Fields & TrgDeviceMode::dmPaperWidthField);
    EXPECT_EQ(printer.DevMode()->Duplex, 3);
    EXPECT_EQ(printer.PaperSizeTenths(), QSize(1480, 2100));
}

TEST_F(PrinterTest, BinsByName)
{
    // Each case pairs a bin name with whether the default-source field is set and which source
    // code the driver gets; "Current" and an unknown name set neither.
    struct Case {
        const char* bin;
        bool flagged;
        int code;
    };
    for (const Case& c : {Case{"Current", false, 0}, Case{"Default", true, 7}, Case{"Manual", true, 4},
                          Case{"Tray 2", true, 258}, Case{"No such tray", false, 0}}) {
        SCOPED_TRACE(c.bin);
        TrgPrinter printer;
        // The driver settings start with no fields and source 0, so any field or source seen
        // afterwards can only come from the bin name.
        TrgDeviceMode start = *printer.DevMode();
        start.Fields = 0;
        start.DefaultSource = 0;
        printer.SetDevMode(start);
        TrgPrinterSetup* setup = printer.PrinterSetup();
        // The bin name is set with NotifyEnabled off, and the driver settings are then brought up
        // to date only by the explicit UpdateDevMode call below.
        setup->NotifyEnabled = false;
        setup->SetBinName(c.bin);
        setup->NotifyEnabled = true;
        printer.UpdateDevMode();
        EXPECT_EQ(bool(printer.DevMode()->Fields & TrgDeviceMode::dmDefaultSourceField), c.flagged);
        EXPECT_EQ(printer.DevMode()->DefaultSource, c.code);
    }
}

// A template made for a Windows driver names its bin by the driver's name or
// number; the job takes the CUPS printer's own source for it where it has one.
TEST_F(PrinterTest, WindowsBinNamesAndNumbersChooseThePrintersOwnSource)
{
    // A fake CUPS printer whose source names are paired in order with bin numbers; "Trays" copies
    // it but keeps only four sources, so names that find a source on "Cups" find none or another
    // one there.
    rgtest::TFakePrinter cups;
    cups.Entry = {"Cups", {}, "Cups", {}};
    cups.Capabilities = OfficeLaser().Capabilities;
    cups.Capabilities.BinNames = {"auto", "manual", "top", "bottom", "tray-1", "tray-2", "tray-3", "envelope",
                                  "large-capacity"};
    cups.Capabilities.Bins = {7, 4, 256, 257, 258, 259, 260, 261, 262};
    rgtest::TFakePrinter trays = cups;  // a printer with numbered trays only
    trays.Entry = {"Trays", {}, "Trays", {}};
    trays.Capabilities.BinNames = {"auto", "manual", "tray-1", "tray-2"};
    trays.Capabilities.Bins = {7, 4, 256, 257};
    InstallFakePrinters({cups, trays});
    struct Case {
        const char* printer;
        const char* bin;
        const char* source;  // "" = the printer's automatic source
    } cases[] = {
        {"Cups", "Upper tray", "top"},           {"Cups", "Oberer Schacht", "top"},
        {"Cups", "Unteres Papierfach", "bottom"}, {"Cups", "Lower tray", "bottom"},
        {"Cups", "Schacht 1", "tray-1"},         {"Cups", "Tray 3", "tray-3"},
        {"Cups", "Fach 2", "tray-2"},            {"Cups", "Manuelle Zufuhr", "manual"},
        {"Cups", "Manual feed", "manual"},       {"Cups", "Briefumschlag", "envelope"},
        {"Cups", "Großraumfach", "large-capacity"}, {"Cups", "Automatisch auswählen", ""},
        {"Cups", "1", "top"},                    {"Cups", "2", "bottom"},
        {"Cups", "4", "manual"},                 {"Cups", "5", "envelope"},
        {"Cups", "7", ""},                       {"Cups", "11", "large-capacity"},
        {"Cups", "15", ""},                      {"Cups", "257", "tray-2"},
        {"Cups", "TOP", "top"},                  {"Cups", "tray-2", "tray-2"},
        {"Trays", "Upper tray", "tray-1"},       {"Trays", "Unterer Schacht", "tray-2"},
        {"Trays", "1", "tray-1"},                {"Trays", "Mittlerer Schacht", ""},
        {"Trays", "8", ""},                      {"Trays", "Schacht 3", ""},
        {"Trays", "Irgendein Fach", ""},
    };
    // Every case spools a one-page job and checks the media source it carries. The names come in
    // German and English, as Windows numbers, and as the printer's own source names in any case
    // (e.g. "TOP" finds "top").
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + c.bin);
        auto printer = RecordingPrinter();
        auto setup = MillimetreSetup();
        setup->SetPrinterName(c.printer);
        setup->SetBinName(QString::fromUtf8(c.bin));
        printer->SetPrinterSetup(*setup);
        // The source is only seen on a spooled job, so a whole empty page is printed for each
        // case.
        printer->BeginDoc();
        printer->StartPage();
        printer->EndPage();
        printer->EndDoc();
        ASSERT_FALSE(jobs_.empty());
        EXPECT_EQ(jobs_.back().Queue, c.printer);
        EXPECT_EQ(jobs_.back().MediaSource, c.source);
        // The template keeps its own name for the bin.
        EXPECT_EQ(printer->GetPrinterSetup()->BinName(), QString::fromUtf8(c.bin));
    }
}

// DevModeChanges counts how often the driver settings were written.
TEST_F(PrinterTest, AnEqualSetupDoesNotChangeTheDriverSettingsAgain)
{
    TrgPrinter printer;
    auto setup = MillimetreSetup();
    setup->SetCopies(2);
    printer.SetPrinterSetup(*setup);
    const int changes = printer.DevModeChanges();
    EXPECT_GT(changes, 0);
    // Applying an equal setup again must leave the count unchanged; only a real change (two copies
    // to five) raises it.
    printer.SetPrinterSetup(*setup);
    EXPECT_EQ(printer.DevModeChanges(), changes);
    setup->SetCopies(5);
    printer.SetPrinterSetup(*setup);
    EXPECT_GT(printer.DevModeChanges(), changes);
    EXPECT_EQ(printer.DevMode()->Copies, 5);
}

TEST_F(PrinterTest, DriverSettingsAreReadBackIntoTheSetup)
{
    TrgPrinter printer;
    printer.PrinterSetup()->SetUnits(utMillimeters);
    TrgDeviceMode mode = *printer.DevMode();
    // Besides the bits of 0x1103, the default-source field is set so that source 258 is read back.
    mode.Fields = 0x1103 | TrgDeviceMode::dmDefaultSourceField;
    mode.PaperSize = 11;
    mode.Orientation = 2;
    mode.Copies = 2;
    mode.Duplex = 2;
    mode.DefaultSource = 258;
    // SetDevMode works the other way round: the setup is filled from the driver settings. Code 11
    // comes back as "A5", orientation 2 as landscape, duplex 2 as dpHorizontal and source 258 as
    // "Tray 2".
    printer.SetDevMode(mode);
    TrgPrinterSetup* setup = printer.GetPrinterSetup();
    EXPECT_EQ(setup->StoredPaperName(), "A5");
    EXPECT_EQ(setup->Orientation(), poLandscape);
    // In landscape the A5 sheet is turned: 210 by 148 mm, in thousandths of a millimetre.
    EXPECT_EQ(setup->PageDef().mmWidth, 210000);
    EXPECT_EQ(setup->PageDef().mmHeight, 148000);
    EXPECT_EQ(setup->Copies(), 2);
    EXPECT_EQ(setup->Duplex(), dpHorizontal);
    EXPECT_EQ(setup->BinName(), "Tray 2");
}

// The printer list is read anew while a printer lives. A printer whose name
// the new list lacks has no driver settings, as one never installed (not
// settings without the printer's tables); once its name is back, its setup
// takes the driver's paper from the new entry.
TEST_F(PrinterTest, APrinterGoesOnWithTheListThatReplacedItsPrinters)
{
    // The printer first selects "Second" and gets driver settings for it, then its setup is given
    // its own size of 100 by 150 mm.
    TrgPrinter printer;
    TrgPrinterSetup* own = printer.PrinterSetup();
    own->SetUnits(utMillimeters);
    own->SetPrinterName("Second");
    ASSERT_EQ(printer.GetActualPrinterName(), "Second");
    ASSERT_NE(printer.DevMode(), nullptr);
    own->SetDefinedValue(5, 100000);
    own->SetDefinedValue(4, 150000);

    // Replacing the list with one lacking "Second" takes away the driver settings and the device
    // context, but the setup keeps the name and its own sizes.
    InstallFakePrinters({OfficeLaser("Laser")});
    EXPECT_EQ(printer.DevMode(), nullptr);
    EXPECT_FALSE(printer.HasContext());
    TrgPrinterSetup* setup = printer.GetPrinterSetup();
    EXPECT_EQ(setup->PrinterName(), "Second");
    EXPECT_EQ(setup->PageDef().mmWidth, 100000);
    // With no driver, the paper size comes from the setup's 100 by 150 mm: 1000 by 1500 tenths.
    EXPECT_EQ(printer.PaperSizeTenths(), QSize(1000, 1500));  // the setup's own size

    // Once "Second" is back, driver settings exist again, and code 11 set on them is read into the
    // setup as an upright A5 sheet, 148 by 210 mm.
    InstallFakePrinters({OfficeLaser("Laser"), OfficeLaser("Second")});
    ASSERT_NE(printer.DevMode(), nullptr);
    TrgDeviceMode mode = *printer.DevMode();
    mode.Fields = TrgDeviceMode::dmPaperSizeField;
    mode.PaperSize = 11;
    printer.SetDevMode(mode);
    setup = printer.GetPrinterSetup();
    EXPECT_EQ(setup->StoredPaperName(), "A5");
    EXPECT_EQ(setup->PageDef().mmWidth, 148000);
    EXPECT_EQ(setup->PageDef().mmHeight, 210000);
}

// While the printer has a context, it reports TrgPrinter::kResolution in both directions.
TEST_F(PrinterTest, ResolutionIsThePrintersWhileItCanBeUsedElseTheScreens)
{
    TrgPrinter printer;
    EXPECT_EQ(printer.GetPixelsPerInch(), QPoint(TrgPrinter::kResolution, TrgPrinter::kResolution));
    // The conversion expects 600 printer pixels to make one inch, 25400 thousandths of a
    // millimetre.
    EXPECT_EQ(rgToMMThousandths(utPrinterPixels, rgHorizontal, &printer, 600), 25400);
    // A name that is not installed loses the context and the driver settings, and the resolution
    // falls back to the screen's.
    printer.SetPrinterName("Vanished");
    EXPECT_FALSE(printer.HasContext());
    EXPECT_EQ(printer.GetPixelsPerInch(), QPoint(rgScreenPixelsPerInch(), rgScreenPixelsPerInch()));
    EXPECT_EQ(printer.DevMode(), nullptr);
}

// ---- the job ----

TEST_F(PrinterTest, ACompletedJobReachesTheSpoolerWithItsPagesAndSettings)
{
    // Two copies, long-edge duplex and the bin "Manual" are set. The job must carry them as copies
    // 2, no collation, "two-sided-long-edge" and media source "Manual", with the default A4 paper
    // as "iso_a4_210x297mm".
    auto printer = RecordingPrinter();
    auto setup = MillimetreSetup();
    setup->SetCopies(2);
    setup->SetDuplex(dpHorizontal);
    setup->SetBinName("Manual");
    setup->DocumentName = "Bilderliste";
    printer->SetPrinterSetup(*setup);
    printer->BeginDoc();
    for (int page = 1; page <= 3; ++page) {
        printer->StartPage();
        ASSERT_NE(printer->Canvas(), nullptr);
        // A shape is drawn on each of the three pages, and pdfinfo must then count three pages of
        // 595 by 842 points, A4.
        printer->Canvas()->drawRect(600, 600, 1200, 600);
        printer->EndPage();
    }
    EXPECT_TRUE(jobs_.empty());  // nothing is spooled before the end
    printer->EndDoc();
    ASSERT_EQ(jobs_.size(), 1u);
    const TrgSpoolJob& job = jobs_.front();
    EXPECT_EQ(job.Queue, "Laser");
    EXPECT_EQ(job.Title, "Bilderliste");
    EXPECT_EQ(job.Copies, 2);
    EXPECT_FALSE(job.Collate);
    EXPECT_EQ(job.Media, "iso_a4_210x297mm");
    EXPECT_EQ(job.Sides, "two-sided-long-edge");
    EXPECT_EQ(job.MediaSource, "Manual");
    // The recording spooler hands out id 1 for this first job.
    EXPECT_EQ(printer->LastJobId(), 1);
    const QString info = ToolOutput("pdfinfo", {job.FileName});
    EXPECT_TRUE(Matches(info, "Pages:\\s+3\\n")) << info.toStdString();
    EXPECT_TRUE(Matches(info, "Page size:\\s+595 x 842 pts")) << info.toStdString();
    // After the job the temporary folder must be empty, even though pdfinfo could still read the
    // spooled file above.
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(',').toStdString();
}

TEST_F(PrinterTest, ASetupChangedBetweenPagesChangesTheNextPage)
{
    auto printer = RecordingPrinter();
    auto setup = MillimetreSetup();
    printer->SetPrinterSetup(*setup);
    printer->BeginDoc();
    printer->StartPage();
    printer->EndPage();
    // The same setup object is changed between EndPage and the next StartPage; the second page
    // must come out turned, 842 by 595 points.
    setup->SetOrientation(poLandscape);
    printer->SetPrinterSetup(*setup);
    printer->StartPage();
    printer->EndPage();
    printer->EndDoc();
    ASSERT_EQ(jobs_.size(), 1u);
    const QString info = ToolOutput("pdfinfo", {"-f", "1", "-l", "2", jobs_.front().FileName});
    EXPECT_TRUE(Matches(info, "Page\\s+1 size:\\s+595 x 842 pts")) << info.toStdString();
    EXPECT_TRUE(Matches(info, "Page\\s+2 size:\\s+842 x 595 pts")) << info.toStdString();
}

TEST_F(PrinterTest, ACancelledJobNeverReachesTheSpoolerAndLeavesNoFile)
{
    auto printer = RecordingPrinter();
    printer->BeginDoc();
    printer->StartPage();
    printer->Canvas()->drawLine(0, 0, 100, 100);
    printer->EndPage();
    // While the job runs, its one PDF is the only file in the temporary folder.
    EXPECT_EQ(TemporaryFiles().size(), 1);
    // Abort must end printing, spool nothing and delete that file.
    printer->Abort();
    EXPECT_FALSE(printer->Printing());
    EXPECT_TRUE(jobs_.empty());
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    printer->EndDoc();  // nothing left to end
    EXPECT_TRUE(jobs_.empty());
}

// With BeginDoc and EndDoc alone, no page is started, nothing is spooled and no file is left.
TEST_F(PrinterTest, AJobWithoutPagesIsNoJob)
{
    auto printer = RecordingPrinter();
    printer->BeginDoc();
    printer->EndDoc();
    EXPECT_TRUE(jobs_.empty());
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

TEST_F(PrinterTest, ARefusalOfTheSpoolerIsAnErrorWithItsMessage)
{
    // The refusal text must come back unchanged as the message of the EPrintError EndDoc throws.
    // Printing must end, and the temporary file must be gone as well.
    auto printer = RecordingPrinter("Warteschlange angehalten");
    printer->BeginDoc();
    printer->StartPage();
    printer->EndPage();
    try {
        printer->EndDoc();
        FAIL() << "EndDoc reported success";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message, "Warteschlange angehalten");
    }
    EXPECT_FALSE(printer->Printing());
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

// A printer name that is not installed and an empty printer list fail at BeginDoc with two
// different messages, and neither leaves a file.
TEST_F(PrinterTest, APrinterThatIsNotInstalledCannotStartAJob)
{
    auto printer = RecordingPrinter();
    printer->SetPrinterName("Vanished");
    try {
        printer->BeginDoc();
        FAIL() << "a job began on a printer that is not installed";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message, "Der Drucker \"Vanished\" ist nicht verfügbar.");
    }
    EXPECT_FALSE(printer->Printing());
    // With no printers installed, a printer with no name set has nothing to print on.
    InstallFakePrinters({});
    TrgPrinter none;
    try {
        none.BeginDoc();
        FAIL() << "a job began without any printer";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message, "Es ist kein Standarddrucker eingerichtet.");
    }
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

// With OutputFileName set, the PDF replaces the old contents of that file and nothing is spooled.
TEST_F(PrinterTest, PrintingToAFileKeepsTheChosenFileAndSpoolsNothing)
{
    auto printer = RecordingPrinter();
    lxtest::TempDir out;
    const QString file = QString::fromStdString((out / "liste.pdf").string());
    lxtest::WriteFile(out / "liste.pdf", "old contents");
    printer->OutputFileName = file;
    printer->BeginDoc();
    printer->StartPage();
    printer->Canvas()->drawEllipse(100, 100, 500, 300);
    printer->EndPage();
    printer->EndDoc();
    EXPECT_TRUE(jobs_.empty());
    EXPECT_TRUE(Matches(ToolOutput("pdfinfo", {file}), "Pages:\\s+1\\n"));
    // The output folder must hold the chosen file and nothing beside it.
    EXPECT_EQ(QDir(QString::fromStdString(out.str())).entryList(QDir::Files), QStringList({"liste.pdf"}));

    // A cancelled job to a file leaves the file that was there.
    printer->BeginDoc();
    // The second job is cancelled in the middle of a page; the one-page file from the first job
    // must stay as it was, and still be the only file.
    printer->StartPage();
    printer->Abort();
    EXPECT_TRUE(Matches(ToolOutput("pdfinfo", {file}), "Pages:\\s+1\\n"));
    EXPECT_EQ(QDir(QString::fromStdString(out.str())).entryList(QDir::Files), QStringList({"liste.pdf"}));
}

}  // namespace

namespace {

// FontColor leaves colours as given on a colour printer. On a black-and-white one the cases expect
// red and mid grey to become black, while black and white stay as they are.
TEST_F(PrinterTest, ABlackAndWhitePrinterPrintsColouredTextBlack)
{
    rgtest::TFakePrinter mono = OfficeLaser("Mono");
    // The same fake printer with its colour capability turned off.
    mono.Capabilities.ColorPrinter = false;
    InstallFakePrinters({OfficeLaser("Laser"), mono});
    TrgPrinter printer;
    struct Case {
        QColor given, onColour, onMono;
    };
    const Case cases[] = {
        {QColor(255, 0, 0), QColor(255, 0, 0), QColor(0, 0, 0)},
        {QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0)},
        {QColor(255, 255, 255), QColor(255, 255, 255), QColor(255, 255, 255)},
        {QColor(128, 128, 128), QColor(128, 128, 128), QColor(0, 0, 0)},
    };
    EXPECT_TRUE(printer.GetColorPrinter());
    for (const Case& c : cases)
        EXPECT_EQ(printer.FontColor(c.given), c.onColour) << c.given.name().toStdString();
    // Selecting "Mono" by name is enough to make the printer report no colour.
    printer.SetPrinterName("Mono");
    EXPECT_FALSE(printer.GetColorPrinter());
    for (const Case& c : cases)
        EXPECT_EQ(printer.FontColor(c.given), c.onMono) << c.given.name().toStdString();
}

}  // namespace

namespace {

// The driver holds a 100 by 150 mm sheet (1000 by 1500 tenths, code 256) with the width and length
// fields set.
TEST_F(PrinterTest, ACustomSizeIsReadBackTurnedForLandscape)
{
    TrgPrinter printer;
    printer.PrinterSetup()->SetUnits(utMillimeters);
    TrgDeviceMode mode = *printer.DevMode();
    mode.Fields = 0x1103 | TrgDeviceMode::dmPaperWidthField | TrgDeviceMode::dmPaperLengthField;
    mode.PaperSize = 256;
    mode.PaperWidth = 1000;
    mode.PaperLength = 1500;
    // Orientation 1 reads back as 100 by 150 mm and orientation 2 as 150 by 100 mm, but writing
    // either back must give the driver 1000 by 1500 again.
    for (int orientation : {1, 2}) {
        mode.Orientation = orientation;
        printer.SetDevMode(mode);
        const TrgPageDef& def = printer.GetPrinterSetup()->PageDef();
        EXPECT_EQ(def.mmWidth, orientation == 1 ? 100000 : 150000);
        EXPECT_EQ(def.mmHeight, orientation == 1 ? 150000 : 100000);
        // Written back, the driver gets the same upright sheet.
        printer.UpdateDevMode();
        EXPECT_EQ(printer.DevMode()->PaperWidth, 1000);
        EXPECT_EQ(printer.DevMode()->PaperLength, 1500);
    }
}

}  // namespace

namespace {

TEST_F(PrinterTest, AFileThatCannotBeWrittenIsAnErrorAndNothingIsLeftBehind)
{
    auto printer = RecordingPrinter();
    lxtest::TempDir out;
    // A folder stands where the file should go: the finished job cannot replace it.
    const QString target = QString::fromStdString((out / "liste.pdf").string());
    // Creating liste.pdf/inside makes the target a folder with content, so the finished job cannot
    // be written there.
    QDir().mkpath(target + "/inside");
    printer->OutputFileName = target;
    printer->BeginDoc();
    printer->StartPage();
    printer->EndPage();
    try {
        printer->EndDoc();
        FAIL() << "a job that was not written was reported as printed";
    } catch (const EPrintError& e) {
        // Only the start of the message is checked, up to the reason the file cannot be written.
        EXPECT_TRUE(e.Message.startsWith("Die Datei \"" + target + "\" kann nicht geschrieben werden")) << e.Message.toStdString();
    }
    EXPECT_TRUE(jobs_.empty());
    // No job file may be left beside the folder, and the folder must still be there as a folder.
    EXPECT_EQ(QDir(QString::fromStdString(out.str())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"liste.pdf"}));
    EXPECT_TRUE(QFileInfo(target).isDir());
}

}  // namespace

// The printer device between a publisher and a printer: pages made on
// request, every draw command painted where it was laid out, progress
// messages, a stamp on every page, collated copies, cancel and failure.
// The spooler is a recording double; the output PDF is judged with poppler.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fake_printer_source.h"
#include "job_files.h"
#include "platform/core/run_temp_folder.h"
#include "fake_text_measure.h"
#include "page_fixtures.h"
#include "pdf_tools.h"
#include "printer_device_fixtures.h"
#include "recording_spooler.h"
#include "report/output/rg_printer_device.h"
#include "report/output/rg_publisher.h"
#include "test_environment.h"

using rgtest::AddImageAt;
using rgtest::AddLineAt;
using rgtest::AddShapeAt;
using rgtest::AddTextAt;
using rgtest::kInch;
using rgtest::Matches;
using rgtest::PdfWords;
using rgtest::Points;
using rgtest::ToolOutput;
using rgtest::TPageSource;
using rgtest::TPdfWord;

namespace {

// Each test starts with one fake printer, TMPDIR pointed at tmp_ and a fresh device wired to
// publisher_. Every job the device hands on is recorded into jobs_ by the recording spooler, which
// is also given the path of kept_; Render writes its images into kept_ as well.
class PrinterDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake printer list is installed before NewDevice runs; TearDown installs an empty
        // list again, so no test leaves its printers behind.
        rgtest::InstallFakePrinters({rgtest::OfficeLaser("Laser")});
        tmpdir_.emplace("TMPDIR", tmp_.str());
        RemoveRunTempFolder();  // the run's folder is made anew inside
        NewDevice();
    }
    // A printer device as the producer makes one for each print run.
    void NewDevice()
    {
        // The old device is destroyed before the new one attaches itself to the same publisher_.
        device_.reset();
        device_ = std::make_unique<TrgPrinterDevice>(nullptr);
        // Each new device gets its own spooler, but all of them append to the one jobs_ vector.
        // Jobs therefore pile up across NewDevice calls, and tests that make several devices
        // compare against the size taken before publishing.
        device_->Printer()->SetSpooler(
            std::make_unique<rgtest::TRecordingSpooler>(jobs_, QString::fromStdString(kept_.str())));
        device_->SetPublisher(&publisher_);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the device goes first, then TMPDIR is
        // restored, then the printer list is emptied.
        device_.reset();
        tmpdir_.reset();
        rgtest::InstallFakePrinters({});
    }

    // Lists the files under tmp_ at the time of the call; the cancel test expects this list to be
    // empty.
    QStringList TemporaryFiles() const { return FilesBelow(tmp_.str()); }

    // The only job's file.
    QString JobFile() const
    {
        // The expectation records a failure when there is not exactly one job. With no job an
        // empty name is returned, so the tools that follow fail too instead of reading a stale
        // file.
        EXPECT_EQ(jobs_.size(), 1u);
        return jobs_.empty() ? QString() : jobs_[0].FileName;
    }

    // The word of a page; fails when it is not there exactly once.
    static TPdfWord Word(const std::vector<TPdfWord>& words, const QString& text, int page = 1)
    {
        // Matches on both text and page, so the same word on another page is never picked up.
        std::vector<TPdfWord> found;
        for (const TPdfWord& w : words) {
            if (w.Text == text && w.Page == page)
                found.push_back(w);
        }
        EXPECT_EQ(found.size(), 1u) << text.toStdString() << " on page " << page;
        // On a failed count a default word is returned, so the caller's own checks fail as well
        // rather than crashing.
        return found.empty() ? TPdfWord{} : found[0];
    }

    // One page of the job at `dpi`, cut to a rectangle given in inches.
    QImage Render(int page, int dpi, QRectF inches = QRectF(0, 0, 8.27, 11.69)) const
    {
        // The image is written as kept_/render.png. Removing the old file first means that a
        // failed pdftoppm leaves no image behind, QImage comes back null, and the callers' isNull
        // checks catch it.
        const QString out = QString::fromStdString((kept_ / "render").string());
        QFile::remove(out + ".png");
        // The crop is given in inches and turned into pixels at dpi. For example, at 100 dpi the
        // rectangle (1, 1, 1, 0.5) becomes -x 100 -y 100 -W 100 -H 50. The default rectangle is
        // the whole A4 page, 8.27 x 11.69 inches.
        ToolOutput("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                                "-x", QString::number(std::lround(inches.left() * dpi)), "-y",
                                QString::number(std::lround(inches.top() * dpi)), "-W",
                                QString::number(std::lround(inches.width() * dpi)), "-H",
                                QString::number(std::lround(inches.height() * dpi)), "-singlefile", "-png",
                                JobFile(), out});
        // Converting to RGB32 gives every render the same pixel format for pixel() and
        // pixelColor().
        return QImage(out + ".png").convertToFormat(QImage::Format_RGB32);
    }

    // tmp_ takes the job's temporary files through TMPDIR; kept_ holds the spooler's folder and
    // the rendered and rewritten files the tests inspect.
    lxtest::TempDir tmp_, kept_;
    // Kept optional so TearDown can restore the previous TMPDIR before the fixture itself is
    // destroyed.
    std::optional<lxtest::EnvironmentVariable> tmpdir_;
    std::vector<TrgSpoolJob> jobs_;
    TrgPublisher publisher_{nullptr};
    std::unique_ptr<TrgPrinterDevice> device_;
};

// Loose channel thresholds, so a pixel counts as red without being exactly 255, 0, 0; White and
// Blue work the same way.
bool Red(QColor c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}
bool White(QColor c)
{
    return c.red() > 230 && c.green() > 230 && c.blue() > 230;
}
bool Blue(QColor c)
{
    return c.blue() > 200 && c.red() < 80 && c.green() < 80;
}

TEST_F(PrinterDeviceTest, IsRegisteredByItsClassName)
{
    // Registration must run before the lookup by class name can find the class.
    rgRegisterPrinterDeviceClasses();
    const TClassInfo* info = GetClass("TrgPrinterDevice");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->Create);
    // The registered creator must make a real TrgPrinterDevice, and the class must sit under both
    // TrgDevice and TrgRasterDevice.
    std::unique_ptr<TComponent> made(info->Create(nullptr));
    EXPECT_NE(dynamic_cast<TrgPrinterDevice*>(made.get()), nullptr);
    EXPECT_TRUE(info->InheritsFrom(ClassInfoFor<TrgDevice>()));
    EXPECT_TRUE(info->InheritsFrom(ClassInfoFor<TrgRasterDevice>()));
}

// ---- text ------------------------------------------------------------------------------

TEST(PrinterDeviceTextBlock, TheCommandLaidOutInMeasureUnits)
{
    TFakeTextMeasure measure;  // 1200 units per inch, lines 200 high
    struct Case {
        const char* name;
        std::function<void(TrgDrawText&)> set;
        QStringList lines;
        int lineHeight;
        std::vector<int> tabStops;
    };
    // Every case starts from the same command: Left kInch, Top 2 kInch, Width kInch / 2 and Height
    // kInch / 4. These become the box 1200, 2400, 600, 300 at 1200 measure units per inch. The
    // cases differ only in the lines, line height and tab stops they expect.
    const Case cases[] = {
        {"one line", [](TrgDrawText&) {}, {"Alpha\tBeta"}, 200, {}},
        {"word wrapped: the lines the layout made",
         [](TrgDrawText& c) {
             c.WordWrap = true;
             TStringList lines;
             lines.AddStrings({"Alpha", "Beta"});
             c.SetWrappedText(lines);
         },
         {"Alpha", "Beta"}, 200, {}},
        {"a memo line: leading and tab stops",
         [](TrgDrawText& c) {
             c.IsMemo = true;
             // Only memo text adds leading to the line height: 1270 units is 0.05 inch, which is
             // 60 measure units, so 200 + 60 = 260.
             c.Leading = 1270;  // 0.05 inch
             TStringList stops;
             // Tab stops come as strings in command units, 25400 to the inch, so 25400 and 50800
             // turn into 1200 and 2400 measure units.
             stops.AddStrings({"25400", "50800"});
             c.SetTabStopPositions(stops);
         },
         {"Alpha\tBeta"}, 260, {1200, 2400}},
        {"tab stops of a text that is no memo are not used",
         [](TrgDrawText& c) {
             // The same stops and leading as the memo case, but without IsMemo both are dropped:
             // the line height stays 200 and the block has no tab stops.
             TStringList stops;
             stops.AddStrings({"25400"});
             c.SetTabStopPositions(stops);
             c.Leading = 1270;
         },
         {"Alpha\tBeta"}, 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrgDrawText command(nullptr);
        command.Text = "Alpha\tBeta";
        command.Left = kInch;
        command.Top = 2 * kInch;
        command.Width = kInch / 2;
        command.Height = kInch / 4;
        command.Alignment = taCenter;
        command.AutoSize = true;
        command.Color = clYellow;
        c.set(command);
        const TrgTextBlock block = rgTextBlockOf(command, measure);
        EXPECT_EQ(block.Box, QRect(1200, 2400, 600, 300));
        EXPECT_EQ(block.Lines, c.lines);
        EXPECT_EQ(block.LineHeight, c.lineHeight);
        EXPECT_EQ(block.TabStops, c.tabStops);
        EXPECT_EQ(block.Alignment, taCenter);
        EXPECT_TRUE(block.AutoSize);
        EXPECT_EQ(block.Color, QColor(255, 255, 0));
    }
}

TEST_F(PrinterDeviceTest, TextsLandWhereTheyWereLaidOutWithTheLayoutsWidths)
{
    TrgDrawText* left = nullptr;
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        left = AddTextAt(page, "Links", 20000, 20000, 100000, 6000);
        AddTextAt(page, "Rechts", 20000, 30000, 100000, 6000, taRightJustify);
        AddTextAt(page, "Mitte", 20000, 40000, 100000, 6000, taCenter);
        auto* wrapped = AddTextAt(page, "", 20000, 60000, 100000, 30000);
        wrapped->WordWrap = true;
        TStringList lines;
        lines.AddStrings({"Erste", "Zweite", "Dritte"});
        wrapped->SetWrappedText(lines);
    });
    publisher_.PublishJob();

    // The widths expected are those of the layout's own font metrics, converted from measure units
    // to PDF points by 72 / rgMeasureUnitsPerInch.
    TrgFontMetricsMeasure measure;
    measure.SetFont(*left->Font());
    const auto width = [&](const QString& text) { return measure.TextWidth(text) * 72.0 / rgMeasureUnitsPerInch; };
    const std::vector<TPdfWord> words = PdfWords(JobFile());
    const TPdfWord links = Word(words, "Links"), rechts = Word(words, "Rechts"), mitte = Word(words, "Mitte");
    // Points turns command units into PDF points; 0.3 point is the tolerance for the position of
    // each word.
    EXPECT_NEAR(links.XMin, Points(20000), 0.3);
    EXPECT_NEAR(links.XMax - links.XMin, width("Links"), 0.3);
    // The right-justified text ends at its box's right edge, 20000 + 100000 = 120000; the centred
    // one is centred on 20000 + 100000 / 2 = 70000.
    EXPECT_NEAR(rechts.XMax, Points(120000), 0.3);
    EXPECT_NEAR(rechts.XMax - rechts.XMin, width("Rechts"), 0.3);
    EXPECT_NEAR((mitte.XMin + mitte.XMax) / 2, Points(70000), 0.3);

    // The wrapped lines one line height apart: the font's height and its external leading.
    const double lineHeight = (measure.TextHeight() + measure.ExternalLeading()) * 72.0 / rgMeasureUnitsPerInch;
    const TPdfWord first = Word(words, "Erste"), second = Word(words, "Zweite"), third = Word(words, "Dritte");
    EXPECT_NEAR(first.XMin, Points(20000), 0.3);
    EXPECT_NEAR(second.YMin - first.YMin, lineHeight, 0.05);
    EXPECT_NEAR(third.YMin - second.YMin, lineHeight, 0.05);
    // The first wrapped line's top lies within the first line height below the box's top, so the
    // lines start at the box and not below it.
    EXPECT_GT(first.YMin, Points(60000));
    EXPECT_LT(first.YMin, Points(60000) + lineHeight);
}

TEST_F(PrinterDeviceTest, AMemoLineExpandsItsTabsAtItsTabStops)
{
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        // Memo tab stops are measured from the text's left edge: 10000 + 30000 gives Name at
        // 40000, and 10000 + 80000 gives Ort at 90000.
        auto* memo = AddTextAt(page, "Nr\tName\tOrt", 10000, 20000, 150000, 6000);
        memo->IsMemo = true;
        TStringList stops;
        stops.AddStrings({"30000", "80000"});
        memo->SetTabStopPositions(stops);
    });
    publisher_.PublishJob();
    const std::vector<TPdfWord> words = PdfWords(JobFile());
    EXPECT_NEAR(Word(words, "Nr").XMin, Points(10000), 0.3);
    EXPECT_NEAR(Word(words, "Name").XMin, Points(40000), 0.3);
    EXPECT_NEAR(Word(words, "Ort").XMin, Points(90000), 0.3);
}

TEST_F(PrinterDeviceTest, CommandsBeyondThePaperAreNotPainted)
{
    // A4 portrait: 210 x 297 mm.
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        // Innen starts at 280000, still inside the 297000 of the paper's height. The other two
        // begin one unit past the right edge and one unit past the bottom edge, so they are not
        // painted.
        AddTextAt(page, "Innen", 20000, 280000, 50000, 6000);
        AddTextAt(page, "Rechtsdraussen", 210001, 20000, 50000, 6000);
        AddTextAt(page, "Untendraussen", 20000, 297001, 50000, 6000);
    });
    publisher_.PublishJob();
    EXPECT_EQ(rgtest::WordTexts(PdfWords(JobFile())), QStringList({"Innen"}));
}

TEST_F(PrinterDeviceTest, TextTakesTheFontsColourAndAFilledBox)
{
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        auto* text = AddTextAt(page, "WWWW", kInch, kInch, kInch, kInch / 2);
        text->Font()->SetColor(clRed);
        text->Font()->SetSize(24);
        text->Transparent = false;
        text->Color = clBlue;
    });
    publisher_.PublishJob();
    // At 100 dpi the crop is the command's box, 100 x 50 pixels. Of its 5000 pixels more than 1000
    // must be blue and more than 100 red.
    const QImage image = Render(1, 100, QRectF(1, 1, 1, 0.5));
    ASSERT_FALSE(image.isNull());
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            red += Red(image.pixelColor(x, y));
            blue += Blue(image.pixelColor(x, y));
        }
    }
    EXPECT_GT(red, 100) << "the text in its font's colour";
    EXPECT_GT(blue, 1000) << "the box filled with the command's colour";
}

// Texts that fit their boxes are written without a clip and share one
// painter state, so a long list costs the PDF writer no more than its
// texts; a text wider than its box is still cut at the box's edge, and a
// line after the texts is drawn in printer pixels as before.
TEST_F(PrinterDeviceTest, TextsThatFitTheirBoxesAreWrittenWithoutAClip)
{
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        // Three texts, each a quarter inch below the last; all of them fit their two-inch boxes.
        for (int row = 0; row < 3; ++row)
            AddTextAt(page, QString("Bild_%1.jpg").arg(row), kInch, kInch + row * kInch / 4, 2 * kInch, kInch / 4);
        AddTextAt(page, "Rechts", kInch, 2 * kInch, 2 * kInch, kInch / 4, taRightJustify);
        AddTextAt(page, "WWWWWWWWWWWW", kInch, 3 * kInch, kInch / 2, kInch / 4);  // wider than its box
        AddLineAt(page, lpBottom, lsSingle, 1, kInch, 4 * kInch, kInch, kInch / 2)->Pen.Width = 1;
        AddTextAt(page, "Danach", kInch, 5 * kInch, 2 * kInch, kInch / 4);
    });
    publisher_.PublishJob();
    // qpdf's QDF form writes the content streams uncompressed and one operator to a line, so text
    // blocks and clip paths can be counted as plain text.
    const QString qdf = QString::fromStdString((kept_ / "seite.qdf").string());
    ToolOutput("qpdf", {"--qdf", "--object-streams=disable", JobFile(), qdf});
    QFile file(qdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // One BT per text: the six texts on the page.
    EXPECT_EQ(content.count("BT\n"), 6);
    // W n and W* n are the PDF clip operators.
    EXPECT_EQ(content.count("W n\n") + content.count("W* n\n"), 1) << "only the overflowing text is clipped";

    // The overflowing text ends at its box's edge (1.5 inch).
    const QImage cut = Render(1, 100, QRectF(1, 3, 2, 0.25));
    ASSERT_FALSE(cut.isNull());
    int inkRight = -1;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            if (qGray(cut.pixel(x, y)) < 128)
                inkRight = std::max(inkRight, x);
    EXPECT_GT(inkRight, 40);
    EXPECT_LE(inkRight, 50);
    // The line's bottom edge at row 2700 of 600 pixels per inch, 8 pixels thick.
    const QImage line = Render(1, 600, QRectF(1.5, 4.5 - 10 / 600.0, 1 / 600.0, 20 / 600.0));
    ASSERT_EQ(line.height(), 20);
    for (int row = 0; row < 20; ++row) {
        // One point at 600 ppi is 8 pixels, so rows 2693 through 2700 must be dark and every other
        // row light.
        const int d = 2700 - (2690 + row);
        EXPECT_EQ(qGray(line.pixel(0, row)) < 128, d >= 0 && d < 8) << "row " << 2690 + row;
    }
    const std::vector<TPdfWord> words = PdfWords(JobFile());
    // 72 points is the one-inch left edge shared by these texts; Rechts must end at the box's
    // right edge, 1 + 2 inches = 216 points.
    EXPECT_NEAR(Word(words, "Danach").XMin, 72, 1);
    EXPECT_NEAR(Word(words, "Bild_2.jpg").XMin, 72, 1);
    EXPECT_NEAR(Word(words, "Rechts").XMax, 3 * 72, 1.5);
}

// ---- lines and shapes -------------------------------------------------------------------

TEST_F(PrinterDeviceTest, ADoubleBottomLineIsTwoBandsOfItsThickness)
{
    // 1 point at 600 pixels per inch: 8 pixels; the second line 16 pixels in.
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        AddLineAt(page, lpBottom, lsDouble, 1, kInch, kInch, kInch, kInch / 2)->Pen.Width = 1;
    });
    publisher_.PublishJob();
    // Rows 590..610 of column 900 (the command's bottom edge lies at row 900).
    const QImage image = Render(1, 600, QRectF(1.5, 1.5 - 10 / 600.0, 1 / 600.0, 40 / 600.0));
    ASSERT_EQ(image.height(), 40);
    for (int row = 0; row < 40; ++row) {
        // y is the page row at 600 ppi that matches this crop row.
        const int y = 890 + row;
        const int d = 900 - y;  // distance inwards from the edge
        const bool inked = (d >= 0 && d < 8) || (d >= 16 && d < 24);
        EXPECT_EQ(qGray(image.pixel(0, row)) < 128, inked) << "row " << y;
    }
}

TEST_F(PrinterDeviceTest, ShapesAreFilledWithTheirBrush)
{
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        AddShapeAt(page, stRectangle, clBlue, kInch, kInch, kInch, kInch);
        AddShapeAt(page, stEllipse, clRed, 3 * kInch, kInch, kInch, kInch);
    });
    publisher_.PublishJob();
    // At 100 dpi both shapes span pixels 100 to 200 vertically. The rectangle spans 100 to 200
    // horizontally and the ellipse 300 to 400, so (350, 150) is the ellipse's centre and (305,
    // 105) a corner of its bounding box.
    const QImage image = Render(1, 100);
    EXPECT_TRUE(Blue(image.pixelColor(105, 105)));  // a rectangle reaches into its corners
    EXPECT_TRUE(Red(image.pixelColor(350, 150)));
    EXPECT_TRUE(White(image.pixelColor(305, 105)));  // an ellipse does not
}

// ---- pictures ---------------------------------------------------------------------------

QImage RedPicture()
{
    QImage image(48, 24, QImage::Format_RGB32);  // half an inch by a quarter on the screen
    image.fill(Qt::red);
    return image;
}

TEST_F(PrinterDeviceTest, PicturesAreLaidOutInTheirBox)
{
    // A box of one inch at (1 in, 1 in); probes in hundredths of an inch within it.
    struct Case {
        const char* name;
        bool icon, stretch, aspect, center, directDraw;
        // Probe points are pixels of a 100 dpi render of the box, which are hundredths of an inch.
        // As it is, the picture covers 0..50 by 0..25; centred, it covers 25..75 by 37.5..62.5;
        // stretched keeping its 2:1 aspect, it covers the full width and the top half.
        std::vector<QPoint> red, white;
    };
    const Case cases[] = {
        {"a bitmap as it is", false, false, false, false, false, {{25, 12}}, {{75, 12}, {25, 37}}},
        {"a bitmap centred", false, false, false, true, false, {{50, 50}}, {{10, 50}, {50, 30}, {90, 50}}},
        {"a bitmap stretched", false, true, false, false, false, {{5, 5}, {95, 95}}, {}},
        {"a bitmap stretched keeping its aspect", false, true, true, false, false, {{90, 25}}, {{50, 75}}},
        {"another graphic as it is", true, false, false, false, false, {{25, 12}}, {{75, 12}, {25, 37}}},
        {"another graphic centred", true, false, false, true, false, {{50, 50}}, {{10, 50}, {90, 50}}},
        {"another graphic drawn straight into the box", true, false, false, false, true, {{5, 5}, {95, 95}}, {}},
    };
    // Each case gets a page of its own; page n shows cases[n - 1].
    const int count = int(std::size(cases));
    TPageSource source(publisher_, count, [&](TrgPage& page, int n) {
        const Case& c = cases[n - 1];
        TrgDrawImage* image = AddImageAt(page, RedPicture(), kInch, kInch, kInch, kInch, c.icon);
        image->Stretch = c.stretch;
        image->MaintainAspectRatio = c.aspect;
        image->Center = c.center;
        image->DirectDraw = c.directDraw;
    });
    publisher_.PublishJob();
    const QString list = ToolOutput("pdfimages", {"-list", JobFile()});
    // The regular expression counts the rows of pdfimages -list that are 48 x 24 images. There
    // must be one per page, each keeping the picture's own pixels.
    EXPECT_EQ(list.count(QRegularExpression(R"(\n\s+\d+\s+\d+\s+image\s+48\s+24\s)")), count) << list.toStdString();
    for (int n = 1; n <= count; ++n) {
        const Case& c = cases[n - 1];
        SCOPED_TRACE(c.name);
        const QImage image = Render(n, 100, QRectF(1, 1, 1, 1));
        for (QPoint p : c.red)
            EXPECT_TRUE(Red(image.pixelColor(p))) << p.x() << "," << p.y();
        for (QPoint p : c.white)
            EXPECT_TRUE(White(image.pixelColor(p))) << p.x() << "," << p.y();
    }
}

TEST_F(PrinterDeviceTest, ATransparentPictureLetsWhatLiesBeneathShowThroughItsWhite)
{
    // The left half of the picture is red and the right half white.
    QImage picture(48, 24, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    TPageSource source(publisher_, 2, [&](TrgPage& page, int n) {
        AddShapeAt(page, stRectangle, clBlue, kInch, kInch, kInch, kInch);
        // Only page 1 marks the picture transparent; page 2 is the same picture opaque over the
        // same blue rectangle.
        AddImageAt(page, picture, kInch, kInch, kInch, kInch)->Transparent = n == 1;
    });
    publisher_.PublishJob();
    const QImage transparent = Render(1, 100, QRectF(1, 1, 1, 1));
    EXPECT_TRUE(Red(transparent.pixelColor(12, 12)));
    EXPECT_TRUE(Blue(transparent.pixelColor(37, 12))) << "the picture's white";
    EXPECT_TRUE(Blue(transparent.pixelColor(50, 75))) << "the rest of the box";
    const QImage opaque = Render(2, 100, QRectF(1, 1, 1, 1));
    EXPECT_TRUE(Red(opaque.pixelColor(12, 12)));
    EXPECT_TRUE(White(opaque.pixelColor(37, 12)));
    EXPECT_TRUE(White(opaque.pixelColor(50, 75))) << "the box is white behind an opaque picture";
}

TEST_F(PrinterDeviceTest, AnEmptyPictureDrawsNothing)
{
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        AddShapeAt(page, stRectangle, clBlue, kInch, kInch, kInch, kInch);
        // Two empty pictures: one command that was never given an image, and one given a null
        // QImage. The blue beneath must show and no image may be embedded.
        auto* empty = new TrgDrawImage(nullptr);
        rgtest::Place(*empty, page, kInch, kInch, kInch, kInch);
        AddImageAt(page, QImage(), kInch, kInch, kInch, kInch);
    });
    publisher_.PublishJob();
    EXPECT_TRUE(Blue(Render(1, 100, QRectF(1, 1, 1, 1)).pixelColor(50, 50)));
    EXPECT_FALSE(ToolOutput("pdfimages", {"-list", JobFile()}).contains("image"));
}

// A picture as pdfimages lists it: its PDF object, pixel size and pixels
// per inch as placed on the page.
struct TListedImage {
    // Object holds pdfimages' object number and generation joined by a space, so one embedded
    // picture is listed under the same key in every frame that uses it.
    QString Object;
    int Width = 0, Height = 0;
    int PpiX = 0, PpiY = 0;
};

std::vector<TListedImage> ListedImages(const QString& pdf)
{
    std::vector<TListedImage> images;
    // page num type width height color comp bpc enc interp object-id(num gen) x-ppi y-ppi ...
    const QStringList lines = ToolOutput("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    // The first two lines are pdfimages' header. Only rows of type image are kept, and a row needs
    // at least 14 fields for the object and ppi columns to exist.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() >= 14 && f[2] == "image")
            images.push_back({f[10] + " " + f[11], f[3].toInt(), f[4].toInt(), f[12].toInt(), f[13].toInt()});
    }
    return images;
}

// Pictures are embedded at the resolution the printer names, never above
// what a photo print needs (300 ppi), so an office laser's 600 dpi does not
// make each picture four times the pixels; one that names none gets 300 ppi.
TEST_F(PrinterDeviceTest, APictureInSeveralFramesIsEmbeddedOnceAtItsFramesPrintResolution)
{
    // A camera's 4000 x 3000 picture, a second one, and a small one, each in
    // five passport frames of 35 x 45 mm on every page.
    const auto picture = [](int w, int h, int seed) {
        // The pixels come from the coordinates and the seed, so the two camera pictures differ
        // from each other and from the small one.
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5 + seed) & 255, ((x ^ y) + seed) & 255));
        return image;
    };
    const QImage kamera1 = picture(4000, 3000, 0), kamera2 = picture(4000, 3000, 90), klein = picture(200, 150, 40);
    // 35 x 45 mm in command units of thousandths of a millimetre.
    const int frameW = 35000, frameH = 45000;
    const struct {
        const char* Printer;
        int Resolution;  // as the spooler reports it; 0: none
        int Picture;     // the pixels per inch of the embedded pictures
    } printers[] = {{"Roh", 0, 300},    {"Laser", 600, 300}, {"Tinte", 360, 300},
                    {"Fein", 1200, 300}, {"Grob", 300, 300},  {"Entwurf", 150, 150}};
    std::vector<rgtest::TFakePrinter> installed;
    for (const auto& p : printers) {
        installed.push_back(rgtest::OfficeLaser(p.Printer));
        installed.back().Capabilities.Resolution = p.Resolution;
    }
    rgtest::InstallFakePrinters(installed);
    for (const auto& p : printers) {
        SCOPED_TRACE(p.Printer);
        // A fresh device for each printer; the name is set on the device and on the job's setup
        // alike.
        NewDevice();
        device_->Printer()->SetPrinterName(p.Printer);
        TPageSource source(publisher_, 2, [&](TrgPage& page, int n) {
            // Page 1 shows kamera1 and page 2 kamera2, both in the first row; klein fills the
            // second row on both pages. That makes 20 frames but three distinct pictures.
            const QImage* pictures[] = {n == 1 ? &kamera1 : &kamera2, &klein};
            for (int row = 0; row < 2; ++row)
                for (int i = 0; i < 5; ++i) {
                    TrgDrawImage* image =
                        AddImageAt(page, *pictures[row], 10000 + i * 39000, 10000 + row * 60000, frameW, frameH);
                    image->Stretch = true;
                    image->MaintainAspectRatio = true;
                }
        });
        source.Setup.SetPrinterName(p.Printer);
        const size_t before = jobs_.size();
        publisher_.PublishJob();
        ASSERT_EQ(jobs_.size(), before + 1);
        const QString pdf = jobs_.back().FileName;
        const std::vector<TListedImage> listed = ListedImages(pdf);
        ASSERT_EQ(listed.size(), 20u) << "every frame shows its picture";
        std::map<QString, TListedImage> objects;
        for (const TListedImage& image : listed)
            objects[image.Object] = image;
        ASSERT_EQ(objects.size(), 3u) << "each picture is embedded once";
        // A 4:3 picture in a 35 mm wide frame: at 300 ppi about 413 x 310
        // pixels; the small one keeps its own 200 x 150.
        const double framePixels = frameW / 25400.0 * p.Picture;
        qint64 pixels = 0;
        int small = 0;
        for (const auto& [object, image] : objects) {
            SCOPED_TRACE(object.toStdString());
            pixels += qint64(image.Width) * image.Height;
            // The small picture is told apart by its 200-pixel width, which no scaled camera
            // picture has at either resolution.
            if (image.Width == 200) {
                EXPECT_EQ(image.Height, 150);
                ++small;
                continue;
            }
            EXPECT_NEAR(image.Width, framePixels, 2);
            EXPECT_NEAR(image.Height, framePixels * 3 / 4, 2);
        }
        for (const TListedImage& image : listed) {
            EXPECT_LE(image.PpiX, 300) << image.Object.toStdString();
            EXPECT_LE(image.PpiY, 300) << image.Object.toStdString();
            // The small picture is left out of the ppi check: 200 pixels over 1.378 inches is only
            // about 145 ppi.
            if (image.Width != 200) {
                EXPECT_NEAR(image.PpiX, p.Picture, 1) << image.Object.toStdString();
            }
        }
        EXPECT_EQ(small, 1);
        // The file holds no more than the embedded pixels, uncompressed, and
        // some pages of text and structure.
        EXPECT_LT(QFileInfo(pdf).size(), pixels * 3 + 64 * 1024);
    }
}

// ---- dispatch ---------------------------------------------------------------------------

// A command that, when its page prints, asks the device to paint other commands.
class TProbeCommand : public TrgDrawCommand {
public:
    using TrgDrawCommand::TrgDrawCommand;
    // Answers pairs each probe with DrawCommand's answer, in the order of Probes; Probes keeps the
    // probe commands alive.
    std::vector<std::pair<TrgDrawCommand*, bool>> Answers;
    std::vector<std::unique_ptr<TrgDrawCommand>> Probes;
    bool Draw(TrgDevice* device) override
    {
        // Asking from inside Draw means the device is answering while the page is being painted.
        for (auto& probe : Probes)
            Answers.emplace_back(probe.get(), device->DrawCommand(probe.get()));
        return true;
    }
};

TEST_F(PrinterDeviceTest, DrawCommandPaintsTextsShapesLinesAndPicturesOnAnOpenPage)
{
    TProbeCommand* probe = nullptr;
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        probe = new TProbeCommand(nullptr);
        probe->Probes.push_back(std::make_unique<TrgDrawText>(nullptr));
        probe->Probes.push_back(std::make_unique<TrgDrawCalc>(nullptr));
        probe->Probes.push_back(std::make_unique<TrgDrawShape>(nullptr));
        probe->Probes.push_back(std::make_unique<TrgDrawLine>(nullptr));
        probe->Probes.push_back(std::make_unique<TrgDrawImage>(nullptr));
        probe->Probes.push_back(std::make_unique<TrgDrawRichText>(nullptr));
        probe->Probes.push_back(std::make_unique<TrgDrawCommand>(nullptr));
        for (auto& p : probe->Probes) {
            p->Left = kInch;
            p->Top = 2 * kInch;
            p->Width = kInch / 2;
            p->Height = kInch / 4;
        }
        rgtest::Place(*probe, page, 0, 0, 0, 0);
    });
    publisher_.PublishJob();
    ASSERT_EQ(probe->Answers.size(), 7u);
    // Text, calc, shape, line and picture commands are painted. Rich text and the base command
    // class are declined.
    const bool expected[] = {true, true, true, true, true, false, false};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(probe->Answers[i].second, expected[i]) << i;
        if (expected[i]) {
            // The device rectangle in printer pixels, kept with the command.
            const TRect r = probe->Answers[i].first->GetDrawRect();
            // Command rectangles map at 600 printer pixels per inch: kInch, 2 kInch, kInch / 2 and
            // kInch / 4 become 600, 1200, 300, 150.
            EXPECT_EQ(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), QRect(600, 1200, 300, 150)) << i;
        }
    }
    // Outside a page nothing is painted.
    TrgDrawText text(nullptr);
    // After the job no page is open, so nothing is painted and there is no painter; mapping a
    // rectangle still works.
    EXPECT_FALSE(device_->DrawCommand(&text));
    EXPECT_EQ(device_->PagePainter(), nullptr);
    EXPECT_EQ(device_->CommandRect(*probe->Probes[0]), QRect(600, 1200, 300, 150));
}

TEST_F(PrinterDeviceTest, RichTextPaintsItselfOnThePrintedPage)
{
    TPageSource source(publisher_, 1, [&](TrgPage& page, int) {
        auto* rich = new TrgDrawRichText(nullptr);
        // DrawCommand declines rich text, yet its words must come out on the printed page.
        rich->RichText = R"({\rtf1\ansi Hallo Welt})";
        rich->Transparent = true;
        rgtest::Place(*rich, page, kInch, kInch, 3 * kInch, kInch);
    });
    publisher_.PublishJob();
    const std::vector<TPdfWord> words = PdfWords(JobFile());
    EXPECT_EQ(rgtest::WordTexts(words), QStringList({"Hallo", "Welt"}));
    EXPECT_NEAR(Word(words, "Hallo").XMin, 72, 1.0);
}

// ---- the job ----------------------------------------------------------------------------

TEST_F(PrinterDeviceTest, ProgressMessagesNameEachPageTheReportAndThePrinter)
{
    struct Case {
        const char* name;
        bool twoPass;
        TrgPageSettingType setting;
        QStringList shown;
    };
    const Case cases[] = {
        {"one pass", false, psAll,
         {"Accessing data...", "Printing page 1 for report Bilderliste on the Laser",
          "Printing page 2 for report Bilderliste on the Laser"}},
        {"two passes: the page count is known, the calculating pass shows nothing", true, psAll,
         {"Accessing data...", "Printing page 1 of 2 for report Bilderliste on the Laser",
          "Printing page 2 of 2 for report Bilderliste on the Laser"}},
        {"two passes, one page asked for", true, psSinglePage,
         {"Accessing data...", "Printing page 2 for report Bilderliste on the Laser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rgtest::CountingProgressView view;
        device_->SetCancelDialog(&view);
        // SetPageRequested(2) is set for every case but shows only under psSinglePage. There the
        // single page shown is page 2, with no page count.
        device_->SetPageSetting(c.setting);
        device_->SetPageRequested(2);
        TPageSource source(publisher_, 2, [](TrgPage& page, int n) { AddTextAt(page, QString("Seite%1").arg(n), kInch, kInch, kInch, kInch); });
        source.TwoPass = c.twoPass;
        publisher_.PublishJob();
        EXPECT_EQ(view.Shown, c.shown) << view.Shown.join('|').toStdString();
        device_->SetCancelDialog(nullptr);
        // The publisher and the device are reset so the same device can run the next case's job.
        publisher_.ResetJob();
        device_->Reset();
    }
    // One job per case; in the third, only the requested page was printed.
    ASSERT_EQ(jobs_.size(), 3u);
    EXPECT_EQ(rgtest::WordTexts(PdfWords(jobs_[2].FileName)), QStringList({"Seite2"}));
}

TEST_F(PrinterDeviceTest, AStampIsPrintedOnEveryPageAndLeavesThePageAsItWas)
{
    auto stamp = std::make_unique<TrgDrawText>(nullptr);
    stamp->Text = "ENTWURF";
    stamp->Left = stamp->Top = kInch / 2;
    stamp->Width = 2 * kInch;
    stamp->Height = kInch / 2;
    stamp->Transparent = true;
    TrgDrawCommand* stampCommand = stamp.get();
    // The device keeps the stamp and paints it on every page before the page's own commands.
    device_->SetPageStamp(std::move(stamp));
    std::vector<int> commandsAfterPrinting;
    TPageSource source(publisher_, 2, [](TrgPage& page, int n) { AddTextAt(page, QString("Seite%1").arg(n), kInch, kInch, kInch, kInch); });
    // The page as a device after the printer sees it.
    TrgDevice next(nullptr);
    next.SetPublisher(&publisher_);
    next.OnReceivePage = [&](TObject*, TrgPage* page) { commandsAfterPrinting.push_back(page->GetDrawCommandCount()); };
    publisher_.PublishJob();
    EXPECT_EQ(rgtest::WordTexts(PdfWords(JobFile())), QStringList({"ENTWURF", "Seite1", "ENTWURF", "Seite2"}));
    EXPECT_EQ(source.page.GetDrawCommandCount(), 1);
    // Afterwards the stamp belongs to no page, yet the device still keeps it.
    EXPECT_EQ(stampCommand->Page(), nullptr);
    EXPECT_EQ(device_->PageStamp(), stampCommand);
    EXPECT_EQ(commandsAfterPrinting, std::vector<int>({1, 1}));
}

TEST_F(PrinterDeviceTest, CopiesCollatedRunTheJobAgainElseTheSpoolerMakesThem)
{
    struct Case {
        bool collate;
        int spooledCopies, pages;
        QStringList order;
    };
    const Case cases[] = {
        {true, 1, 6, {"Seite1", "Seite2", "Seite1", "Seite2", "Seite1", "Seite2"}},
        {false, 3, 2, {"Seite1", "Seite2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collate ? "collated" : "not collated");
        NewDevice();
        const size_t before = jobs_.size();
        int ends = 0;
        device_->OnEndJob = [&](TObject*) { ++ends; };
        TPageSource source(publisher_, 2, [](TrgPage& page, int n) { AddTextAt(page, QString("Seite%1").arg(n), kInch, kInch, kInch, kInch); });
        source.Setup.SetCopies(3);
        source.Setup.SetCollation(c.collate);
        publisher_.PublishJob();
        ASSERT_EQ(jobs_.size(), before + 1);
        EXPECT_EQ(jobs_.back().Copies, c.spooledCopies);
        EXPECT_EQ(jobs_.back().Collate, c.collate);
        EXPECT_TRUE(Matches(ToolOutput("pdfinfo", {jobs_.back().FileName}), QString("Pages:\\s+%1\\n").arg(c.pages)));
        EXPECT_EQ(rgtest::WordTexts(PdfWords(jobs_.back().FileName)), c.order);
        // However many passes the job took, OnEndJob fires once, and the device and its printer
        // end idle.
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(device_->Busy());
        EXPECT_FALSE(device_->Printer()->Printing());
    }
}

TEST_F(PrinterDeviceTest, ACancelledJobPrintsNothing)
{
    struct Case {
        const char* name;
        bool collate;
        // Collated copies run the pages again, so with two pages the third page received is the
        // first page of the second copy.
        int cancelAtPage;  // counted over every pass
    };
    for (const Case& c : {Case{"in the first pass", false, 2}, Case{"in a later copy", true, 3}}) {
        SCOPED_TRACE(c.name);
        NewDevice();
        int received = 0;
        TPageSource source(publisher_, 2, [](TrgPage& page, int n) { AddTextAt(page, QString("Seite%1").arg(n), kInch, kInch, kInch, kInch); });
        source.Setup.SetCopies(2);
        source.Setup.SetCollation(c.collate);
        device_->OnReceivePage = [&](TObject*, TrgPage*) {
            if (++received == c.cancelAtPage) {
                // The source stops producing pages and the publisher cancels the job.
                source.Cancelled = true;
                publisher_.CancelJob();
            }
        };
        publisher_.PublishJob();
        // A cancelled job reaches no spooler and leaves no files under tmp_.
        EXPECT_TRUE(jobs_.empty());
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
        EXPECT_FALSE(device_->Busy());
        EXPECT_FALSE(device_->Printer()->Printing());
        publisher_.ResetJob();
    }
}

TEST_F(PrinterDeviceTest, APainterThatCannotBeginFailsTheJobWithPrintError)
{
    TPageSource source(publisher_, 2, [](TrgPage& page, int n) { AddTextAt(page, QString("Seite%1").arg(n), kInch, kInch, kInch, kInch); });
    // Before the first page starts, the job's file is replaced by a folder:
    // the PDF writer cannot open it.
    device_->OnReceivePage = [&](TObject*, TrgPage*) {
        // Runs before the first page starts, turning the job's file into a folder that the PDF
        // writer cannot open.
        FilesBelowToFolders(tmp_.str());
    };
    try {
        publisher_.PublishJob();
        FAIL() << "a job that could not be written was reported as printed";
    } catch (const EPrintError& e) {
        // The error names the report, Bilderliste, the same name the progress messages show.
        EXPECT_TRUE(e.Message.contains("Bilderliste")) << e.Message.toStdString();
    }
    EXPECT_TRUE(jobs_.empty());
    EXPECT_FALSE(device_->Busy());
    EXPECT_FALSE(device_->Printer()->Printing());

    // The device prints the next job.
    device_->OnReceivePage = nullptr;
    // After the failure and a reset the same device prints again. jobs_ holds only this job, since
    // the failed one was never spooled.
    publisher_.ResetJob();
    device_->Reset();
    publisher_.PublishJob();
    ASSERT_EQ(jobs_.size(), 1u);
    EXPECT_EQ(rgtest::WordTexts(PdfWords(jobs_[0].FileName)), QStringList({"Seite1", "Seite2"}));
}

TEST_F(PrinterDeviceTest, EachPageIsPrintedWithItsOwnSetup)
{
    TPageSource source(publisher_, 2, [](TrgPage& page, int n) {
        AddTextAt(page, QString("Seite%1").arg(n), kInch, kInch, kInch, kInch);
        TrgPrinterSetup setup(nullptr);
        setup.SetOrientation(n == 2 ? poLandscape : poPortrait);
        // Each page carries its own setup, and page 2 is landscape; A4 measures 595 x 842 points.
        page.SetPrinterSetup(&setup);
    });
    publisher_.PublishJob();
    const QString info = ToolOutput("pdfinfo", {"-f", "1", "-l", "2", JobFile()});
    EXPECT_TRUE(Matches(info, "Page\\s+1 size:\\s+595 x 842")) << info.toStdString();
    EXPECT_TRUE(Matches(info, "Page\\s+2 size:\\s+842 x 595")) << info.toStdString();
}

}  // namespace

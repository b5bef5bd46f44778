/*
 * Prints report pages on a printer through Qt painting. TrgPrinterJob wraps the printer's document
 * and page calls and counts collated copies, asking for the pages again until the last copy is
 * done. TrgPrinterDevice receives pages from its raster base, opens a printer page, adds an
 * optional stamp command, and sends each draw command by type to the line, shape, text or picture
 * routine. Free functions convert command rectangles from thousandths of a millimetre to printer
 * pixels with the page offset, and work out strokes, text placement and picture layouts. Text is
 * painted inside a run that saves, translates and scales the painter once; EndTextRun restores it
 * before any other painting or at page end, and scaled pictures are kept in a small per-job cache.
 */
#include "report/output/rg_printer_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/exceptions.h"
#include "report/output/rg_draw_commands.h"
#include "report/output/rg_page.h"
#include "report/output/rg_publisher.h"
#include "report/output/rg_strings.h"
#include "report/output/rg_text_measure.h"
#include "report/output/rg_units.h"
#include "report/output/rg_utils.h"
#include "report/output/rg_word_wrap.h"

// ---- the job ------------------------------------------------------------------

void TrgPrinterJob::StartJob()
{
    // A second StartJob while busy does nothing, so one job never begins two documents.
    if (busy_)
        return;
    // BeginDocument only decides whether the printer document is begun here; the job counts as
    // busy either way.
    if (BeginDocument)
        printer_.BeginDoc();
    busy_ = true;
}

void TrgPrinterJob::StartPage(const TrgPrinterSetup& PageSetup)
{
    // The page's setup goes to the printer before the page starts, so the page opens with this
    // page's settings.
    printer_.SetPrinterSetup(PageSetup);
    printer_.StartPage();
    const QRect offsets = printer_.GetPageOffsets();
    // The printable area's offsets are negated: a left offset of 50 pixels gives offset_.x() of
    // -50, so a command 50 pixels from the paper edge lands at device x 0.
    offset_ = QPoint(-offsets.left(), -offsets.top());
    // Copies are counted once per job, on its first page.
    if (firstPage_) {
        // Without collation the spooler makes the copies (TrgPrinter::UpdateDevMode).
        if (PageSetup.Collation())
            copiesLeft_ = PageSetup.Copies();
        firstPage_ = false;
    }
}

void TrgPrinterJob::EndPage()
{
    printer_.EndPage();
}

bool TrgPrinterJob::IsLastCopy()
{
    // With copiesLeft_ at 3, the first call drops it to 2 and asks for the pages again, the second
    // drops it to 1, and the third returns true: three passes in all.
    if (copiesLeft_ <= 1)
        return true;
    --copiesLeft_;
    // The device sets this callback to its own RequestPages, which runs the pages again for the
    // next copy.
    if (RequestPages)
        RequestPages();
    return false;
}

void TrgPrinterJob::EndJob()
{
    // Before the last copy, IsLastCopy starts another pass and the job stays busy; only the pass
    // of the last copy ends the document.
    if (!busy_ || !IsLastCopy())
        return;
    busy_ = false;
    if (EndDocument)
        printer_.EndDoc();
}

void TrgPrinterJob::CancelJob()
{
    // The job file is dropped: a cancelled job never reaches the spooler.
    printer_.Abort();
    // Clearing busy_ lets the next StartJob begin a new document.
    busy_ = false;
}

QString rgPrinterProgressMessage(int LanguageBase, TrgPageSettingType PageSetting, TrgPassSettingType PassSetting,
                                 int PageNo, int PageCount, const QString& DocumentName, const QString& PrinterName)
{
    // The message with a page count is used only when all pages print in two passes; otherwise the
    // message gets the page number, document and printer names only.
    if (PageSetting != psAll || PassSetting != psTwoPass)
        return rgFillMessageTags(rgLoadString(LanguageBase + 27), {QString::number(PageNo), DocumentName, PrinterName});
    return rgFillMessageTags(rgLoadString(LanguageBase + 28),
                             {QString::number(PageNo), QString::number(PageCount), DocumentName, PrinterName});
}

// ---- geometry -------------------------------------------------------------------

int rgNearestEven(double x)
{
    // Rounds half to even: 2.6 gives 3, 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0 because
    // fmod(-1, 2) is -1.
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5)
        return int(below) + 1;
    if (fraction < 0.5)
        return int(below);
    return std::fmod(below, 2.0) == 0 ? int(below) : int(below) + 1;
}

QRect rgCommandDeviceRect(int Left, int Top, int Width, int Height, const TObject* Printer, QPoint Offset)
{
    // Converts thousandths of a millimetre to printer pixels along one axis, truncating toward
    // zero.
    const auto pixels = [Printer](int value, TrgDirection direction) {
        return int(rgFromMMThousandths(value, utPrinterPixels, direction, Printer));
    };
    const int left = pixels(Left, rgHorizontal) + Offset.x();
    // Both edges are converted from their own positions, not from the width, so two commands
    // sharing an edge meet on the same pixel.
    const int right = pixels(Left + Width, rgHorizontal) + Offset.x();
    const int top = pixels(Top, rgVertical) + Offset.y();
    const int bottom = pixels(Top + Height, rgVertical) + Offset.y();
    // Left 10 and right 30 give a QRect from 10 to 29, whose width() is 20.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));  // right and bottom exclusive
}

// ---- lines ------------------------------------------------------------------------

int rgLineThickness(int PixelsPerInch, double WeightInPoints)
{
    // Points are 1/72 inch: at 600 pixels per inch a 0.5-point weight is 4.17 pixels, rounded to
    // 4, and never less than 1 so a hairline still prints.
    return std::max(1, rgNearestEven(PixelsPerInch * WeightInPoints / 72.0));
}

int rgSecondLineOffset(int Thickness, int PenWidth, TrgDirection Direction, const TObject* Printer)
{
    // With a pen width the second line starts two thicknesses from the first, leaving a gap as
    // wide as a line; with width 0 the offset is 2 screen pixels converted to printer pixels.
    if (PenWidth != 0)
        return 2 * Thickness;
    const int mm = rgToMMThousandths(utScreenPixels, Direction, Printer, 2);
    return int(rgFromMMThousandths(mm, utPrinterPixels, Direction, Printer));
}

std::vector<QLine> rgLineStrokes(const QRect& Rect, TrgLinePositionType Position, TrgLineStyleType Style,
                                 int Thickness, int SecondOffset)
{
    // QRect's right() and bottom() are the last pixels inside; the edges
    // of the command's rectangle lie one further.
    const int left = Rect.left(), right = Rect.right() + 1, top = Rect.top(), bottom = Rect.bottom() + 1;
    std::vector<QLine> strokes;
    // Only lsDouble draws a second band, SecondOffset further in.
    const int lines = Style == lsDouble ? 2 : 1;
    for (int line = 0; line < lines; ++line) {
        const int offset = line == 0 ? 0 : SecondOffset;
        // Each band is Thickness one-pixel strokes, stepping inward from the edge by d pixels.
        for (int i = 0; i < Thickness; ++i) {
            const int d = offset + i;
            switch (Position) {
            case lpTop: strokes.emplace_back(left, top + d, right, top + d); break;
            case lpBottom: strokes.emplace_back(left, bottom - d, right, bottom - d); break;
            case lpLeft: strokes.emplace_back(left + d, top, left + d, bottom); break;
            case lpRight: strokes.emplace_back(right - d, top, right - d, bottom); break;
            }
        }
    }
    return strokes;
}

void rgDrawStrokes(QPainter& Painter, const QPen& Pen, const std::vector<QLine>& Strokes)
{
    QPen pen(Pen);
    // A one-pixel pen with flat caps makes each stroke cover exactly one pixel row or column and
    // stop at its end point.
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    // Saving and restoring leaves the caller's pen as it was.
    Painter.save();
    Painter.setPen(pen);
    for (const QLine& s : Strokes) {
        // From the start pixel up to, not including, the end pixel.
        if (s.y1() == s.y2())
            Painter.drawLine(QLineF(s.x1(), s.y1() + 0.5, s.x2(), s.y2() + 0.5));
        else
            Painter.drawLine(QLineF(s.x1() + 0.5, s.y1(), s.x2() + 0.5, s.y2()));
    }
    Painter.restore();
}

// ---- shapes ------------------------------------------------------------------------

int rgShapePenWidth(int PenWidth, const TObject* Printer)
{
    // Width 0 prints as one printer pixel; other widths are screen pixels converted through
    // thousandths of a millimetre, at least 1.
    if (PenWidth == 0)
        return 1;
    const int mm = rgToMMThousandths(utScreenPixels, rgHorizontal, Printer, float(PenWidth));
    return std::max(1, int(rgFromMMThousandths(mm, utPrinterPixels, rgHorizontal, Printer)));
}

void rgDrawShape(QPainter& Painter, TShapeType Shape, const QRect& Rect, QPen Pen, const QBrush& Brush,
                 int XCornerRound, int YCornerRound, const TObject* Printer)
{
    // Pen is taken by value, so converting its width leaves the caller's pen unchanged.
    Pen.setWidth(rgShapePenWidth(Pen.width(), Printer));
    Painter.save();
    Painter.setPen(Pen);
    Painter.setBrush(Brush);
    switch (Shape) {
    case stRectangle: Painter.drawRect(Rect); break;
    case stRoundRect: {
        // The corner sizes are the width and height of the corner ellipse.
        const double xr = rgFromMMThousandths(XCornerRound, utPrinterPixels, rgHorizontal, Printer) / 2.0;
        const double yr = rgFromMMThousandths(YCornerRound, utPrinterPixels, rgVertical, Printer) / 2.0;
        Painter.drawRoundedRect(Rect, xr, yr);
        break;
    }
    case stEllipse: Painter.drawEllipse(Rect); break;
    // Other shape types draw nothing.
    default: break;
    }
    Painter.restore();
}

// ---- text --------------------------------------------------------------------------

int rgAlignedTextX(TAlignment Alignment, const QRect& Box, int LineWidth)
{
    switch (Alignment) {
    // A box 100 wide centring a 40-pixel line gives 29.5, rounded half to even to 30; a
    // right-aligned line ends at the box's right edge.
    case taRightJustify: return Box.left() + Box.width() - LineWidth;
    case taCenter: return Box.left() + rgNearestEven((Box.width() - LineWidth) * 0.5 - 0.5);
    default: return Box.left();
    }
}

QRect rgFitTextBox(const TrgTextBlock& Block, const std::function<int(const QString&)>& LineWidth)
{
    QRect box = Block.Box;
    // A box that isn't auto-sized is used as the command gave it.
    if (!Block.AutoSize)
        return box;
    // A single unwrapped line with text grows the box to at least one line height.
    if (!Block.WordWrap && !Block.Lines.join(QString()).isEmpty() && box.height() < Block.LineHeight)
        box.setHeight(Block.LineHeight);
    int widest = 0;
    // With no lines widest stays 0 and the box shrinks to zero width.
    for (const QString& line : Block.Lines)
        widest = std::max(widest, LineWidth(line));
    // The alignment decides which edge stays: left keeps the left edge, right the right edge, and
    // centre keeps the middle; a box at 0, 100 wide, centring a 40-pixel line moves to 30 and
    // becomes 40 wide.
    switch (Block.Alignment) {
    case taLeftJustify: box.setWidth(widest); break;
    case taRightJustify: box.setLeft(box.left() + box.width() - widest); break;
    case taCenter:
        box.moveLeft(box.left() + rgNearestEven((box.width() - widest) * 0.5));
        box.setWidth(widest);
        break;
    }
    return box;
}

namespace {

// The painter's font measured on its device, for texts painted without a
// layout measure.
class TPainterMeasure : public TrgTextMeasure {
public:
    // The metrics come from the painter's font and device at construction; SetFont is ignored, so
    // that font governs every measurement.
    explicit TPainterMeasure(const QPainter& painter) : metrics_(painter.font(), painter.device()) {}
    void SetFont(const TFont&) override {}
    int TextHeight() const override { return int(std::ceil(metrics_.height())); }
    double TextWidth(QStringView Text) const override { return metrics_.horizontalAdvance(Text.toString()); }
    double AverageCharWidth() const override { return metrics_.averageCharWidth(); }

private:
    QFontMetricsF metrics_;
};

int TextWidth(const TrgTextMeasure& measure, const QString& text, const std::vector<int>& tabStops, bool tabbed)
{
    // Memo lines are measured with tabs expanded; rounding up keeps a measured width from falling
    // short of the drawn one.
    if (tabbed)
        return int(std::ceil(rgTabbedTextWidth(text, measure, tabStops)));
    return int(std::ceil(measure.TextWidth(text)));
}

}  // namespace

void rgDrawTabbedText(QPainter& Painter, int X, int Top, const QString& Text, const std::vector<int>& TabStops,
                      const TrgTextMeasure& Measure)
{
    // Top is the line's top; the baseline lies one ascent of the painter's font below it.
    const double baseline = Top + QFontMetricsF(Painter.font(), Painter.device()).ascent();
    qsizetype start = 0;
    double x = X;
    while (true) {
        const qsizetype tab = Text.indexOf(u'\t', start);
        // Draws the text up to the next tab, or the rest; the tab character itself is never drawn,
        // and an empty text draws one empty string.
        Painter.drawText(QPointF(x, baseline), Text.mid(start, tab < 0 ? -1 : tab - start));
        if (tab < 0)
            break;
        // The pen position after the tab, by the rule the line was laid out with.
        x = X + rgTabbedTextWidth(QStringView(Text).left(tab + 1), Measure, TabStops);
        start = tab + 1;
    }
}

void rgDrawTabbedText(QPainter& Painter, int X, int Top, const QString& Text, const std::vector<int>& TabStops)
{
    // Measures with the painter's own font, as TPainterMeasure does.
    rgDrawTabbedText(Painter, X, Top, Text, TabStops, TPainterMeasure(Painter));
}

void rgPaintTextBlock(QPainter& Painter, const TrgTextBlock& Block, const TrgTextMeasure& Measure)
{
    const bool tabbed = Block.IsMemo;
    // The box is fitted with the same width measure that places the lines, so fitting and
    // alignment agree.
    const QRect box = rgFitTextBox(Block, [&](const QString& line) { return TextWidth(Measure, line, Block.TabStops, tabbed); });
    // The background covers the whole fitted box unless the block is transparent.
    if (!Block.Transparent)
        Painter.fillRect(box, Block.Color);
    const double ascent = QFontMetricsF(Painter.font(), Painter.device()).ascent();
    for (qsizetype i = 0; i < Block.Lines.size(); ++i) {
        const QString& line = Block.Lines[i];
        // Lines are stacked LineHeight apart from the box's top.
        const int top = box.top() + int(i) * Block.LineHeight;
        // A left-aligned line starts at the box's edge whatever its width.
        const int width = Block.Alignment == taLeftJustify ? 0 : TextWidth(Measure, line, Block.TabStops, tabbed);
        const int x = rgAlignedTextX(Block.Alignment, box, width);
        if (tabbed) {
            // Tabbed lines are drawn without a clip.
            rgDrawTabbedText(Painter, x, top, line, Block.TabStops, Measure);
            continue;
        }
        // A line that fits its box needs no clip (a clip is a path the PDF
        // writer writes for every line).
        const bool fits = Block.Alignment == taLeftJustify
                              ? Measure.FitsWidth(line, box.width())
                              : x >= box.left() && x + width <= box.left() + box.width();
        if (fits) {
            Painter.drawText(QPointF(x, top + ascent), line);
        } else {
            Painter.save();
            // The clip is the line's own strip: the box's width and one line height.
            Painter.setClipRect(QRect(box.left(), top, box.width(), Block.LineHeight));
            Painter.drawText(QPointF(x, top + ascent), line);
            Painter.restore();
        }
    }
}

void rgPaintTextBlock(QPainter& Painter, const TrgTextBlock& Block)
{
    rgPaintTextBlock(Painter, Block, TPainterMeasure(Painter));
}

TrgTextBlock rgTextBlockOf(const TrgDrawText& Command, const TrgTextMeasure& Measure)
{
    TrgTextBlock block;
    // The measure is the resolution source, so box, tab stops and leading are in its units; no
    // page offset is added because the text run already translates the painter.
    block.Box = rgCommandDeviceRect(Command.Left, Command.Top, Command.Width, Command.Height, &Measure, QPoint());
    // Word-wrapped commands use their wrapped lines; others become one line holding Text as it is.
    block.Lines = Command.WordWrap ? Command.WrappedText()->ToQStringList() : QStringList{Command.Text};
    block.Alignment = Command.Alignment;
    block.AutoSize = Command.AutoSize;
    block.WordWrap = Command.WordWrap;
    block.Transparent = Command.Transparent;
    block.Color = ColorToQColor(Command.Color);
    block.IsMemo = Command.IsMemo;
    if (Command.IsMemo)
        block.TabStops = rgTabStopsToPixels(utPrinterPixels, Command.TabStopPositions(), &Measure);
    // Memo lines are spaced by the command's leading, converted from thousandths of a millimetre;
    // others by the font's external leading.
    const int gap = Command.IsMemo ? int(rgFromMMThousandths(Command.Leading, utPrinterPixels, rgVertical, &Measure))
                                   : Measure.ExternalLeading();
    block.LineHeight = Measure.TextHeight() + gap;
    return block;
}

// ---- pictures ------------------------------------------------------------------------

QRect rgPictureLayout(QSize Picture, QSize Box, bool Stretch, bool MaintainAspectRatio, bool Center)
{
    // Stretched with aspect kept, the picture is scaled by the fit factor and placed at the box's
    // top-left, not centred.
    if (Stretch && MaintainAspectRatio) {
        const float scale = rgScaleToFit(Picture.width(), Picture.height(), Box.width(), Box.height());
        return QRect(0, 0, rgNearestEven(Picture.width() * double(scale)), rgNearestEven(Picture.height() * double(scale)));
    }
    if (Stretch)
        return QRect(QPoint(0, 0), Box);
    // A 51-pixel picture in a 100-pixel box starts at 24; a picture larger than its box gets a
    // negative offset and overhangs both sides.
    if (Center) {
        // Integer division truncating toward zero, as the layout always did.
        return QRect((Box.width() - Picture.width()) / 2, (Box.height() - Picture.height()) / 2, Picture.width(),
                     Picture.height());
    }
    return QRect(QPoint(0, 0), Picture);
}

int rgScreenToPrinterPixels(int Value, TrgDirection Direction, const TObject* Printer)
{
    // Screen pixels go to thousandths of a millimetre and on to printer pixels, rounded half to
    // even.
    const int mm = rgToMMThousandths(utScreenPixels, Direction, Printer, float(Value));
    return rgNearestEven(rgFromMMThousandths(mm, utPrinterPixels, Direction, Printer));
}

namespace {

// A picture command's box in screen pixels: the picture keeps its screen
// proportions in it.
QSize ScreenBox(int Width, int Height, const TObject* Printer)
{
    // Width and Height are thousandths of a millimetre, converted to screen pixels.
    return QSize(rgNearestEven(rgFromMMThousandths(Width, utScreenPixels, rgHorizontal, Printer)),
                 rgNearestEven(rgFromMMThousandths(Height, utScreenPixels, rgVertical, Printer)));
}

// The printer's pixels on a job's pages, for sizes worked out before the job.
class TJobPixels : public TObject, public TrgDeviceResolution {
public:
    // Both directions report TrgPrinter::kResolution, so sizes can be worked out without a
    // printer.
    int DevicePixelsPerInch(TrgDirection) const override { return TrgPrinter::kResolution; }
};

}  // namespace

QRect rgStretchedPicturePlace(QSize Picture, int Width, int Height, bool MaintainAspectRatio, const TObject* Printer)
{
    const QSize box = ScreenBox(Width, Height, Printer);
    // An empty box gives an empty place, which callers skip.
    if (box.isEmpty())
        return {};
    // The layout is made in screen pixels; its position and size are converted to printer pixels
    // one by one.
    const QRect layout = rgPictureLayout(Picture, box, true, MaintainAspectRatio, false);
    return QRect(rgScreenToPrinterPixels(layout.left(), rgHorizontal, Printer),
                 rgScreenToPrinterPixels(layout.top(), rgVertical, Printer),
                 rgScreenToPrinterPixels(layout.width(), rgHorizontal, Printer),
                 rgScreenToPrinterPixels(layout.height(), rgVertical, Printer));
}

QSize rgPicturePixels(QSize DevicePixels, int DeviceResolution, int PictureResolution)
{
    const auto pixels = [&](int device) {
        // Rounds up and never gives 0: 1001 device pixels at 600 per inch for a 300-per-inch
        // picture is 500.5, giving 501. The product is taken in 64 bits so large sizes don't
        // overflow; DeviceResolution must not be 0.
        return int(std::max<int64_t>(1, (int64_t(device) * PictureResolution + DeviceResolution - 1) / DeviceResolution));
    };
    return QSize(pixels(DevicePixels.width()), pixels(DevicePixels.height()));
}

QSize rgStretchedPicturePixels(QSize Picture, int Width, int Height, bool MaintainAspectRatio, int PictureResolution)
{
    const TJobPixels job;
    // Sizes at the job's fixed resolution, before any page is printed.
    return rgPicturePixels(rgStretchedPicturePlace(Picture, Width, Height, MaintainAspectRatio, &job).size(),
                           TrgPrinter::kResolution, PictureResolution);
}

QImage rgPrintedPicture(const QImage& Picture, bool Transparent)
{
    // An opaque picture is printed as it is, with no conversion.
    if (!Transparent)
        return Picture;
    QImage image = Picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Pure white pixels, whatever their alpha, become fully transparent; every other pixel
            // keeps its colour.
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                line[x] = 0;
        }
    }
    return image;
}

namespace {

// Draws an image made by rgPrintedPicture.
void DrawPrinted(QPainter& Painter, const QImage& Printed, const QRectF& Target, bool Transparent, const QRect& Box)
{
    Painter.save();
    // With a box the picture is clipped to it, and an opaque picture first gets a white box so the
    // parts it doesn't cover print white.
    if (!Box.isNull()) {
        Painter.setClipRect(Box);
        if (!Transparent)
            Painter.fillRect(Box, Qt::white);
    }
    // Smooth scaling, since the image is drawn into a target of another size.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(Target, Printed);
    Painter.restore();
}

// How many printed pictures a job keeps, and the memory they may take: the
// copies of a picture follow each other, a logo comes again on every page.
constexpr size_t kPrintedPicturesKept = 16;
// The byte limit only evicts while more than one picture is kept, so a single picture over the
// limit is still held.
constexpr qint64 kPrintedPicturesBytes = 64 * 1024 * 1024;

}  // namespace

void rgDrawPicture(QPainter& Painter, const QImage& Picture, const QRectF& Target, bool Transparent, const QRect& Box)
{
    // Converts the picture on every call, without the job's cache.
    DrawPrinted(Painter, rgPrintedPicture(Picture, Transparent), Target, Transparent, Box);
}

QSize rgTargetPixels(const QPainter& Painter, const QRectF& Target)
{
    // The target is mapped through the painter's transform to its size in device pixels; the 1e-6
    // keeps 200.0000001 from rounding up to 201, and each side is at least 1.
    const QRectF mapped = Painter.transform().mapRect(Target.normalized());
    return QSize(std::max(1, int(std::ceil(mapped.width() - 1e-6))), std::max(1, int(std::ceil(mapped.height() - 1e-6))));
}

// Entries are matched by the image's cache key, printed size and transparency, and are kept oldest
// first.
QImage TrgPrintedPictures::Printed(const QImage& Picture, QSize Pixels, bool Transparent)
{
    // Never more pixels than the place has; a smaller picture keeps its own.
    const bool larger = Picture.width() > Pixels.width() || Picture.height() > Pixels.height();
    // A picture printed as it is needs no copy kept: holding it would only
    // keep its memory from the pictures that follow.
    if (!larger && !Transparent)
        return Picture;
    // A picture larger than the place in either direction is scaled to Pixels, ignoring its aspect
    // ratio.
    const QSize size = larger ? Pixels : Picture.size();
    const qint64 key = Picture.cacheKey();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->Key == key && it->Pixels == size && it->Transparent == Transparent) {
            // A hit moves to the back, so the least recently used picture is evicted first.
            TEntry hit = std::move(*it);
            entries_.erase(it);
            entries_.push_back(std::move(hit));
            return entries_.back().Image;
        }
    }
    const QImage scaled = larger ? Picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : Picture;
    entries_.push_back({key, size, Transparent, rgPrintedPicture(scaled, Transparent)});
    // The total is summed again after each insertion.
    qint64 bytes = 0;
    for (const TEntry& e : entries_)
        bytes += e.Image.sizeInBytes();
    // Evicting from the front keeps the picture just added, which is returned.
    while (entries_.size() > kPrintedPicturesKept || (entries_.size() > 1 && bytes > kPrintedPicturesBytes)) {
        bytes -= entries_.front().Image.sizeInBytes();
        entries_.erase(entries_.begin());
    }
    return entries_.back().Image;
}

// ---- the device ------------------------------------------------------------------------

TrgPrinterDevice::TrgPrinterDevice(TComponent* AOwner)
    : TrgRasterDevice(AOwner), printer_(std::make_unique<TrgPrinter>()), job_(*printer_)
{
    // Each copy before the last runs the pages again through the device.
    job_.RequestPages = [this] { RequestPages(); };
}

TrgPrinterDevice::~TrgPrinterDevice()
{
    // A device destroyed in mid-job aborts the printer document.
    if (job_.Busy())
        job_.CancelJob();
}

void TrgPrinterDevice::SetPageStamp(std::unique_ptr<TrgDrawCommand> Stamp)
{
    if (pageOpen_)
        return;  // the stamp of the page being printed stays until the page ends
    // A stamp passed while a page is open is dropped, not kept for later.
    pageStamp_ = std::move(Stamp);
}

void TrgPrinterDevice::StartJob()
{
    if (Busy())
        return;
    // The base job starts first; if the printer job fails, everything is cancelled before the
    // exception goes on.
    TrgRasterDevice::StartJob();
    ShowProgressMessage(rgLoadString(LanguageIndex + 2));
    try {
        job_.StartJob();
    } catch (...) {
        CancelJob();  // not busy: the next job starts afresh
        throw;
    }
}

void TrgPrinterDevice::ReceivePage(TrgPage* Page)
{
    TrgRasterDevice::ReceivePage(Page);
    // The receive hook may have cancelled the job.
    if (!Busy() || !PageWanted())
        return;
    // A page of a calculating pass has no page count yet: its message waits.
    const bool lastPageKnown = Publisher() && Publisher()->LastPageKnown();
    // Printed pages always show their message; skipped pages show it only once the last page is
    // known.
    if (!SkipPage() || lastPageKnown) {
        ShowProgressMessage(rgPrinterProgressMessage(Page->LanguageIndex, PageSetting(), Page->PassSetting,
                                                     Page->AbsolutePageNo, Page->AbsolutePageCount,
                                                     Page->DocumentName,
                                                     Page->PrinterSetup()->GetActualPrinterName()));
    }
    if (!SkipPage())
        PrintPage(*Page);
}

void TrgPrinterDevice::PrintPage(TrgPage& Page)
{
    try {
        // A page that can't be started ends the whole job.
        job_.StartPage(*Page.PrinterSetup());
    } catch (...) {
        CancelJob();
        throw;
    }
    pageOpen_ = true;
    // The stamp is drawn with the page's own commands and removed again by TPageEnd.
    if (pageStamp_)
        Page.AddDrawCommand(pageStamp_.get());
    // The stamp goes back to the device and the page is closed however the
    // painting ends; a failure drops the whole job.
    struct TPageEnd {
        TrgPrinterDevice& device;
        TrgPage& page;
        // Runs on a normal return and on a failure, after CancelJob in the catch block.
        ~TPageEnd()
        {
            if (device.pageStamp_)
                page.RemoveDrawCommand(device.pageStamp_.get());
            device.pageOpen_ = false;
        }
    } pageEnd{*this, Page};
    try {
        DrawPage(&Page);
        // The text run's saved painter state is restored while the page is still open.
        EndTextRun();
        job_.EndPage();
    } catch (...) {
        CancelJob();
        throw;
    }
}

bool TrgPrinterDevice::IsLastCopy()
{
    // Before the last copy this starts another pass through RequestPages.
    return job_.IsLastCopy();
}

void TrgPrinterDevice::EndJob()
{
    // Before the last copy the job runs again inside this call (IsLastCopy);
    // the pass that ends the last copy ends the document.
    if (!Busy() || !IsLastCopy())
        return;
    // The picture cache lasts until the last copy, so every copy pass reuses the scaled pictures.
    pictures_.Clear();
    try {
        job_.EndJob();
    } catch (...) {
        // The base job is ended even when ending the printer document fails.
        TrgRasterDevice::EndJob();
        throw;
    }
    TrgRasterDevice::EndJob();
}

void TrgPrinterDevice::PrintPicture(const QImage& Picture, const QRectF& Target, bool Transparent, const QRect& Box)
{
    QPainter& painter = *PagePainter();
    // The target's device pixels, at the printer's horizontal resolution for both axes, become the
    // pixel budget at this printer's picture resolution.
    const QSize pixels = rgPicturePixels(rgTargetPixels(painter, Target), printer_->GetPixelsPerInch().x(),
                                         TrgPrinter::PictureResolution(printer_->PrinterName()));
    DrawPrinted(painter, pictures_.Printed(Picture, pixels, Transparent), Target, Transparent, Box);
}

void TrgPrinterDevice::CancelJob()
{
    pictures_.Clear();
    job_.CancelJob();
    pageOpen_ = false;
    textRun_ = false;  // the painter has ended
    TrgRasterDevice::CancelJob();
}

QPainter* TrgPrinterDevice::PagePainter()
{
    // DrawCommand checks pageOpen_ before sending a command on, so the draw routines get a
    // painter.
    if (!pageOpen_)
        return nullptr;
    // Whoever paints next gets the painter as it was before the texts.
    EndTextRun();
    return job_.Canvas();
}

QRect TrgPrinterDevice::DeviceRect(const TrgDrawCommand& Command) const
{
    // Uses the live printer and the job's page offset, unlike the text box.
    return rgCommandDeviceRect(Command.Left, Command.Top, Command.Width, Command.Height, printer_.get(), job_.Offset());
}

QRect TrgPrinterDevice::CommandRect(const TrgDrawCommand& Command)
{
    return DeviceRect(Command);
}

bool TrgPrinterDevice::DrawCommand(TrgDrawCommand* Command)
{
    if (!Command || !pageOpen_ || !job_.Canvas())
        return false;
    const QRect rect = DeviceRect(*Command);
    // Stored as left, top and exclusive right and bottom: left 10, width 20 gives right 30. The
    // draw routines read it back through DrawRectOf.
    Command->SetDrawRect({rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
    if (const auto* text = dynamic_cast<const TrgDrawText*>(Command))  // TrgDrawCalc too
        DrawText(*text);
    else if (const auto* shape = dynamic_cast<const TrgDrawShape*>(Command))
        DrawShape(*shape);
    else if (const auto* line = dynamic_cast<const TrgDrawLine*>(Command))
        DrawLine(*line);
    else if (const auto* image = dynamic_cast<const TrgDrawImage*>(Command))
        DrawImage(*image);
    else
        return false;
    return true;
}

namespace {

QRect DrawRectOf(const TrgDrawCommand& Command)
{
    return rgQRectOf(Command.GetDrawRect());
}

// The command's pen with its own width (the routines below convert it).
QPen PenOf(const TPen& Pen)
{
    // The raw width replaces the converted one, so rgShapePenWidth and rgSecondLineOffset see the
    // command's value, 0 included.
    QPen pen = Pen.ToQPen();
    pen.setWidth(Pen.Width);
    return pen;
}

}  // namespace

void TrgPrinterDevice::DrawShape(const TrgDrawShape& Command)
{
    rgDrawShape(*PagePainter(), Command.ShapeType, DrawRectOf(Command), PenOf(Command.Pen), Command.Brush.ToQBrush(),
                Command.XCornerRound, Command.YCornerRound, printer_.get());
}

void TrgPrinterDevice::DrawLine(const TrgDrawLine& Command)
{
    // A line's thickness runs across it, so vertical lines use the horizontal resolution.
    const bool vertical = Command.LinePosition == lpLeft || Command.LinePosition == lpRight;
    const QPoint ppi = printer_->GetPixelsPerInch();
    const int thickness = rgLineThickness(vertical ? ppi.x() : ppi.y(), Command.Weight);
    const int second = rgSecondLineOffset(thickness, Command.Pen.Width, vertical ? rgHorizontal : rgVertical,
                                          printer_.get());
    rgDrawStrokes(*PagePainter(), PenOf(Command.Pen),
                  rgLineStrokes(DrawRectOf(Command), Command.LinePosition, Command.LineStyle, thickness, second));
}

void TrgPrinterDevice::DrawImage(const TrgDrawImage& Command)
{
    const TGraphic* graphic = Command.Picture.Graphic();
    // A command with no graphic, or an empty one, draws nothing.
    if (!graphic || graphic->Empty())
        return;
    // Bitmaps take their own path; a DirectDraw graphic fills the draw rectangle as it is; other
    // graphics are laid out at printer size.
    if (dynamic_cast<const TBitmap*>(graphic))
        DrawBitmap(Command);
    else if (Command.DirectDraw)
        PrintPicture(graphic->DrawImage(), DrawRectOf(Command), Command.Transparent);
    else
        DrawGraphic(Command);
}

void TrgPrinterDevice::DrawBitmap(const TrgDrawImage& Command)
{
    const QImage picture = Command.Picture.Graphic()->DrawImage();
    const QRect device = DrawRectOf(Command);
    if (Command.Stretch) {
        // The stretched place is relative to the draw rectangle's top-left, hence the translation.
        const QRect place = rgStretchedPicturePlace(picture.size(), Command.Width, Command.Height,
                                                    Command.MaintainAspectRatio, printer_.get());
        if (!place.isEmpty())
            PrintPicture(picture, place.translated(device.topLeft()), Command.Transparent);
        return;
    }
    // An unstretched bitmap is laid out in a screen-pixel box at its own size.
    const QSize box = ScreenBox(Command.Width, Command.Height, printer_.get());
    if (box.isEmpty())
        return;
    const QRect layout = rgPictureLayout(picture.size(), box, false, false, Command.Center);
    // The box at screen size, scaled as a whole onto the device rectangle.
    const double sx = double(device.width()) / box.width(), sy = double(device.height()) / box.height();
    const QRectF target(device.left() + layout.left() * sx, device.top() + layout.top() * sy, layout.width() * sx,
                        layout.height() * sy);
    // The device rectangle clips a centred picture larger than its box.
    PrintPicture(picture, target, Command.Transparent, device);
}

void TrgPrinterDevice::DrawGraphic(const TrgDrawImage& Command)
{
    const TGraphic* graphic = Command.Picture.Graphic();
    const QRect device = DrawRectOf(Command);
    // The graphic's screen size in printer pixels, laid out directly in the device rectangle.
    const QSize picture(rgScreenToPrinterPixels(graphic->Width(), rgHorizontal, printer_.get()),
                        rgScreenToPrinterPixels(graphic->Height(), rgVertical, printer_.get()));
    const QRect layout = rgPictureLayout(picture, device.size(), Command.Stretch, Command.MaintainAspectRatio,
                                         Command.Center);
    PrintPicture(graphic->DrawImage(), layout.translated(device.topLeft()), Command.Transparent, device);
}

void TrgPrinterDevice::BeginTextRun(QPainter& Canvas)
{
    // Only the first text of a run saves the painter, so one restore in EndTextRun undoes it.
    if (textRun_)
        return;
    const QPoint ppi = printer_->GetPixelsPerInch();
    Canvas.save();
    // Measure units to printer pixels: the text lands where it was laid out.
    Canvas.translate(job_.Offset());
    // Scales measure units to printer pixels, so text lands where it was laid out.
    Canvas.scale(double(ppi.x()) / rgMeasureUnitsPerInch, double(ppi.y()) / rgMeasureUnitsPerInch);
    // A default font and an invalid colour make the first text set both.
    runFont_ = QFont();
    runColour_ = QColor();  // invalid: the first text sets its pen
    textRun_ = true;
}

void TrgPrinterDevice::EndTextRun()
{
    if (!textRun_)
        return;
    // Cleared first, so the run is over even when no painter is left to restore.
    textRun_ = false;
    if (QPainter* canvas = job_.Canvas())
        canvas->restore();
}

void TrgPrinterDevice::DrawText(const TrgDrawText& Command)
{
    QPainter& canvas = *job_.Canvas();
    // The measure takes the command's font before the block is built, since the block's widths and
    // heights come from it.
    measure_.SetFont(*Command.Font());
    const TrgTextBlock block = rgTextBlockOf(Command, measure_);
    // Read before BeginTextRun, which sets textRun_.
    const bool runStarts = !textRun_;
    BeginTextRun(canvas);
    const QFont font = TrgFontMetricsMeasure::MeasuringFont(*Command.Font());
    // The font is set only when it changes, so texts in one font don't set it again.
    if (runStarts || font != runFont_) {
        canvas.setFont(font);
        runFont_ = font;
    }
    // The text colour passes through the printer's FontColor before it becomes the pen.
    const QColor colour = printer_->FontColor(ColorToQColor(Command.Font()->Color()));
    if (colour != runColour_) {
        canvas.setPen(colour);
        runColour_ = colour;
    }
    rgPaintTextBlock(canvas, block, measure_);
}

// ---- registration -------------------------------------------------------------------

void rgRegisterPrinterDeviceClasses()
{
    // The base classes are described before this class, then this class is registered.
    rgDescribeDeviceBaseClasses();
    rgDescribeClassOnce<TrgPrinterDevice, TrgRasterDevice>("TrgPrinterDevice");
    RegisterClass(ClassInfoFor<TrgPrinterDevice>());
}

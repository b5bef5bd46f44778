/*
 * Shows one picture in a scrollable, zoomable window with a progress gauge, a toolbar, a selection
 * rectangle and an optional binding to a data field. TImageInWindow holds the picture. After a
 * file load it keeps only the encoded bytes and the source size, marked reduced_, and decodes
 * lazily at the size a caller needs. Edits call FullImage, which forces a full decode, and Replace
 * then drops the bytes. TImageWindow lays out the view and controls. Its Redraw call on the holder
 * works out zoom and scroll, and Paint then decodes enough pixels and draws them. DataChanged
 * loads from the bound field, StoreIntoField writes to it, and loadFromField_ keeps a store from
 * reloading what it just wrote.
 */
#include "imaging/image_window.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "imaging/image_dialogs.h"
#include "imaging/image_paths.h"
#include "imaging/image_toolbar.h"
#include "platform/core/exceptions.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/picture/picture_formats.h"
#include "platform/picture/picture_limits.h"
#include "platform/picture/picture_round.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gauges.h"
#include "platform/ui/std_ctrls.h"

namespace {

// Serves both as the thickness of each scroll bar and as the width of the progress gauge.
constexpr int kScrollBarSize = 16;
const char* const kReadFailure = "Fehler beim Ausführen von iGet() in Grafiklibrary !";

}  // namespace

// ---- free helpers -------------------------------------------------------------

int ImageTypeFormat(TImageType type)
{
    // Indexed by the enum's value and giving the same format codes OpenFilterOf and SaveAs use, so
    // the order must follow TImageType's declaration.
    static const int codes[] = {0, 100, 400, 500, 300, 700, 600, 200};
    return codes[type];
}

int SaveFormatFromName(const QString& fileName)
{
    // Only the last path segment is examined, so dots in folder names do not count. An unknown or
    // missing extension gives 0.
    const QString ext = ExtractFileExt(fileName.section('/', -1)).toUpper();
    if (ext == ".BMP") return pfBMP;
    if (ext == ".GIF") return pfGIF;
    if (ext == ".JPG" || ext == ".JPEG" || ext == ".JPE") return pfJPEG;
    if (ext == ".PCX") return pfPCX;
    if (ext == ".PNG") return pfPNG;
    if (ext == ".TGA") return pfTGA;
    if (ext == ".TIF" || ext == ".TIFF") return pfTIFF;
    return 0;
}

QString OpenFilterOf(int format)
{
    switch (format) {
    case 100: return "Bitmap files (*.BMP)|*.BMP|All files (*.*)|*.*";
    case 200: return "Tiff files (*.TIF)|*.TIF|All files (*.*)|*.*";
    case 300: return "PCX files (*.PCX)|*.PCX|All files (*.*)|*.*";
    case 400: return "GIF files (*.GIF)|*.GIF|All files (*.*)|*.*";
    case 500: return "JPEG files (*.JPG)|*.JPG|All files (*.*)|*.*";
    case 600: return "Targa files (*.TGA)|*.TGA|All files (*.*)|*.*";
    case 700: return "Ping files (*.PNG)|*.PNG|All files (*.*)|*.*";
    default:
        return "Image files |*.BMP;*.GIF;*.JPG;*.PCX;*.PNG;*.TGA;*.TIF|Bitmap files (*.BMP)|*.BMP|GIF files "
               "(*.GIF)|*.GIF|JPEG files (*.JPG)|*.JPG|PCX files (*.PCX)|*.PCX|Ping files (*.PNG)|*.PNG|Targa files "
               "(*.TGA)|*.TGA|Tiff files (*.TIF)|*.TIF|All files (*.*)|*.*";
    }
}

QString SaveFilterOfBits(int bitsPerPixel)
{
    // The save filters offered depend on bit depth: JPEG is left out at 1 bit, and GIF and PCX are
    // left out above 8 bits.
    if (bitsPerPixel == 1)
        return "Bitmap files (*.BMP)|*.BMP|GIF files (*.GIF)|*.GIF|PCX files (*.PCX)|*.PCX|Ping files (*.PNG)|*.PNG|"
               "Targa files (*.TGA)|*.TGA|Tiff files (*.TIF)|*.TIF|";
    if (bitsPerPixel == 4 || bitsPerPixel == 8)
        return "Bitmap files (*.BMP)|*.BMP|GIF files (*.GIF)|*.GIF|JPEG files (*.JPG)|*.JPG|PCX files (*.PCX)|*.PCX|"
               "Ping files (*.PNG)|*.PNG|Targa files (*.TGA)|*.TGA|Tiff files (*.TIF)|*.TIF|";
    return "Bitmap files (*.BMP)|*.BMP|JPEG files (*.JPG)|*.JPG|Ping files (*.PNG)|*.PNG|Targa files (*.TGA)|*.TGA|"
           "Tiff files (*.TIF)|*.TIF|";
}

QString SaveFilterOfType(TImageType type)
{
    switch (type) {
    case itBitmap: return "Bitmap files (*.BMP)|*.BMP|";
    case itGif: return "GIF files (*.GIF)|*.GIF|";
    case itJpeg: return "JPEG files (*.JPG)|*.JPG|";
    case itPcx: return "PCX files (*.PCX)|*.PCX|";
    case itPing: return "Ping files (*.PNG)|*.PNG|";
    case itTarga: return "Targa files (*.TGA)|*.TGA|";
    case itTiff: return "Tiff files (*.TIF)|*.TIF|";
    case itAuto: break;
    }
    return QString();
}

// Gives a cost weight that WithProgress multiplies by the picture's byte size to decide whether to
// show the gauge; 0 means never show it. Reads and decodes pass class 10, PicWrite class 20 and
// the transforms class 30. For example, Turn(90) on an 8-bit picture gives 3 × 1 × 2 = 6, while
// FlipHorizontal gives 3 × 2 = 6.
double ProgressFactor(int opClass, int mode, int value, int bitsPerPixel)
{
    if (opClass == 10)
        return mode != 3 ? 0.0 : value == 100 ? 1.0 : value == 300 ? 1.2 : (value == 200 || value == 400) ? 1.5 : 3.0;
    if (opClass == 20) {
        if (mode == 4)
            return 100.0;
        if (mode != 3)
            return 0.0;
        return (value == 100 || value == 300) ? 1.0 : (value == 200 || value == 400) ? 1.5 : 3.0;
    }
    if (opClass == 30) {
        const bool lowBits = bitsPerPixel == 1 || bitsPerPixel == 4;
        switch (mode) {
        case 10: return 1.0;
        // One- and four-bit pictures weigh four times as much when resized, so ResizeImage on them
        // gives 8 instead of 2.
        case 20: return 2.0 * (lowBits ? 4.0 : 1.0);
        case 30: {
            double f = 3.0 * (lowBits ? 8.0 : 1.0);
            // Here value is the angle: 90 and 270 double the cost, 180 keeps it, and any other
            // angle multiplies it by ten.
            return f * (value == 90 || value == 270 ? 2.0 : value == 180 ? 1.0 : 10.0);
        }
        case 50: return 3.0 * (value == 200 ? 2.0 : 1.0);
        case 40:
        case 400: return 10.0;
        default: return 0.0;
        }
    }
    return 0.0;
}

// ---- TImageInWindow -----------------------------------------------------------

TImageInWindow::TImageInWindow(TImageWindow* window) : TComponent(window), window_(window)
{
    MakeBlank();
}

int TImageInWindow::GetImageWidth() const
{
    // For a picture that is only partly decoded this gives the source size rather than the size of
    // the decoded pixels, so layout and zoom never depend on how much has been decoded so far.
    return has_ ? (reduced_ ? image_.SourceWidth : image_.Pixels.width()) : 0;
}

int TImageInWindow::GetImageHeight() const
{
    return has_ ? (reduced_ ? image_.SourceHeight : image_.Pixels.height()) : 0;
}

void TImageInWindow::MakeBlank()
{
    const int d = window_->DefaultImageSize();
    // A DefaultImageSize of 0 still gives a valid one-pixel picture.
    const int side = d != 0 ? d : 1;  // the library's own blank picture is one white pixel
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    image_ = TPicImage::FromQImage(img);
    image_.Background = ColorToQColor(window_->BackGroundColor());
    has_ = true;
    reduced_ = false;
    // Dropping the encoded bytes, together with reduced_ false, makes every later Decode do
    // nothing.
    sourceBytes_.clear();
}

void TImageInWindow::TakeImage(const TPicImage& img)
{
    image_ = img;
    image_.Background = ColorToQColor(window_->BackGroundColor());
    // A null picture is replaced by the blank one, so has_ is set again by MakeBlank.
    has_ = !img.IsNull();
    reduced_ = false;
    sourceBytes_.clear();
    if (!has_)
        MakeBlank();
}

// Decodes the stored bytes no larger than maxSize, where an empty size means full size. It only
// acts while the picture is reduced and the bytes are still held.
void TImageInWindow::Decode(QSize maxSize)
{
    if (!reduced_ || sourceBytes_.isEmpty())
        return;
    TPicImage img;
    TPicError err;
    bool ok = false;
    window_->WithProgress(10, 3, sourceFormat_, [&] {
        ok = PicReadBytes(sourceBytes_, sourceName_, sourceFormat_, sourcePage_, img, err, maxSize);
    });
    if (!ok) {
        // A failed decode blanks the picture, which drops the bytes, and reports the error; later
        // calls therefore do not retry.
        DecodeFailed(err);
        return;
    }
    const int bits = image_.BitsPerPixel;
    const int pages = image_.Pages;
    image_.Pixels = img.Pixels;
    // Bit depth and page count come from the earlier ping and are kept, unless the decode produced
    // the full source size, in which case the decoder's bit depth is taken.
    image_.BitsPerPixel = img.Pixels.size() == QSize(img.SourceWidth, img.SourceHeight) ? img.BitsPerPixel : bits;
    image_.Pages = pages;
    // Once the full size is in memory the bytes are dropped, and from then on the picture behaves
    // like one that was never reduced.
    if (img.Pixels.size() == QSize(img.SourceWidth, img.SourceHeight)) {
        reduced_ = false;
        sourceBytes_.clear();
    }
}

void TImageInWindow::DecodeFailed(const TPicError& err)
{
    MakeBlank();
    window_->ReportError(err.Code, err.Text, poInvoke, 0x01010001, "Image", 0, true);
}

// Ensures the decoded pixels cover at least w by h, decoding again at the smallest size that does.
// For example, a 4000 by 3000 source and a request for 800 by 500 gives scale max(0.2, 0.167) =
// 0.2, so the picture is decoded at 800 by 600.
void TImageInWindow::EnsurePixelsAtLeast(int w, int h)
{
    if (!reduced_)
        return;
    const QImage& px = image_.Pixels;
    if (!px.isNull() && px.width() >= w && px.height() >= h)
        return;
    const double sw = std::max(1, image_.SourceWidth), sh = std::max(1, image_.SourceHeight);
    const double scale = std::max(w / sw, h / sh);
    if (scale >= 1.0) {
        Decode(QSize());
        return;
    }
    Decode(QSize(int(std::ceil(sw * scale)), int(std::ceil(sh * scale))));
    // The decoder may return fewer pixels than asked for; in that case the full size is decoded so
    // the request is still met.
    if (reduced_ && (image_.Pixels.width() < w || image_.Pixels.height() < h))
        Decode(QSize());
}

void TImageInWindow::EnsureDisplayPixels(int w, int h)
{
    // A request larger than the source is cut down to the source size, so zooming in never asks
    // for more than the full decode.
    EnsurePixelsAtLeast(std::min(w, image_.SourceWidth), std::min(h, image_.SourceHeight));
}

const TPicImage& TImageInWindow::FullImage()
{
    // After this call the picture is no longer reduced: the full decode drops the bytes, and a
    // failed decode blanks the picture.
    if (reduced_)
        Decode(QSize());
    return image_;
}

const QImage& TImageInWindow::PixelsReducedBy(int Reduction)
{
    if (Reduction <= 1 || !reduced_)
        return FullImage().Pixels;
    const QSize size = PicReducedSize(QSize(image_.SourceWidth, image_.SourceHeight), Reduction);
    // The decode runs only when the held pixels are not already at the reduced size, so repeated
    // calls at one reduction decode once.
    if (image_.Pixels.size() != size)
        Decode(size);
    return image_.Pixels;
}

QSize TImageInWindow::SizeReducedBy(int Reduction) const
{
    // Without stored bytes the Reduction argument plays no part and the size of the pixels in
    // memory is returned.
    if (!reduced_)
        return image_.Pixels.size();
    const QSize source(image_.SourceWidth, image_.SourceHeight);
    return Reduction <= 1 ? source : PicReducedSize(source, Reduction);
}

QImage TImageInWindow::SectionReducedBy(int Reduction, const QRect& Section, TPicError* Error, TPicBuffers* Buffers)
{
    if (!has_ || !Section.intersects(QRect(QPoint(0, 0), SizeReducedBy(Reduction))))
        return {};
    if (!reduced_ || sourceBytes_.isEmpty()) {
        const QImage& pixels = image_.Pixels;
        const QRect r = Section.intersected(pixels.rect());
        // For a picture held in memory, the part inside the section is copied out of the pixels.
        // When the section covers the whole picture the pixels are returned without copying, and
        // Reduction plays no part.
        return r == pixels.rect() ? pixels : pixels.copy(r);
    }
    // Decodes only the requested section from the stored bytes; image_ is not changed by this
    // path.
    return DecodedSection(Error, [&](TPicImage& img, TPicError& err) {
        return PicReadSectionBytes(sourceBytes_, sourceName_, sourceFormat_, sourcePage_, Reduction, Section, img, err,
                                   Buffers);
    });
}

QImage TImageInWindow::SectionScaled(const QRect& Section, QSize Size, QImage::Format Format, TPicError* Error,
                                     TPicBuffers* Buffers)
{
    // A scaled section can only be decoded from stored bytes. Otherwise the plain section at full
    // size is returned unscaled.
    if (!has_ || !reduced_ || sourceBytes_.isEmpty())
        return SectionReducedBy(1, Section, Error, Buffers);
    return DecodedSection(Error, [&](TPicImage& img, TPicError& err) {
        return PicReadScaledSectionBytes(sourceBytes_, sourceName_, sourceFormat_, sourcePage_, Section, Size, Format,
                                         img, err, Buffers);
    });
}

// Runs a section decoder under the progress gauge. On success image_ is left as it was; on failure
// the picture is blanked, the error is copied to Error when given, and an empty image is returned.
QImage TImageInWindow::DecodedSection(TPicError* Error, const std::function<bool(TPicImage&, TPicError&)>& Decode)
{
    TPicImage img;
    TPicError err;
    bool ok = false;
    window_->WithProgress(10, 3, sourceFormat_, [&] { ok = Decode(img, err); });
    if (!ok) {
        DecodeFailed(err);
        if (Error)
            *Error = err;
        return {};
    }
    return img.Pixels;
}

void TImageInWindow::Load(const QString& FileName, int Format, int Page, bool FromField)
{
    const QString local = PictureLocalPath(FileName);
    // A path that is not a regular file gives the blank picture without any error report.
    if (!QFileInfo(local).isFile()) {
        MakeBlank();
    } else {
        QByteArray bytes;
        TPicInfo info;
        TPicError err;
        bool ok = false;
        try {
            window_->WithProgress(10, 3, Format, [&] {
                QFile f(local);
                if (f.open(QIODevice::ReadOnly))
                    bytes = f.readAll();
                // Only the header is read here, to learn format, size, bit depth and pages; the
                // pixels are decoded later by Decode.
                ok = PicPingBytes(bytes, local, info, err, Format);
                // A page outside 0 to Pages − 1 is treated like an unreadable file and reported as
                // peNoSuchPage.
                if (ok && (Page < 0 || Page >= info.Pages)) {
                    ok = false;
                    err.Code = peNoSuchPage;
                    err.Text = PicErrorText(peNoSuchPage, local);
                }
            });
        } catch (const std::exception&) {
            // Any exception raised by reading or pinging becomes one fixed exception. It
            // propagates out of Load, so the picture and scroll state set below stay untouched.
            throw Exception(kReadFailure);
        }
        if (!ok) {
            MakeBlank();
            window_->ReportError(err.Code, err.Text, poInvoke, 0x01010001, "Image", 0, true);
        } else {
            // The pixels stay null at this point; Paint, EnsureDisplayPixels or FullImage decode
            // them when they are first needed.
            image_ = TPicImage();
            image_.Format = info.Format;
            image_.BitsPerPixel = info.BitsPerPixel;
            image_.Pages = info.Pages;
            image_.SourceWidth = info.Width;
            image_.SourceHeight = info.Height;
            // Only the horizontal resolution is given by the ping, and it is used for both axes.
            if (info.ResolutionX > 0)
                image_.ResolutionX = image_.ResolutionY = info.ResolutionX;
            has_ = true;
            reduced_ = true;
            sourceBytes_ = bytes;
            sourceName_ = local;
            sourceFormat_ = Format;
            sourcePage_ = Page;
            // Later pages of a TIFF file have sizes of their own.
            if (Page != 0)
                Decode(QSize());
        }
    }
    image_.Background = ColorToQColor(window_->BackGroundColor());
    if (!FromField)
        window_->Modified = window_->Bound();
    ScrollX = ScrollY = 0;
    // The flag makes the next Redraw reset both scroll bars to position 0.
    ResetScrollPositions = true;
}

bool TImageInWindow::Replace(const TPicImage& result)
{
    // Only a non-null result is taken. It then replaces the whole picture state, including a
    // reduced one, and marks the window modified.
    if (result.IsNull())
        return false;  // a failed copy keeps the previous picture
    image_ = result;
    image_.Background = ColorToQColor(window_->BackGroundColor());
    has_ = true;
    reduced_ = false;
    sourceBytes_.clear();
    window_->Modified = true;
    return true;
}

void TImageInWindow::ResizeImage(int Width, int Height)
{
    if (!has_)
        return;
    // Only as much detail as the target size needs is decoded, rather than the full picture.
    EnsurePixelsAtLeast(Width, Height);
    TPicImage result;
    window_->WithProgress(30, 20, 0, [&] { result = PicResize(image_, Width, Height); });
    Replace(result);
    window_->holder_->Redraw(true);
}

void TImageInWindow::ReduceColors(int Colors, bool Dither, bool GrayScale)
{
    if (!has_)
        return;
    // Colour reduction works on all the pixels, so the picture is decoded fully first.
    const TPicImage& full = FullImage();
    TPicImage result;
    window_->WithProgress(30, 40, 0, [&] { result = PicReduceColors(full, Colors, Dither, GrayScale); });
    Replace(result);
    Redraw(true);
}

QImage TImageInWindow::GetBitmapOfRect(const TRect& R)
{
    if (!has_)
        return QImage();
    const TPicImage& full = FullImage();
    TPicImage part = PicCopyRect(full, R.Left, R.Top, R.Right, R.Bottom);
    return part.Pixels;
}

void TImageInWindow::DrawToDC(TPoint P, TCanvas* Canvas)
{
    if (!has_ || !Canvas)
        return;
    const TPicImage& full = FullImage();
    Canvas->Painter()->drawImage(QPoint(P.X, P.Y), full.Pixels);
}

bool TImageInWindow::SaveImageToFile(const QString& FileName, int Format, int Compression)
{
    if (FileName.isEmpty()) {
        // With no file name the picture goes into the bound field; format 0 defaults to 100, the
        // code OpenFilterOf lists for bitmap files.
        if (Format == 0)
            Format = 100;
        if (window_->Bound())
            return window_->StoreIntoField(Format, Compression);
        return false;
    }
    // A format of 0 is taken from the extension; an unknown extension gives 0, which then has to
    // pass the writability check below.
    if (Format == 0)
        Format = SaveFormatFromName(FileName);
    if (!IsWritablePictureFormat(Format)) {
        window_->ReportError(peNotWritable, PicErrorText(peNotWritable, FileName), poInvoke, 0, "Format", Format);
        return false;
    }
    // A JPEG compression of 0 means the window's default quality.
    if (Format == pfJPEG && Compression == 0)
        Compression = window_->DefaultJPEGQuality;
    if (!has_) {
        window_->ReportError(peNoImage, QString());
        return false;
    }
    const TPicImage& full = FullImage();
    TPicError err;
    bool ok = false;
    window_->WithProgress(20, 3, Format,
                          [&] { ok = PicWrite(full, PictureLocalPath(FileName), Format, Compression, err); });
    if (!ok) {
        // Nothing was written: the picture still differs from any file.
        window_->ReportError(err.Code, err.Text, poInvoke, 0, "FileName", 0, true);
        return false;
    }
    // A bound window stays modified until the picture goes into its field, because a file copy
    // does not update the field.
    if (!window_->Bound())
        window_->Modified = false;
    return true;
}

void TImageInWindow::Redraw(bool Repaint)
{
    TImageWindow* w = window_;
    // One pixel is kept back from each available dimension; Paint uses the same W and H, so both
    // compute the same fit.
    const int W = w->availWidth_ - 1, H = w->availHeight_ - 1;
    if (!has_) {
        if (w->SelectionEnabled)
            w->selectionPresent_ = false;
        DisplayedWidth = DisplayedHeight = 0;
        w->Invalidate();
        return;
    }
    const int iw = std::max(1, GetImageWidth()), ih = std::max(1, GetImageHeight());
    double zoom = 1.0;
    switch (w->fitStyle_) {
    case fsNone: zoom = w->zoomFactor_; break;
    case fsWidth: zoom = double(W) / iw; break;
    case fsHeight: zoom = double(H) / ih; break;
    case fsWindow: zoom = 1.0; break;
    // The best fit compares aspect ratios. A 400 by 200 picture (ratio 2) in a view where W and H
    // are both 299 (ratio 1) fits by width: zoom is 299 / 400 ≈ 0.75, and the picture shows at 299
    // by 150.
    case fsBest: zoom = double(iw) / ih > double(W) / std::max(1, H) ? double(W) / iw : double(H) / ih; break;
    }
    if (zoom < 0.001)
        zoom = 0.001;  // never zero or below
    if (w->fitStyle_ == fsWindow) {
        // The window fit stretches the picture to W by H with separate horizontal and vertical
        // zoom, so its aspect ratio is not kept.
        DisplayedWidth = W;
        DisplayedHeight = H;
        ZoomX = double(W) / iw;
        ZoomY = double(H) / ih;
    } else {
        DisplayedWidth = RoundToInt(iw * zoom);
        DisplayedHeight = RoundToInt(ih * zoom);
        ZoomX = ZoomY = zoom;
    }
    if (Repaint && (DisplayedWidth < W || DisplayedHeight < H) && w->SelectionEnabled)
        w->selectionPresent_ = false;
    ScrollX = ScrollY = 0;
    if (ResetScrollPositions) {
        w->horz_->SetPosition(0);
        w->vert_->SetPosition(0);
        ResetScrollPositions = false;
    }
    if (DisplayedWidth > W)
        ScrollX = RoundToInt(w->horz_->Position() * double(DisplayedWidth - W) * 0.01 / ZoomX);
    else
        w->horz_->SetPosition(0);
    if (DisplayedHeight > H)
        ScrollY = RoundToInt(w->vert_->Position() * double(DisplayedHeight - H) * 0.01 / ZoomY);
    else
        w->vert_->SetPosition(0);
    w->Invalidate();
}

// ---- TImageWindow ---------------------------------------------------------------

TImageWindow::TImageWindow(TComponent* AOwner) : TPicObjBase(AOwner)
{
    holder_ = new TImageInWindow(this);
    horz_ = new TScrollBar(this);
    horz_->SetParent(this);
    horz_->SetKind(sbHorizontal);
    vert_ = new TScrollBar(this);
    vert_->SetParent(this);
    vert_->SetKind(sbVertical);
    for (TScrollBar* bar : {horz_, vert_}) {
        bar->SetParams(0, 0, 100);
        bar->SetSmallChange(1);
        bar->SetLargeChange(10);
        // Scrolling redraws through the holder, but not while Layout is moving and showing the
        // bars, which could otherwise redraw with half-updated sizes.
        bar->OnChange = [this](TObject*) {
            if (!inLayout_)
                holder_->Redraw(false);
        };
    }
    gauge_ = new TGauge(this);
    gauge_->SetParent(this);
    gauge_->SetKind(gkVerticalBar);
    gauge_->SetForeColor(clRed);
    gauge_->SetShowText(false);
    gauge_->SetProgress(0);
    dataLink_ = std::make_unique<TFieldDataLink>();
    // Every change of the bound record reaches DataChanged, which loads the picture from the
    // field.
    dataLink_->OnDataChange = [this] { DataChanged(); };
    toolBarHints_ = DefaultToolBarHints();
    CreateToolBar();
    SetBounds(0, 0, 150, 130);
}

TImageWindow::~TImageWindow()
{
    BeginDestroy();
    // The handler is cleared before the link is released, so releasing the link cannot call
    // DataChanged on a window being destroyed.
    dataLink_->OnDataChange = nullptr;
    dataLink_.reset();
}

TDataSource* TImageWindow::DataSource() const { return dataLink_->DataSource(); }
void TImageWindow::SetDataSource(TDataSource* v) { dataLink_->SetDataSource(v); }
QString TImageWindow::DataField() const { return dataLink_->FieldName(); }
void TImageWindow::SetDataField(const QString& v) { dataLink_->SetFieldName(v); }

bool TImageWindow::Bound() const
{
    // A window counts as bound only with a data source, a dataset and a non-empty field name, so a
    // link that has just some of these is treated as unbound.
    return dataLink_->DataSource() && dataLink_->DataSet() && !dataLink_->FieldName().isEmpty();
}

void TImageWindow::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // The window is never made smaller than 60 by 60 pixels, so the view keeps some room beside
    // the bars and toolbar.
    TPicObjBase::SetBounds(ALeft, ATop, std::max(60, AWidth), std::max(60, AHeight));
    Layout();
    PlaceToolBar(true);
    holder_->Redraw(true);
}

void TImageWindow::Layout()
{
    inLayout_ = true;
    const int gaugeWidth = kScrollBarSize;
    view_.Top = 1 + ToolBarHeight();
    view_.Left = showGauge_ ? gaugeWidth : 0;
    // The available height is the window height less the frame, the horizontal bar when shown, and
    // the toolbar.
    availHeight_ = Height() - 2 - (showHorz_ ? kScrollBarSize : 0) - ToolBarHeight();
    availWidth_ = Width() - 1 - (showGauge_ ? gaugeWidth : 0) - (showVert_ ? kScrollBarSize : 0);
    view_.Right = view_.Left + availWidth_;
    view_.Bottom = view_.Top + availHeight_;
    // Hidden controls are both moved below the window's bottom edge and made invisible.
    const int hidden = Height() + 10;
    gauge_->SetBounds(0, showGauge_ ? view_.Top : hidden, gaugeWidth, availHeight_);
    vert_->SetBounds(Width() - kScrollBarSize, showVert_ ? view_.Top + 1 : hidden, kScrollBarSize, availHeight_);
    horz_->SetBounds(view_.Left + 1, showHorz_ ? Height() - kScrollBarSize : hidden, availWidth_, kScrollBarSize);
    gauge_->SetVisible(showGauge_);
    vert_->SetVisible(showVert_);
    horz_->SetVisible(showHorz_);
    PlaceToolBar(false);
    inLayout_ = false;
}

void TImageWindow::SetShowHorzScroll(bool v) { showHorz_ = v; Layout(); holder_->Redraw(true); }
void TImageWindow::SetShowVertScroll(bool v) { showVert_ = v; Layout(); holder_->Redraw(true); }
void TImageWindow::SetShowGauge(bool v) { showGauge_ = v; Layout(); holder_->Redraw(true); }

// The increment is a percentage; capping it at 99 keeps ZoomOutByIncrement above zero, since z
// minus 99% of z is still 0.01 z.
void TImageWindow::SetZoomIncrement(int v) { zoomIncrement_ = std::clamp(v, 0, 99); }

void TImageWindow::SetBackGroundColor(TColor v)
{
    backColor_ = v;
    holder_->image_.Background = ColorToQColor(v);
    Invalidate();
}

void TImageWindow::SetDefaultImageSize(int v)
{
    // The size is kept between 0 and 1000 whatever the sign of the value given. While loading,
    // only the value is stored, and no blank picture replaces one being loaded.
    defaultImageSize_ = std::min(std::abs(v), 1000);
    if (!Loading() && holder_) {
        holder_->MakeBlank();
        Modified = true;
        holder_->Redraw(true);
    }
}

void TImageWindow::SetZoomFactor(double v)
{
    if (Loading()) {
        // During loading a stored zoom is taken only when no fit style is set, so it cannot
        // override a fit style that was loaded first.
        if (fitStyle_ == fsNone)
            zoomFactor_ = std::max(v, 0.001);
        return;
    }
    // Setting a zoom at run time always ends any fit style.
    fitStyle_ = fsNone;
    zoomFactor_ = std::max(v, 0.001);  // never zero or below
    holder_->Redraw(true);
}

void TImageWindow::SetFitStyle(TFitStyle v)
{
    fitStyle_ = v;
    holder_->Redraw(true);
    // The zoom the fit produced is kept, so a later switch back to fsNone starts from the scale
    // shown now.
    zoomFactor_ = holder_->HasImage() ? holder_->ZoomX : 1.0;
}

double TImageWindow::CurrentZoom() const
{
    return fitStyle_ != fsNone ? holder_->ZoomX : zoomFactor_;
}

void TImageWindow::ShowOriginalSize()
{
    SetZoomFactor(1.0);
    // SetZoomFactor has already chosen fsNone; this call redraws once more and copies ZoomX, which
    // is 1.0, into zoomFactor_.
    SetFitStyle(fsNone);
}

void TImageWindow::ZoomIn() { SetZoomFactor(CurrentZoom() + 0.1); }
// The steps are fixed at 0.1, and the floor in SetZoomFactor stops a zoom-out at 0.001.
void TImageWindow::ZoomOut() { SetZoomFactor(CurrentZoom() - 0.1); }

void TImageWindow::ZoomInByIncrement()
{
    const double z = CurrentZoom();
    SetZoomFactor(z + z * zoomIncrement_ * 0.01);
}

void TImageWindow::ZoomOutByIncrement()
{
    const double z = CurrentZoom();
    SetZoomFactor(z - z * zoomIncrement_ * 0.01);
}

void TImageWindow::TogglePalette()
{
    holder_->PaletteDraw = !holder_->PaletteDraw;
    holder_->Redraw(true);
}

void TImageWindow::WithProgress(int opClass, int mode, int value, const std::function<void()>& op)
{
    const double factor = ProgressFactor(opClass, mode, value, holder_->BitsPerPixel());
    // The estimate uses the current picture's size and bit depth, taken before op runs.
    const double bytes = double(holder_->GetImageWidth()) * holder_->GetImageHeight() * holder_->BitsPerPixel() / 8.0;
    // The gauge is shown only when the weighted estimate reaches 300000. For example, a 1000 by
    // 1000 picture at 24 bits is 3,000,000 bytes; with factor 1 the gauge shows.
    gaugeUsed_ = factor > 0 && bytes * factor >= 300000;
    const TCursor old = Screen->Cursor();
    if (gaugeUsed_) {
        gauge_->SetMaxValue(98);
        gauge_->SetProgress(0);
        Screen->SetCursor(crHourGlass);
    }
    // The guard resets the gauge and cursor when the scope ends, including when op raises, so a
    // failed operation never leaves the hourglass showing.
    struct End {
        TImageWindow* w;
        TCursor old;
        ~End()
        {
            if (w->gaugeUsed_) {
                w->gauge_->SetProgress(0);
                Screen->SetCursor(old);
            }
            w->gaugeUsed_ = false;
        }
    } end{this, old};
    op();
    if (gaugeUsed_)
        gauge_->SetProgress(98);
}

void TImageWindow::ReplaceBy(int mode, int value, const std::function<TPicImage(const TPicImage&)>& copy)
{
    // Every transform works on the fully decoded picture. When the copy fails, Replace keeps the
    // old picture, but the window still redraws.
    const TPicImage& full = holder_->FullImage();
    TPicImage result;
    WithProgress(30, mode, value, [&] { result = copy(full); });
    holder_->Replace(result);
    holder_->Redraw(true);
}

void TImageWindow::Turn(int angle)
{
    ReplaceBy(30, angle, [angle](const TPicImage& img) { return PicRotate(img, angle); });
}

void TImageWindow::FlipHorizontal()
{
    ReplaceBy(50, 200, [](const TPicImage& img) { return PicFlip(img, 200); });
}

void TImageWindow::FlipVertical()
{
    ReplaceBy(50, 100, [](const TPicImage& img) { return PicFlip(img, 100); });
}

TRect TImageWindow::SelectionRect() const
{
    // Anchor and corner may lie in any order, because the selection can be dragged in any
    // direction; the rectangle is put in order here.
    return Rect(std::min(anchor_.X, corner_.X), std::min(anchor_.Y, corner_.Y), std::max(anchor_.X, corner_.X),
                std::max(anchor_.Y, corner_.Y));
}

TRect TImageWindow::SelectionInImage()
{
    if (!selectionPresent_)
        return TRect();
    TRect r = SelectionRect();
    // Converts window coordinates to image coordinates. For example, x = 110 with view left 10,
    // zoom 2 and ScrollX 50 gives 100 / 2 + 50 = 100.
    auto toImageX = [&](int x) { return RoundToInt((x - view_.Left) / holder_->ZoomX) + holder_->ScrollX; };
    auto toImageY = [&](int y) { return RoundToInt((y - view_.Top) / holder_->ZoomY) + holder_->ScrollY; };
    return Rect(toImageX(r.Left), toImageY(r.Top), toImageX(r.Right), toImageY(r.Bottom));
}

void TImageWindow::Crop()
{
    const TRect r = SelectionInImage();
    // Without a selection the rectangle is empty, so nothing is cropped.
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // The selection is cleared before the crop, because its coordinates refer to the picture being
    // replaced.
    selectionPresent_ = false;
    ReplaceBy(10, 0, [r](const TPicImage& img) { return PicCopyRect(img, r.Left, r.Top, r.Right, r.Bottom); });
}

void TImageWindow::CopyToClipboard()
{
    TRect r = SelectionInImage();
    const TPicImage& full = holder_->FullImage();
    TPicImage part = (r.Width() == 0 && r.Height() == 0) ? PicCopyRect(full, -1, -1, -1, -1)
                                                         : PicCopyRect(full, r.Left, r.Top, r.Right, r.Bottom);
    if (!part.IsNull())
        QGuiApplication::clipboard()->setImage(part.Pixels);
}

void TImageWindow::PasteFromClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasImage()) {
        const QImage img = qvariant_cast<QImage>(data->imageData());
        // A clipboard picture is taken only when it is non-null and of an allowed size. The window
        // redraws in any case.
        if (!img.isNull() && PictureSizeAllowed(img.width(), img.height()))
            holder_->Replace(TPicImage::FromQImage(img));
    }
    holder_->Redraw(true);
}

int TImageWindow::ChoosePage(const QString& FileName)
{
    // Any TIFF file, whatever its extension says, may hold several pages.
    const int pages = PicPageCount(PictureLocalPath(FileName));
    // The page chooser appears only for files with two or more pages. Callers treat a negative
    // page as a cancelled load.
    if (pages >= 2)
        return ChooseTiffPage(PictureLocalPath(FileName), pages);
    return 0;
}

void TImageWindow::LoadFromFile(const QString& FileName, int Format, int Page)
{
    QString name = FileName;
    if (name.isEmpty()) {
        TOpenDialog dlg(this);
        dlg.Filter = OpenFilterOf(Format);
        if (!dlg.Execute())
            return;
        name = dlg.FileName;
    }
    // Page 0 means "ask when there are several pages"; any other page is loaded as given.
    if (Page == 0) {
        Page = ChoosePage(name);
        if (Page < 0)
            return;
    }
    imageName_ = name;
    holder_->Load(name, Format, Page);
    ShowLoaded();
}

void TImageWindow::ShowLoaded()
{
    // This first Redraw sets the displayed size that EnsureDisplayPixels needs.
    holder_->Redraw(true);
    // A window on screen decodes the picture now, at the size it shows, so
    // a picture that cannot be decoded is reported by the load.
    if (Showing())
        holder_->EnsureDisplayPixels(std::min(holder_->DisplayedWidth, holder_->GetImageWidth()),
                                     std::min(holder_->DisplayedHeight, holder_->GetImageHeight()));
    if (OnPostLoad)
        OnPostLoad(this);
    // Redraws again, because OnPostLoad may have changed the settings the first pass used.
    holder_->Redraw(true);
}

void TImageWindow::SetImageName(const QString& v)
{
    // The name is joined to imagePath_ for loading, but only the bare name is kept in imageName_.
    const QString full = imagePath_.isEmpty() ? v : IncludeTrailingBackslash(imagePath_) + v;
    const int page = ChoosePage(full);
    if (page < 0)
        return;
    imageName_ = v;
    // The format of the last successful save is used as the load format.
    holder_->Load(full, lastSaveFormat_, page);
    ShowLoaded();
}

void TImageWindow::SetImagePath(const QString& v)
{
    imagePath_ = v;
    // A new path reloads the current name from that path; with no name set yet, only the path is
    // stored.
    if (imageName_.isEmpty())
        return;
    SetImageName(imageName_);
}

void TImageWindow::SaveAs()
{
    if (Bound() && dataLink_->Field() && dataLink_->Field()->IsBlob()) {
        long format = 100, compression = 0;
        switch (BlobCompression) {
        case bcNone: format = 100; break;
        // For size compression, pictures of 8 bits or more use code 500 and fewer bits use 200;
        // OpenFilterOf lists these codes for JPEG and TIFF files.
        case bcSize: format = holder_->BitsPerPixel() >= 8 ? 500 : 200; break;
        case bcSpeed: format = 200; break;
        case bcStream: format = 100; break;
        }
        // The handler may change format and compression before the picture is stored.
        if (OnSaveStream)
            OnSaveStream(this, format, compression);
        holder_->SaveImageToFile(QString(), int(format), int(compression));
        return;
    }
    TSaveDialog dlg(this);
    dlg.InitialDir = DefaultSavePath;
    if (DefaultSaveFilterIndex > 0)
        dlg.FilterIndex = DefaultSaveFilterIndex;
    int format = lastSaveFormat_;
    dlg.Filter = ImageType != itAuto ? SaveFilterOfType(ImageType) : SaveFilterOfBits(holder_->BitsPerPixel());
    if (!dlg.Execute())
        return;
    if (ImageType != itAuto) {
        format = ImageTypeFormat(ImageType);
    } else {
        format = SaveFormatFromName(dlg.FileName);
        if (format == 0) {
            MessageDlg(QString("Die Datei \"%1\" kann nicht gespeichert werden: die Endung \"%2\" ist kein "
                               "Bildformat, in dem gespeichert werden kann.")
                           .arg(dlg.FileName, ExtractFileExt(dlg.FileName)),
                       mtError, {mbOK});
            return;
        }
    }
    int compression = 0;
    if (format == 200)
        compression = ChooseTiffCompression(holder_->BitsPerPixel());
    else if (format == 500)
        compression = ChooseJpegQuality(DefaultJPEGQuality);
    // Format and name are remembered only when the file was written.
    if (holder_->SaveImageToFile(dlg.FileName, format, compression)) {
        lastSaveFormat_ = format;
        imageName_ = dlg.FileName;
    }
}

bool TImageWindow::StoreIntoField(int Format, int Compression)
{
    TField* field = dataLink_->Field();
    TDataSet* ds = dataLink_->DataSet();
    if (!field || !ds || !ds->Active())
        return false;
    auto* blob = dynamic_cast<TBlobField*>(field);
    const bool memo = field->DataType() == ftMemo;
    // The field must be a blob field, and under the DBE engine it must also be a memo field, which
    // is the only kind DataChanged reads back.
    if (!blob || (DatabaseEngineType == detDBE && !memo)) {
        ReportError(peWriteFailed, "Das Bild kann in das Datenfeld \"" + field->FieldName + "\" nicht gespeichert werden.",
                    poInvoke, 0, "DataField", 0, true);
        return false;
    }
    const TPicImage& full = holder_->FullImage();
    QByteArray bytes;
    TPicError err;
    if (DatabaseEngineType == detBDE && BlobCompression != bcStream) {
        const int encoding = BlobCompression == bcNone ? 1 : BlobCompression == bcSpeed ? 2
                             : full.BitsPerPixel == 1 ? 0x30003 : 3;
        bytes = PicEncodeObject(full, encoding, err, Format, Compression);
        // The encoded object is padded with zero bytes to a multiple of 2048 bytes. For example,
        // 5000 bytes get 1144 appended, giving 6144.
        if (!bytes.isEmpty() && bytes.size() % 2048 != 0)
            bytes.append(QByteArray(2048 - bytes.size() % 2048, '\0'));  // whole pieces
    } else {
        if (Format == pfJPEG && Compression == 0)
            Compression = DefaultJPEGQuality;
        PicWriteBytes(full, Format, Compression, bytes, err);
    }
    if (bytes.isEmpty()) {
        ReportError(err.Code ? err.Code : peWriteFailed, err.Text, poInvoke, 0, "DataField", 0, true);
        return false;
    }
    // Kept off while posting, so that the data change caused by this store does not reload the
    // picture it just wrote.
    loadFromField_ = false;
    bool stored = false;
    try {
        // Under DBE, a pending edit or insert is posted first so the picture goes in through an
        // edit of its own.
        if (DatabaseEngineType == detDBE && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Post();
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        blob->SetAsBytes(bytes);
        ds->Post();
        stored = true;
        if (DatabaseEngineType == detDBE)
            ds->Refresh();
    } catch (const std::exception& e) {
        // A failed store cancels any open edit, so the record is not left half changed.
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
        ReportError(peWriteFailed, QString::fromUtf8(e.what()), poInvoke, 0, "DataField", 0, true);
    }
    loadFromField_ = true;
    if (stored)
        Modified = false;
    return stored;
}

void TImageWindow::DataChanged()
{
    // The picture is not reloaded while StoreIntoField is posting, nor when there is no active
    // dataset or no field name.
    if (!loadFromField_ || !dataLink_->DataSet() || !dataLink_->DataSet()->Active() || DataField().isEmpty())
        return;
    TField* field = dataLink_->Field();
    if (!field)
        return;
    if (field->IsBlob()) {
        if (DatabaseEngineType == detDBE && field->DataType() != ftMemo)
            return;  // the engine reads memo fields only: the picture stays
        auto* blob = dynamic_cast<TBlobField*>(field);
        const QByteArray bytes = blob && !field->IsNull() ? blob->AsBytes() : QByteArray();
        if (bytes.isEmpty()) {
            holder_->MakeBlank();
        } else if (bytes.startsWith(QByteArray(kPicObjectSignature, 12))) {
            TPicImage img;
            TPicError err;
            const bool old = ErrorDialogEnabled();
            SetErrorDialogEnabled(false);
            if (PicDecodeObject(bytes, img, err))
                holder_->TakeImage(img);
            else
                holder_->MakeBlank();
            SetErrorDialogEnabled(old);
        } else {
            TPicImage img;
            TPicError err;
            // Any other data is read as the bytes of an image file, and a failure is reported.
            if (PicReadBytes(bytes, QString(), 0, 0, img, err))
                holder_->TakeImage(img);
            else {
                holder_->MakeBlank();
                ReportError(err.Code, err.Text, poInvoke, 0x01010001, "Image", 0, true);
            }
        }
        // A picture just loaded from the field matches it, so the window is not modified.
        Modified = false;
        if (OnPostLoad)
            OnPostLoad(this);
    } else {
        const QString text = field->AsString().trimmed();
        // A text field holds a file name relative to imagePath_; without a path nothing is loaded
        // and the window does not redraw.
        if (imagePath_.isEmpty())
            return;
        if (PictureFileExists(IncludeTrailingBackslash(imagePath_) + text) || PictureFileExists(text))
            SetImageName(text);
    }
    holder_->Redraw(true);
}

void TImageWindow::Loaded()
{
    TPicObjBase::Loaded();
    // The toolbar hints are applied only after all stored properties are loaded, and a toolbar
    // switched off is destroyed here.
    if (!showToolbar_)
        DestroyToolBar();
    else if (toolBar_)
        toolBar_->SetHints(toolBarHints_);
    Layout();
    holder_->Redraw(true);
}

void TImageWindow::Paint()
{
    TCanvas* c = Canvas();
    QPainter* p = c->Painter();
    const QColor back = ColorToQColor(backColor_);
    const QRect view(view_.Left, view_.Top, availWidth_, availHeight_);
    p->fillRect(view, back);
    // Without a picture only the background is painted.
    if (!holder_->HasImage())
        return;
    const int W = availWidth_ - 1, H = availHeight_ - 1;
    const int iw = std::max(1, holder_->GetImageWidth()), ih = std::max(1, holder_->GetImageHeight());
    {
        // A picture that fails to decode only now shows blank: no dialog
        // opens while the window paints.
        const bool dialogs = ErrorDialogEnabled();
        SetErrorDialogEnabled(false);
        holder_->EnsureDisplayPixels(std::min(holder_->DisplayedWidth, iw), std::min(holder_->DisplayedHeight, ih));
        SetErrorDialogEnabled(dialogs);
    }
    const QImage& px = holder_->DecodedPixels();
    if (px.isNull())
        return;
    // Decoded pixels may be fewer than the picture's own.
    const double sx = double(px.width()) / iw, sy = double(px.height()) / ih;
    p->save();
    p->setClipRect(QRect(view_.Left, view_.Top, W, H));
    // Smooth scaling is used only when the picture is shown smaller than its own size.
    p->setRenderHint(QPainter::SmoothPixmapTransform, holder_->ZoomX < 1.0);
    if (fitStyle_ == fsWindow) {
        p->drawImage(QRectF(view_.Left, view_.Top, W, H), px, QRectF(0, 0, px.width(), px.height()));
    } else {
        // Draws only the part that fits in the view; the source rectangle covers that many screen
        // pixels divided by zoom, converted to decoded pixels.
        const double tw = std::min(W, holder_->DisplayedWidth), th = std::min(H, holder_->DisplayedHeight);
        const QRectF source(holder_->ScrollX * sx, holder_->ScrollY * sy, tw / holder_->ZoomX * sx,
                            th / holder_->ZoomY * sy);
        p->drawImage(QRectF(view_.Left, view_.Top, tw, th), px, source);
    }
    p->restore();
    if (selectionPresent_ && SelectionEnabled) {
        p->save();
        QPen pen = QPen(ColorToQColor(SelectionColor), SelectionWidth);
        TPen tp;
        tp.Style = SelectionStyle;
        pen.setStyle(tp.ToQPen().style());
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // The selection frame is drawn by combining it with the pixels beneath, so it stays
        // visible on any picture.
        p->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        const TRect r = SelectionRect();
        p->drawRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
        p->restore();
    }
}

void TImageWindow::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TPicObjBase::MouseDown(Button, Shift, X, Y);
    if (!SelectionEnabled)
        return;
    // With Ctrl held, the left button zooms in and any other button zooms out, each by the zoom
    // increment, and no selection starts.
    if (Shift.Contains(ssCtrl)) {
        SetCursor(Button == mbLeft ? 5 : 6);
        if (Button == mbLeft)
            ZoomInByIncrement();
        else
            ZoomOutByIncrement();
        return;
    }
    if (Button == mbLeft) {
        SetCursor(crCross);
        const int right = view_.Left + std::min(availWidth_ - 1, holder_->DisplayedWidth);
        const int bottom = view_.Top + std::min(availHeight_ - 1, holder_->DisplayedHeight);
        // A selection starts only inside the part of the view the picture covers; a left click
        // elsewhere does nothing.
        if (X >= view_.Left && X < right && Y >= view_.Top && Y < bottom) {
            selectionPresent_ = false;
            selecting_ = true;
            anchor_ = corner_ = Point(X, Y);
            Invalidate();
        }
        return;
    }
    // Any other button starts a drag that scrolls the picture, measured from the bar positions at
    // the press.
    dragging_ = true;
    dragStart_ = Point(X, Y);
    dragHorz_ = horz_->Position();
    dragVert_ = vert_->Position();
    SetCursor(7);
}

void TImageWindow::MouseMove(TShiftState Shift, int X, int Y)
{
    TPicObjBase::MouseMove(Shift, X, Y);
    if (selecting_) {
        const int right = view_.Left + std::min(availWidth_ - 1, holder_->DisplayedWidth);
        const int bottom = view_.Top + std::min(availHeight_ - 1, holder_->DisplayedHeight);
        // The corner is kept inside the displayed picture, so a selection cannot extend past it.
        const TPoint p = Point(std::clamp(X, view_.Left, right), std::clamp(Y, view_.Top, bottom));
        if (!(p == corner_)) {
            // A selection counts as present only once the corner has moved, so a plain click
            // leaves none.
            selectionPresent_ = true;
            corner_ = p;
            Invalidate();
        }
    } else if (dragging_) {
        // The scroll position changes by the mouse distance divided by zoom, with zoom floored at
        // 0.001 to avoid dividing by zero.
        const int h = dragHorz_ + RoundToInt((dragStart_.X - X) / std::max(0.001, holder_->ZoomX));
        const int v = dragVert_ + RoundToInt((dragStart_.Y - Y) / std::max(0.001, holder_->ZoomY));
        if (h != horz_->Position())
            horz_->SetPosition(h);
        if (v != vert_->Position())
            vert_->SetPosition(v);
    }
}

void TImageWindow::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TPicObjBase::MouseUp(Button, Shift, X, Y);
    // Releasing any button ends both a selection and a drag.
    selecting_ = dragging_ = false;
    SetCursor(crDefault);
}

/*
 * Reads, measures, writes and transforms pictures, choosing per format between Qt's image reader
 * and writer, GraphicsMagick and libtiff. Every read measures first (PicPingBytes): that fixes
 * format, size, bits per pixel and page count, refuses pictures beyond the limits, and the
 * decoders then rely on that info. Decoded pixels are kept in a few normalised QImage formats
 * inside TPicImage, whose BitsPerPixel can hold the file's depth rather than that of the pixels.
 * Writing encodes to bytes first and only then touches a file. PicLibraryInit must run before
 * GraphicsMagick is used; it also gives Qt the same size limit.
 */
#include "platform/picture/picture_io.h"

#include <Magick++.h>
#include <tiffio.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/core/run_temp_folder.h"
#include "platform/core/safe_file.h"
#include "platform/picture/picture_buffers.h"
#include "platform/picture/picture_formats.h"
#include "platform/picture/picture_headers.h"
#include "platform/picture/picture_limits.h"

namespace {

// Fills code and text together and returns false, so callers can end with "return Fail(...)"; a
// non-empty subject ends up in brackets after the text.
bool Fail(TPicError& err, int code, const QString& subject = QString())
{
    err.Code = code;
    err.Text = PicErrorText(code, subject);
    return false;
}

bool IsQtReadFormat(int format)
{
    // Only these five are decoded through QImageReader; every other format goes to GraphicsMagick.
    // PicPing still leaves ICO out of its header-only shortcut.
    return format == pfJPEG || format == pfPNG || format == pfBMP || format == pfGIF || format == pfICO;
}

const char* QtFormatName(int format)
{
    // Every caller checks IsQtReadFormat first, so the empty default is not reached from this
    // file.
    switch (format) {
    case pfJPEG: return "jpeg";
    case pfPNG: return "png";
    case pfBMP: return "bmp";
    case pfGIF: return "gif";
    case pfICO: return "ico";
    default: return "";
    }
}

// ---- TIFF over a byte buffer (libtiff's client procedures) -----------------

struct TMemTiff {
    // Borrowed, not owned: the byte array must outlive the TIFF handle. pos may lie past the end
    // after a seek.
    const QByteArray* data;
    toff_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* m = static_cast<TMemTiff*>(h);
    // avail is zero once pos reaches or passes the end, so nothing is copied from outside the
    // array. Example: 100 bytes, pos 90, 20 asked: n = 10 and pos becomes 100.
    const toff_t avail = m->pos < toff_t(m->data->size()) ? toff_t(m->data->size()) - m->pos : 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(avail, toff_t(size)));
    if (n > 0)
        memcpy(buf, m->data->constData() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}
// The handle is opened read-only ("rm"), so a write always reports nothing written.
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TMemTiff*>(h);
    // SEEK_SET counts from 0. Only a negative result is refused (returned as all ones); a position
    // beyond the end is kept and later reads return 0 bytes.
    int64_t base = whence == SEEK_CUR ? int64_t(m->pos) : whence == SEEK_END ? m->data->size() : 0;
    int64_t p = base + int64_t(off);
    if (p < 0)
        return toff_t(-1);
    m->pos = toff_t(p);
    return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<TMemTiff*>(h)->data->size()); }
// Returning 0 makes libtiff read through MemRead instead of a mapping; the "m" in the open mode
// asks for no mapping too.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages of our own calls stay with them: GraphicsMagick puts
// its handlers into libtiff's global slots, and they must only ever hear of
// GraphicsMagick's own reads.
int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // handled: the global handler is not called
}

// Owns one libtiff options object with both handlers silenced; each user keeps it in scope across
// its whole TIFF use and it is freed at scope end.
struct TTiffOptions {
    TTiffOptions()
    {
        opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(opts, QuietTiffHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, QuietTiffHandler, nullptr);
    }
    ~TTiffOptions() { TIFFOpenOptionsFree(opts); }
    TIFFOpenOptions* opts;
};

// Page count and bits per pixel of the first page; false when libtiff
// cannot open the bytes.
bool TiffFacts(const QByteArray& data, int& pages, int& bits)
{
    // mem lives on this stack frame; libtiff reads through its pointer until TIFFClose below.
    TMemTiff mem{&data};
    TTiffOptions options;
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                  MemUnmap, options.opts);
    if (!tif)
        return false;
    // Both start at 1, so a missing tag counts as one bit or one sample.
    uint16_t bps = 1, spp = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    // Bits are samples times bits per sample, capped at 32. Example: 8 bits, 3 samples gives 24; 8
    // bits, 5 samples would be 40 and becomes 32.
    bits = std::min(int(bps) * int(spp), 32);
    // Above 8 bits per sample the depth follows the sample count: 16-bit with 4 samples is 32,
    // with 3 is 24, gray is 8.
    if (bps > 8)
        bits = spp >= 4 ? 32 : spp >= 3 ? 24 : 8;
    // Counting directories stops at a loop or a broken link.
    int n = 0;
    // The first directory is already open when the loop starts, so n begins at one page and each
    // further directory read adds one, up to 10000.
    do {
        ++n;
    } while (n < 10000 && TIFFReadDirectory(tif));
    TIFFClose(tif);
    pages = n;
    return true;
}

// ---- QImage <-> Magick::Image ------------------------------------------------

QImage Normalised(const QImage& img)
{
    // Only Mono, Indexed8, Grayscale8, RGB32 and ARGB32 leave here; BitsPerPixelOf and the writers
    // depend on that small set.
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return img;
    case QImage::Format_MonoLSB:
        return img.convertToFormat(QImage::Format_Mono);
    default:
        return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

// On a little-endian machine ARGB32 lies in memory as B, G, R, A bytes, which is what the "BGRA"
// map reads; matte tells GraphicsMagick whether the alpha bytes count.
Magick::Image ToMagick(const QImage& src)
{
    const bool alpha = src.hasAlphaChannel();
    // Both branches end as ARGB32, the opaque one through the second conversion, so every fourth
    // byte handed over is set.
    QImage img = src.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!alpha) {
        // RGB32 leaves the top byte undefined in theory; make it opaque.
        img = img.convertToFormat(QImage::Format_ARGB32);
    }
    Magick::Image m(unsigned(img.width()), unsigned(img.height()), "BGRA", Magick::CharPixel, img.constBits());
    m.matte(alpha);
    return m;
}

QImage FromMagick(Magick::Image& m)
{
    const int w = int(m.columns()), h = int(m.rows());
    // Checked before the QImage is allocated; a null result is the refusal, which callers turn
    // into an error or an empty picture.
    if (!PictureSizeAllowed(w, h))
        return QImage();
    const bool alpha = m.matte();
    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull())
        return img;
    // Exports straight into the QImage's bits: an ARGB32 row is always exactly w times 4 bytes, so
    // the packed rows line up.
    m.write(0, 0, unsigned(w), unsigned(h), "BGRA", Magick::CharPixel, img.bits());
    if (!alpha)
        img = img.convertToFormat(QImage::Format_RGB32);
    // A palette picture of at most 256 colours without alpha goes back to Indexed8; the threshold
    // flags map colours exactly, and a picture Qt cannot index that way stays RGB32.
    if (m.classType() == Magick::PseudoClass && m.colorMapSize() <= 256 && !alpha) {
        QImage indexed = img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        if (!indexed.isNull() && indexed.colorCount() <= 256)
            img = indexed;
    }
    return img;
}

// Composites over background; a picture without alpha is returned unchanged.
QImage Flattened(const QImage& img, const QColor& background)
{
    if (!img.hasAlphaChannel())
        return img;
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    return out;
}

// Only shrinks, keeping the aspect ratio; an invalid or empty box means no limit. Example:
// 4000×3000 into 800×800 gives 800×600; the max with 1 keeps a 10000×1 strip from reaching height
// 0.
QSize FittedInto(QSize size, QSize box)
{
    if (!box.isValid() || box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    QSize s = size.scaled(box, Qt::KeepAspectRatio);
    return QSize(std::max(1, s.width()), std::max(1, s.height()));
}

// Writes a black-and-white TIFF with CCITT modified Huffman (1D) through
// libtiff, which GraphicsMagick does not offer.
bool WriteCcittRle(const QImage& src, QByteArray& out)
{
    // A file of the run's own: a killed run leaves nothing outside it.
    const TRunTempFile tmp(QStringLiteral("ccitt.tif"));
    if (!tmp.IsValid())
        return false;
    // libtiff takes a byte path, so the name is encoded the way the file system expects.
    const QByteArray path = QFile::encodeName(tmp.Path());
    const QImage gray = src.convertToFormat(QImage::Format_Grayscale8);
    TTiffOptions options;
    TIFF* tif = TIFFOpenExt(path.constData(), "w", options.opts);
    if (!tif)
        return false;
    // Width and height of the gray copy, which Grayscale8 keeps at one byte per pixel for the loop
    // below.
    const uint32_t w = uint32_t(gray.width()), h = uint32_t(gray.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole picture.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 96.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 96.0f);
    // One bit per pixel, rounded up to whole bytes: 10 pixels need 2 bytes.
    std::vector<uint8_t> row((w + 7) / 8);
    bool ok = true;
    // ok stops the loop at the first failed scanline; the row is cleared each time since bits are
    // only ever set.
    for (uint32_t y = 0; y < h && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uchar* line = gray.constScanLine(int(y));
        for (uint32_t x = 0; x < w; ++x)
            if (line[x] < 128)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));  // 1 = black
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    // Closing writes out the strip and the directory; only then is the file complete to read back.
    TIFFClose(tif);
    if (!ok)
        return false;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    // A file read back empty counts as a failed write.
    return !out.isEmpty();
}

}  // namespace

// Texts for the user per error code; an unknown code shows its number, and peNone returns empty
// whatever the subject.
QString PicErrorText(int code, const QString& subject)
{
    QString text;
    switch (code) {
    case peNone: return QString();
    case peNotFound: text = "Die Bilddatei wurde nicht gefunden."; break;
    case peEmptyFile: text = "Die Bilddatei ist leer."; break;
    case peUnknownFormat: text = "Das Format der Bilddatei ist unbekannt."; break;
    case peCorrupt: text = "Die Bilddatei ist beschädigt oder unvollständig."; break;
    case peTooLarge:
        // The side limit and the pixel limit come from picture_limits.h; the pixel count is shown
        // in whole millions, rounded down.
        text = QString("Das Bild ist zu groß: erlaubt sind höchstens %1 × %2 Bildpunkte und %3 Millionen "
                       "Bildpunkte.")
                   .arg(kMaxPictureSide)
                   .arg(kMaxPictureSide)
                   .arg(kMaxPicturePixels / 1000000);
        break;
    case peNoSuchPage: text = "Diese Seite gibt es in der Bilddatei nicht."; break;
    case peWriteFailed: text = "Die Bilddatei konnte nicht geschrieben werden."; break;
    case peNotWritable: text = "In diesem Bildformat kann nicht gespeichert werden."; break;
    case peBadCompression: text = "Diese TIFF-Kompression gibt es nicht."; break;
    case peNoImage: text = "Es ist kein Bild vorhanden."; break;
    case peBadObject: text = "Das gespeicherte Bild ist beschädigt."; break;
    case peTwain: text = "Error attempting to acquire an image.No TWAIN device available or scan operation aborted"; break;
    default: text = QString("Fehler %1 in der Grafiklibrary.").arg(code); break;
    }
    return subject.isEmpty() ? text : text + " (" + subject + ")";
}

// Number of colours the depth allows: 24 bits gives 16777216. From 64 bits on the shift would
// overflow, so the result saturates; no depth gives 0.
uint64_t TPicInfo::Colors() const
{
    if (BitsPerPixel <= 0)
        return 0;
    if (BitsPerPixel >= 64)
        return UINT64_MAX;
    return uint64_t(1) << BitsPerPixel;
}

// For Indexed8 the depth follows the palette size: 2 colours give 1, 16 give 4, 17 give 8.
int BitsPerPixelOf(const QImage& img)
{
    switch (img.format()) {
    case QImage::Format_Invalid: return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8: return img.colorCount() <= 2 ? 1 : img.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
    case QImage::Format_Grayscale16: return 16;
    default: return img.hasAlphaChannel() ? 32 : 24;
    }
}

// The source size is the pixel size; format, pages and resolution keep their defaults.
TPicImage TPicImage::FromQImage(const QImage& img)
{
    TPicImage p;
    p.Pixels = Normalised(img);
    p.BitsPerPixel = BitsPerPixelOf(p.Pixels);
    p.SourceWidth = p.Pixels.width();
    p.SourceHeight = p.Pixels.height();
    return p;
}

// The first call from any thread does the setup; any other call waits for it to finish and then
// returns.
void PicLibraryInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Without its own signal handlers: SIGTERM and SIGINT belong to the
        // program, which ends through its "Ende" and saves what it holds.
        MagickLib::InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, nullptr);
        // These limits make GraphicsMagick throw ErrorResourceLimit, which the readers report as
        // peTooLarge.
        MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, kMaxPictureSide);
        MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, kMaxPictureSide);
        MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, kMaxPicturePixels);
        // Qt's limit is in MiB at 4 bytes per pixel, plus one for the truncated division. A limit
        // of 50000000 pixels, say, gives 200000000 bytes, 190 MiB and then 191.
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    });
}

// Checked in this order so a missing file gives peNotFound, one that cannot be opened peCorrupt
// and one of zero bytes peEmptyFile.
static bool ReadWholeFile(const QString& fileName, QByteArray& data, TPicError& err)
{
    QFile f(fileName);
    if (!QFileInfo(fileName).isFile())
        return Fail(err, peNotFound, fileName);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(err, peCorrupt, fileName);
    data = f.readAll();
    if (data.isEmpty())
        return Fail(err, peEmptyFile, fileName);
    return true;
}

// Width, height and bits per pixel of a format Qt reads, from the header
// the reader takes from the device (it reads no further than it needs).
static bool PingQt(QIODevice& device, const QByteArray& kopf, int fmt, const QString& name, TPicInfo& info,
                   TPicError& err)
{
    // Asking for size and format reads only the header, not the pixels.
    QImageReader reader(&device, QtFormatName(fmt));
    const QSize s = reader.size();
    if (!s.isValid())
        return Fail(err, peCorrupt, name);
    info.Width = s.width();
    info.Height = s.height();
    switch (reader.imageFormat()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: info.BitsPerPixel = 1; break;
    // A BMP whose header byte 28 is 4 counts as 4 bits, although Qt reports it as Indexed8 like an
    // 8-bit one; shorter headers count as 8.
    case QImage::Format_Indexed8: info.BitsPerPixel = fmt == pfBMP && kopf.size() > 29 && uint8_t(kopf[28]) == 4 ? 4 : 8; break;
    case QImage::Format_Grayscale8: info.BitsPerPixel = 8; break;
    // When Qt cannot tell the pixel format from the header, a GIF counts as 8 bits and anything
    // else as 24.
    case QImage::Format_Invalid: info.BitsPerPixel = fmt == pfGIF ? 8 : 24; break;
    // Whether the format has alpha is asked of a 1×1 picture in that format.
    default: info.BitsPerPixel = QImage(1, 1, reader.imageFormat()).hasAlphaChannel() ? 32 : 24; break;
    }
    return true;
}

// The last check of both ping paths: a size of zero or below is corrupt, one beyond the limits too
// large.
static bool PingGroesseFertig(TPicInfo& info, TPicError& err, const QString& name)
{
    if (info.Width <= 0 || info.Height <= 0)
        return Fail(err, peCorrupt, name);
    if (!PictureSizeAllowed(info.Width, info.Height))
        return Fail(err, peTooLarge, name);
    return true;
}

// The decoded pixels of a picture pinged as info into out; whole: decoded
// at the file's own size (its bits per pixel then count as the file's).
static bool TakeDecoded(const QImage& img, const TPicInfo& info, QSize source, bool whole, const QString& name,
                        TPicImage& out, TPicError& err)
{
    // Checked again on the decoded pixels, since a scaled or clipped decode has another size than
    // the ping.
    if (!PictureSizeAllowed(img.width(), img.height()))
        return Fail(err, peTooLarge, name);
    out = TPicImage();
    out.Pixels = Normalised(img);
    if (out.Pixels.isNull())
        return Fail(err, peCorrupt, name);
    // With whole set this works out to the file's depth: file 4, decoded 8 gives min(4, 8) = 4;
    // file 8, decoded 1 gives min(8, 8) = 8. Otherwise the decoded pixels decide.
    out.BitsPerPixel = whole && info.BitsPerPixel > 0
                           ? std::min(info.BitsPerPixel, std::max(BitsPerPixelOf(out.Pixels), info.BitsPerPixel))
                           : BitsPerPixelOf(out.Pixels);
    out.Format = info.Format;
    out.Pages = info.Pages;
    out.SourceWidth = source.width();
    out.SourceHeight = source.height();
    // A resolution is taken over only when the ping found one; otherwise TPicImage's defaults
    // stay.
    if (info.ResolutionX > 0)
        out.ResolutionX = info.ResolutionX;
    if (info.ResolutionY > 0)
        out.ResolutionY = info.ResolutionY;
    return true;
}

bool PicPing(const QString& fileName, TPicInfo& info, TPicError& err, int format)
{
    PicLibraryInit();
    err = TPicError();
    info = TPicInfo();
    // Formats Qt reads are measured from the file's header alone; the
    // others go through the whole file.
    QFile f(fileName);
    if (QFileInfo(fileName).isFile() && f.open(QIODevice::ReadOnly) && f.size() > 0) {
        // The first 4096 bytes and the last 26 are what format detection looks at; for a file
        // under 26 bytes the seek goes to 0, so ende repeats the start.
        const QByteArray kopf = f.read(4096);
        QByteArray ende;
        if (f.seek(std::max<qint64>(0, f.size() - 26)))
            ende = f.read(26);
        int fmt = DetectPictureFormat(kopf, ende);
        // The content decides first, then the caller's format when it is a known one, then the
        // name's extension.
        if (fmt == pfAuto)
            fmt = IsKnownPictureFormat(format) ? format : PictureFormatFromExtension(fileName);
        // ICO and WMF skip this shortcut and go through the whole-file path with their own header
        // readers; the seek back to 0 lets the reader start at the header.
        if (fmt != pfAuto && fmt != pfWMF && fmt != pfICO && IsQtReadFormat(fmt) && f.seek(0)) {
            info.Format = fmt;
            if (!PingQt(f, kopf, fmt, fileName, info, err))
                return false;
            return PingGroesseFertig(info, err, fileName);
        }
    }
    // Also reached for a missing, unreadable or empty file, so ReadWholeFile reports which of
    // these it was.
    QByteArray data;
    if (!ReadWholeFile(fileName, data, err))
        return false;
    return PicPingBytes(data, fileName, info, err, format);
}

bool PicPingBytes(const QByteArray& data, const QString& name, TPicInfo& info, TPicError& err, int format)
{
    PicLibraryInit();
    err = TPicError();
    info = TPicInfo();
    if (data.isEmpty())
        return Fail(err, peEmptyFile, name);
    // Detection uses the same head and tail windows as PicPing.
    int fmt = DetectPictureFormat(data.left(4096), data.right(26));
    if (fmt == pfAuto)
        fmt = IsKnownPictureFormat(format) ? format : PictureFormatFromExtension(name);
    if (fmt == pfAuto)
        return Fail(err, peUnknownFormat, name);
    info.Format = fmt;

    THeaderSize hs;
    // When a header reader fails, an ICO falls through to the Qt branch and a WMF to
    // GraphicsMagick.
    if (fmt == pfWMF && ReadWmfHeaderSize(data.left(64), hs)) {
        info.Width = hs.Width;
        info.Height = hs.Height;
        info.BitsPerPixel = 24;
    } else if (fmt == pfICO && ReadIcoHeaderSize(data.left(6 + 16 * 256), hs)) {
        info.Width = hs.Width;
        info.Height = hs.Height;
        info.BitsPerPixel = hs.BitsPerPixel > 0 ? hs.BitsPerPixel : 32;
    } else if (IsQtReadFormat(fmt)) {
        // The buffer is opened read-only, so the const_cast never leads to a change of data.
        QBuffer buf(const_cast<QByteArray*>(&data));
        buf.open(QIODevice::ReadOnly);
        if (!PingQt(buf, data.left(32), fmt, name, info, err))
            return false;
    } else {
        try {
            Magick::Image m;
            m.quiet(true);
            m.magick(PictureFormatCoder(fmt));
            // ping reads the attributes without decoding the pixels; the size limits set at start
            // still apply and may throw.
            m.ping(Magick::Blob(data.constData(), size_t(data.size())));
            // Sizes beyond int range are clamped; PingGroesseFertig then refuses them as too
            // large.
            info.Width = int(std::min<size_t>(m.columns(), INT32_MAX));
            info.Height = int(std::min<size_t>(m.rows(), INT32_MAX));
            // A colormap picture gets its depth from the colormap size, the same steps as
            // BitsPerPixelOf.
            if (m.classType() == Magick::PseudoClass && m.colorMapSize() > 0)
                info.BitsPerPixel = m.colorMapSize() <= 2 ? 1 : m.colorMapSize() <= 16 ? 4 : 8;
            else
                info.BitsPerPixel = m.matte() ? 32 : 24;
            info.ResolutionX = m.xResolution();
            info.ResolutionY = m.yResolution();
        } catch (const Magick::ErrorResourceLimit&) {
            return Fail(err, peTooLarge, name);  // beyond the limits given at start
        } catch (const std::exception&) {
            return Fail(err, peCorrupt, name);
        }
        // For TIFF the page count and the first page's depth come from libtiff; bits of 0 keeps
        // GraphicsMagick's depth.
        if (fmt == pfTIFF) {
            int pages = 1, bits = 0;
            if (!TiffFacts(data, pages, bits))
                return Fail(err, peCorrupt, name);
            info.Pages = pages;
            if (bits > 0)
                info.BitsPerPixel = bits;
        }
    }
    return PingGroesseFertig(info, err, name);
}

// 0 when the picture cannot be measured.
int PicPageCount(const QString& fileName)
{
    TPicInfo info;
    TPicError err;
    return PicPing(fileName, info, err) ? info.Pages : 0;
}

bool PicRead(const QString& fileName, int format, int page, TPicImage& out, TPicError& err, QSize maxSize)
{
    QByteArray data;
    err = TPicError();
    if (!ReadWholeFile(fileName, data, err))
        return false;
    return PicReadBytes(data, fileName, format, page, out, err, maxSize);
}

bool PicReadBytes(const QByteArray& data, const QString& name, int format, int page, TPicImage& out,
                  TPicError& err, QSize maxSize)
{
    TPicInfo info;
    if (!PicPingBytes(data, name, info, err, format))
        return false;
    // The page must lie within the count the ping found.
    if (page < 0 || page >= info.Pages)
        return Fail(err, peNoSuchPage, name);
    QSize source(info.Width, info.Height);
    // maxSize invalid or empty means decoding at full size.
    QSize target = FittedInto(source, maxSize);
    QImage img;
    if (IsQtReadFormat(info.Format)) {
        QBuffer buf(const_cast<QByteArray*>(&data));
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, QtFormatName(info.Format));
        // No EXIF rotation, so the pixels keep the pinged width and height.
        reader.setAutoTransform(false);
        // Qt then decodes directly at the smaller size instead of scaling afterwards.
        if (target != QSize(info.Width, info.Height))
            reader.setScaledSize(target);
        if (!reader.read(&img) || img.isNull())
            return Fail(err, peCorrupt, name);
    } else {
        try {
            Magick::Image m;
            m.quiet(true);
            // subImage and subRange make GraphicsMagick decode only the asked page.
            m.subImage(unsigned(page));
            m.subRange(1);
            m.magick(PictureFormatCoder(info.Format));
            m.read(Magick::Blob(data.constData(), size_t(data.size())));
            // Checked again because a later TIFF page can be larger than the first one the ping
            // measured.
            if (!PictureSizeAllowed(int64_t(m.columns()), int64_t(m.rows())))
                return Fail(err, peTooLarge, name);
            img = FromMagick(m);
        } catch (const Magick::ErrorResourceLimit&) {
            return Fail(err, peTooLarge, name);
        } catch (const std::exception&) {
            return Fail(err, peCorrupt, name);
        }
        if (img.isNull())
            return Fail(err, peCorrupt, name);
        // Pages of a TIFF file each have their own size.
        source = img.size();
        // Refitted to this page's own size, then scaled only when it has to shrink.
        target = FittedInto(source, maxSize);
        if (img.size() != target)
            img = img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // whole is true only when nothing was scaled, so the file's depth applies.
    return TakeDecoded(img, info, source, target == source, name, out, err);
}

// PicReadSectionBytes for a picture whose header has been read into info.
static bool ReadSection(const QByteArray& data, const QString& name, int format, int page, const TPicInfo& info,
                        int reduction, const QRect& section, TPicImage& out, TPicError& err, TPicBuffers* buffers)
{
    // section is given in the coordinates of the picture reduced by reduction.
    if (page < 0 || page >= info.Pages)
        return Fail(err, peNoSuchPage, name);
    const int n = std::max(1, reduction);
    const QSize source(info.Width, info.Height);
    // reduced is the picture's size at 1/n; n below 1 is treated as 1.
    const QSize reduced = PicReducedSize(source, n);
    // The section is clipped to that reduced picture; nothing left gives peNoImage.
    const QRect teil = section.intersected(QRect(QPoint(0, 0), reduced));
    if (teil.isEmpty())
        return Fail(err, peNoImage, name);
    // Only JPEG at full size or at a reduction its decoder offers (8, 4 or 2) is decoded as the
    // section alone; everything else goes through PicReadBytes.
    if (info.Format != pfJPEG || (n > 1 && !PicDecodeReductions(info.Format).contains(n))) {
        // Decoded whole (at that size), the section cut from it; a page of
        // a TIFF file has a size of its own, so the cut keeps within it.
        if (!PicReadBytes(data, name, format, page, out, err, n > 1 ? reduced : QSize()))
            return false;
        // r can be smaller than teil when a TIFF page is smaller than the first page.
        const QRect r = teil.intersected(out.Pixels.rect());
        if (r != out.Pixels.rect())
            out.Pixels = out.Pixels.copy(r);
        // True when the cut picture has pixels, otherwise the failure is reported.
        return !out.Pixels.isNull() || Fail(err, peCorrupt, name);
    }
    QBuffer buf(const_cast<QByteArray*>(&data));
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, QtFormatName(info.Format));
    reader.setAutoTransform(false);
    // The section in the file's pixels is the smaller picture's section
    // times the scale: its edges then fall on whole steps of the scale, and
    // the decoder scales by exactly 1/n and keeps to the section.
    reader.setClipRect(QRect(teil.topLeft() * n, teil.size() * n));
    if (n > 1)
        reader.setScaledSize(teil.size());
    // The decoder writes into a picture of the section's size and format.
    QImage img = buffers ? buffers->Image(teil.size(), reader.imageFormat()) : QImage();
    // A decode of another size than the section did not keep to the clip and counts as corrupt.
    if (!reader.read(&img) || img.isNull() || img.size() != teil.size())
        return Fail(err, peCorrupt, name);
    // Only a section at full scale counts the file's depth as its own.
    return TakeDecoded(img, info, source, n == 1, name, out, err);
}

// The section is measured against the picture's ping, so the same checks apply as for a whole
// read.
bool PicReadSectionBytes(const QByteArray& data, const QString& name, int format, int page, int reduction,
                         const QRect& section, TPicImage& out, TPicError& err, TPicBuffers* buffers)
{
    TPicInfo info;
    return PicPingBytes(data, name, info, err, format) &&
           ReadSection(data, name, format, page, info, reduction, section, out, err, buffers);
}

// section is in the file's own pixels; size is the wanted output size and pixelFormat the output
// format.
bool PicReadScaledSectionBytes(const QByteArray& data, const QString& name, int format, int page,
                               const QRect& section, QSize size, QImage::Format pixelFormat, TPicImage& out,
                               TPicError& err, TPicBuffers* buffers)
{
    TPicInfo info;
    if (!PicPingBytes(data, name, info, err, format))
        return false;
    const QSize source(info.Width, info.Height);
    const QRect teil = section.intersected(QRect(QPoint(0, 0), source));
    if (teil.isEmpty())
        return Fail(err, peNoImage, name);
    // The output is size only when that is smaller than the section in at least one direction; an
    // empty size means the section's own size.
    const bool kleiner = !size.isEmpty() && (size.width() < teil.width() || size.height() < teil.height());
    const QSize ziel = kleiner ? size : teil.size();
    // The section in the pixels of the picture at 1/n, its edges moved out
    // to whole pixels there.
    const auto teilVerkleinert = [&](int n) {
        // The left and top edges round down and the right and bottom up. Example: columns 10 to 49
        // at n = 4 become 2 to 12, covering file columns 8 to 51.
        const QRect r(QPoint(teil.left() / n, teil.top() / n),
                      QPoint((teil.right() + n) / n - 1, (teil.bottom() + n) / n - 1));
        return r.intersected(QRect(QPoint(0, 0), PicReducedSize(source, n)));
    };
    int n = 1;
    // Reductions are tried largest first; the first whose section still covers the output both
    // ways is used, none leaves n at 1. Example: section 800×600, output 200×150: n = 8 gives
    // 100×75, too small; n = 4 gives 200×150 and is taken.
    for (const int m : PicDecodeReductions(info.Format)) {
        const QSize s = teilVerkleinert(m).size();
        if (s.width() >= ziel.width() && s.height() >= ziel.height()) {
            n = m;
            break;
        }
    }
    // For a format without decoder reductions n stays 1 and the whole page is decoded and cut.
    if (!ReadSection(data, name, format, page, info, n, teilVerkleinert(n), out, err, buffers))
        return false;
    // The decoded section goes back to the pool as soon as its scaled
    // picture is made.
    if (out.Pixels.size() != ziel)
        out.Pixels = out.Pixels.scaled(ziel, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.Pixels.format() != pixelFormat)
        out.Pixels = out.Pixels.convertToFormat(pixelFormat);
    // A null picture after scaling or converting means the allocation failed.
    if (out.Pixels.isNull())
        return Fail(err, peTooLarge, name);
    // The depth now follows the output pixels, not the file.
    out.BitsPerPixel = BitsPerPixelOf(out.Pixels);
    return true;
}

// The order, largest first, is what the choice loop in PicReadScaledSectionBytes depends on.
QList<int> PicDecodeReductions(int format)
{
    if (format == pfJPEG)
        return {8, 4, 2};
    return {};
}

// Example: 1001×750 at 8 gives 125×93; a side below the reduction still keeps 1 pixel.
QSize PicReducedSize(QSize source, int reduction)
{
    if (reduction <= 1)
        return source;
    // Whole pixels rounded down: the decoder then scales by 1/reduction and
    // trims at most its last column and row, where rounding up would make
    // it choose a finer scale and shrink that.
    return FittedInto(source, QSize(std::max(1, source.width() / reduction), std::max(1, source.height() / reduction)));
}

// Encodes image in format into out, cleared first; compression is a JPEG quality or, for TIFF, one
// of the codes handled below.
bool PicWriteBytes(const TPicImage& image, int format, int compression, QByteArray& out, TPicError& err)
{
    PicLibraryInit();
    err = TPicError();
    out.clear();
    if (image.IsNull())
        return Fail(err, peNoImage);
    if (!IsWritablePictureFormat(format))
        return Fail(err, peNotWritable, PictureFormatName(format));
    QImage src = image.Pixels;
    // Formats without an alpha channel get the picture on its background.
    if (format != pfPNG && format != pfTIFF && format != pfTGA)
        src = Flattened(src, Qt::white);

    if (format == pfBMP || format == pfPNG || format == pfJPEG) {
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        // BMP, PNG and JPEG are written by Qt into the byte array through the buffer.
        QImageWriter writer(&buf, format == pfBMP ? "bmp" : format == pfPNG ? "png" : "jpeg");
        // A 1-bit picture held as Indexed8 with at most 2 colours is written as a 1-bit BMP,
        // keeping its palette.
        if (format == pfBMP && image.BitsPerPixel == 1 && src.format() == QImage::Format_Indexed8 &&
            src.colorCount() <= 2)
            src = src.convertToFormat(QImage::Format_Mono, src.colorTable());
        if (format == pfJPEG) {
            // Quality 0 or below gives 75; anything else is clamped to 1 to 100.
            writer.setQuality(compression <= 0 ? 75 : std::clamp(compression, 1, 100));
            // Palette pictures are handed to the JPEG writer as gray when all their colours are
            // gray, otherwise as RGB.
            if (src.format() == QImage::Format_Mono || src.format() == QImage::Format_Indexed8)
                src = src.convertToFormat(src.allGray() ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        }
        if (!writer.write(src))
            return Fail(err, peWriteFailed);
        return true;
    }
    // TIFF compression 110 is written by libtiff through WriteCcittRle; the rest goes to
    // GraphicsMagick.
    if (format == pfTIFF && compression == 110) {
        if (!WriteCcittRle(src, out))
            return Fail(err, peWriteFailed);
        return true;
    }
    try {
        Magick::Image m = ToMagick(src);
        m.quiet(true);
        const int bits = image.BitsPerPixel;
        if (format == pfTIFF) {
            // 0 and 1 both mean no compression; 160 is LZW, 120 RLE, 130 Fax and 140 Group 4. Any
            // other number fails with the number as the subject.
            switch (compression) {
            case 0:
            case 1: m.compressType(Magick::NoCompression); break;
            case 160: m.compressType(Magick::LZWCompression); break;
            case 120: m.compressType(Magick::RLECompression); break;
            case 130: m.compressType(Magick::FaxCompression); break;
            case 140: m.compressType(Magick::Group4Compression); break;
            default: return Fail(err, peBadCompression, QString::number(compression));
            }
            // The Fax and Group 4 coders get a two-colour picture.
            if (compression == 130 || compression == 140)
                m.type(Magick::BilevelType);
        }
        if (compression != 130 && compression != 140) {
            // The type follows image.BitsPerPixel, the depth recorded for the picture, not the
            // depth of its pixels.
            if (bits == 1)
                m.type(Magick::BilevelType);
            else if (bits <= 8 && !src.hasAlphaChannel())
                m.type(src.allGray() ? Magick::GrayscaleType : Magick::PaletteType);
        }
        m.resolutionUnits(Magick::PixelsPerInchResolution);
        // Each resolution is at least 1 per inch, so a picture with no resolution gets 1.
        m.density(Magick::Geometry(unsigned(std::max(1.0, image.ResolutionX)), unsigned(std::max(1.0, image.ResolutionY))));
        m.magick(PictureFormatCoder(format));
        Magick::Blob blob;
        m.write(&blob);
        // The blob's bytes are copied into out.
        out = QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
    } catch (const std::exception&) {
        return Fail(err, peWriteFailed);
    }
    if (out.isEmpty())
        return Fail(err, peWriteFailed);
    return true;
}

bool PicWrite(const TPicImage& image, const QString& fileName, int format, int compression, TPicError& err)
{
    QByteArray bytes;
    if (!PicWriteBytes(image, format, compression, bytes, err))
        return false;
    // Written beside the file and put in its place only when whole and on
    // disk: a save that fails (a full disk) leaves the old picture as it was.
    TSafeFile out(fileName);
    if (!out.Open() || !out.Write(bytes.constData(), size_t(bytes.size())) || !out.Commit(true)) {
        Fail(err, peWriteFailed, fileName);
        // The file error text follows the file name in brackets.
        err.Text += QStringLiteral(" (") + FileErrorText(out.Error()) + u')';
        return false;
    }
    return true;
}

// Layout: the 12-byte signature, the encoding and the payload length as little-endian 32-bit
// words, then the payload, 20 bytes before the picture. Empty on any failure.
QByteArray PicEncodeObject(const TPicImage& image, int encoding, TPicError& err, int format, int compression)
{
    QByteArray payload;
    bool ok = false;
    if (image.IsNull()) {
        Fail(err, peNoImage);
        return QByteArray();
    }
    // A writable format wins over the encoding.
    if (IsWritablePictureFormat(format)) {
        ok = PicWriteBytes(image, format, compression, payload, err);
    } else if (encoding == 0x30003) {
        // This encoding is written as a TIFF with compression 140, Group 4 in PicWriteBytes.
        ok = PicWriteBytes(image, pfTIFF, 140, payload, err);
    } else if (encoding == 2 || encoding == 3) {
        // err is reset here because this branch does not go through PicWriteBytes.
        err = TPicError();
        QBuffer buf(&payload);
        buf.open(QIODevice::WriteOnly);
        QImageWriter writer(&buf, "png");
        writer.setQuality(encoding == 2 ? 90 : 0);  // high quality = light compression
        // Written from image.Pixels as they are, alpha included.
        ok = writer.write(image.Pixels);
        if (!ok)
            Fail(err, peWriteFailed);
    } else {
        // Any other encoding is written as BMP.
        ok = PicWriteBytes(image, pfBMP, 0, payload, err);
    }
    if (!ok)
        return QByteArray();
    QByteArray out(kPicObjectSignature, 12);
    char word[4];
    qToLittleEndian<quint32>(quint32(encoding), word);
    out.append(word, 4);
    qToLittleEndian<quint32>(quint32(payload.size()), word);
    out.append(word, 4);
    out.append(payload);
    return out;
}

bool PicDecodeObject(const QByteArray& data, TPicImage& out, TPicError& err)
{
    err = TPicError();
    // A valid object needs at least the 20 header bytes and the exact signature.
    if (data.size() < 20 || !data.startsWith(QByteArray(kPicObjectSignature, 12)))
        return Fail(err, peBadObject);
    // The encoding word at offset 12 is not read; the payload's format is found from its bytes.
    const quint32 length = qFromLittleEndian<quint32>(data.constData() + 16);
    // Example: a 120-byte object may state a length of at most 100; bytes beyond the stated length
    // are ignored.
    if (length == 0 || length > quint32(data.size() - 20))
        return Fail(err, peBadObject);
    const QByteArray payload = data.mid(20, int(length));
    TPicError inner;
    if (!PicReadBytes(payload, QString(), 0, 0, out, inner))
        return Fail(err, inner.Code == peTooLarge ? peTooLarge : peBadObject);
    return true;
}

// Keeps everything of src but its pixels; a pixel set that cannot be normalised gives an empty
// picture.
static TPicImage WithPixels(const TPicImage& src, const QImage& pixels)
{
    TPicImage r = src;
    r.Pixels = Normalised(pixels);
    if (r.Pixels.isNull())
        return TPicImage();
    const int bits = BitsPerPixelOf(r.Pixels);
    // An indexed picture copied as it is keeps its depth; a converted one
    // takes the depth of its new pixels.
    const bool sameIndexed = r.Pixels.format() == src.Pixels.format() && bits <= 8 && src.BitsPerPixel <= 8;
    // Example: a 16-colour Indexed8 picture with BitsPerPixel 4 keeps 4 after a copy, since its
    // pixels keep their format.
    r.BitsPerPixel = sameIndexed ? src.BitsPerPixel : bits;
    r.SourceWidth = r.Pixels.width();
    r.SourceHeight = r.Pixels.height();
    return r;
}

TPicImage PicCopyRect(const TPicImage& src, int x1, int y1, int x2, int y2)
{
    if (src.IsNull())
        return TPicImage();
    // All four -1 copies the whole picture.
    if (x1 == -1 && y1 == -1 && x2 == -1 && y2 == -1)
        return WithPixels(src, src.Pixels.copy());
    // The corners may come in any order and x2, y2 are exclusive. Example: (10, 10, 5, 5) gives
    // the 5×5 rectangle from (5, 5).
    QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    r = r.intersected(src.Pixels.rect());
    if (r.isEmpty())
        return TPicImage();
    return WithPixels(src, src.Pixels.copy(r));
}

TPicImage PicResize(const TPicImage& src, int width, int height)
{
    if (src.IsNull() || !PictureSizeAllowed(width, height))
        return TPicImage();
    QImage from = src.Pixels;
    // Palette pictures are scaled as RGB32, so smoothing can blend; the result then takes the
    // depth of its new pixels.
    if (from.format() == QImage::Format_Mono || from.format() == QImage::Format_Indexed8)
        from = from.convertToFormat(QImage::Format_RGB32);
    return WithPixels(src, from.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

TPicImage PicRotate(const TPicImage& src, int angle)
{
    // Only right angles are accepted; any other angle gives an empty picture.
    if (src.IsNull() || (angle != 90 && angle != 180 && angle != 270))
        return TPicImage();
    return WithPixels(src, src.Pixels.transformed(QTransform().rotate(angle)));
}

TPicImage PicFlip(const TPicImage& src, int how)
{
    if (src.IsNull() || (how != 200 && how != 100))
        return TPicImage();
    // how 200 mirrors left to right, 100 top to bottom; any other value gives an empty picture.
    return WithPixels(src, src.Pixels.mirrored(how == 200, how == 100));
}

TPicImage PicReduceColors(const TPicImage& src, int colors, bool dither, bool gray)
{
    if (src.IsNull())
        return TPicImage();
    PicLibraryInit();
    // A negative count means a number of bits: -4 asks for 16 colours; the bits are capped at 32.
    uint64_t wanted = colors < 0 ? (uint64_t(1) << std::min(-colors, 32)) : uint64_t(colors);
    if (wanted < 2)
        return TPicImage();
    // Gray is only used when the source has more than 1 bit.
    const bool toGray = gray && src.BitsPerPixel > 1;
    // More than 256 colours without gray needs no quantizing: the pixels become RGB32 at 24 bits.
    if (wanted > 256 && !toGray) {
        TPicImage r = WithPixels(src, src.Pixels.convertToFormat(QImage::Format_RGB32));
        r.BitsPerPixel = 24;
        return r;
    }
    try {
        // Quantized on white, since the result is a palette picture without alpha.
        Magick::Image m = ToMagick(Flattened(src.Pixels, Qt::white));
        m.quiet(true);
        // GraphicsMagick gets at most 256 colours, the most Indexed8 holds.
        m.quantizeColors(unsigned(std::min<uint64_t>(wanted, 256)));
        m.quantizeDither(dither);
        if (toGray)
            m.quantizeColorSpace(Magick::GRAYColorspace);
        m.quantize();
        QImage out = FromMagick(m);
        if (out.isNull())
            return TPicImage();
        // FromMagick gives RGB32 when Qt could not index the picture; it is forced to Indexed8
        // here.
        if (out.format() != QImage::Format_Indexed8)
            out = out.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        TPicImage r = src;
        r.Pixels = out;
        // The depth follows the number asked for, not the palette found: 2 gives 1, 3 to 16 give
        // 4, more give 8.
        const int bitsFor = wanted <= 2 ? 1 : wanted <= 16 ? 4 : 8;
        r.BitsPerPixel = bitsFor;
        return r;
    } catch (const std::exception&) {
        return TPicImage();
    }
}

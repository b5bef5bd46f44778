/*
 * Exports the album's JPEG entries into one folder as a static HTML gallery: overview pages of
 * thumbnail cells and, when BildInHTMLFormat is set, one page per picture chained by "<<" and ">>"
 * links. THTMLExportEinstellungen reads and writes the options of the "HTMLExport" INI section,
 * and TDbeHTMLExportQuelle supplies the entries, descriptions and thumbnails through the engine.
 * Ausfuehren collects the entries, Beginnen resets the run and writes the first overview page, and
 * Eintrag is called for each entry in collected order. Eintrag fills the current overview page and
 * holds each picture page back until the next entry's page name is known. Beenden writes the held
 * page and the last overview page, then repairs earlier pages' "Letzte Seite" links. Every page is
 * written as Windows-1252 with CRLF line ends.
 */
#include "dialogs/html_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "dialogs/album_dialog_parts.h"
#include "dialogs/ausgabe_datei.h"
#include "platform/core/exceptions.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "shared/general_texts.h"
#include "shared/picture_files.h"
#include "shared/qk_ini.h"
#include "storage/flags_field.h"
#include "storage/tdbe.h"

namespace {

// Every key read and written by Lesen and Schreiben lives in this one INI section.
const QString kSektion = QStringLiteral("HTMLExport");
const QString kHinweis = QStringLiteral("Hinweis");
// The web address of the head templates' link line.
const QString kHomepageZeile = QStringLiteral(
    "<h6 align=\"center\"><a href=\"https://www.example.org/\" target=\"_top\">https://www.example.org/</a></h6>");

// Thumbnails made here (entries without one) get this longer side.
constexpr int kVorschauSeite = 150;

// Every page is written in Windows-1252 (SeitenBytes) and says so in its head.
const QString kZeichensatzMeta =
    QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">");

// The head template of the overview pages with the page's own encoding
// declared: a declaration the template brings is dropped (it would name
// another encoding than the one the page is written in), and the program's
// goes right after the <head> tag, else after <html>, else first.
QStringList KopfMitZeichensatz(const QStringList& vorlage)
{
    // The patterns are static so they are compiled once; they match case-insensitively, so "<META
    // ... CHARSET=...>" is found as well.
    static const QRegularExpression deklaration(QStringLiteral("<meta\\b[^>]*charset[^>]*>"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kopfTag(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression htmlTag(QStringLiteral("<html\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // First pass: the template without any charset declaration. A line that held only the
    // declaration is dropped, and a line with other markup keeps that markup.
    QStringList zeilen;
    for (QString zeile : vorlage) {
        if (zeile.contains(deklaration)) {
            zeile.remove(deklaration);
            if (zeile.trimmed().isEmpty())
                continue;
        }
        zeilen << zeile;
    }
    // The <head> tag is searched for in every line before the <html> tag is tried, so a template
    // with both gets the declaration after <head>. Only the first match is used, and the function
    // returns from there.
    for (const QRegularExpression* tag : {&kopfTag, &htmlTag}) {
        for (qsizetype i = 0; i < zeilen.size(); ++i) {
            const QRegularExpressionMatch m = tag->match(zeilen[i]);
            if (!m.hasMatch())
                continue;
            // The rest of the line stays after the declaration.
            const QString rest = zeilen[i].mid(m.capturedEnd());
            // Example: the line "<html><head><title>x" becomes "<html><head>", then the meta line,
            // then "<title>x". A tag that ends its line adds no rest line.
            zeilen[i] = zeilen[i].left(m.capturedEnd());
            zeilen.insert(i + 1, kZeichensatzMeta);
            if (!rest.trimmed().isEmpty())
                zeilen.insert(i + 2, rest);
            return zeilen;
        }
    }
    // No <head> or <html> tag in any line: the declaration becomes the first line, and an empty
    // template yields just that one line.
    zeilen.prepend(kZeichensatzMeta);
    return zeilen;
}

// Windows-1252 bytes of a page text; a character the code page cannot hold
// becomes a numeric character reference.
QByteArray SeitenBytes(const QString& text)
{
    // One byte per character is the usual case, so the text's length is reserved up front.
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Win1252EncodeChar gives a byte only for characters the code page holds; every other
        // character falls through to a reference.
        if (auto b = Win1252EncodeChar(c)) {
            out.append(char(*b));
            continue;
        }
        // A surrogate pair is joined into one code point and both halves are consumed, so U+1F600
        // becomes the single reference "&#128512;". A lone surrogate is written as the reference
        // of its own code unit.
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i).unicode());
        // The reference is decimal; for example U+0100, which Windows-1252 lacks, becomes
        // "&#256;".
        out.append("&#" + QByteArray::number(uint(code)) + ';');
    }
    return out;
}

// A file name as a link target: the characters a URL would take for its
// own ('%', '#', '?') percent-encoded, then escaped for the attribute.
QString UrlAttr(const QString& name)
{
    // The hex code is upper case, so "a#b?.jpg" becomes "a%23b%3F.jpg". HTMLText then escapes '&',
    // quotes and angle brackets for the attribute.
    QString s;
    for (QChar c : name) {
        if (c == u'%' || c == u'#' || c == u'?')
            s += u'%' + QString::number(c.unicode(), 16).toUpper();
        else
            s += c;
    }
    return HTMLText(s);
}

// The page of a picture name: its suffix replaced by "htm", lower case.
QString SeitenName(const QString& bild)
{
    // Only the last dot counts, so "Urlaub.2020.JPG" becomes "urlaub.2020.htm"; a name without a
    // dot simply gets ".htm" appended.
    const qsizetype punkt = bild.lastIndexOf(u'.');
    return ((punkt < 0 ? bild : bild.left(punkt)) + QStringLiteral(".htm")).toLower();
}

QString Zahl(int n) { return QString::number(n); }

// The file name of overview page n.
QString UebersichtsName(int n)
{
    // Page 0 has no number in its name; page 2 is "galvora2.htm". Fuss's "Erste Seite" link names
    // page 0 by this same literal.
    return n == 0 ? QStringLiteral("galvora.htm") : QStringLiteral("galvora") + Zahl(n) + QStringLiteral(".htm");
}

}  // namespace

// ---- Settings ---------------------------------------------------------------

void THTMLExportEinstellungen::Lesen(TQKINI& ini)
{
    // A default-built object supplies the fallback for each key; the numeric keys are clamped to
    // their ranges, so an edited INI cannot push a border below 0 or the JPEG quality above 100.
    const THTMLExportEinstellungen d;
    auto zahl = [&](const QString& key, int def, int lo, int hi) {
        return std::clamp(ini.INIReadInteger(kSektion, key, def), lo, hi);
    };
    Grossanzeigeueberschrift = ini.INIReadString(kSektion, "Grossanzeigeueberschrift", d.Grossanzeigeueberschrift);
    OriginalAuchExportieren = ini.INIReadBool(kSektion, "OriginalAuchExportieren", d.OriginalAuchExportieren);
    UeberschriftenRahmen = zahl("UeberschriftenRahmen", d.UeberschriftenRahmen, 0, 50);
    GrafikRahmen = zahl("GrafikRahmen", d.GrafikRahmen, 0, 50);
    KurzbeschreibungInGrossanzeige =
        ini.INIReadBool(kSektion, "Kurzbeschreibung_in_Grossanzeige", d.KurzbeschreibungInGrossanzeige);
    LangbeschreibungInGrossanzeige =
        ini.INIReadBool(kSektion, "Langbeschreibung_in_Grossanzeige", d.LangbeschreibungInGrossanzeige);
    TabellenRahmen = zahl("TabellenRahmen", d.TabellenRahmen, 0, 50);
    LangbeschreibungInUebersicht =
        ini.INIReadBool(kSektion, "Langbeschreibung_in_Uebersicht", d.LangbeschreibungInUebersicht);
    KurzbeschreibungInUebersicht =
        ini.INIReadBool(kSektion, "Kurzbeschreibung_in_Uebersicht", d.KurzbeschreibungInUebersicht);
    OrgSize = ini.INIReadBool(kSektion, "OrgSize", d.OrgSize);
    Width = ini.INIReadString(kSektion, "Width", d.Width);
    Height = ini.INIReadString(kSektion, "Height", d.Height);
    // The pictures per page come through the up-down control: 0 to 100.
    bool ok = false;
    // PicAnz is stored as a string; text that is not a number keeps the default, and a number is
    // clamped to 0..100. Example: "250" becomes 100.
    const int anz = ini.INIReadString(kSektion, "PicAnz", QString::number(d.PicAnz)).trimmed().toInt(&ok);
    PicAnz = ok ? std::clamp(anz, 0, 100) : d.PicAnz;
    KurzbeschreibungInAlt = ini.INIReadBool(kSektion, "Kurzbeschreibung_in_Alt", d.KurzbeschreibungInAlt);
    BildImNeuenFenster = ini.INIReadBool(kSektion, "Bild_im_neuen_Fenster", d.BildImNeuenFenster);
    Target = ini.INIReadString(kSektion, "Target", Target);
    BildInHTMLFormat = ini.INIReadBool(kSektion, "Bild_in_HMTL_Format", d.BildInHTMLFormat);
    HauptbilderSkalieren = ini.INIReadBool(kSektion, "Hauptbilder_skalieren", d.HauptbilderSkalieren);
    HauptbilderBreite = zahl("Hauptbilder_Breite", d.HauptbilderBreite, 140, 10000);
    JPGQualitaet = zahl("JPG_Qualitaet", d.JPGQualitaet, 10, 100);
}

void THTMLExportEinstellungen::Schreiben(TQKINI& ini) const
{
    ini.INIWriteString(kSektion, "Grossanzeigeueberschrift", Grossanzeigeueberschrift);
    ini.INIWriteBool(kSektion, "OriginalAuchExportieren", OriginalAuchExportieren);
    ini.INIWriteInteger(kSektion, "UeberschriftenRahmen", UeberschriftenRahmen);
    ini.INIWriteInteger(kSektion, "GrafikRahmen", GrafikRahmen);
    ini.INIWriteBool(kSektion, "Kurzbeschreibung_in_Grossanzeige", KurzbeschreibungInGrossanzeige);
    ini.INIWriteBool(kSektion, "Langbeschreibung_in_Grossanzeige", LangbeschreibungInGrossanzeige);
    ini.INIWriteInteger(kSektion, "TabellenRahmen", TabellenRahmen);
    ini.INIWriteBool(kSektion, "Langbeschreibung_in_Uebersicht", LangbeschreibungInUebersicht);
    ini.INIWriteBool(kSektion, "Kurzbeschreibung_in_Uebersicht", KurzbeschreibungInUebersicht);
    ini.INIWriteBool(kSektion, "OrgSize", OrgSize);
    ini.INIWriteString(kSektion, "Width", Width);
    ini.INIWriteString(kSektion, "Height", Height);
    // PicAnz goes out as a string, matching the string read in Lesen.
    ini.INIWriteString(kSektion, "PicAnz", QString::number(PicAnz));
    ini.INIWriteBool(kSektion, "Kurzbeschreibung_in_Alt", KurzbeschreibungInAlt);
    ini.INIWriteBool(kSektion, "Bild_im_neuen_Fenster", BildImNeuenFenster);
    ini.INIWriteString(kSektion, "Target", Target);
    ini.INIWriteBool(kSektion, "Bild_in_HMTL_Format", BildInHTMLFormat);
    ini.INIWriteBool(kSektion, "Hauptbilder_skalieren", HauptbilderSkalieren);
    ini.INIWriteInteger(kSektion, "Hauptbilder_Breite", HauptbilderBreite);
    ini.INIWriteInteger(kSektion, "JPG_Qualitaet", JPGQualitaet);
}

// The head template offered for editing; KopfMitZeichensatz adds the encoding declaration when the
// export is built.
QStringList HTMLKopfVorlage()
{
    return {QStringLiteral("<html>"),
            QStringLiteral("<HEAD>"),
            QStringLiteral("<TITLE>Fotolune</TITLE>"),
            QStringLiteral("</HEAD>"),
            QStringLiteral("<BODY BGCOLOR=#FFFFFF>"),
            QString(),
            QStringLiteral("<h1 align=\"center\"><font color=\"#FF0000\">Bilderübersicht</font></h1>"),
            QStringLiteral("<h3 align=\"center\">erstellt mit QV-Lumadex</h3>"),
            QStringLiteral("<h6 align=\"center\">Besuchen Sie die Homepage von QV-Lumadex:</h6>"),
            QString(),
            kHomepageZeile,
            QString(),
            QStringLiteral("<p>&nbsp;</p>"),
            QString(),
            QString()};
}

QStringList HTMLKopfStandard()
{
    return {QStringLiteral("<html>"),
            QStringLiteral("<HEAD>"),
            QStringLiteral("<TITLE>QV-Lumadex Fotoseite</TITLE>"),
            QStringLiteral("</HEAD>"),
            QStringLiteral("<BODY BGCOLOR=#FFFFFF>"),
            QStringLiteral("<h1 align=\"center\"><font color=\"#FF0000\">Private Fotosseite von \?\?\?</font></h1>"),
            QStringLiteral("<h3 align=\"center\">erstellt mit QV-Lumadex </h3>"),
            QStringLiteral("<h6 align=\"center\">Besuchen Sie auch die Homepage von QV-Lumadex:</h6>"),
            QString(),
            kHomepageZeile,
            QString(),
            QStringLiteral("<p>&nbsp;</p>"),
            QString(),
            QStringLiteral("<hr>")};
}

// ---- Entries through the engine ----------------------------------------------

// The entries the album's order visits, with their heads.
bool TDbeHTMLExportQuelle::Sammeln(std::vector<THTMLEintrag>& eintraege)
{
    eintraege.clear();
    // The engine's current record is remembered and restored after the walk, so collecting does
    // not move the main window's record.
    const uint32_t position = dbe_->RecNo();
    for (dbe_->GoTop(); !dbe_->Eof(); dbe_->Skip(1))
        if (!dbe_->Deleted())
            eintraege.push_back({dbe_->RecNo(), dbe_->GetTrimString("PFAD").trimmed(),
                                 dbe_->GetTrimString("TYPE").trimmed()});
    // The list holds only entries not marked deleted, each with its record number, trimmed path
    // and trimmed type ("1" is treated as JPEG further on).
    dbe_->Go(position);
    return true;
}
bool TDbeHTMLExportQuelle::Gehe(uint32_t satz)
{
    dbe_->Go(satz);
    // Success only when the engine really landed on the record asked for; a record that is no
    // longer there gives false and Ausfuehren skips it.
    return dbe_->RecNo() == satz;
}
QString TDbeHTMLExportQuelle::Kurzbeschreibung() { return dbe_->GetTrimString("SHORTDESC").trimmed(); }

QString TDbeHTMLExportQuelle::Notiz()
{
    // The blob length is taken first and used as the byte count for decoding, so the memo text
    // needs no terminator.
    const long laenge = dbe_->GetBlobLength("NOTIZ");
    if (laenge <= 0)
        return {};
    char* text = dbe_->GetMemo("NOTIZ");
    if (!text)
        return {};
    const QString notiz = Win1252Decode(QByteArrayView(text, laenge));
    // The memo buffer comes from the engine and is handed back to it once it has been decoded.
    dbe_->MemDealloc(text);
    return notiz;
}

QImage TDbeHTMLExportQuelle::Vorschaubild()
{
    if (dbe_->Empty("VORSCHAU"))
        return {};
    // Decoded straight from the memo, no file between.
    QByteArray bytes;
    if (!MemoBytes(dbe_, QStringLiteral("VORSCHAU"), bytes))
        return {};
    QImage bild = QImage::fromData(bytes);
    // FLAGS position 4 holds the orientation in quarter turns; '1' to '3' turn the thumbnail by
    // 90, 180 or 270 degrees, and any other character leaves it as stored.
    const QChar drehung = FlagLesen(dbe_, "FLAGS", 4);
    const int grad = drehung == u'1' ? 90 : drehung == u'2' ? 180 : drehung == u'3' ? 270 : 0;
    if (!bild.isNull() && grad)
        bild = bild.transformed(QTransform().rotate(grad));
    return bild;
}

// ---- Texts and pictures ----------------------------------------------------------

QString HTMLText(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The five characters that matter in text and attributes become entities; the line ends
        // are normalised below.
        switch (c.unicode()) {
        case u'&': s += QStringLiteral("&amp;"); break;
        case u'<': s += QStringLiteral("&lt;"); break;
        case u'>': s += QStringLiteral("&gt;"); break;
        case u'"': s += QStringLiteral("&quot;"); break;
        case u'\'': s += QStringLiteral("&#39;"); break;
        // "\r\n", a lone "\r" and a lone "\n" each become one "\r\n", so "a\rb\nc" gives
        // "a\r\nb\r\nc" and no pair is doubled.
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            s += QStringLiteral("\r\n");
            break;
        case u'\n': s += QStringLiteral("\r\n"); break;
        default: s += c;
        }
    }
    return s;
}

QSize GrossBildGroesse(int w, int h, int limit)
{
    // A picture that fits inside the limit keeps its size; otherwise the longer side becomes the
    // limit and the shorter side is scaled with it.
    if (w <= limit && h <= limit)
        return {w, h};
    // A very narrow picture keeps at least one pixel on its short side.
    if (w > h)
        return {limit, std::max(1, int(std::lround(double(h) / (double(w) / limit))))};
    // The square case lands here too. Example: 3000x4000 at limit 800 gives 600x800, and 4000x3000
    // gives 800x600 in the branch above.
    return {std::max(1, int(std::lround(double(w) / (double(h) / limit)))), limit};
}

bool ErzeugeGrossBild(const QString& linuxDatei, int limit, int qualitaet)
{
    QImageReader leser(linuxDatei);
    // The size is read from the header alone; an unreadable file gives an invalid size and false.
    const QSize original = leser.size();
    if (!original.isValid())
        return false;
    const QSize neu = GrossBildGroesse(original.width(), original.height(), limit);
    // Nothing is rewritten when the picture already fits, so a small JPEG keeps its original bytes
    // and quality.
    if (neu == original)
        return true;
    // A scaled decode: the JPEG decoder scales while it reads.
    leser.setScaledSize(neu);
    QImage bild = leser.read();
    if (bild.isNull())
        return false;
    if (bild.size() != neu)
        bild = bild.scaled(neu, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The file is overwritten in place as JPEG; a quality of 0 or less means the writer's default
    // (-1).
    return bild.save(linuxDatei, "JPG", qualitaet > 0 ? qualitaet : -1);
}

// ---- The export run --------------------------------------------------------------

// One page file, written line by line; a failed write raises EInOutError.
struct THTMLExport::Seite {
    // A page is open exactly while datei is set; Zeile needs Oeffnen first.
    std::unique_ptr<TAusgabeDatei> datei;

    void Oeffnen(const QString& winName)
    {
        // Opening a second file first closes the one held, so a Seite can be reused.
        Schliessen();
        datei = std::make_unique<TAusgabeDatei>(winName);
    }
    // The text is encoded line by line, and every line ends in CRLF.
    void Zeile(const QString& text) { datei->Schreibe(SeitenBytes(text) + "\r\n"); }
    void Schliessen()
    {
        if (datei)
            datei->Schliessen();
        datei.reset();
    }
};

THTMLExport::THTMLExport(THTMLExportQuelle& quelle, const THTMLExportEinstellungen& einstellungen,
                         const QString& exportOrdner, const QStringList& kopfVorlage)
    : quelle_(quelle), e_(einstellungen), ordner_(exportOrdner), kopf_(KopfMitZeichensatz(kopfVorlage))
{
}

THTMLExport::~THTMLExport() = default;

// Turns a name in the export folder into a local path and raises EInOutError for a name that
// ZielImOrdner cannot place in the folder or that BereinigterDateiname would change, such as one
// with folder parts.
QString THTMLExport::Linux(const QString& name) const
{
    // Only a plain name of the export folder is ever written.
    const QString pfad = ZielImOrdner(ordner_, name);
    if (pfad.isEmpty() || BereinigterDateiname(name) != name)
        throw EInOutError(QStringLiteral("Der Name ") + name + QStringLiteral(" liegt nicht im Exportordner ") + ordner_ +
                          u'!');
    if (auto linux = WinToLinux(pfad))
        return *linux;
    throw EInOutError(QStringLiteral("Der Pfad ") + pfad + QStringLiteral(" ist nicht erreichbar!"));
}

bool THTMLExport::Vorhanden(const QString& name) const
{
    // The name is tested as given and in lower case, because the names written are lower case
    // while names in the folder may differ in case.
    const auto a = WinToLinux(ordner_ + name);
    const auto b = WinToLinux(ordner_ + name.toLower());
    return (a && QFileInfo::exists(*a)) || (b && QFileInfo::exists(*b));
}

// A name is taken when the picture, its thumbnail or its page is there, so
// no entry's files overwrite another's, also when a picture file is missing.
bool THTMLExport::NameBelegt(const QString& name) const
{
    return Vorhanden(name) || Vorhanden(QStringLiteral("_") + name) ||
           (e_.BildInHTMLFormat && Vorhanden(SeitenName(name)));
}

QString THTMLExport::BildName(const QString& pfad) const
{
    // An empty cleaned name falls back to "bild.jpg", so the numbering below still has a base.
    QString name = BereinigterDateiname(pfad);
    if (name.isEmpty())
        name = QStringLiteral("bild.jpg");
    if (!NameBelegt(name))
        return name.toLower();
    // The base ends at the first dot, so "a.b.jpg" gets the base "a", and the suffix comes from
    // DateiSuffix.
    const qsizetype punkt = name.indexOf(u'.');
    const QString basis = (punkt < 0 ? name : name.left(punkt)).toLower();
    const QString suffix = DateiSuffix(name);
    // The next number after base + "_" among the folder's files.
    int hoechste = 0;
    // Numbering starts past the highest "base_N" already in the folder. Example: with "foto_3.jpg"
    // there, the first candidate is "foto_4.jpg".
    const QString prefix = basis + u'_';
    const auto ordner = WinToLinux(ordner_);
    if (ordner)
        for (const QString& datei : QDir(*ordner).entryList(QDir::Files)) {
            const QString klein = datei.toLower();
            if (!klein.startsWith(prefix))
                continue;
            qsizetype i = prefix.size();
            int zahl = 0;
            bool ziffern = false;
            // Parsing stops at 100000000 so a long digit run cannot overflow the int.
            while (i < klein.size() && klein.at(i).isDigit() && zahl < 100000000) {
                zahl = zahl * 10 + klein.at(i).digitValue();
                ziffern = true;
                ++i;
            }
            // A number counts only when the digits end the name or are followed by a dot, so
            // "foto_3b.jpg" is ignored.
            if (ziffern && (i == klein.size() || klein.at(i) == u'.'))
                hoechste = std::max(hoechste, zahl);
        }
    // Candidates are tried upwards until NameBelegt is false for the picture, its "_" thumbnail
    // and its page, so the loop ends at the first free number.
    for (int nummer = hoechste + 1;; ++nummer) {
        const QString kandidat = basis + u'_' + QString::number(nummer) + (suffix.isEmpty() ? QString() : u'.' + suffix);
        if (!NameBelegt(kandidat))
            return kandidat.toLower();
    }
}

// The prepared head lines come first, then the table that holds the thumbnail row; its first row
// is left open for the cells.
void THTMLExport::Kopf(Seite& seite)
{
    for (const QString& zeile : kopf_)
        seite.Zeile(zeile);
    seite.Zeile(QString());
    seite.Zeile(QStringLiteral("<font color=\"#009900\"> </font>"));
    // TabellenRahmen is clamped to 0..50 by Lesen.
    seite.Zeile(QStringLiteral("<table width=\"100%\" border=\"") + Zahl(e_.TabellenRahmen) + QStringLiteral("\">"));
    seite.Zeile(QStringLiteral("<tr>"));
}

void THTMLExport::Fuss(Seite& seite, const TUebersicht& inhalt, int vorige, int naechste, int letzte)
{
    // Closes the thumbnail row. The short-description row follows when either description is
    // wanted in the overview, and the long one gets its own row after it.
    seite.Zeile(QStringLiteral("</tr>"));
    seite.Zeile(QStringLiteral("<tr>"));
    if (e_.KurzbeschreibungInUebersicht || e_.LangbeschreibungInUebersicht)
        for (const QString& z : inhalt.Kurz)
            seite.Zeile(z);
    if (e_.LangbeschreibungInUebersicht) {
        seite.Zeile(QStringLiteral("</tr>"));
        seite.Zeile(QStringLiteral("<tr>"));
        for (const QString& z : inhalt.Lang)
            seite.Zeile(z);
    }
    seite.Zeile(QStringLiteral("</tr>"));
    seite.Zeile(QStringLiteral("</table>"));
    seite.Zeile(QStringLiteral("<TABLE WIDTH=\"50%\">"));
    seite.Zeile(QStringLiteral("<TR>"));
    // No navigation is written for a lone page: page 0 called with no next page and last page 0,
    // as Beenden does when the run produced one page.
    if (!(naechste == -1 && vorige <= 0 && letzte <= 0)) {
        auto zelle = [&](const QString& mitte) {
            seite.Zeile(QStringLiteral("<TD><b><font face=\"Arial, Helvetica, sans-serif\" size=\"2\">") + mitte +
                        QStringLiteral("</font></b></TD>"));
        };
        // A negative previous number marks page 0: "Erste" and "Vorige" are then plain text, and
        // otherwise they link to page 0 and to page vorige.
        zelle(vorige < 0 ? QStringLiteral("<A>Erste Seite</A>") : QStringLiteral("<A HREF=\"galvora.htm\">Erste Seite</A>"));
        zelle(vorige < 0 ? QStringLiteral("<A>Vorige Seite</A>")
                         : QStringLiteral("<A HREF=\"") + UebersichtsName(vorige) + QStringLiteral("\">Vorherige Seite</A>"));
        zelle(naechste > 0 ? QStringLiteral("<A HREF=\"") + UebersichtsName(naechste) + QStringLiteral("\">N&auml;chste Seite</A>")
                           : QStringLiteral("<A>N&auml;chste Seite</A>"));
        // "Letzte Seite" links only from a page that has a next one; on the last page it stays
        // plain text.
        zelle(letzte > 0 && naechste > 0
                  ? QStringLiteral("<A HREF=\"") + UebersichtsName(letzte) + QStringLiteral("\">Letzte Seite</A>")
                  : QStringLiteral("<A>Letzte Seite</A>"));
    }
    seite.Zeile(QStringLiteral("</TR>"));
    seite.Zeile(QStringLiteral("</TABLE>"));
    seite.Zeile(QStringLiteral("</body>"));
    seite.Zeile(QStringLiteral("</html>"));
}

// One thumbnail cell of an overview page; it links to the picture page or the picture and shows
// the thumbnail with the entry's short description kept in kurz_.
QString THTMLExport::Zelle(const QString& link, const QString& vorschau) const
{
    const QString kurz = HTMLText(kurz_);
    QString s = QStringLiteral("<td width=\"20%\"><div align=\"center\"><font color=\"#009900\"><a href=\"") + UrlAttr(link);
    // The two options give four forms: a title plus the configured target, a title alone, target
    // "_blank" alone, or neither.
    const bool alt = e_.KurzbeschreibungInAlt, ziel = e_.BildImNeuenFenster;
    if (alt) {
        if (ziel)
            s += QStringLiteral("\" target=\"") + HTMLText(e_.Target);
        s += QStringLiteral("\" title=\"") + kurz + QStringLiteral("\"><img src=\"");
    } else if (ziel) {
        s += QStringLiteral("\" target=\"_blank\"> <img src=\"");
    } else {
        s += QStringLiteral("\" > <img src=\"");
    }
    s += UrlAttr(vorschau) + QStringLiteral("\" alt=\"") + kurz;
    // Without OrgSize the thumbnail gets the configured width and height attributes, written as
    // entered.
    if (!e_.OrgSize)
        s += QStringLiteral("\" width=\"") + HTMLText(e_.Width) + QStringLiteral("\" height=\"") + HTMLText(e_.Height);
    // The two endings differ only in a space before "></a>".
    const bool gespreizt = e_.OrgSize && alt == ziel;
    s += gespreizt ? QStringLiteral("\" ></a></font></div></td>") : QStringLiteral("\"></a></font></div></td>");
    return s;
}

void THTMLExport::BildSeite(const TBildSeite& b, const QString& naechste)
{
    // The page file is named b.Name, the lower-case ".htm" name of the picture.
    Seite seite;
    seite.Oeffnen(ordner_ + b.Name);
    const QString name = HTMLText(b.Bild);
    const bool weiter = !naechste.isEmpty();
    const QString zelle = QStringLiteral("<TD width=\"80\" align=\"center\"><font face=\"Arial, Helvetica, sans-serif\" size=\"2\">");
    for (const QString& z :
         {QStringLiteral("<HTML>"), QStringLiteral("<HEAD>"), QString(),
          QStringLiteral("<TITLE>") + name + QStringLiteral("</TITLE>"),
          QStringLiteral("<META name=\"generator\" content=\"QV-Lumadex Foto-Gallerie\">"),
          kZeichensatzMeta,
          QStringLiteral("</HEAD>"),
          QStringLiteral("<BODY bgcolor=\"#FFFFFF\"  text=\"#000000\"  link=\"#0000FF\"  vlink=\"#800080\"  alink=\"#FF0000\" >"),
          QStringLiteral("<TABLE border=\"") + Zahl(e_.UeberschriftenRahmen) +
              QStringLiteral("\" cellpadding=\"5\" cellspacing=\"2\" width=\"100%\" bgcolor=\"#F0F0F0\" >"),
          QStringLiteral("<TR><TD><FONT size=\"3\"  face=\"Arial\" >") + HTMLText(e_.Grossanzeigeueberschrift) +
              QStringLiteral("</FONT>")})
        seite.Zeile(z);
    auto beschreibung = [&](bool an, const QString& text) {
        if (!an)
            return;
        seite.Zeile(QStringLiteral("<BR>"));
        if (text.isEmpty())
            return;
        seite.Zeile(QStringLiteral("<FONT size=\"2\"  face=\"Arial\" >") + HTMLText(text));
        seite.Zeile(QStringLiteral("</FONT>"));
    };
    beschreibung(e_.KurzbeschreibungInGrossanzeige, b.Kurz);
    beschreibung(e_.LangbeschreibungInGrossanzeige, b.Notiz);
    for (const QString& z : {QStringLiteral("</TD>"), QStringLiteral("</TR>"), QStringLiteral("</TABLE>"),
                             QStringLiteral("<P><CENTER>"),
                             QStringLiteral("<TABLE border=\"0\" cellpadding=\"0\" cellspacing=\"2\" width=\"200\">"),
                             QStringLiteral("<TR>")})
        seite.Zeile(z);
    // "<<" links only when a picture page was written before this one; for the first picture it is
    // plain text.
    seite.Zeile(b.Vorige.isEmpty()
                    ? zelle + QStringLiteral("&lt;&lt;</font></TD>")
                    : zelle + QStringLiteral("<a href=\"") + UrlAttr(b.Vorige) + QStringLiteral("\">&lt;&lt;</a></font></TD>"));
    // The "home" link to this entry's overview page is left out when pictures open in a new
    // window.
    if (!e_.BildImNeuenFenster)
        seite.Zeile(zelle + QStringLiteral("<a href=\"") + UrlAttr(b.Uebersicht) + QStringLiteral("\">home</a></font></TD>"));
    seite.Zeile(weiter ? zelle + QStringLiteral("<a href=\"") + UrlAttr(naechste) +
                              QStringLiteral("\">&gt;&gt;</a></font></TD>")
                        : zelle + QStringLiteral("&gt;&gt;</font></TD>"));
    seite.Zeile(QStringLiteral("</TR>"));
    seite.Zeile(QStringLiteral("</TABLE>"));
    seite.Zeile(QStringLiteral("</CENTER></P>"));
    const QString rahmen = Zahl(e_.GrafikRahmen);
    // With a next page, the picture itself is also the link to it; the last page shows the picture
    // with its name as alt text.
    seite.Zeile(weiter ? QStringLiteral("<P><CENTER><a href=\"") + UrlAttr(naechste) + QStringLiteral("\"><IMG src=\"") +
                              UrlAttr(b.BildRef) + QStringLiteral("\" border=\"") + rahmen +
                              QStringLiteral("\" alt=\"n&auml;chstes Bild\"></a></CENTER></P>")
                        : QStringLiteral("<P><CENTER><IMG src=\"") + UrlAttr(b.BildRef) + QStringLiteral("\" border=\"") +
                              rahmen + QStringLiteral("\" alt=\"") + name + QStringLiteral("\"></CENTER></P>"));
    // The full-size link needs a copied original; after a failed copy OriginalRef is empty and
    // only the name is shown.
    if (e_.OriginalAuchExportieren && !b.OriginalRef.isEmpty())
        seite.Zeile(QStringLiteral("<P><CENTER><FONT size=\"3\" face=\"Arial\" ><a href=\"") + UrlAttr(b.OriginalRef) +
                    QStringLiteral("\">Originalgrösse von ") + name + QStringLiteral("</a></FONT></CENTER></P>"));
    else
        seite.Zeile(QStringLiteral("<P><CENTER><FONT size=\"3\" face=\"Arial\" >") + name +
                    QStringLiteral("</FONT></CENTER></P>"));
    for (int i = 0; i < 4; ++i)
        seite.Zeile(QStringLiteral("<P><CENTER><FONT size=\"3\"  face=\"Arial\" ></FONT></CENTER></P>"));
    seite.Zeile(QStringLiteral("</BODY>"));
    seite.Zeile(QStringLiteral("</HTML>"));
    seite.Zeile(QString());
    seite.Schliessen();
}

void THTMLExport::Kopieren(const QString& quelle, const QString& ziel)
{
    // The returned path is not used; the call only raises EInOutError for a name outside the
    // folder before anything is copied.
    Linux(ziel);  // refuses a name outside the folder
    // Failure raises EInOutError with the reason BildKopieren gave.
    const TDateiErgebnis kopie = BildKopieren(quelle, ordner_ + ziel, true);
    if (!kopie)
        throw EInOutError(QStringLiteral("Fehler beim Kopieren von ") + quelle + QStringLiteral(" nach ") + ordner_ + ziel +
                          QStringLiteral(": ") + kopie.Grund);
}

void THTMLExport::Ueberspringen(const QString& pfad, const QString& grund)
{
    // The count and the list of skipped paths are reset by Beginnen; the message goes out only
    // when a Meldung handler is set.
    ++Uebersprungen;
    UebersprungenNamen << pfad;
    if (Meldung)
        Meldung(QStringLiteral("Error"), grund, 150);
}

void THTMLExport::Vorschau(const QString& vorschauName, const QString& quelle, bool quelleDa)
{
    // The entry's own thumbnail comes first, already turned by its FLAGS orientation.
    QImage bild = quelle_.Vorschaubild();
    if (bild.isNull() && quelleDa) {
        // An entry without thumbnail: one from the picture, decoded scaled.
        QImageReader leser(WinToLinux(quelle).value_or(quelle));
        const QSize s = leser.size();
        if (s.isValid()) {
            leser.setScaledSize(GrossBildGroesse(s.width(), s.height(), kVorschauSeite));
            bild = leser.read();
        }
    }
    if (bild.isNull()) {
        // Without thumbnail or readable picture, a grey placeholder of 150x112 keeps the overview
        // cell filled.
        bild = QImage(kVorschauSeite, kVorschauSeite * 3 / 4, QImage::Format_RGB32);
        bild.fill(QColor(0xC0, 0xC0, 0xC0));
    }
    // Linux raises for a bad name, and a failed save raises too, so the caller skips the entry
    // either way.
    if (!bild.save(Linux(vorschauName), "JPG", -1))
        throw EInOutError(QStringLiteral("Fehler beim Schreiben von ") + ordner_ + vorschauName + u'!');
}

void THTMLExport::Ausfuehren()
{
    // Sammeln fixes the list and its order before the run; Eintrag expects the entries in this
    // order.
    std::vector<THTMLEintrag> eintraege;
    quelle_.Sammeln(eintraege);
    Beginnen(eintraege);
    bool abgebrochen = false;
    try {
        for (size_t i = 0; i < eintraege.size(); ++i) {
            // The abort check runs before each entry, so entries already written stay and the run
            // still finishes its pages.
            if (Abbruch && Abbruch()) {
                if (Meldung)
                    Meldung(kHinweis, QStringLiteral("Mit ESC abgebrochen!"), 130);
                abgebrochen = true;
                break;
            }
            // An entry whose record the engine no longer reaches is passed over; Eintrag's search
            // then records it in Geloescht.
            if (quelle_.Gehe(eintraege[i].Satz))
                Eintrag(eintraege[i].Satz);
        }
    } catch (...) {
        // On any failure the run is still closed, so pending and overview pages get written where
        // possible, and then the original exception is rethrown.
        try {
            Beenden();
        } catch (...) {
            // The first failure is the one told.
        }
        throw;
    }
    // After an abort the entries not reached are not reported as deleted.
    Beenden(!abgebrochen);
}

void THTMLExport::Beginnen(const std::vector<THTMLEintrag>& eintraege)
{
    // The entries are copied so Eintrag can walk them by index and mark those it passes over.
    eintraege_ = eintraege;
    naechster_ = 0;
    if (Meldung)
        Meldung(kHinweis,
                QStringLiteral("Erzeuge und kopiere jetzt die Daten ....bitte warten Sie bis zur Abschlussmeldung..."),
                150);
    Uebersprungen = 0;
    UebersprungenNamen.clear();
    Geloescht.clear();
    Exportiert = 0;
    Dateien = 0;
    geschrieben_.clear();
    vorigeSeite_.clear();
    wartend_.reset();
    // The pages the entries promise, counted from those that are exported
    // (JPEG); Beenden corrects the links when fewer are written.
    int jpgs = 0;
    // Only type "1" entries get cells, so the page count is based on them.
    for (const THTMLEintrag& e : eintraege_)
        if (e.Typ == u"1")
            ++jpgs;
    const int proSeite = e_.PicAnz;
    // The index of the last page. Example: 25 JPEGs at 10 per page gives 2 (pages 0 to 2), and 20
    // gives 1. With PicAnz 0 everything goes on page 0.
    letzte_ = proSeite > 0 ? jpgs / proSeite - (jpgs % proSeite == 0 ? 1 : 0) : 0;
    seitenNummer_ = 0;
    seiten_.assign(1, TUebersicht());
    uebersicht_ = UebersichtsName(0);
    zellen_ = 1;
    // The first overview page is there from the start: a folder that does
    // not take it stops the run before any entry.
    UebersichtSchreiben(0, -1, 0);
    // Set only after page 0 was written: if that write throws, Eintrag and Beenden stay no-ops.
    laeuft_ = true;
}

void THTMLExport::UebersichtSchreiben(int nummer, int naechste, int letzte)
{
    Seite seite;
    // The whole page is written again each time, with its current cells and the navigation numbers
    // passed in.
    seite.Oeffnen(ordner_ + UebersichtsName(nummer));
    Kopf(seite);
    for (const QString& zelle : seiten_[size_t(nummer)].Zellen)
        seite.Zeile(zelle);
    Fuss(seite, seiten_[size_t(nummer)], nummer - 1, naechste, letzte);
    seite.Schliessen();
    Geschrieben(UebersichtsName(nummer));
}

void THTMLExport::Geschrieben(const QString& name)
{
    // Names are kept lower case in a set, so rewriting an overview page counts that file once;
    // Dateien is the number of distinct files.
    geschrieben_.insert(name.toLower());
    Dateien = int(geschrieben_.size());
}

void THTMLExport::WartendeBildSeiteSchreiben(const QString& naechste)
{
    if (!wartend_)
        return;
    // The held page is taken out before writing, so a failure cannot leave it pending for a second
    // write.
    const TBildSeite seite = *wartend_;
    wartend_.reset();
    try {
        BildSeite(seite, naechste);
        Geschrieben(seite.Name);
        // Only a written page becomes the next page's "<<" target; after a failure the chain links
        // past it.
        vorigeSeite_ = seite.Name;
    } catch (const EInOutError& fehler) {
        // A failed picture page counts as a skipped entry; its overview cell stays.
        Ueberspringen(seite.Pfad, fehler.Message);
    }
}

bool THTMLExport::Eintrag(uint32_t satz)
{
    if (!laeuft_)
        return false;
    // The walk goes in the entries' order: the one asked for is looked for
    // from the one expected next on.
    const auto gleich = [satz](const THTMLEintrag& e) { return e.Satz == satz; };
    // The search starts after the last entry handled, so an entry asked for twice or out of order
    // returns false.
    auto stelle = std::find_if(eintraege_.begin() + std::ptrdiff_t(naechster_), eintraege_.end(), gleich);
    if (stelle == eintraege_.end())
        return false;
    // Example: naechster_ 3 and the entry at index 5 marks indexes 3 and 4 as deleted and sets
    // naechster_ to 6.
    const size_t i = size_t(stelle - eintraege_.begin());
    // The entries the walk passed over were deleted by another program.
    for (size_t k = naechster_; k < i; ++k)
        Geloescht << eintraege_[k].Pfad;
    naechster_ = i + 1;
    if (Fortschritt)
        Fortschritt(int(i), int(eintraege_.size()));
    const QString pfad = stelle->Pfad;
    // Other types are reported and return false without a cell, so they take no place on an
    // overview page.
    if (stelle->Typ != u"1") {
        if (Meldung)
            Meldung(kHinweis, QStringLiteral("In dieser Version können nur JPG-Bilder ins HTML-Format exportiert werden!"),
                    150);
        return false;
    }
    // The picture name is fixed before any file is written, and the thumbnail, page and original
    // names all derive from it.
    const QString bild = BildName(pfad);
    const QString vorschau = u'_' + bild;
    const auto quelleLinux = WinToLinux(pfad);
    // The picture is copied only when its file exists; otherwise the entry is still exported with
    // its thumbnail.
    bool quelleDa = quelleLinux && QFileInfo(*quelleLinux).isFile();
    try {
        Vorschau(vorschau, pfad, quelleDa);
    } catch (const EInOutError& fehler) {
        // Without its thumbnail the entry has nothing to show.
        Ueberspringen(pfad, fehler.Message);
        return false;
    }
    Geschrieben(vorschau);
    const QString seitenName = SeitenName(bild);
    QString originalRef;
    if (quelleDa) {
        try {
            Kopieren(pfad, bild);
            // A failed scaling is only reported; the unscaled copy stays in the folder and is
            // used.
            if (e_.HauptbilderSkalieren && !ErzeugeGrossBild(Linux(bild), e_.HauptbilderBreite, e_.JPGQualitaet) && Meldung)
                Meldung(QStringLiteral("Error"),
                        QStringLiteral("Fehler beim Skalieren des Grossbildes ") + ordner_ + bild + QStringLiteral(" !"),
                        150);
            if (e_.OriginalAuchExportieren) {
                originalRef = QStringLiteral("original_") + bild;
                Kopieren(pfad, originalRef);
            }
            // The copies count once both are there: a failure removes them.
            Geschrieben(bild);
            if (!originalRef.isEmpty())
                Geschrieben(originalRef);
        } catch (const EInOutError& fehler) {
            // Shown by its thumbnail, as a missing picture is.
            Ueberspringen(pfad, fehler.Message);
            // Files of a failed copy are removed so a partial picture is not left behind; the
            // entry falls back to its thumbnail.
            for (const QString& datei : {bild, originalRef})
                if (!datei.isEmpty())
                    BildLoeschen(ordner_ + datei);
            originalRef.clear();
            quelleDa = false;
        }
    }
    // The overview page is full: now that this entry goes onto the next
    // one, it is written with its link to that page.
    if (e_.PicAnz > 0 && zellen_ > e_.PicAnz) {
        // Example with PicAnz 10: zellen_ is 11 when the 11th entry arrives, so page 0 is written
        // with a link to page 1 and the promised last page, and this entry starts page 1.
        UebersichtSchreiben(seitenNummer_, seitenNummer_ + 1, letzte_);
        ++seitenNummer_;
        seiten_.emplace_back();
        uebersicht_ = UebersichtsName(seitenNummer_);
        zellen_ = 1;
    }
    // A missing picture is shown by its thumbnail.
    const QString bildRef = quelleDa ? bild : vorschau;
    // The memo is read only when some page shows it.
    const bool notizNoetig = e_.LangbeschreibungInUebersicht || e_.LangbeschreibungInGrossanzeige;
    kurz_ = quelle_.Kurzbeschreibung();
    notiz_ = notizNoetig ? quelle_.Notiz() : QString();
    TUebersicht& seite = seiten_.back();
    // The cell links to the picture page when picture pages are made, else straight to the picture
    // or its thumbnail.
    seite.Zellen << Zelle(e_.BildInHTMLFormat ? seitenName : bildRef, vorschau);
    const QString beschreibungZelle =
        QStringLiteral("<td width=\"20%\"><div align=\"center\"><font size=\"1\" face=\"Arial, Helvetica, sans-serif\">");
    if (e_.KurzbeschreibungInUebersicht)
        seite.Kurz << beschreibungZelle + HTMLText(kurz_) + QStringLiteral("</font></div></td>");
    if (e_.LangbeschreibungInUebersicht)
        seite.Lang << beschreibungZelle + HTMLText(notiz_) + QStringLiteral("</font></div></td>");
    // Exportiert counts entries with a cell, including those shown only by their thumbnail.
    ++Exportiert;
    if (e_.BildInHTMLFormat) {
        // The picture page before this one gets its ">>" to this one; this
        // one waits for the next.
        WartendeBildSeiteSchreiben(seitenName);
        // The page held back knows its overview page and the page before; its ">>" is filled in by
        // the next entry or by Beenden.
        wartend_ = TBildSeite{seitenName, bild, bildRef, originalRef, kurz_, notiz_, uebersicht_, vorigeSeite_, pfad};
    }
    // zellen_ is the number of the next cell, so it exceeds PicAnz once the page holds PicAnz
    // cells.
    ++zellen_;
    return true;
}

void THTMLExport::Beenden(bool durchgelaufen)
{
    // A second call does nothing, so Ausfuehren's cleanup after a failure cannot write the pages
    // twice.
    if (!laeuft_)
        return;
    laeuft_ = false;
    // After a full walk, the entries after the last one reached were gone from the engine and are
    // reported as deleted.
    if (durchgelaufen)
        for (size_t k = naechster_; k < eintraege_.size(); ++k)
            Geloescht << eintraege_[k].Pfad;
    // The last picture page has no next one.
    WartendeBildSeiteSchreiben(QString());
    // The last overview page; the pages before it are written again when
    // their "Letzte Seite" named a page the run did not reach. Each is
    // written whatever the one before met; the first failure is raised.
    std::exception_ptr fehler;
    // Each write failure is caught so the remaining pages are still tried; only the first failure
    // is kept.
    const auto schreiben = [&](int nummer, int naechste, int letzte) {
        try {
            UebersichtSchreiben(nummer, naechste, letzte);
        } catch (...) {
            if (!fehler)
                fehler = std::current_exception();
        }
    };
    // The page reached last is the real last page and gets no next link.
    const int letzte = seitenNummer_;
    schreiben(letzte, -1, letzte);
    // Earlier pages were written with the promised letzte_; when fewer pages came out, each is
    // rewritten so "Letzte Seite" names a page that exists. Example: 3 pages promised, 2 reached,
    // so page 0 is rewritten to link to page 1.
    if (letzte < letzte_)
        for (int nummer = 0; nummer < letzte; ++nummer)
            schreiben(nummer, nummer + 1, letzte);
    // The first write failure is raised only after all pages were tried.
    if (fehler)
        std::rethrow_exception(fehler);
}

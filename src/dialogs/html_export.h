#pragma once
// The HTML gallery's page generator: turns the entries of an album (those
// that pass its current filter, in its current order) into a small static
// web gallery in one folder: overview pages "galvora.htm", "galvora1.htm",
// ... with a row of thumbnails each, one page per picture with navigation,
// picture copies (scaled down on request), thumbnails "_" + name and, on
// request, full-size copies "original_" + name. Only JPEG entries (type 1)
// are exported; every other entry is reported and skipped.
//
// Pages are Windows-1252 text with CR LF line ends. Every text that comes
// from an entry (short description, note, file names) is escaped for HTML,
// so no entry can break or inject into a page; characters Windows-1252
// cannot hold are written as numeric character references.
//
// The generator has no dialog: its settings come in THTMLExportEinstellungen
// (read from and written to the ini section "HTMLExport"), its entries
// through THTMLExportQuelle, its messages go to callbacks.

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TQKINI;
class TDbe;

struct THTMLExportEinstellungen {
    // Overview pages.
    bool OrgSize = true;                 // thumbnail cells without width and height
    QString Width = QStringLiteral("190");
    QString Height = QStringLiteral("140");
    bool KurzbeschreibungInAlt = false;  // title attribute and the target text
    bool KurzbeschreibungInUebersicht = false;
    bool LangbeschreibungInUebersicht = false;
    int TabellenRahmen = 0;
    int PicAnz = 5;                      // pictures per overview page, 0 = all on one
    bool BildImNeuenFenster = false;     // link target on the thumbnails
    QString Target = QStringLiteral("_blank");
    // Picture pages.
    bool BildInHTMLFormat = true;        // one page per picture
    bool HauptbilderSkalieren = true;
    int HauptbilderBreite = 800;         // limit of the longer side
    int JPGQualitaet = 75;
    bool KurzbeschreibungInGrossanzeige = false;
    bool LangbeschreibungInGrossanzeige = false;
    QString Grossanzeigeueberschrift = QStringLiteral("QV-Lumadex Fotogalerie");
    int GrafikRahmen = 0;
    int UeberschriftenRahmen = 0;
    bool OriginalAuchExportieren = false;

    // Section "HTMLExport" of the ini file, keys in their fixed order.
    void Lesen(TQKINI& ini);
    void Schreiben(TQKINI& ini) const;
};

// The head template of the overview pages as shipped, and the default that
// the dialog's "Default HTML-Code" button puts in.
QStringList HTMLKopfVorlage();
QStringList HTMLKopfStandard();

// An entry to export as known before the run: its record, its stored path
// (trimmed) and its type.
struct THTMLEintrag {
    uint32_t Satz = 0;
    QString Pfad;
    QString Typ;
};

// The entries to export.
class THTMLExportQuelle {
public:
    virtual ~THTMLExportQuelle() = default;
    // The entries that pass the album's filter, in its current order, with
    // their heads.
    virtual bool Sammeln(std::vector<THTMLEintrag>& eintraege) = 0;
    // Makes entry `satz` the current one; false when it cannot be reached.
    virtual bool Gehe(uint32_t satz) = 0;
    // Fields of the current entry (SHORTDESC trimmed).
    virtual QString Kurzbeschreibung() = 0;
    virtual QString Notiz() = 0;
    // The entry's thumbnail turned by its rotation; null when it has none.
    virtual QImage Vorschaubild() = 0;
};

// The album's entries through its engine companion (the fields are read
// from the companion's dataset, which stands on the current entry).
class TDbeHTMLExportQuelle : public THTMLExportQuelle {
public:
    explicit TDbeHTMLExportQuelle(TDbe* dbe) : dbe_(dbe) {}
    bool Sammeln(std::vector<THTMLEintrag>& eintraege) override;
    bool Gehe(uint32_t satz) override;
    QString Kurzbeschreibung() override;
    QString Notiz() override;
    QImage Vorschaubild() override;

private:
    TDbe* dbe_;
};

// One text for a page: &, <, >, " and ' as entities; line breaks as CR LF.
QString HTMLText(const QString& text);

// Scales the picture file down so that its longer side is at most limit,
// and saves it as JPEG with the quality (0: the library's default); a
// picture within the limit stays as it is. Halves round away from zero.
// False when the file could not be read or written.
bool ErzeugeGrossBild(const QString& linuxDatei, int limit, int qualitaet);
// The size a picture of w x h gets with that limit.
QSize GrossBildGroesse(int w, int h, int limit);

class THTMLExport {
public:
    // exportOrdner: Windows-form folder, ending in "\".
    THTMLExport(THTMLExportQuelle& quelle, const THTMLExportEinstellungen& einstellungen,
                const QString& exportOrdner, const QStringList& kopfVorlage);
    ~THTMLExport();
    THTMLExport(const THTMLExport&) = delete;
    THTMLExport& operator=(const THTMLExport&) = delete;

    // A timed message: caption, text, height.
    std::function<void(const QString& caption, const QString& text, int height)> Meldung;
    // Entry i of n is being exported (the dialog shows it in its caption).
    std::function<void(int i, int n)> Fortschritt;
    // Asked before each entry; true stops the run (Esc).
    std::function<bool()> Abbruch;

    // The export run over all entries of the source, walked in its order.
    // An overview page that cannot be written raises EInOutError; files
    // written so far stay. An entry whose picture cannot be copied is shown
    // by its thumbnail and counted; one whose thumbnail or page cannot be
    // written is left out and counted; the run goes on with the next.
    void Ausfuehren();

    // The same run in three parts, for a walk that the caller drives (the
    // dialog walks the album's shown entries by record number): Beginnen
    // writes the first overview page for these entries (empty until the end);
    // Eintrag exports the entry `satz`, which the source stands on (true: it
    // was exported, false: left out); Beenden writes what waits for the end
    // (the last picture page, the last overview page), on every way out.
    // `durchgelaufen`: the walk reached the end of the entries, so those it
    // never handed to Eintrag were deleted meanwhile. Each raises EInOutError
    // when an overview page cannot be written.
    //
    // Every link names a page that is written: an overview page is written
    // once the next entry is exported onto the page after it (or at the
    // end), a picture page once the next picture page is known (or at the
    // end), and when fewer overview pages were written than the entries
    // promised (entries another program deleted meanwhile, a stop) the pages
    // before the last are written again with their "Letzte Seite" on it.
    void Beginnen(const std::vector<THTMLEintrag>& eintraege);
    bool Eintrag(uint32_t satz);
    void Beenden(bool durchgelaufen = false);

    // What the last run did: the entries exported and the files written
    // (thumbnails, copies, picture pages, overview pages; each file once,
    // however often it was written), and what it skipped: the count and the
    // entries' paths.
    int Exportiert = 0;
    int Dateien = 0;
    int Uebersprungen = 0;
    QStringList UebersprungenNamen;
    // The entries the walk left out because another program deleted them
    // while the run went on (their paths); none of their files is written
    // and no page links them.
    QStringList Geloescht;

    // The picture name of an entry path in the export folder: the cleaned
    // last part of the path (never a way out of the folder), renamed
    // base + "_" + number + "." + suffix when it is taken, lower case.
    QString BildName(const QString& pfad) const;

private:
    struct Seite;
    // An overview page as it grows: its thumbnail cells and the cells of
    // its description rows.
    struct TUebersicht {
        QStringList Zellen;
        QStringList Kurz;
        QStringList Lang;
    };
    // A picture page waits for the next exported entry, whose page its ">>"
    // names; what it shows is kept until then.
    struct TBildSeite {
        QString Name;         // its file name
        QString Bild;         // the picture name
        QString BildRef;      // what it shows: the copy, or the thumbnail
        QString OriginalRef;  // the full-size copy, empty when none
        QString Kurz;
        QString Notiz;
        QString Uebersicht;   // the overview page its entry stands on ("home")
        QString Vorige;       // the picture page before, empty for the first
        QString Pfad;         // the entry's path, for a message
    };
    QString Linux(const QString& name) const;
    bool Vorhanden(const QString& name) const;
    bool NameBelegt(const QString& name) const;
    void Kopf(Seite& seite);
    void Fuss(Seite& seite, const TUebersicht& inhalt, int vorige, int naechste, int letzte);
    // Writes overview page `nummer` as it stands, with those links.
    void UebersichtSchreiben(int nummer, int naechste, int letzte);
    // Writes the waiting picture page with `naechste` as its next page
    // (empty: it has none); a page that cannot be written is counted as
    // skipped.
    void WartendeBildSeiteSchreiben(const QString& naechste);
    void BildSeite(const TBildSeite& seite, const QString& naechste);
    QString Zelle(const QString& link, const QString& vorschau) const;
    void Vorschau(const QString& vorschauName, const QString& quelle, bool quelleDa);
    void Kopieren(const QString& quelle, const QString& ziel);
    void Ueberspringen(const QString& pfad, const QString& grund);
    // Counts file `name` of the export folder as written.
    void Geschrieben(const QString& name);

    THTMLExportQuelle& quelle_;
    THTMLExportEinstellungen e_;
    QString ordner_;
    QStringList kopf_;
    // Run state.
    std::vector<THTMLEintrag> eintraege_;
    size_t naechster_ = 0;          // the index of the entry expected next
    bool laeuft_ = false;           // between Beginnen and Beenden
    std::vector<TUebersicht> seiten_;  // the overview pages so far
    int seitenNummer_ = 0;          // the page that grows
    int letzte_ = 0;                // the last page the entries promised
    int zellen_ = 1;
    QString uebersicht_;
    QString kurz_;
    QString notiz_;
    QString vorigeSeite_;           // the last picture page written
    std::optional<TBildSeite> wartend_;
    QSet<QString> geschrieben_;     // the files written, in lower case
};

#pragma once
// Albums of real size for the commands that write many entries: entries
// with thumbnails whose pictures lie in four folders ("Viele1\Viel_00001.jpg"
// ... "Viele4\Viel_10000.jpg", one block of entries per folder, as a scan
// adds them), written through the engine; and the checks of what a command
// left: every tag of an album's index file against the same tag built anew
// from the table, the records counted, the full-text entries counted.
//
// Used by bench/grosse_alben_bench.cpp and tests/mainwindow/grosse_alben_test.cpp.
// Every check answers with an error text, empty when all is well.

#include "platform/core/win_path.h"
#include "platform/dbf/cdx_file.h"
#include "platform/dbf/dbe.h"
#include "platform/fts/fts.h"
#include "shared/short_name.h"
#include "shared/utility_files.h"
#include "storage/dbf_routines.h"

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace grosse_alben {

inline constexpr int kOrdnerAnzahl = 4;
// After every 250th entry the album holds a deleted one (no row of the grid,
// no key in the tags, whose condition is ".not. deleted()").
inline constexpr int kGeloeschtNach = 250;

inline const char* const kWoerter[] = {"Sonne", "Meer", "Berge", "Familie", "Urlaub", "Garten", "Stadt", "Winter"};
inline const char* const kUrheber[] = {"Anna", "Bernd", "Carla", "Dieter", "Emil"};

// Picture n (1-based) of `anzahl` under `wurzel`: the folders take one block
// of pictures each.
inline std::filesystem::path BildDatei(const std::filesystem::path& wurzel, int n, int anzahl)
{
    const int jeOrdner = (anzahl + kOrdnerAnzahl - 1) / kOrdnerAnzahl;
    char name[32];
    std::snprintf(name, sizeof name, "Viel_%05d.jpg", n);
    return wurzel / ("Viele" + std::to_string(1 + (n - 1) / jeOrdner)) / name;
}

inline QSize BildGroesse(int n) { return {40 + n % 16, 30 + n % 8}; }

// Draws the `anzahl` pictures (small JPEGs of different sizes).
inline std::string BilderMalen(const std::filesystem::path& wurzel, int anzahl)
{
    for (int n = 1; n <= anzahl; ++n) {
        const std::filesystem::path datei = BildDatei(wurzel, n, anzahl);
        if (n == 1 || datei.parent_path() != BildDatei(wurzel, n - 1, anzahl).parent_path())
            std::filesystem::create_directories(datei.parent_path());
        QImage bild(BildGroesse(n), QImage::Format_RGB32);
        bild.fill(QColor::fromHsv(n * 37 % 360, 150 + n % 100, 200));
        QPainter(&bild).drawText(2, 20, QString::number(n));
        if (!bild.save(QString::fromStdString(datei.string()), "JPG", 80))
            return "Das Bild " + datei.string() + " konnte nicht geschrieben werden.";
    }
    return {};
}

// The thumbnail of entry n as the album keeps it: an 80 x 60 picture in 256
// colours as BMP (about 6 KB), one of sixteen.
inline const std::string& Vorschau(int n)
{
    static const std::array<std::string, 16> vorschauen = [] {
        std::array<std::string, 16> v;
        for (size_t i = 0; i < v.size(); ++i) {
            QImage bild(80, 60, QImage::Format_RGB32);
            bild.fill(QColor::fromHsv(int(i) * 22, 180, 160));
            QPainter(&bild).drawEllipse(10 + int(i), 5, 40, 40);
            QByteArray bytes;
            QBuffer puffer(&bytes);
            puffer.open(QIODevice::WriteOnly);
            bild.convertToFormat(QImage::Format_Indexed8).save(&puffer, "BMP");
            v[i] = bytes.toStdString();
        }
        return v;
    }();
    return vorschauen[size_t(n) % vorschauen.size()];
}

inline std::string KurzBeschreibung(int n)
{
    return "Viel " + std::to_string(n) + " " + kWoerter[n % 8];
}

// Appends `anzahl` entries (and after every kGeloeschtNach-th a deleted one)
// to the album table `dbf` (made by the program, no index yet) through the
// engine: exclusive, one commit at the end. The pictures are those of
// BilderMalen under `wurzel`. The stored sizes are not the files' sizes
// (100 000 + n), so "Größe der eingetragenen Bilder neu ermitteln" writes
// every entry.
inline std::string EintraegeSchreiben(const std::filesystem::path& dbf, const std::filesystem::path& wurzel,
                                      int anzahl)
{
    const uint16_t vorher = dbe_WorkArea(nullptr);
    if (dbe_Use(dbf.c_str(), "GROSS", DBE_EXCLUSIVE, DBE_TYPE_FOX) == 0)
        return dbf.string() + ": " + dbe_LastError();
    const QByteArray label = qktGetVolumeLabel("C").trimmed().toLatin1();
    const QByteArray kennung = qktGetVolumeId("C").trimmed().toLatin1();
    std::string fehler;
    const auto text = [&](const char* feld, const std::string& wert) {
        if (fehler.empty() && dbe_Replace(feld, DBE_REPL_TEXT, wert.c_str()) != 1)
            fehler = std::string(feld) + ": " + dbe_LastError();
    };
    for (int n = 1; n <= anzahl && fehler.empty(); ++n) {
        const std::filesystem::path datei = BildDatei(wurzel, n, anzahl);
        const QString pfad = LinuxToWin(QString::fromStdString(datei.string())).value_or(QString());
        if (dbe_AppendBlank() != 1)
            fehler = std::string("AppendBlank: ") + dbe_LastError();
        char zahl[16];
        text("SHORTDESC", KurzBeschreibung(n));
        text("OWNER", kUrheber[n % 5]);
        text("SERIE", std::string("S").append(std::to_string(n % 40)));
        text("QUELLE", std::string("Q").append(std::to_string(n % 12)));
        std::snprintf(zahl, sizeof zahl, "%02d", n % 20);
        text("PLAYLIST", zahl);
        std::snprintf(zahl, sizeof zahl, "%03d", n % 5 * 20);
        text("QUALITAET", zahl);
        std::snprintf(zahl, sizeof zahl, "%03d", n % 7 * 10);
        text("MOTIV", zahl);
        text("RESERVE1", std::string("R").append(std::to_string(n % 100)));
        text("RESERVE2", std::string("r ") + kWoerter[n % 3]);
        text("DATEI", datei.filename().string());
        text("PFAD", pfad.toStdString());
        text("SHORTNAME", StringToCRC32(pfad).toStdString());
        text("LABEL", label.toStdString());
        text("LABELKENNU", kennung.toStdString());
        text("TYPE", "1");
        const double bytes = 100000.0 + n;
        const int32_t breite = BildGroesse(n).width(), hoehe = BildGroesse(n).height();
        const char markiert = n % 3 ? 'T' : 'F', anywhere = n % 5 ? 'F' : 'T', privat = n % 4 ? 'F' : 'T';
        const char zugriff = 'T';
        const std::string aufnahme = QDate(2015, 1, 1).addDays(n % 3000).toString("yyyyMMdd").toStdString();
        const std::string dateiDatum = QDate(2020, 6, 1).addDays(n % 1500).toString("yyyyMMdd").toStdString();
        if (fehler.empty() &&
            (dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes) != 1 || dbe_Replace("BREITE", DBE_REPL_LONG, &breite) != 1 ||
             dbe_Replace("HOEHE", DBE_REPL_LONG, &hoehe) != 1 ||
             dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &markiert) != 1 ||
             dbe_Replace("ANYWHERE", DBE_REPL_LOGICAL, &anywhere) != 1 ||
             dbe_Replace("PRIVAT", DBE_REPL_LOGICAL, &privat) != 1 ||
             dbe_Replace("ZUGRIFF", DBE_REPL_LOGICAL, &zugriff) != 1 ||
             dbe_Replace("AUFNDATUM", DBE_REPL_DTOS, aufnahme.c_str()) != 1 ||
             dbe_Replace("FILEDATE", DBE_REPL_DTOS, dateiDatum.c_str()) != 1))
            fehler = std::string("Felder: ") + dbe_LastError();
        if (fehler.empty() && n % 10 == 0) {
            const std::string notiz = "Notiz zu Viel " + std::to_string(n) + ": am " + kWoerter[n % 8] + ".";
            if (dbe_ReplaceBlob("NOTIZ", notiz.data(), uint32_t(notiz.size()), 0) != 1)
                fehler = std::string("NOTIZ: ") + dbe_LastError();
        }
        const std::string& vorschau = Vorschau(n);
        if (fehler.empty() && dbe_ReplaceBlob("VORSCHAU", vorschau.data(), uint32_t(vorschau.size()), 1) != 1)
            fehler = std::string("VORSCHAU: ") + dbe_LastError();
        if (fehler.empty() && n % kGeloeschtNach == 0) {
            if (dbe_AppendBlank() != 1 || dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "Geloescht") != 1 ||
                dbe_Replace("PFAD", DBE_REPL_TEXT, "C:\\weg\\Geloescht.jpg") != 1 || dbe_Delete() != 1)
                fehler = std::string("gelöschter Eintrag: ") + dbe_LastError();
        }
    }
    if (fehler.empty() && dbe_Commit() != 1)
        fehler = std::string("Commit: ") + dbe_LastError();
    dbe_Close();
    dbe_Select(vorher);
    return fehler.empty() ? std::string() : dbf.string() + ", " + fehler;
}

// The files of an album (its name with any extension, any letter case).
inline std::vector<std::filesystem::path> AlbumDateien(const std::filesystem::path& dbf)
{
    std::vector<std::filesystem::path> dateien;
    const QString stamm = QString::fromStdString(dbf.stem().string());
    for (const auto& e : std::filesystem::directory_iterator(dbf.parent_path()))
        if (e.is_regular_file() &&
            QString::fromStdString(e.path().stem().string()).compare(stamm, Qt::CaseInsensitive) == 0)
            dateien.push_back(e.path());
    return dateien;
}

// The file beside `dbf` with extension `endung` ("CDX"), in whatever case
// it was written; the upper-case name when there is none.
inline std::filesystem::path Nebendatei(const std::filesystem::path& dbf, const std::string& endung)
{
    for (const std::filesystem::path& p : AlbumDateien(dbf))
        if (QString::fromStdString(p.extension().string()).compare("." + QString::fromStdString(endung),
                                                                   Qt::CaseInsensitive) == 0)
            return p;
    return std::filesystem::path(dbf).replace_extension(endung);
}

// One tag as its index file holds it: the entries in their order, each the
// key in its stored form and the record number.
struct TTagStand {
    std::string Name, Schluessel, Bedingung;
    std::vector<std::pair<std::string, uint32_t>> Eintraege;
};

// Reads every tag of an index file, after the check of its whole structure
// (levels, sibling links, keys in order, pages used once).
inline std::string TagsLesen(const std::filesystem::path& cdx, std::vector<TTagStand>& tags)
{
    tags.clear();
    try {
        const auto datei = dbfcdx::CdxFile::Open(cdx.string(), true,
                                                 dbfcdx::CdxCollation::FromBytes(Sortiertabelle().data()));
        datei->Verify();
        for (size_t i = 0; i < datei->TagCount(); ++i) {
            dbfcdx::CdxTag& tag = datei->Tag(i);
            if (tag.NeedsRebuild())
                return "der Index " + tag.Name() + " muss neu aufgebaut werden: " + tag.RebuildReason();
            TTagStand stand{tag.Name(), tag.KeyExpression(), tag.ForExpression(), {}};
            dbfcdx::CdxCursor cursor;
            if (tag.First(cursor))
                tag.Scan(cursor, [&stand](std::string_view key, uint32_t satz) {
                    stand.Eintraege.emplace_back(std::string(key), satz);
                    return true;
                });
            if (stand.Eintraege.size() != tag.Count())
                return "der Index " + tag.Name() + " zählt " + std::to_string(tag.Count()) + " Schlüssel, der Gang " +
                       std::to_string(stand.Eintraege.size());
            tags.push_back(std::move(stand));
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

inline std::string Hex(std::string_view bytes)
{
    static const char* ziffern = "0123456789abcdef";
    std::string aus;
    for (unsigned char c : bytes) {
        aus += ziffern[c >> 4];
        aus += ziffern[c & 15];
    }
    while (aus.size() >= 2 && aus.compare(aus.size() - 2, 2, "20") == 0)
        aus.resize(aus.size() - 2);
    return aus;
}

// What a comparison of an album's index with its rebuild found.
struct TTagVergleich {
    std::string Fehler;      // empty: every tag agrees
    size_t Tags = 0;
    size_t Schluessel = 0;   // in all tags together
};

// Every tag of the album `dbf` (its .CDX, read from outside after its
// structure is checked) against the same tag built anew from the table: the
// album's files are copied into `arbeitsOrdner`, the copy is opened alone
// and its index rebuilt by the engine, and both are walked entry by entry
// (key bytes and record number). The album must be closed.
inline TTagVergleich TagsVergleichen(const std::filesystem::path& dbf, const std::filesystem::path& arbeitsOrdner)
{
    TTagVergleich v;
    const std::string name = dbf.filename().string();
    std::vector<TTagStand> ist, soll;
    if (std::string f = TagsLesen(Nebendatei(dbf, "CDX"), ist); !f.empty()) {
        v.Fehler = name + ": " + f;
        return v;
    }
    std::error_code ec;
    std::filesystem::remove_all(arbeitsOrdner, ec);
    std::filesystem::create_directories(arbeitsOrdner);
    for (const std::filesystem::path& p : AlbumDateien(dbf)) {
        const std::string endung = QString::fromStdString(p.extension().string()).toUpper().toStdString();
        if (endung == ".DBF" || endung == ".FPT" || endung == ".CDX")
            std::filesystem::copy_file(p, arbeitsOrdner / p.filename());
    }
    const std::filesystem::path kopie = arbeitsOrdner / dbf.filename();
    const uint16_t vorher = dbe_WorkArea(nullptr);
    if (dbe_Use(kopie.c_str(), "NEUBAU", DBE_EXCLUSIVE, DBE_TYPE_FOX) == 0) {
        v.Fehler = name + ": die Kopie öffnet nicht: " + dbe_LastError();
        dbe_Select(vorher);
        return v;
    }
    const int neu = dbe_Reindex();
    const std::string neuFehler = neu == 1 ? std::string() : dbe_LastError();
    dbe_Close();
    dbe_Select(vorher);
    if (neu != 1) {
        v.Fehler = name + ": der Index der Kopie ließ sich nicht neu aufbauen: " + neuFehler;
        return v;
    }
    if (std::string f = TagsLesen(Nebendatei(kopie, "CDX"), soll); !f.empty()) {
        v.Fehler = name + ", neu aufgebaut: " + f;
        return v;
    }
    if (ist.size() != soll.size()) {
        v.Fehler = name + ": " + std::to_string(ist.size()) + " Tags, neu aufgebaut " + std::to_string(soll.size());
        return v;
    }
    for (size_t t = 0; t < ist.size(); ++t) {
        const TTagStand& a = ist[t];
        const TTagStand& b = soll[t];
        v.Schluessel += a.Eintraege.size();
        if (a.Name != b.Name || a.Schluessel != b.Schluessel || a.Bedingung != b.Bedingung) {
            v.Fehler = name + ": Tag " + std::to_string(t + 1) + " ist " + a.Name + " (" + a.Schluessel + ") neu " +
                       b.Name + " (" + b.Schluessel + ")";
            return v;
        }
        const auto [ai, bi] = std::mismatch(a.Eintraege.begin(), a.Eintraege.end(), b.Eintraege.begin(),
                                            b.Eintraege.end());
        if (ai != a.Eintraege.end() || bi != b.Eintraege.end()) {
            const size_t stelle = size_t(ai - a.Eintraege.begin());
            const auto zeige = [](const std::vector<std::pair<std::string, uint32_t>>& e, size_t i) {
                return i < e.size() ? "Satz " + std::to_string(e[i].second) + " mit Schlüssel '" + Hex(e[i].first) + "'"
                                    : std::string("das Ende");
            };
            v.Fehler = name + ": Tag " + a.Name + " hält " + std::to_string(a.Eintraege.size()) +
                       " Schlüssel, neu aufgebaut " + std::to_string(b.Eintraege.size()) + "; an Stelle " +
                       std::to_string(stelle + 1) + " steht " + zeige(a.Eintraege, stelle) + ", neu aufgebaut " +
                       zeige(b.Eintraege, stelle);
            return v;
        }
    }
    v.Tags = ist.size();
    std::filesystem::remove_all(arbeitsOrdner, ec);
    return v;
}

// The records of an album table: all of them, and those not deleted.
struct TSaetze {
    uint32_t Alle = 0;
    uint32_t Lebend = 0;
    std::string Fehler;
};

inline TSaetze SaetzeZaehlen(const std::filesystem::path& dbf)
{
    TSaetze s;
    const uint16_t vorher = dbe_WorkArea(nullptr);
    if (dbe_Use(dbf.c_str(), "ZAEHLEN", DBE_SHARED, DBE_TYPE_FOX) == 0) {
        s.Fehler = dbf.filename().string() + ": " + dbe_LastError();
        dbe_Select(vorher);
        return s;
    }
    dbe_SetOrder(0);
    s.Alle = dbe_RecCount();
    for (uint32_t n = 1; n <= s.Alle; ++n) {
        if (dbe_Go(n) != 1) {
            s.Fehler = dbf.filename().string() + ", Satz " + std::to_string(n) + ": " + dbe_LastError();
            break;
        }
        s.Lebend += dbe_Deleted() ? 0 : 1;
    }
    dbe_Close();
    dbe_Select(vorher);
    return s;
}

// One record as read back.
struct TEintrag {
    bool Geloescht = false;
    std::string Kurz, Pfad, ShortName, Notiz, Vorschau;
    double Bytes = 0;
};

// The memo `feld` of the engine's current record, zero bytes included.
inline std::string Memo(const char* feld)
{
    const long laenge = dbe_GetBlobLength(feld);
    char* memo = laenge > 0 ? dbe_GetMemo(feld, 0) : nullptr;
    if (!memo)
        return {};
    std::string bytes(memo, size_t(laenge));
    dbe_MemDealloc(memo);
    return bytes;
}

// Every record of an album in record order, read in an area of its own.
inline std::vector<TEintrag> EintraegeLesen(const std::filesystem::path& dbf, std::string& fehler)
{
    std::vector<TEintrag> eintraege;
    const uint16_t vorher = dbe_WorkArea(nullptr);
    if (dbe_Use(dbf.c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX) == 0) {
        fehler = dbf.filename().string() + ": " + dbe_LastError();
        dbe_Select(vorher);
        return eintraege;
    }
    dbe_SetOrder(0);
    const uint32_t saetze = dbe_RecCount();
    eintraege.reserve(saetze);
    for (uint32_t n = 1; n <= saetze; ++n) {
        if (dbe_Go(n) != 1) {
            fehler = dbf.filename().string() + ", Satz " + std::to_string(n) + ": " + dbe_LastError();
            break;
        }
        TEintrag e;
        e.Geloescht = dbe_Deleted() != 0;
        e.Kurz = dbe_GetTrimString("SHORTDESC");
        e.Pfad = dbe_GetTrimString("PFAD");
        e.ShortName = dbe_GetTrimString("SHORTNAME");
        e.Bytes = QString::fromLatin1(dbe_GetTrimString("BYTES")).toDouble();
        e.Notiz = Memo("NOTIZ");
        e.Vorschau = Memo("VORSCHAU");
        eintraege.push_back(std::move(e));
    }
    dbe_Close();
    dbe_Select(vorher);
    return eintraege;
}

// The target of a copy holds exactly the entries `quelle` not deleted in
// it, none deleted, each whole (path, note, thumbnail), in any order; the
// short descriptions are unique in the source. `mitVorschau`: thumbnails
// were to go along.
inline std::string KopieGleich(const std::vector<TEintrag>& quelle, const std::vector<TEintrag>& ziel,
                               bool mitVorschau = true)
{
    std::map<std::string, const TEintrag*> nachKurz;
    for (const TEintrag& e : quelle)
        if (!e.Geloescht)
            nachKurz[e.Kurz] = &e;
    size_t lebend = 0;
    for (size_t i = 0; i < ziel.size(); ++i) {
        const TEintrag& z = ziel[i];
        const std::string satz = "Satz " + std::to_string(i + 1) + " (" + z.Kurz + ")";
        if (z.Geloescht)
            return satz + " ist gelöscht";
        ++lebend;
        const auto q = nachKurz.find(z.Kurz);
        if (q == nachKurz.end())
            return satz + ": kein solcher Eintrag in der Quelle, oder doppelt";
        if (z.Pfad != q->second->Pfad || z.Notiz != q->second->Notiz)
            return satz + ": Pfad oder Notiz anders als in der Quelle";
        if (mitVorschau && z.Vorschau != q->second->Vorschau)
            return satz + ": Vorschaubild anders als in der Quelle (" + std::to_string(z.Vorschau.size()) + " statt " +
                   std::to_string(q->second->Vorschau.size()) + " Bytes)";
        nachKurz.erase(q);
    }
    if (!nachKurz.empty())
        return std::to_string(nachKurz.size()) + " Einträge der Quelle fehlen, z. B. " + nachKurz.begin()->first +
               " (" + std::to_string(lebend) + " kopiert)";
    return {};
}

// The number of entries of a full-text index file (negative: its error).
inline int VolltextEintraege(const std::filesystem::path& ia)
{
    const int handle = FtsOpen(ia.c_str(), 20, 0);
    if (handle <= 0)
        return handle;
    const int eintraege = FtsNumRecs(handle);
    FtsClose(handle);
    return eintraege;
}

}  // namespace grosse_alben

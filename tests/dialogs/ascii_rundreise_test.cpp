// The ASCII export and the import of the same album, nothing edited in
// between, as a user does it: the album shown in natural order, in a tag's
// order or with a filter, deleted entries among the records; exported, then
// imported from the first shown entry. The album afterwards is the album
// before: every record byte for byte as read from the file, no deleted
// entry live again, no entry appended, and python3-dbfread reads the same
// records (with their notes and thumbnails) as before. The question before
// the import counts what then happens.

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "album/album_record.h"
#include "ascii_fixture.h"
#include "grosse_alben.h"
#include "import_album.h"
#include "dialogs/ascii_export.h"
#include "dialogs/ascii_import.h"

namespace {

// What python3-dbfread reads of the album: each live record, then each
// deleted one, in record order, with its texts, its mark and the digests of
// its note and thumbnail.
const char* kDbfLesen = R"PY(
import sys, hashlib
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')
def memo(v):
    if v is None:
        return '-'
    if isinstance(v, str):
        v = v.encode('cp1252')
    return '%d:%s' % (len(v), hashlib.md5(v).hexdigest()[:12])
for art, saetze in (('L', t), ('D', t.deleted)):
    for r in saetze:
        print('\t'.join([art, r['SHORTDESC'], r['PFAD'], r['LABELKENNU'], str(r['MARKIERT']), str(r['BYTES']),
                         str(r['AUFNDATUM']), memo(r['NOTIZ']), memo(r['VORSCHAU'])]))
)PY";

enum class TSicht { Natuerlich, Tag, Filter };

struct TRundreise {
    const char* Name;
    TSicht Sicht;
    std::set<int> Geloescht;  // the deleted records
    // Records 5 and 6 are entries of the pictures of records 1 and 4 (same
    // path and medium, so the same memo file name), with notes of their own.
    bool Doppelt;
    // The question before the import.
    const char* Frage;
    // The closing message.
    const char* Meldung;
};

void PrintTo(const TRundreise& r, std::ostream* os) { *os << r.Name; }

// Six entries; the short descriptions sort the other way round than the
// records stand, so the tag's order is not the natural one. Entries 2 and 5
// are not marked (the filter "MARKIERT" hides them); all but the first have
// a note.
constexpr int kEintraege = 6;
const char* const kKurz[kEintraege] = {"Zebra Bild1", "Wal Bild2",   "Tiger Bild3",
                                       "Reh Bild4",   "Luchs Bild5", "Fuchs Bild6"};

class AsciiRundreiseBasis : public AsciiAlbumTest {
protected:
    // Exports the album and imports the export from its first entry, as a
    // user does (the export leaves the album in natural order), then closes
    // the album; gives the number of entries imported. `antworten` has the
    // import's question and messages.
    int ExportUndImport(TImportAlbum& album, TImportAntworten& antworten)
    {
        {
            TImportAntworten exportAntworten;
            TBilderAsciiExport x(&album.Dbe(), Out());
            EXPECT_TRUE(x.SchreibeText()) << exportAntworten.Text();
        }
        album.Dbe().GoTop();
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        const int importiert = imp.Ausfuehren(Out() + "Bilder.TXT");
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
        return importiert;
    }
};

class AsciiRundreiseTest : public AsciiRundreiseBasis, public ::testing::WithParamInterface<TRundreise> {
protected:
    void AlbumMachen(const std::set<int>& geloescht, bool doppelt)
    {
        std::vector<TTestEintrag> eintraege;
        for (int n = 1; n <= kEintraege; ++n) {
            TTestEintrag e;
            const int bild = doppelt && n == 5 ? 1 : doppelt && n == 6 ? 4 : n;
            e.Pfad = QStringLiteral("C:\\Bilder\\Bild%1.jpg").arg(bild);
            e.Kurz = kKurz[n - 1];
            if (n > 1)
                e.Notiz = QStringLiteral("Notiz zu Bild%1: Grüße\r\nzweite Zeile").arg(n);
            e.Vorschau = DrawPicture(Linux("vorschau") + QStringLiteral("/%1.bmp").arg(n), 20 + n, 16,
                                     QColor::fromHsv(n * 50, 200, 200));
            eintraege.push_back(e);
        }
        MakeAlbum("ALBUM.DBF", eintraege);
        const uint16_t area = dbe_Use((dir / "ALBUM.DBF").c_str(), "AENDERN", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        ASSERT_NE(area, 0) << dbe_LastError();
        for (int n : {2, 5}) {
            const char nein = 'F';
            ASSERT_EQ(dbe_Go(uint32_t(n)), 1);
            ASSERT_EQ(dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &nein), 1);
        }
        for (int n : geloescht) {
            ASSERT_EQ(dbe_Go(uint32_t(n)), 1);
            ASSERT_EQ(dbe_Delete(), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
    }

    // What dbfread reads of the album.
    std::string DbfRead()
    {
        lxtest::WriteFile(dir / "lesen.py", kDbfLesen);
        QProcess p;
        p.start("/usr/bin/python3", {Linux("lesen.py"), Linux("ALBUM.DBF")});
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput().toStdString();
    }
};

}  // namespace

TEST_P(AsciiRundreiseTest, ARoundTripOfAnUnchangedAlbumChangesNothing)
{
    const TRundreise& fall = GetParam();
    AlbumMachen(fall.Geloescht, fall.Doppelt);
    const std::vector<QByteArray> vorher = RohSaetze(dir / "ALBUM.DBF");
    ASSERT_EQ(vorher.size(), size_t(kEintraege));
    const std::string gelesenVorher = DbfRead();

    TImportAlbum album(dir.path());
    album.Oeffnen(WinDir(), "ALBUM.DBF");
    ASSERT_TRUE(album.Bereich().IndexNeuAufbauen(kAlbumTags));
    TDbe& dbe = album.Dbe();
    switch (fall.Sicht) {
    case TSicht::Natuerlich:
        dbe.SetOrder(0);
        break;
    case TSicht::Tag: {
        TAlbumBereich bereich(album.Bereich().Tabelle());
        ASSERT_STREQ(dbe_TagName(6), "SHORTDESC");
        ASSERT_EQ(dbe.SetOrder(6), 0);
        break;
    }
    case TSicht::Filter: {
        {
            TAlbumBereich bereich(album.Bereich().Tabelle());
            ASSERT_EQ(dbe_Query("MARKIERT"), 1);
        }
        album.teile.tabelle.Refresh();
        break;
    }
    }
    dbe.GoTop();
    // The rows as the grid shows them.
    std::vector<uint32_t> zeilen;
    for (dbe.GoTop(); !dbe.Eof(); dbe.Skip(1))
        zeilen.push_back(dbe.RecNo());
    std::vector<uint32_t> erwartet;
    for (int n = 1; n <= kEintraege; ++n)
        if (!fall.Geloescht.count(n) && (fall.Sicht != TSicht::Filter || (n != 2 && n != 5)))
            erwartet.push_back(uint32_t(n));
    if (fall.Sicht == TSicht::Tag)
        std::reverse(erwartet.begin(), erwartet.end());
    ASSERT_EQ(zeilen, erwartet);

    TImportAntworten antworten;
    ExportUndImport(album, antworten);
    EXPECT_EQ(antworten.Frage, fall.Frage);
    EXPECT_EQ(antworten.Texte, QStringList{fall.Meldung});
    // The export's lines in record order, whatever order the grid showed:
    // each record the album presents, a deleted one with the mark.
    QFile text(*WinToLinux(Out() + "Bilder.TXT"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QStringList zeilenAnfang, zeilenSoll;
    for (const QByteArray& zeile : text.readAll().split('\n'))
        if (!zeile.isEmpty())
            zeilenAnfang << Win1252Decode(zeile.left(zeile.indexOf(';'))) +
                                (zeile.endsWith(";*GEL\xD6SCHT*;\r") ? " (gelöscht)" : "");
    for (int n = 1; n <= kEintraege; ++n)
        if (fall.Sicht != TSicht::Filter || (n != 2 && n != 5))
            zeilenSoll << QString(kKurz[n - 1]) + (fall.Geloescht.count(n) ? " (gelöscht)" : "");
    EXPECT_EQ(zeilenAnfang, zeilenSoll);

    const std::vector<QByteArray> nachher = RohSaetze(dir / "ALBUM.DBF");
    ASSERT_EQ(nachher.size(), vorher.size());
    for (size_t i = 0; i < vorher.size(); ++i)
        EXPECT_EQ(nachher[i], vorher[i]) << "Satz " << i + 1;
    EXPECT_EQ(DbfRead(), gelesenVorher);
}

INSTANTIATE_TEST_SUITE_P(
    Sichten, AsciiRundreiseTest,
    ::testing::Values(
        TRundreise{"NatuerlichEinGeloeschter", TSicht::Natuerlich, {3}, false,
                   "Die Importdatei hat 6 Zeilen: 5 Einträge werden überschrieben, 0 werden angefügt, 1 Zeile eines gelöschten Eintrags wird übergangen. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 1 \"Zebra Bild1\". Fortfahren?",
                   "DatenImport abgeschlossen ! 1 Zeile eines gelöschten Eintrags wurde übergangen."},
        TRundreise{"NatuerlichErsterUndLetzterGeloescht", TSicht::Natuerlich, {1, 3, 6}, false,
                   "Die Importdatei hat 6 Zeilen: 3 Einträge werden überschrieben, 0 werden angefügt, 3 Zeilen gelöschter Einträge werden übergangen. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 2 an Satz Nr. 2 \"Wal Bild2\". Fortfahren?",
                   "DatenImport abgeschlossen ! 3 Zeilen gelöschter Einträge wurden übergangen."},
        TRundreise{"TagEinGeloeschter", TSicht::Tag, {3}, false,
                   "Die Importdatei hat 6 Zeilen: 5 Einträge werden überschrieben, 0 werden angefügt, 1 Zeile eines gelöschten Eintrags wird übergangen. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 1 \"Zebra Bild1\". Fortfahren?",
                   "DatenImport abgeschlossen ! 1 Zeile eines gelöschten Eintrags wurde übergangen."},
        TRundreise{"TagErsterUndLetzterGeloescht", TSicht::Tag, {1, 3, 6}, false,
                   "Die Importdatei hat 6 Zeilen: 3 Einträge werden überschrieben, 0 werden angefügt, 3 Zeilen gelöschter Einträge werden übergangen. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 2 an Satz Nr. 2 \"Wal Bild2\". Fortfahren?",
                   "DatenImport abgeschlossen ! 3 Zeilen gelöschter Einträge wurden übergangen."},
        TRundreise{"TagOhneGeloeschte", TSicht::Tag, {}, false,
                   "Die Importdatei hat 6 Zeilen: 6 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 1 \"Zebra Bild1\". Fortfahren?",
                   "DatenImport abgeschlossen !"},
        // The deleted records' notes stand for no entry's.
        TRundreise{"GeloeschteDoppelteVonEintraegen", TSicht::Natuerlich, {5, 6}, true,
                   "Die Importdatei hat 6 Zeilen: 4 Einträge werden überschrieben, 0 werden angefügt, 2 Zeilen gelöschter Einträge werden übergangen. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 1 \"Zebra Bild1\". Fortfahren?",
                   "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen."},
        TRundreise{"FilterEinGeloeschter", TSicht::Filter, {3}, false,
                   "Die Importdatei hat 4 Zeilen: 3 Einträge werden überschrieben, 0 werden angefügt, 1 Zeile eines gelöschten Eintrags wird übergangen. Jede Zeile geht an den angezeigten "
                   "Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 1 \"Zebra Bild1\". Fortfahren?",
                   "DatenImport abgeschlossen ! 1 Zeile eines gelöschten Eintrags wurde übergangen."}),
    [](const ::testing::TestParamInfo<TRundreise>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// At real size: 10 000 entries with thumbnails and 40 deleted records among
// them, the album open with its 43 tags, in natural order.
// ---------------------------------------------------------------------------

namespace {

namespace ga = grosse_alben;

constexpr int kGross = 10000;

class AsciiRundreiseGrossTest : public AsciiRundreiseBasis {};

// A file's bytes.
QByteArray DateiBytes(const std::filesystem::path& datei)
{
    QFile f(QString::fromStdString(datei.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << datei;
    return f.readAll();
}

}  // namespace

// Exported, then imported from the first entry: the question counts 10 000
// entries overwritten and the 40 deleted records' lines passed over; the
// table, its memo file and its index file are the same bytes afterwards, so
// no deleted entry comes back and no entry takes another's line, note or
// thumbnail; every tag agrees with a rebuild.
TEST_F(AsciiRundreiseGrossTest, TenThousandEntriesWithDeletedRecordsComeBackAsTheyWere)
{
    const std::filesystem::path dbf = dir / "GROSS.DBF";
    MakeAlbum("GROSS.DBF", {});
    ASSERT_EQ(ga::EintraegeSchreiben(dbf, dir / "Bilder", kGross), "");
    const uint32_t geloescht = kGross / ga::kGeloeschtNach;
    std::map<std::string, QByteArray> vorher;
    {
        TImportAlbum album(dir.path());
        album.Oeffnen(WinDir(), "GROSS.DBF");
        ASSERT_TRUE(album.Bereich().IndexNeuAufbauen(kAlbumTags));
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
    }
    for (const char* endung : {"DBF", "FPT", "CDX"})
        vorher[endung] = DateiBytes(ga::Nebendatei(dbf, endung));
    const std::vector<QByteArray> saetzeVorher = RohSaetze(dbf);
    ASSERT_EQ(saetzeVorher.size(), size_t(kGross + geloescht));

    TImportAlbum album(dir.path());
    album.Oeffnen(WinDir(), "GROSS.DBF");
    album.Dbe().SetOrder(0);
    TImportAntworten antworten;
    EXPECT_EQ(ExportUndImport(album, antworten), kGross);
    EXPECT_EQ(antworten.Frage, FrageNachBild(kGross + geloescht, kGross, 0, geloescht,
                                             ("1 \"" + ga::KurzBeschreibung(1) + "\"").c_str()));
    EXPECT_EQ(antworten.Texte,
              QStringList{QStringLiteral("DatenImport abgeschlossen ! %1 Zeilen gelöschter Einträge wurden übergangen.")
                              .arg(geloescht)});

    // Record by record: none changed, no deleted one live again.
    const std::vector<QByteArray> saetzeNachher = RohSaetze(dbf);
    ASSERT_EQ(saetzeNachher.size(), saetzeVorher.size());
    size_t anders = 0, wiederDa = 0;
    for (size_t i = 0; i < saetzeVorher.size(); ++i) {
        anders += saetzeNachher[i] != saetzeVorher[i] ? 1 : 0;
        wiederDa += saetzeVorher[i].startsWith('*') && !saetzeNachher[i].startsWith('*') ? 1 : 0;
    }
    EXPECT_EQ(anders, 0u);
    EXPECT_EQ(wiederDa, 0u);
    for (const char* endung : {"DBF", "FPT", "CDX"})
        EXPECT_TRUE(DateiBytes(ga::Nebendatei(dbf, endung)) == vorher[endung]) << endung;
    const ga::TTagVergleich tags = ga::TagsVergleichen(dbf, dir / "pruef");
    EXPECT_EQ(tags.Fehler, "");
    EXPECT_EQ(tags.Tags, size_t(kAlbumTags.size()));
}

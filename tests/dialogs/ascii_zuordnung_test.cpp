// Which line of an ASCII import goes to which entry, whenever the file and
// the album are out of step: the grid sorted by "Beschreibung" and on its
// first row, a filter at the export and none at the import, another copy of
// the program (a process of its own) deleting or recalling an entry between
// export and import, a file exported with no marks for deleted records, an
// import from the third entry, two entries of one picture with different
// notes (or one without), a changed line and a new picture, two entries of
// one picture whose file was exported under a filter or edited (a line
// removed, two lines swapped, both lines changed), an entry's memo file
// edited or gone; each kind of field list that names the picture (with
// PFAD and LABELKENNU, PFAD without LABELKENNU, DATEI and SHORTNAME without
// PFAD); and the files that cannot be matched to the album (a line of an
// entry the grid does not show, a deleted entry whose line has other
// values, a file that names no picture, a changed line with two entries of
// its picture left, a line added for a picture whose entries have theirs,
// two changed lines of one picture where an entry is hidden or the file is
// sorted, or that nothing in the file tells apart: they stand together and
// the list has no NOTIZ). A list that names no picture: from another row,
// the first line removed, a filtered export, a changed line (its neighbours'
// lines leave one entry for it), and the files it cannot take (a new line, a
// line copied over another's, a changed line a filtered export leaves two
// entries for). Each run changes no record that it should not: the records are
// compared byte for byte as they stand in the table file and as
// python3-dbfread reads them (with their notes and thumbnails), and the
// table, memo and index files of a round trip that changes nothing are the
// same bytes afterwards, and a changed record keeps its note and thumbnail.
// Once more at real size: 10 000 entries, sorted by "Beschreibung",
// imported from a row in the middle, with every field and without a picture.

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "album/album_record.h"
#include "album_halter.h"
#include "ascii_fixture.h"
#include "grosse_alben.h"
#include "import_album.h"
#include "dialogs/ascii_export.h"
#include "dialogs/ascii_import.h"

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;

QByteArray Md5(const std::filesystem::path& datei)
{
    QFile f(QString::fromStdString(datei.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << datei;
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

// What python3-dbfread reads of each record, live and deleted, by the
// record's own number kept in RESERVE1: its mark, its texts and the digests
// of its note and thumbnail.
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
zeilen = []
for art, saetze in (('L', t), ('D', t.deleted)):
    for r in saetze:
        zeilen.append('\t'.join([r['RESERVE1'], art, r['SHORTDESC'], r['PFAD'], r['LABELKENNU'], str(r['MARKIERT']),
                                 str(r['BYTES']), str(r['AUFNDATUM']), memo(r['NOTIZ']), memo(r['VORSCHAU'])]))
for z in sorted(zeilen):
    print(z)
)PY";

// Ten entries of fruit pictures; the descriptions sort otherwise than the
// records stand, so the grid sorted by "Beschreibung" starts with record 2
// ("Apfel"). Records 3 and 7 are deleted, 2 and 8 not marked.
constexpr int kObst = 10;
const char* const kName[kObst] = {"Pflaume", "Apfel",  "Zitrone", "Erdbeere", "Orange",
                                  "Kirsche", "Banane", "Melone",  "Birne",    "Traube"};
const std::set<int> kGeloescht = {3, 7};
const std::set<int> kNichtMarkiert = {2, 8};

enum class TSicht { Wie, Natuerlich, Beschreibung, Markierte };
// Two entries of one picture and medium: records 9 and 10 (both marked),
// with notes or 10 without; or records 8 (not marked) and 9 (marked), both
// with notes, as a merge of two albums makes them; or records 8 and 10
// ("Traube") with record 9 between them.
enum class TDoppelt { Nein, MitNotiz, OhneNotiz, MelonePaar, MeloneUndTraube };
enum class TDazwischen {
    Nichts,
    Loeschen5,
    Zurueckholen3,
    AlteDatei,
    Aendern,
    Loeschen5UndAendern,
    // The text file edited by hand or by a spreadsheet.
    Ohne8,               // the line of record 8 removed
    Ohne9,               // the line of record 9 removed
    Tausch8und9,         // the lines of records 8 and 9 swapped (a sort)
    VorKirsche,          // a new line of record 6's picture before its line
    Ohne9Aendern8,       // record 9's line removed, record 8's changed
    Aendern8und9,        // the descriptions in the lines of records 8 and 9 changed
    Aendern8und9Sortiert,  // ... and the lines sorted by them
    Aendern8und9OhneApfel,  // ... and the line of record 2 removed
    Aendern8und9Vertauscht,  // ... and the two lines swapped
    Aendern8und10,       // the descriptions in the lines of records 8 and 10 changed
    Ohne1,               // the first line removed
    Kirschen,            // the description in the line of record 6 changed
    Birnen,              // the description in the line of record 9 changed
    KirscheWieOrange,    // record 6's line replaced by a copy of record 5's
    // Record 6's memo file edited by hand, or gone.
    NotizKirsche,
    NotizKirscheWeg,
};

// Record 6's note as its memo file has it when edited by hand.
const QByteArray kNeueNotiz = "Notiz zu Kirsche, von Hand ge\xE4ndert";
const char* const kKirscheMemo = "C_BILDER_OBST_KIRSCHE.JPG_1234567890.MEM";

struct TFall {
    const char* Name;
    TSicht Export;
    TSicht Import;
    int ImportZeile;  // the grid's row current at the import; 0: where the export left it
    TDazwischen Dazwischen;
    TDoppelt Doppelt;
    QStringList Felder;  // empty: all
    int Antwort;         // to the question
    QString Frage;       // "" when none is asked
    const char* Meldung; // "" when none is shown
    // The descriptions afterwards, by record number ("*" before a deleted one).
    std::vector<const char*> Danach;
    std::set<int> Geaendert;           // records whose bytes change
    bool NichtsGeschrieben;            // the table, memo and index files are the bytes before the import
    uint32_t SatzDanach;               // the album's record afterwards
    // The memo files as an earlier export left them (one file for the
    // entries of one name, see AlsFruehererExport).
    bool FruehererExport = false;
};

void PrintTo(const TFall& f, std::ostream* os) { *os << f.Name; }

// The stop where the changed lines of records 8 and 9 stand together.
const char* const kNebeneinander =
    "Die Zeilen 8-9 der Importdatei gleichen keinem Eintrag ihres Bildes (PFAD \"C:\\Bilder\\Obst\\Melone.jpg\", LABELKENNU \"1234567890\"), der "
    "noch ohne Zeile ist. Ohne Zeile sind dort die Einträge Satz Nr. 8 \"Melone\" und Satz Nr. 9 \"Birne\": welche "
    "Zeile an welchen Eintrag geht, lässt sich nicht sagen. Zeile 8 steht zwischen Zeile 6 (Satz Nr. 6) und Zeile "
    "10 (Satz Nr. 10), wo mehr als einer dieser Einträge steht. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.";

// A list that names no picture, with the notes.
const QStringList kOhneBild = {"SHORTDESC", "MARKIERT", "NOTIZ"};

const std::vector<const char*> kWieVorher = {"Pflaume", "Apfel",  "*Zitrone", "Erdbeere", "Orange",
                                             "Kirsche", "*Banane", "Melone",  "Birne",    "Traube"};

class AsciiZuordnungTest : public AsciiAlbumTest, public ::testing::WithParamInterface<TFall> {
protected:
    std::filesystem::path Album() const { return dir / "OBST.DBF"; }

    void AlbumMachen(TDoppelt doppelt)
    {
        std::vector<TTestEintrag> eintraege;
        for (int n = 1; n <= kObst; ++n) {
            TTestEintrag e;
            const char* bild = doppelt == TDoppelt::MelonePaar                     ? (n == 9 ? kName[7] : kName[n - 1])
                               : doppelt == TDoppelt::MeloneUndTraube && n == 10 ? kName[7]
                               : doppelt != TDoppelt::Nein && n == 10 ? kName[8]
                                                                       : kName[n - 1];
            e.Pfad = QStringLiteral("C:\\Bilder\\Obst\\%1.jpg").arg(bild);
            e.Kurz = kName[n - 1];
            if (!(doppelt == TDoppelt::OhneNotiz && n == 10))
                e.Notiz = QStringLiteral("Notiz zu %1: süß\r\nzweite Zeile").arg(kName[n - 1]);
            e.Vorschau = DrawPicture(Linux("vorschau") + QStringLiteral("/%1.bmp").arg(n), 20 + n, 16,
                                     QColor::fromHsv(n * 30, 200, 200));
            eintraege.push_back(e);
        }
        MakeAlbum("OBST.DBF", eintraege);
        ASSERT_NE(dbe_Use(Album().c_str(), "OBST", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (int n = 1; n <= kObst; ++n) {
            ASSERT_EQ(dbe_Go(uint32_t(n)), 1);
            ASSERT_EQ(dbe_Replace("RESERVE1", DBE_REPL_TEXT, QStringLiteral("R%1").arg(n, 2, 10, QChar('0')).toLatin1().constData()), 1);
            if (kNichtMarkiert.count(n)) {
                const char nein = 'F';
                ASSERT_EQ(dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &nein), 1);
            }
            if (kGeloescht.count(n)) {
                ASSERT_EQ(dbe_Delete(), 1);
            }
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        // The album's index, as every album has it.
        TImportAlbum album(dir.path());
        album.Oeffnen(WinDir(), "OBST.DBF");
        ASSERT_TRUE(album.Bereich().IndexNeuAufbauen(kAlbumTags));
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
    }

    // dbfread's lines by the record's number (RESERVE1).
    std::map<std::string, std::string> DbfRead()
    {
        lxtest::WriteFile(dir / "lesen.py", kDbfLesen);
        QProcess p;
        p.start("/usr/bin/python3", {Linux("lesen.py"), QString::fromStdString(Album().string())});
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::map<std::string, std::string> zeilen;
        for (const QByteArray& z : p.readAllStandardOutput().split('\n'))
            if (!z.isEmpty())
                zeilen[z.left(z.indexOf('\t')).toStdString()] = z.toStdString();
        return zeilen;
    }

    static void SichtSetzen(TImportAlbum& album, TSicht sicht)
    {
        TDbe& dbe = album.Dbe();
        switch (sicht) {
        case TSicht::Wie:
            return;
        case TSicht::Natuerlich:
        case TSicht::Beschreibung: {
            {
                TAlbumBereich bereich(album.Bereich().Tabelle());
                ASSERT_EQ(dbe_Query(""), 1);
                ASSERT_STREQ(dbe_TagName(6), "SHORTDESC");
            }
            dbe.SetOrder(sicht == TSicht::Natuerlich ? 0 : 6);
            break;
        }
        case TSicht::Markierte: {
            TAlbumBereich bereich(album.Bereich().Tabelle());
            ASSERT_EQ(dbe_Query("MARKIERT"), 1);
            break;
        }
        }
        album.teile.tabelle.Refresh();
    }

    // The grid's rows.
    static std::vector<uint32_t> Zeilen(TDbe& dbe)
    {
        std::vector<uint32_t> zeilen;
        for (dbe.GoTop(); !dbe.Eof(); dbe.Skip(1))
            zeilen.push_back(dbe.RecNo());
        return zeilen;
    }

    // Each line of the export's text file.
    void TextAendern(const std::function<void(QList<QByteArray>&)>& aendern)
    {
        const QString datei = *WinToLinux(Out() + "Bilder.TXT");
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> zeilen = f.readAll().split('\n');
        f.close();
        ASSERT_TRUE(zeilen.last().isEmpty());
        zeilen.removeLast();
        aendern(zeilen);
        WriteBytes(datei, zeilen.join('\n') + '\n');
    }
};

}  // namespace

TEST_P(AsciiZuordnungTest, EachLineGoesIntoTheEntryItNamesOrNothingIsWritten)
{
    const TFall& fall = GetParam();
    AlbumMachen(fall.Doppelt);
    const std::vector<QByteArray> rohVorher = RohSaetze(Album());
    ASSERT_EQ(rohVorher.size(), size_t(kObst));
    const std::map<std::string, std::string> gelesenVorher = DbfRead();
    ASSERT_EQ(gelesenVorher.size(), size_t(kObst));

    TImportAlbum album(dir.path());
    album.Oeffnen(WinDir(), "OBST.DBF");
    TDbe& dbe = album.Dbe();
    SichtSetzen(album, fall.Export);
    if (fall.Export == TSicht::Beschreibung) {
        // "Apfel" first, the deleted entries no rows.
        ASSERT_EQ(Zeilen(dbe), (std::vector<uint32_t>{2, 9, 4, 6, 8, 5, 1, 10}));
    }
    dbe.GoTop();
    {
        TImportAntworten exportAntworten;
        TBilderAsciiExport x(&dbe, Out());
        x.Felder = fall.Felder;
        ASSERT_TRUE(x.SchreibeText()) << exportAntworten.Text();
    }

    if (fall.FruehererExport) {
        ASSERT_GT(AlsFruehererExport(*WinToLinux(Out())), 0);
    }

    std::optional<TAlbumHalter> andereKopie;
    const auto andere = [&](THalteArt art, uint32_t satz) {
        andereKopie.emplace(Album().string(), art, satz);
        ASSERT_TRUE(andereKopie->Haelt());
        ASSERT_EQ(andereKopie->Loslassen(), 0);
    };
    const QByteArray marke = ";*GEL\xD6SCHT*;\r";
    switch (fall.Dazwischen) {
    case TDazwischen::Nichts:
        break;
    case TDazwischen::Loeschen5:
        andere(THalteArt::Loeschen, 5);
        break;
    case TDazwischen::Zurueckholen3:
        andere(THalteArt::Zurueckholen, 3);
        break;
    case TDazwischen::AlteDatei:
        // As the export wrote it before it marked deleted records.
        TextAendern([&](QList<QByteArray>& zeilen) {
            int markiert = 0;
            for (QByteArray& z : zeilen)
                if (z.endsWith(marke)) {
                    z.chop(marke.size());
                    z += ";\r";
                    ++markiert;
                }
            EXPECT_EQ(markiert, 2);
        });
        break;
    case TDazwischen::Aendern:
        // Record 6's description changes; a new picture's line follows.
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_TRUE(zeilen[5].startsWith("Kirsche;"));
            QByteArray neu = zeilen[5];
            neu.replace("Kirsche", "Mango").replace("R06", "R11");
            zeilen[5].replace(0, 8, "Kirschen;");
            zeilen << neu;
        });
        break;
    case TDazwischen::Loeschen5UndAendern:
        andere(THalteArt::Loeschen, 5);
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_TRUE(zeilen[4].startsWith("Orange;"));
            zeilen[4].replace(0, 7, "Orangen;");
        });
        break;
    case TDazwischen::Ohne8:
    case TDazwischen::Ohne9:
    case TDazwischen::Ohne9Aendern8:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_EQ(zeilen.size(), kObst);
            ASSERT_TRUE(zeilen[7].startsWith("Melone;") && zeilen[8].startsWith("Birne;"));
            if (fall.Dazwischen == TDazwischen::Ohne9Aendern8)
                zeilen[7].replace(0, 7, "Honigmelone;");
            zeilen.removeAt(fall.Dazwischen == TDazwischen::Ohne8 ? 7 : 8);
        });
        break;
    case TDazwischen::Tausch8und9:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_EQ(zeilen.size(), kObst);
            zeilen.swapItemsAt(7, 8);
        });
        break;
    case TDazwischen::Aendern8und9:
    case TDazwischen::Aendern8und9Sortiert:
    case TDazwischen::Aendern8und9OhneApfel:
    case TDazwischen::Aendern8und9Vertauscht:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_EQ(zeilen.size(), kObst);
            ASSERT_TRUE(zeilen[7].startsWith("Melone;") && zeilen[8].startsWith("Birne;"));
            zeilen[7].replace(0, 7, "Honigmelone;");
            zeilen[8].replace(0, 6, "Birnen;");
            if (fall.Dazwischen == TDazwischen::Aendern8und9Sortiert)
                std::sort(zeilen.begin(), zeilen.end());
            if (fall.Dazwischen == TDazwischen::Aendern8und9OhneApfel)
                zeilen.removeAt(1);
            if (fall.Dazwischen == TDazwischen::Aendern8und9Vertauscht)
                zeilen.swapItemsAt(7, 8);
        });
        break;
    case TDazwischen::Aendern8und10:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_EQ(zeilen.size(), kObst);
            ASSERT_TRUE(zeilen[7].startsWith("Melone;") && zeilen[9].startsWith("Traube;"));
            zeilen[7].replace(0, 7, "Honigmelone;");
            zeilen[9].replace(0, 7, "Trauben;");
        });
        break;
    case TDazwischen::Ohne1:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_TRUE(zeilen[0].startsWith("Pflaume;"));
            zeilen.removeFirst();
        });
        break;
    case TDazwischen::Kirschen:
    case TDazwischen::Birnen:
        TextAendern([&](QList<QByteArray>& zeilen) {
            const QByteArray alt = fall.Dazwischen == TDazwischen::Kirschen ? "Kirsche;" : "Birne;";
            const auto zeile = std::find_if(zeilen.begin(), zeilen.end(),
                                            [&](const QByteArray& z) { return z.startsWith(alt); });
            ASSERT_NE(zeile, zeilen.end());
            zeile->replace(0, alt.size(), alt.chopped(1) + "n;");
        });
        break;
    case TDazwischen::KirscheWieOrange:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_TRUE(zeilen[4].startsWith("Orange;") && zeilen[5].startsWith("Kirsche;"));
            zeilen[5] = zeilen[4];
        });
        break;
    case TDazwischen::NotizKirsche:
    case TDazwischen::NotizKirscheWeg: {
        const QString mem = *WinToLinux(Out()) + "/" + kKirscheMemo;
        ASSERT_TRUE(QFile::exists(mem));
        if (fall.Dazwischen == TDazwischen::NotizKirsche)
            WriteBytes(mem, kNeueNotiz);
        else
            ASSERT_TRUE(QFile::remove(mem));
        break;
    }
    case TDazwischen::VorKirsche:
        TextAendern([&](QList<QByteArray>& zeilen) {
            ASSERT_TRUE(zeilen[5].startsWith("Kirsche;"));
            QByteArray neu = zeilen[5];
            zeilen.insert(5, neu.replace(0, 8, "Sauerkirsche;").replace("R06", "R11"));
        });
        break;
    }

    // The files as the import finds them (another copy's change in them).
    std::map<std::string, QByteArray> md5Vorher;
    for (const char* endung : {"DBF", "FPT", "CDX"})
        md5Vorher[endung] = Md5(grosse_alben::Nebendatei(Album(), endung));

    SichtSetzen(album, fall.Import);
    if (fall.ImportZeile > 0) {
        const std::vector<uint32_t> zeilen = Zeilen(dbe);
        ASSERT_GE(zeilen.size(), size_t(fall.ImportZeile));
        dbe.Go(zeilen[size_t(fall.ImportZeile - 1)]);
    }
    TImportAntworten antworten;
    antworten.antwort = fall.Antwort;
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = fall.Felder;
    imp.Ausfuehren(Out() + "Bilder.TXT");
    EXPECT_EQ(antworten.Frage, fall.Frage);
    EXPECT_EQ(antworten.Texte, *fall.Meldung ? QStringList{QString::fromUtf8(fall.Meldung)} : QStringList{});
    EXPECT_EQ(dbe.RecNo(), fall.SatzDanach);
    album.Bereich().Tabelle()->Close();
    album.Fts().Close();

    // Record by record: the descriptions; every record not meant to change
    // the same bytes (its mark as another copy left it) and read the same by
    // dbfread, its note and thumbnail with it.
    std::vector<std::string> kurz;
    const std::vector<QByteArray> rohNachher = RohSaetze(Album());
    for (const QByteArray& satz : rohNachher) {
        const QString text = Win1252Decode(satz.mid(1, 100)).trimmed();
        kurz.push_back(((satz.startsWith('*') ? "*" : "") + text).toStdString());
    }
    std::vector<std::string> danach(fall.Danach.begin(), fall.Danach.end());
    EXPECT_EQ(kurz, danach);
    const std::map<std::string, std::string> gelesenNachher = DbfRead();
    for (size_t i = 0; i < rohNachher.size() && i < rohVorher.size(); ++i) {
        const int satz = int(i + 1);
        if (fall.Geaendert.count(satz))
            continue;
        QByteArray soll = rohVorher[i];
        soll[0] = danach[i][0] == '*' ? '*' : ' ';
        EXPECT_EQ(rohNachher[i], soll) << "Satz " << satz;
        const std::string nummer = QStringLiteral("R%1").arg(satz, 2, 10, QChar('0')).toStdString();
        std::string gelesen = gelesenVorher.at(nummer);
        gelesen[nummer.size() + 1] = soll[0] == '*' ? 'D' : 'L';
        EXPECT_EQ(gelesenNachher.count(nummer) ? gelesenNachher.at(nummer) : "", gelesen) << "Satz " << satz;
    }
    // A record whose line changed keeps its note and thumbnail (only the
    // edited memo file changes a note).
    for (int satz : fall.Geaendert) {
        const std::string nummer = QStringLiteral("R%1").arg(satz, 2, 10, QChar('0')).toStdString();
        if (satz > kObst || fall.Dazwischen == TDazwischen::NotizKirsche || !gelesenNachher.count(nummer))
            continue;
        const QStringList vorher = QString::fromStdString(gelesenVorher.at(nummer)).split('\t');
        const QStringList nachher = QString::fromStdString(gelesenNachher.at(nummer)).split('\t');
        EXPECT_EQ(nachher.mid(8), vorher.mid(8)) << "Satz " << satz;
    }
    // Record 6 with the note of its edited memo file, all else as it was.
    if (fall.Geaendert.count(6) && fall.Dazwischen == TDazwischen::NotizKirsche) {
        const QString vorher = QString::fromStdString(gelesenVorher.at("R06"));
        QStringList soll = vorher.split('\t');
        soll[8] = QStringLiteral("%1:%2").arg(kNeueNotiz.size()).arg(
            QString::fromLatin1(QCryptographicHash::hash(kNeueNotiz, QCryptographicHash::Md5).toHex().left(12)));
        EXPECT_EQ(QString::fromStdString(gelesenNachher.at("R06")), soll.join('\t'));
    }
    for (const char* endung : {"DBF", "FPT", "CDX"})
        if (fall.NichtsGeschrieben) {
            EXPECT_EQ(Md5(grosse_alben::Nebendatei(Album(), endung)), md5Vorher[endung]) << endung;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AsciiZuordnungTest,
    ::testing::Values(
        // The grid sorted by "Beschreibung", on its first row ("Apfel"):
        // the export leaves the album there.
        TFall{"SortiertErsteZeile", TSicht::Beschreibung, TSicht::Wie, 0, TDazwischen::Nichts, TDoppelt::Nein, {},
              mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""), "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {},
              true, 2},
        TFall{"MarkierteBeimExportNichtBeimImport", TSicht::Markierte, TSicht::Natuerlich, 1, TDazwischen::Nichts,
              TDoppelt::Nein, {}, mrYes, FrageNachBild(8, 6, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {},
              true, 1},
        // Another copy deletes "Orange": its line holds the deleted
        // record's values and is passed over; no line moves.
        TFall{"AndereKopieLoescht", TSicht::Beschreibung, TSicht::Wie, 0, TDazwischen::Loeschen5, TDoppelt::Nein, {},
              mrYes, FrageNachBild(10, 7, 0, 3, "1 \"Pflaume\""), "DatenImport abgeschlossen ! 3 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "*Orange", "Kirsche", "*Banane", "Melone", "Birne",
               "Traube"},
              {}, true, 2},
        // Another copy recalls "Zitrone": its line is the deleted record's.
        TFall{"AndereKopieHoltZurueck", TSicht::Beschreibung, TSicht::Wie, 0, TDazwischen::Zurueckholen3,
              TDoppelt::Nein, {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "Zitrone", "Erdbeere", "Orange", "Kirsche", "*Banane", "Melone", "Birne", "Traube"},
              {}, true, 2},
        TFall{"DateiOhneMarken", TSicht::Beschreibung, TSicht::Wie, 0, TDazwischen::AlteDatei, TDoppelt::Nein, {},
              mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""), "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {},
              true, 2},
        TFall{"AbDemDrittenEintrag", TSicht::Natuerlich, TSicht::Natuerlich, 3, TDazwischen::Nichts, TDoppelt::Nein,
              {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""), "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher,
              {}, true, 4},
        // Records 9 and 10 are entries of one picture and medium with
        // different notes (or one without). The export gives each note a
        // file of its own (record 10's line names "...-2.MEM"); in the files
        // of an earlier export, which wrote both notes into one file, and
        // where record 10 has no note, their memo file stands for neither.
        TFall{"ZweiEintraegeEinesBildes", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Nichts, TDoppelt::MitNotiz,
              {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen. Die Notizdatei "
              "C_BILDER_OBST_BIRNE.JPG_1234567890.MEM gehört zu mehreren Zeilen und keinem Eintrag allein: die "
              "Notizen dieser 2 Einträge wurden nicht geändert.",
              kWieVorher, {}, true, 1, true},
        TFall{"ZweiEintraegeEinesBildesJeEineNotizdatei", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Nichts,
              TDoppelt::MitNotiz, {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 1},
        TFall{"ZweiEintraegeEinesBildesEinerOhneNotiz", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Nichts,
              TDoppelt::OhneNotiz, {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen. Die Notizdatei "
              "C_BILDER_OBST_BIRNE.JPG_1234567890.MEM gehört zu mehreren Zeilen und keinem Eintrag allein: die "
              "Notizen dieser 2 Einträge wurden nicht geändert.",
              kWieVorher, {}, true, 1},
        // The round trip the marks for deleted records mended: natural
        // order, from the first entry.
        TFall{"NatuerlichVomErstenEintrag", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Nichts, TDoppelt::Nein,
              {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""), "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher,
              {}, true, 1},
        // A changed line goes into its own entry, a new picture is
        // appended, whatever row of the sorted grid is current.
        TFall{"SortiertGeaendertUndNeu", TSicht::Beschreibung, TSicht::Beschreibung, 3, TDazwischen::Aendern,
              TDoppelt::Nein, {}, mrYes, FrageNachBild(11, 8, 1, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "Orange", "Kirschen", "*Banane", "Melone", "Birne", "Traube",
               "Mango"},
              {6, 11}, false, 4},
        // The file cannot be matched: nothing is written.
        TFall{"ZeileEinesVerborgenenEintrags", TSicht::Natuerlich, TSicht::Markierte, 1, TDazwischen::Nichts,
              TDoppelt::Nein, {}, mrYes, "",
              "Zeile 2 der Importdatei nennt den Eintrag Satz Nr. 2 \"Apfel\" (PFAD \"C:\\Bilder\\Obst\\Apfel.jpg\", "
              "LABELKENNU \"1234567890\"), der nicht angezeigt wird (Filter oder Abfrage); sie würde als neuer Eintrag "
              "angefügt. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 1},
        TFall{"GeloeschterEintragMitAnderenWerten", TSicht::Natuerlich, TSicht::Wie, 0,
              TDazwischen::Loeschen5UndAendern, TDoppelt::Nein, {}, mrYes, "",
              "Zeile 5 der Importdatei nennt den Eintrag Satz Nr. 5 \"Orange\" (PFAD \"C:\\Bilder\\Obst\\Orange.jpg\", "
              "LABELKENNU \"1234567890\"), der gelöscht ist und andere Werte hat; sie würde als neuer Eintrag "
              "angefügt. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "*Orange", "Kirsche", "*Banane", "Melone", "Birne",
               "Traube"},
              {}, true, 1},
        // A list that names no picture: each line goes to the entry whose
        // values it holds, from any row, whatever lines are left out; a
        // changed line to the one entry its neighbours' lines leave for it.
        // A line no entry can take, or that stands where its values name
        // another entry, stops the import.
        TFall{"OhneBildNein", TSicht::Beschreibung, TSicht::Wie, 0, TDazwischen::Nichts, TDoppelt::Nein,
              {"SHORTDESC", "BYTES"}, mrNo, FrageOhneBild(10, 8, 2, "1 \"Pflaume\""), "", kWieVorher, {}, true, 2},
        TFall{"OhneBildVonDerViertenZeile", TSicht::Natuerlich, TSicht::Natuerlich, 4, TDazwischen::Nichts,
              TDoppelt::Nein, kOhneBild, mrYes, FrageOhneBild(10, 8, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 5},
        TFall{"OhneBildSortiertVonDerViertenZeile", TSicht::Beschreibung, TSicht::Beschreibung, 4,
              TDazwischen::Nichts, TDoppelt::Nein, kOhneBild, mrYes, FrageOhneBild(10, 8, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 6},
        TFall{"OhneBildErsteZeileEntfernt", TSicht::Natuerlich, TSicht::Natuerlich, 4, TDazwischen::Ohne1,
              TDoppelt::Nein, kOhneBild, mrYes, FrageOhneBild(9, 7, 2, "2 \"Apfel\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 5},
        TFall{"OhneBildMarkierteExportiert", TSicht::Markierte, TSicht::Natuerlich, 4, TDazwischen::Nichts,
              TDoppelt::Nein, kOhneBild, mrYes, FrageOhneBild(8, 6, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 5},
        TFall{"OhneBildEineZeileGeaendert", TSicht::Natuerlich, TSicht::Natuerlich, 4, TDazwischen::Kirschen,
              TDoppelt::Nein, kOhneBild, mrYes, FrageOhneBild(10, 8, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "Orange", "Kirschen", "*Banane", "Melone", "Birne",
               "Traube"},
              {6}, false, 5},
        TFall{"OhneBildNeueZeile", TSicht::Natuerlich, TSicht::Natuerlich, 4, TDazwischen::Aendern, TDoppelt::Nein,
              kOhneBild, mrYes, "",
              "Zeile 11 der Importdatei gleicht keinem Eintrag, der noch ohne Zeile ist, und nennt ihr Bild nicht "
              "(PFAD, DATEI oder SHORTNAME): Zeile 11 steht nach Zeile 10 (Satz Nr. 10), wo kein Eintrag ohne Zeile "
              "steht. Sie würde als Eintrag ohne Bild angefügt. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 5},
        TFall{"OhneBildMarkierteExportiertGeaendert", TSicht::Markierte, TSicht::Natuerlich, 4, TDazwischen::Birnen,
              TDoppelt::Nein, kOhneBild, mrYes, "",
              "Zeile 7 der Importdatei gleicht keinem Eintrag und nennt ihr Bild nicht (PFAD, DATEI oder SHORTNAME). In "
              "Frage kommen die Einträge Satz Nr. 8 \"Melone\" und Satz Nr. 9 \"Birne\": an welchen sie geht, lässt "
              "sich nicht sagen. Zeile 7 steht zwischen Zeile 5 (Satz Nr. 6) und Zeile 8 (Satz Nr. 10), wo mehr als "
              "einer dieser Einträge steht. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 5},
        TFall{"OhneBildZeileEinesVerborgenenEintrags", TSicht::Natuerlich, TSicht::Markierte, 1, TDazwischen::Nichts,
              TDoppelt::Nein, kOhneBild, mrYes, "",
              "Zeile 2 der Importdatei gehört zum Eintrag Satz Nr. 2 \"Apfel\", der nicht angezeigt wird (Filter oder "
              "Abfrage). Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 1},
        TFall{"OhneBildZeileEinesAnderenEintrags", TSicht::Natuerlich, TSicht::Natuerlich, 4,
              TDazwischen::KirscheWieOrange, TDoppelt::Nein, kOhneBild, mrYes, "",
              "Zeile 6 der Importdatei gleicht dem Eintrag Satz Nr. 5 \"Orange\", der seine Zeile schon hat (Zeile 5), "
              "und nennt ihr Bild nicht (PFAD, DATEI oder SHORTNAME): an welchen Eintrag sie geht, lässt sich nicht "
              "sagen. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 5},
        // A list that names the picture by its file name alone: each line
        // goes to its own entry, whatever row of the sorted grid is current.
        TFall{"NurDateiname", TSicht::Beschreibung, TSicht::Wie, 0, TDazwischen::Nichts, TDoppelt::Nein,
              {"SHORTDESC", "DATEI"}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\"", "DATEI"),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 2},
        // Records 8 ("Melone", not marked) and 9 ("Birne", marked) are
        // entries of one picture and medium: each line goes to the entry
        // whose values it holds, whichever lines of the picture the file
        // has and in whatever order. The filter "markierte" at the export
        // leaves record 8's line out.
        TFall{"EinBildZweiEintraegeMarkierteExportiert", TSicht::Markierte, TSicht::Natuerlich, 1, TDazwischen::Nichts,
              TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(8, 6, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 1},
        TFall{"EinBildZweiEintraegeErsteZeileEntfernt", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Ohne8,
              TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(9, 7, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 1},
        TFall{"EinBildZweiEintraegeZeilenVertauscht", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Tausch8und9,
              TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen. Die Notizdatei "
              "C_BILDER_OBST_MELONE.JPG_1234567890.MEM gehört zu mehreren Zeilen und keinem Eintrag allein: die "
              "Notizen dieser 2 Einträge wurden nicht geändert.",
              kWieVorher, {}, true, 1, true},
        TFall{"EinBildZweiEintraegeZeilenVertauschtJeEineNotizdatei", TSicht::Natuerlich, TSicht::Wie, 0,
              TDazwischen::Tausch8und9, TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 1},
        // In an earlier export the memo file of the picture was written
        // from record 9 (the later one); record 8's line alone does not
        // take it. The export now writes record 8's note into it.
        TFall{"EinBildZweiEintraegeZweiteZeileEntfernt", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Ohne9,
              TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(9, 7, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen. Die Notizdatei "
              "C_BILDER_OBST_MELONE.JPG_1234567890.MEM kann auch von einem anderen Eintrag ihres Bildes stammen: die "
              "Notiz von Satz Nr. 8 \"Melone\" wurde nicht geändert.",
              kWieVorher, {}, true, 1, true},
        TFall{"EinBildZweiEintraegeZweiteZeileEntferntJeEineNotizdatei", TSicht::Natuerlich, TSicht::Wie, 0,
              TDazwischen::Ohne9, TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(9, 7, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {}, true, 1},
        // A changed line with two entries of its picture left: which one it
        // is meant for cannot be told.
        TFall{"EinBildZweiEintraegeGeaenderteZeile", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Ohne9Aendern8,
              TDoppelt::MelonePaar, {}, mrYes, "",
              "Zeile 8 der Importdatei gleicht keinem Eintrag ihres Bildes (PFAD \"C:\\Bilder\\Obst\\Melone.jpg\", "
              "LABELKENNU \"1234567890\"), der noch ohne Zeile ist. Ohne Zeile sind dort die Einträge Satz Nr. 8 "
              "\"Melone\" und Satz Nr. 9 \"Birne\": welche Zeile an welchen Eintrag geht, lässt sich nicht sagen. Zeile "
              "8 steht zwischen Zeile 6 (Satz Nr. 6) und Zeile 9 (Satz Nr. 10), wo mehr als einer dieser Einträge steht. "
              "Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 1},
        // A line added for a picture whose one entry has its line.
        TFall{"ZeileVorDerEinesBildesEingefuegt", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::VorKirsche,
              TDoppelt::Nein, {}, mrYes, "",
              "Zeile 6 der Importdatei gleicht keinem Eintrag ihres Bildes (PFAD \"C:\\Bilder\\Obst\\Kirsche.jpg\", "
              "LABELKENNU \"1234567890\"), der noch ohne Zeile ist: jeder Eintrag des Bildes hat seine Zeile (Satz "
              "Nr. 6 \"Kirsche\": Zeile 7). Sie würde als weiterer Eintrag des Bildes angefügt. Es wurde nichts "
              "importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 1},
        // An entry's memo file edited by hand goes into its note, and a
        // missing one is named: the export names the file after the
        // record's path and medium, whatever fields its list holds.
        TFall{"NotizGeaendert", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::NotizKirsche, TDoppelt::Nein, {},
              mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.", kWieVorher, {6}, false, 1},
        TFall{"NotizdateiFehlt", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::NotizKirscheWeg, TDoppelt::Nein,
              {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen. Die Notizdatei "
              "C_BILDER_OBST_KIRSCHE.JPG_1234567890.MEM wurde nicht gefunden: die Notiz von Satz Nr. 6 \"Kirsche\" "
              "wurde nicht geändert.",
              kWieVorher, {}, true, 1},
        // Both lines of the picture of records 8 and 9 changed. Where
        // nothing in the file proves which is whose (the two lines of
        // neighbouring entries stand together, the list has no NOTIZ), they
        // do not go in turn: swapped, they would go to each other's entries.
        TFall{"ZweiGeaenderteZeilenNebeneinander", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Aendern8und9,
              TDoppelt::MelonePaar, {"SHORTDESC", "PFAD", "LABELKENNU"}, mrYes, "", kNebeneinander, kWieVorher, {},
              true, 1},
        TFall{"ZweiGeaenderteZeilenVertauscht", TSicht::Natuerlich, TSicht::Wie, 0,
              TDazwischen::Aendern8und9Vertauscht, TDoppelt::MelonePaar, {"SHORTDESC", "PFAD", "LABELKENNU"}, mrYes,
              "", kNebeneinander, kWieVorher, {}, true, 1},
        // With NOTIZ the line of the later entry names its memo file
        // ("...-2.MEM"): each line goes to its own entry, swapped too, and
        // each entry keeps its own note.
        TFall{"ZweiGeaenderteZeilenNotizdateiBelegt", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Aendern8und9,
              TDoppelt::MelonePaar, {}, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "Orange", "Kirsche", "*Banane", "Honigmelone", "Birnen",
               "Traube"},
              {8, 9}, false, 1},
        TFall{"ZweiGeaenderteZeilenVertauschtNotizdateiBelegt", TSicht::Natuerlich, TSicht::Wie, 0,
              TDazwischen::Aendern8und9Vertauscht, TDoppelt::MelonePaar, {}, mrYes,
              FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "Orange", "Kirsche", "*Banane", "Honigmelone", "Birnen",
               "Traube"},
              {8, 9}, false, 1},
        // Records 8 and 10 are one picture, record 9's unchanged line
        // stands between their changed lines: the file proves each one's
        // entry.
        TFall{"ZweiGeaenderteZeilenEintragDazwischen", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Aendern8und10,
              TDoppelt::MeloneUndTraube, {"SHORTDESC", "PFAD", "LABELKENNU"}, mrYes,
              FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\""),
              "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.",
              {"Pflaume", "Apfel", "*Zitrone", "Erdbeere", "Orange", "Kirsche", "*Banane", "Honigmelone", "Birne",
               "Trauben"},
              {8, 10}, false, 1},
        // The same file (without the line of record 2) imported under the
        // filter "markierte", which hides record 8: the picture's entries
        // are not complete.
        TFall{"ZweiGeaenderteZeilenEinerVerborgen", TSicht::Natuerlich, TSicht::Markierte, 1,
              TDazwischen::Aendern8und9OhneApfel, TDoppelt::MelonePaar, {"SHORTDESC", "PFAD", "LABELKENNU"}, mrYes,
              "",
              "Die Zeilen 7-8 der Importdatei gleichen keinem Eintrag ihres Bildes (PFAD "
              "\"C:\\Bilder\\Obst\\Melone.jpg\", LABELKENNU \"1234567890\"), der noch ohne Zeile ist. Ohne Zeile sind "
              "dort die Einträge Satz Nr. 8 \"Melone\" (nicht angezeigt) und Satz Nr. 9 \"Birne\": welche Zeile an "
              "welchen Eintrag geht, lässt sich nicht sagen. Zeile 7 steht zwischen Zeile 5 (Satz Nr. 6) und Zeile 9 "
              "(Satz Nr. 10), wo mehr als einer dieser Einträge steht. Es wurde nichts importiert.\nDas Fotoalbum wurde "
              "nicht verändert.",
              kWieVorher, {}, true, 1},
        TFall{"ZweiGeaenderteZeilenSortiert", TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Aendern8und9Sortiert,
              TDoppelt::MelonePaar, {"SHORTDESC", "PFAD", "LABELKENNU"}, mrYes, "",
              "Die Zeilen 3 und 5 der Importdatei gleichen keinem Eintrag ihres Bildes (PFAD "
              "\"C:\\Bilder\\Obst\\Melone.jpg\", LABELKENNU \"1234567890\"), der noch ohne Zeile ist. Ohne Zeile sind "
              "dort die Einträge Satz Nr. 8 \"Melone\" und Satz Nr. 9 \"Birne\": welche Zeile an welchen Eintrag geht, "
              "lässt sich nicht sagen. Die Importdatei steht nicht in der Reihenfolge der Einträge: Zeile 7 (Satz Nr. "
              "5) steht nach Zeile 6 (Satz Nr. 6). Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.",
              kWieVorher, {}, true, 1}),
    [](const ::testing::TestParamInfo<TFall>& info) { return std::string(info.param.Name); });

// The same files from a list without LABELKENNU (the picture named by PFAD
// alone) and from one without PFAD (named by DATEI, SHORTNAME and
// LABELKENNU): the export under a filter, a line removed, two lines
// swapped, an edited note.
std::vector<TFall> JeFeldliste()
{
    struct TListe {
        const char* Name;
        const char* Ohne;
        const char* BildFelder;
    };
    static const TListe listen[] = {{"OhneKennung", "LABELKENNU", "PFAD"},
                                    {"OhnePfad", "PFAD", "DATEI, SHORTNAME und LABELKENNU"}};
    static std::vector<std::string> namen;
    const auto name = [](const TListe& l, const char* fall) {
        namen.push_back(std::string(l.Name) + fall);
        return namen.back().c_str();
    };
    namen.reserve(5 * std::size(listen));
    const char* const fertig = "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen.";
    std::vector<TFall> faelle;
    for (const TListe& l : listen) {
        const QStringList felder = AlleFelderAusser({l.Ohne});
        faelle.push_back({name(l, "MarkierteExportiert"), TSicht::Markierte, TSicht::Natuerlich, 1,
                          TDazwischen::Nichts, TDoppelt::MelonePaar, felder, mrYes,
                          FrageNachBild(8, 6, 0, 2, "1 \"Pflaume\"", l.BildFelder), fertig, kWieVorher, {}, true, 1});
        faelle.push_back({name(l, "ZeileEntfernt"), TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Ohne8,
                          TDoppelt::MelonePaar, felder, mrYes,
                          FrageNachBild(9, 7, 0, 2, "1 \"Pflaume\"", l.BildFelder), fertig, kWieVorher, {}, true, 1});
        faelle.push_back({name(l, "ZeilenVertauscht"), TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::Tausch8und9,
                          TDoppelt::MelonePaar, felder, mrYes,
                          FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\"", l.BildFelder),
                          "DatenImport abgeschlossen ! 2 Zeilen gelöschter Einträge wurden übergangen. Die Notizdatei "
                          "C_BILDER_OBST_MELONE.JPG_1234567890.MEM gehört zu mehreren Zeilen und keinem Eintrag "
                          "allein: die Notizen dieser 2 Einträge wurden nicht geändert.",
                          kWieVorher, {}, true, 1, true});
        faelle.push_back({name(l, "ZeilenVertauschtJeEineNotizdatei"), TSicht::Natuerlich, TSicht::Wie, 0,
                          TDazwischen::Tausch8und9, TDoppelt::MelonePaar, felder, mrYes,
                          FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\"", l.BildFelder), fertig, kWieVorher, {}, true,
                          1});
        faelle.push_back({name(l, "NotizGeaendert"), TSicht::Natuerlich, TSicht::Wie, 0, TDazwischen::NotizKirsche,
                          TDoppelt::Nein, felder, mrYes, FrageNachBild(10, 8, 0, 2, "1 \"Pflaume\"", l.BildFelder),
                          fertig, kWieVorher, {6}, false, 1});
    }
    return faelle;
}

INSTANTIATE_TEST_SUITE_P(Feldlisten, AsciiZuordnungTest, ::testing::ValuesIn(JeFeldliste()),
                         [](const ::testing::TestParamInfo<TFall>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// At real size: 10 000 entries with thumbnails and 40 deleted records, the
// grid sorted by "Beschreibung" (another order than the records') and on a
// row in the middle; exported, then imported from there, with every field
// and with a list that names no picture.
// ---------------------------------------------------------------------------

namespace {

namespace ga = grosse_alben;

constexpr int kGross = 10000;

// Every field, or a list that names no picture (the lines known by their
// values alone).
struct TGrossFall {
    const char* Name;
    QStringList Felder;
};

void PrintTo(const TGrossFall& f, std::ostream* os) { *os << f.Name; }

class AsciiZuordnungGrossTest : public AsciiAlbumTest, public ::testing::WithParamInterface<TGrossFall> {};

}  // namespace

TEST_P(AsciiZuordnungGrossTest, TenThousandEntriesSortedAndFromTheMiddleComeBackAsTheyWere)
{
    const TGrossFall& fall = GetParam();
    const std::filesystem::path dbf = dir / "GROSS.DBF";
    MakeAlbum("GROSS.DBF", {});
    ASSERT_EQ(ga::EintraegeSchreiben(dbf, dir / "Bilder", kGross), "");
    const uint32_t geloescht = kGross / ga::kGeloeschtNach;
    {
        TImportAlbum album(dir.path());
        album.Oeffnen(WinDir(), "GROSS.DBF");
        ASSERT_TRUE(album.Bereich().IndexNeuAufbauen(kAlbumTags));
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
    }
    std::map<std::string, QByteArray> md5Vorher;
    for (const char* endung : {"DBF", "FPT", "CDX"})
        md5Vorher[endung] = Md5(ga::Nebendatei(dbf, endung));
    const std::vector<QByteArray> saetzeVorher = RohSaetze(dbf);
    ASSERT_EQ(saetzeVorher.size(), size_t(kGross + geloescht));

    TImportAlbum album(dir.path());
    album.Oeffnen(WinDir(), "GROSS.DBF");
    TDbe& dbe = album.Dbe();
    {
        TAlbumBereich bereich(album.Bereich().Tabelle());
        ASSERT_STREQ(dbe_TagName(6), "SHORTDESC");
    }
    dbe.SetOrder(6);
    dbe.GoTop();
    dbe.Skip(1);
    ASSERT_NE(dbe.RecNo(), 2u);  // the sorted rows are not the records' order
    for (int i = 1; i < kGross / 2; ++i)
        dbe.Skip(1);
    const uint32_t mitte = dbe.RecNo();
    {
        TImportAntworten exportAntworten;
        TBilderAsciiExport x(&dbe, Out());
        x.Felder = fall.Felder;
        ASSERT_TRUE(x.SchreibeText()) << exportAntworten.Text();
    }
    TImportAntworten antworten;
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = fall.Felder;
    EXPECT_EQ(imp.Ausfuehren(Out() + "Bilder.TXT"), kGross);
    const std::string erster = "1 \"" + ga::KurzBeschreibung(1) + "\"";
    EXPECT_EQ(antworten.Frage, fall.Felder.isEmpty()
                                   ? FrageNachBild(kGross + geloescht, kGross, 0, geloescht, erster.c_str())
                                   : FrageOhneBild(kGross + geloescht, kGross, geloescht, erster.c_str()));
    EXPECT_EQ(antworten.Texte,
              QStringList{QStringLiteral("DatenImport abgeschlossen ! %1 Zeilen gelöschter Einträge wurden übergangen.")
                              .arg(geloescht)});
    EXPECT_EQ(dbe.RecNo(), mitte);
    album.Bereich().Tabelle()->Close();
    album.Fts().Close();

    // Record by record, then the files.
    const std::vector<QByteArray> saetzeNachher = RohSaetze(dbf);
    ASSERT_EQ(saetzeNachher.size(), saetzeVorher.size());
    size_t anders = 0;
    for (size_t i = 0; i < saetzeVorher.size(); ++i)
        anders += saetzeNachher[i] != saetzeVorher[i] ? 1 : 0;
    EXPECT_EQ(anders, 0u);
    for (const char* endung : {"DBF", "FPT", "CDX"})
        EXPECT_EQ(Md5(ga::Nebendatei(dbf, endung)), md5Vorher[endung]) << endung;
}

INSTANTIATE_TEST_SUITE_P(Feldlisten, AsciiZuordnungGrossTest,
                         ::testing::Values(TGrossFall{"AlleFelder", {}},
                                           TGrossFall{"OhneBild", {"SHORTDESC", "MARKIERT", "BYTES", "NOTIZ"}}),
                         [](const ::testing::TestParamInfo<TGrossFall>& info) { return std::string(info.param.Name); });

// The ASCII import into the open album's work area: the round trip of an
// export, its checks of bad files (garbage, field counts, other code pages,
// values that do not fit) that leave the album unchanged, its question
// before entries are overwritten, the read-only album; and an import that
// stops at its first, a middle or its last entry (a move of the album
// fails, another program takes the album's index and is stopped there, Esc)
// with one message that says how many entries were imported, where it
// stopped and why, what it wrote kept and committed, the full-text index
// following the entries written, and the album back on its entry. Albums
// are read back by record number in an area of their own.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ascii_fixture.h"
#include "album_halter.h"
#include "album/album_record.h"
#include "import_album.h"
#include "dialogs/ascii_export.h"
#include "dialogs/ascii_import.h"
#include "platform/core/exceptions.h"
#include "platform/core/win1252.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/prompt_service.h"

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TSchnelleWartezeit;

// What `lesen` reads of each record of an album, by record number, in an
// area of its own.
template <typename T>
std::vector<T> JeSatz(const std::string& datei, const std::function<T()>& lesen)
{
    std::vector<T> werte;
    const uint16_t vorher = dbe_WorkArea(nullptr);
    const uint16_t area = dbe_Use(datei.c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX);
    EXPECT_NE(area, 0) << dbe_LastError();
    if (area == 0)
        return werte;
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
        dbe_Go(n);
        werte.push_back(lesen());
    }
    dbe_Close();
    dbe_Select(vorher);
    return werte;
}

// The short descriptions ("*" before a deleted one).
std::vector<std::string> Kurz(const std::string& datei)
{
    return JeSatz<std::string>(datei, [] {
        std::string text = dbe_GetTrimString("SHORTDESC");
        if (dbe_Deleted())
            text.insert(text.begin(), '*');
        return text;
    });
}

// The notes.
std::vector<QByteArray> Notizen(const std::string& datei)
{
    return JeSatz<QByteArray>(datei, [] {
        char* memo = dbe_GetMemo("NOTIZ", 0);
        const QByteArray notiz = memo ? QByteArray(memo, qsizetype(dbe_GetBlobLength("NOTIZ"))) : QByteArray();
        dbe_MemDealloc(memo);
        return notiz;
    });
}

// The full-text entries of a word, as record numbers.
std::vector<int> Treffer(TFts& fts, const char* wort)
{
    std::vector<int> found;
    if (fts.SetQuery(wort) <= 0)
        return found;
    for (int r = fts.NextRec(); r > 0; r = fts.NextRec())
        found.push_back(r);
    return found;
}

class AsciiImportTest : public AsciiAlbumTest {
protected:
    std::string File(const char* name) const { return (dir / name).string(); }
    void Oeffnen(TImportAlbum& album, const char* name) { album.Oeffnen(WinDir(), name); }
};

}  // namespace

// The export read into an empty album, with every field or without
// LABELKENNU: each line is appended with its fields and its note, the
// memo file found under the name the export gave it (the record's path and
// medium; a line without the medium takes the one file of its path). Where
// the folder holds the files of one path on two media, a line without the
// medium takes neither, and the closing message says so.
TEST_F(AsciiImportTest, ImportRecreatesTheExportedAlbumWithItsNotes)
{
    struct TFall {
        const char* Name;
        QStringList Felder;  // empty: all
        bool ZweitesMedium;  // a memo file of Urlaub.jpg on another medium beside the export's
        const char* Meldung;
        long Notiz1;  // the length of record 1's note afterwards
    } faelle[] = {
        {"alle Felder", {}, false, "DatenImport abgeschlossen !", 38},
        {"ohne LABELKENNU", AlleFelderAusser({"LABELKENNU"}), false, "DatenImport abgeschlossen !", 38},
        {"ohne LABELKENNU, zwei Medien", AlleFelderAusser({"LABELKENNU"}), true,
         "DatenImport abgeschlossen ! Zu Zeile 1 der Importdatei passen mehrere Notizdateien (die Zeile nennt kein "
         "Medium, LABELKENNU): ihr neuer Eintrag bekam keine Notiz.",
         0},
    };
    MakeAlbum("ALBUM.DBF", Entries());
    const QString ordner = *WinToLinux(Out());
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        {
            TTestAlbum album;
            Open(album, "ALBUM.DBF");
            TBilderAsciiExport x(&album.dbe, Out());
            x.Felder = fall.Felder;
            ASSERT_TRUE(x.SchreibeText());
        }
        ASSERT_TRUE(QFile::exists(ordner + "/C_BILDER_URLAUB.JPG_1234567890.MEM"));
        QFile::remove(ordner + "/C_BILDER_URLAUB.JPG_555.MEM");
        if (fall.ZweitesMedium)
            WriteBytes(ordner + "/C_BILDER_URLAUB.JPG_555.MEM", "Notiz auf einem anderen Medium");
        // Every line goes in, "Sonne; Meer" too.
        MakeAlbum("LEER.DBF", {});
        TImportAlbum leer(dir.path());
        Oeffnen(leer, "LEER.DBF");
        {
            TImportAntworten antworten;
            TBilderAsciiImport imp(leer.Bereich(), leer.dienste, Out());
            imp.Felder = fall.Felder;
            EXPECT_EQ(imp.Ausfuehren(Out() + "Bilder.TXT"), 3);
            EXPECT_EQ(antworten.Texte, QStringList{QString::fromUtf8(fall.Meldung)});
        }
        ASSERT_EQ(leer.Dbe().RecCount(), 3u);
        TTestAlbum quelle;
        Open(quelle, "ALBUM.DBF");
        const QStringList felder = AlbumFeldNamen(&quelle.dbe);
        for (uint32_t satz : {1u, 2u, 3u}) {
            quelle.dbe.Go(satz);
            leer.Dbe().Go(satz);
            for (const QString& f : felder) {
                if (f == "VORSCHAU" || (!fall.Felder.isEmpty() && !fall.Felder.contains(f)) ||
                    (f == "NOTIZ" && satz == 1 && fall.Notiz1 == 0))
                    continue;
                const QString a = f == "NOTIZ" ? QString::number(quelle.dbe.GetBlobLength(f)) : quelle.dbe.GetTrimString(f);
                const QString b = f == "NOTIZ" ? QString::number(leer.Dbe().GetBlobLength(f)) : leer.Dbe().GetTrimString(f);
                EXPECT_EQ(a, b) << f.toStdString() << " in record " << satz;
            }
        }
        leer.Dbe().Go(1);
        EXPECT_EQ(leer.Dbe().GetBlobLength("NOTIZ"), fall.Notiz1);
        if (fall.Notiz1 > 0) {
            char* notiz = leer.Dbe().GetMemo("NOTIZ");
            ASSERT_NE(notiz, nullptr);
            EXPECT_EQ(QByteArray(notiz, leer.Dbe().GetBlobLength("NOTIZ")),
                      QByteArray("Notiz mit Umlauten: \xE4\xF6\xFC\xDF\r\nzweite Zeile"));
            leer.Dbe().MemDealloc(notiz);
        }
        // The full-text index knows the new entries.
        EXPECT_EQ(leer.Fts().NumRecs(), 3);
        EXPECT_EQ(Treffer(leer.Fts(), "Berg"), std::vector<int>{3});
        quelle.table.Close();
        leer.Bereich().Tabelle()->Close();
        leer.Fts().Close();
    }
}

// Lines that name no picture (no PFAD, DATEI or SHORTNAME) are never
// appended: an album without entries takes none of them, and nothing is
// written.
TEST_F(AsciiImportTest, LinesWithoutAPictureAreNeverAppended)
{
    MakeAlbum("LEER.DBF", {});
    TImportAlbum leer(dir.path());
    Oeffnen(leer, "LEER.DBF");
    WriteBytes(Linux("import.txt"), "Eins;T;\r\nZwei;F;\r\n");
    TImportAntworten antworten;
    TBilderAsciiImport imp(leer.Bereich(), leer.dienste, Out());
    imp.Felder = {"SHORTDESC", "MARKIERT"};
    EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 0);
    EXPECT_EQ(antworten.Fragen, 0);
    EXPECT_EQ(antworten.Text(),
              "Zeile 1 der Importdatei gleicht keinem Eintrag, der noch ohne Zeile ist, und nennt ihr Bild nicht (PFAD, "
              "DATEI oder SHORTNAME): das Fotoalbum hat keinen Eintrag. Sie würde als Eintrag ohne Bild angefügt. Es "
              "wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert.");
    EXPECT_EQ(Kurz(File("LEER.DBF")), std::vector<std::string>{});
    leer.Bereich().Tabelle()->Close();
    leer.Fts().Close();
}

TEST_F(AsciiImportTest, BadImportFilesLeaveTheAlbumUnchanged)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    const QByteArray good = "Neu;1;\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"garbage", good + "\x01\x02\x03 Datenmuell\r\n", "Zeile 2: keine Datenzeile"},
        {"no separator", "nur Text ohne Trenner\r\n", "Zeile 1: keine Datenzeile"},
        {"too few", good + "Neu;\r\n", "Zeile 2: 1 Felder statt 2."},
        {"too many", "a;1;x;\r\n", "Zeile 1: 3 Felder statt 2."},
        {"empty line inside", good + "\r\n" + good, "Zeile 2: keine Datenzeile"},
        {"utf-8", good + "Gr\xC3\xBC\xC3\x9F" "e;1;\r\n", "Zeile 2: die Datei ist nicht im Zeichensatz Windows-1252 geschrieben (UTF-8)."},
        {"utf-8 bom", "\xEF\xBB\xBFNeu;1;\r\n", "(UTF-8)"},
        {"utf-16", QByteArray("\xFF\xFEN\0e\0u\0;\0", 10), "(UTF-16)"},
        {"undefined byte", "Neu\x81;1;\r\n", "Zeile 1: die Datei ist nicht im Zeichensatz Windows-1252"},
        {"type too long", "Neu;12;\r\n", "Zeile 1, Feld TYPE: \"12\" ist Text länger als 1 Zeichen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Linux("import.txt"), c.bytes);
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrOk, c.message);
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "TYPE"};
        album.Dbe().Go(1);
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 0);
        ASSERT_EQ(script.Records().size(), 1u);
        EXPECT_EQ(script.Records().at(0).DlgType, mtError);
        EXPECT_TRUE(script.Records().at(0).Text.contains("Das Fotoalbum wurde nicht verändert."));
        EXPECT_EQ(album.Dbe().RecCount(), 3u);
        album.Dbe().Go(1);
        EXPECT_EQ(album.Dbe().GetTrimString("SHORTDESC"), "Grüße aus Köln <&>");
    }
}

TEST_F(AsciiImportTest, ValuesThatDoNotFitTheirFieldsAreNamed)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    WriteBytes(Linux("import.txt"), "abc;20241301;X;\r\n12345678901;31.12.2023;T;\r\n");
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk);
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = {"BYTES", "AUFNDATUM", "MARKIERT"};
    EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 0);
    EXPECT_EQ(imp.Fehler(), (QStringList{"Zeile 1, Feld BYTES: \"abc\" ist keine Zahl, die in 10 Stellen passt.",
                                         "Zeile 1, Feld AUFNDATUM: \"20241301\" ist kein Datum.",
                                         "Zeile 1, Feld MARKIERT: \"X\" ist kein Wahrheitswert (T oder F).",
                                         "Zeile 2, Feld BYTES: \"12345678901\" ist keine Zahl, die in 10 Stellen passt."}));
}

// A memo field of a line is empty or names a memo file beside the text
// file; anything else (a folder, a drive, another ending) stops the import
// before it reads a file, naming the line and the field.
TEST_F(AsciiImportTest, AMemoFieldNamesAFileBesideTheTextFileOrNothing)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    const std::vector<QByteArray> vorher = Notizen(File("ALBUM.DBF"));
    WriteBytes(Linux("geheim.MEM"), "nicht aus dem Ordner der Importdatei");
    ASSERT_TRUE(QDir().mkpath(Linux("import")));
    const QString kein = "ist kein Name einer Notizdatei (endet mit \".MEM\", ohne Ordner).";
    const struct {
        QByteArray Wert;
        bool Gut;
    } faelle[] = {
        {"", true},
        {"C_BILDER_URLAUB.JPG_1234567890-2.MEM", true},
        {"a.mem", true},
        {"../geheim.MEM", false},
        {"..\\geheim.MEM", false},
        {"C:geheim.MEM", false},
        {"C_BILDER_URLAUB.JPG_1234567890.TXT", false},
        {".MEM", false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Wert.toStdString());
        WriteBytes(Linux("import") + "/Bilder.TXT", "Urlaub;C:\\Bilder\\Urlaub.jpg;" + fall.Wert + ";\r\n");
        TImportAntworten antworten;
        antworten.antwort = mrNo;
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "PFAD", "NOTIZ"};
        imp.Ausfuehren(Linux("import") + "/Bilder.TXT");
        EXPECT_EQ(imp.Fehler(), fall.Gut ? QStringList()
                                         : QStringList{"Zeile 1, Feld NOTIZ: \"" + Win1252Decode(fall.Wert) + "\" " + kein});
        EXPECT_EQ(antworten.Fragen, fall.Gut ? 1 : 0);
    }
    EXPECT_EQ(Notizen(File("ALBUM.DBF")), vorher);
}

// The lines of two pictures of the album overwrite their entries, whatever
// row is current; the line of a new picture is appended.
TEST_F(AsciiImportTest, ImportAsksBeforeOverwritingAndAppendsNewPictures)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    WriteBytes(Linux("import.txt"), "Eins;C:\\Bilder\\Strand.jpg;20230102;;\r\n"
                                    "Zwei;D:\\Fotos\\Berg.bmp;;T;\r\n"
                                    "Drei;C:\\Bilder\\Neu.jpg;20230103;F;\r\n");
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrNo, "2 Einträge werden überschrieben, 1 werden angefügt.");
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "PFAD", "AUFNDATUM", "MARKIERT"};
        album.Dbe().Go(2);
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 0);
        EXPECT_EQ(album.Dbe().RecCount(), 3u);
        album.Dbe().Go(2);
        EXPECT_EQ(album.Dbe().GetTrimString("SHORTDESC"), "Sonne; Meer");
    }
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "überschrieben")
            .Answer(TPromptKind::Dialog, mrOk, "DatenImport abgeschlossen !");
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "PFAD", "AUFNDATUM", "MARKIERT"};
        album.Dbe().Go(2);
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 3);
    }
    // The album is back on its entry.
    EXPECT_EQ(album.Dbe().RecNo(), 2u);
    ASSERT_EQ(album.Dbe().RecCount(), 4u);
    const char* expected[] = {"Grüße aus Köln <&>", "Eins", "Zwei", "Drei"};
    for (uint32_t i = 1; i <= 4; ++i) {
        album.Dbe().Go(i);
        EXPECT_EQ(album.Dbe().GetTrimString("SHORTDESC"), QString(expected[i - 1])) << i;
    }
    album.Dbe().Go(2);
    EXPECT_EQ(album.Dbe().GetTrimString("PFAD"), "C:\\Bilder\\Strand.jpg");  // fields not in the list stay
    EXPECT_FALSE(album.Dbe().GetLogical("MARKIERT"));
    album.Dbe().Go(3);
    EXPECT_TRUE(album.Dbe().GetLogical("MARKIERT"));
    album.Dbe().Go(4);
    EXPECT_EQ(album.Dbe().GetString("AUFNDATUM").trimmed().isEmpty(), false);
    // The full-text entries follow: the overwritten ones replaced, the new
    // one added.
    EXPECT_EQ(album.Fts().NumRecs(), 4);
    EXPECT_EQ(Treffer(album.Fts(), "Zwei"), std::vector<int>{3});
    EXPECT_EQ(Treffer(album.Fts(), "Drei"), std::vector<int>{4});
    EXPECT_EQ(Treffer(album.Fts(), "Meer"), std::vector<int>{});
}

// A deleted entry is no entry of the import: a file without marks (an older
// export, another program's file) gives the lines of the other pictures to
// their entries, and the deleted entry stays as it was. The line of a
// deleted record as the export writes it (the mark as one field more) is
// passed over itself, also past the album's last entry (it is never
// appended); the question and the closing message count it. The mark's
// text as a field's value is a value.
TEST_F(AsciiImportTest, ADeletedEntryAndTheLineOfADeletedRecordArePassedOver)
{
    struct TFall {
        const char* Name;
        QByteArray Datei;
        const char* Frage;
        const char* Meldung;
        int Importiert;
        std::vector<std::string> Danach;  // the short descriptions ("*" before a deleted one), Windows-1252
    };
    const char* const urlaub = "C:\\Bilder\\Urlaub.jpg;";
    const char* const berg = "D:\\Fotos\\Berg.bmp;";
    const TFall faelle[] = {
        {"ohne Marken", urlaub + QByteArray("Eins;\r\n") + berg + "Zwei;\r\n",
         "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht an den "
         "angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 1 \"Grüße aus Köln <&>\". Fortfahren?",
         "DatenImport abgeschlossen !", 2, {"Eins", "*Sonne; Meer", "Zwei"}},
        {"mit Marke", urlaub + QByteArray("Eins;\r\nC:\\Bilder\\Strand.jpg;Zwei;*GEL\xD6SCHT*;\r\n") + berg + "Drei;\r\n",
         "Die Importdatei hat 3 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt, 1 Zeile eines gelöschten "
         "Eintrags wird übergangen. Jede Zeile geht an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz "
         "Nr. 1 \"Grüße aus Köln <&>\". Fortfahren?",
         "DatenImport abgeschlossen ! 1 Zeile eines gelöschten Eintrags wurde übergangen.", 2,
         {"Eins", "*Sonne; Meer", "Drei"}},
        {"Marke nach den Einträgen",
         urlaub + QByteArray("Eins;\r\n") + berg +
             "Zwei;\r\nC:\\Bilder\\Vier.jpg;Vier;\r\nC:\\Bilder\\X.jpg;X;*GEL\xD6SCHT*;\r\nC:\\Bilder\\F\xFCnf.jpg;F\xFCnf;\r\n",
         "Die Importdatei hat 5 Zeilen: 2 Einträge werden überschrieben, 2 werden angefügt, 1 Zeile eines gelöschten "
         "Eintrags wird übergangen. Jede Zeile geht an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz "
         "Nr. 1 \"Grüße aus Köln <&>\". Fortfahren?",
         "DatenImport abgeschlossen ! 1 Zeile eines gelöschten Eintrags wurde übergangen.", 4,
         {"Eins", "*Sonne; Meer", "Zwei", "Vier", "F\xFCnf"}},
        {"Marke als Wert", urlaub + QByteArray("Eins;\r\n") + berg + "*GEL\xD6SCHT*;\r\n",
         "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht an den "
         "angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 1 \"Grüße aus Köln <&>\". Fortfahren?",
         "DatenImport abgeschlossen !", 2, {"Eins", "*Sonne; Meer", "*GEL\xD6SCHT*"}},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        MakeAlbum("ALBUM.DBF", Entries());
        {
            const uint16_t area = dbe_Use((dir / "ALBUM.DBF").c_str(), "LOESCHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX);
            ASSERT_NE(area, 0);
            dbe_Go(2);
            dbe_Delete();
            dbe_Commit();
            dbe_Close();
        }
        TImportAlbum album(dir.path());
        Oeffnen(album, "ALBUM.DBF");
        WriteBytes(Linux("import.txt"), fall.Datei);
        TImportAntworten antworten;
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"PFAD", "SHORTDESC"};
        album.Dbe().GoTop();
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), fall.Importiert);
        EXPECT_EQ(antworten.Frage, fall.Frage);
        EXPECT_EQ(antworten.Texte, QStringList{fall.Meldung});
        EXPECT_EQ(Kurz(File("ALBUM.DBF")), fall.Danach);
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
    }
}

// The memo file of an entry edited by hand goes into its note, also where
// its picture has a deleted record with a note: an export that marks the
// lines of deleted records gives no deleted record's note the name of an
// entry's file. In the files of an earlier export, which wrote the notes of
// two entries of one picture into one file, that file stays out of both.
TEST_F(AsciiImportTest, AnEditedMemoFileGoesToTheEntryItCanOnlyBelongTo)
{
    struct TFall {
        const char* Name;
        bool ZweiterLebt;        // record 1 is a live entry too, else deleted
        const char* NotizDanach; // record 2's note afterwards
        const char* Meldung;
    } faelle[] = {
        {"neben einem geloeschten Satz", false, "Notiz, von Hand ge\xE4ndert",
         "DatenImport abgeschlossen ! 1 Zeile eines gelöschten Eintrags wurde übergangen."},
        {"neben einem zweiten Eintrag", true, "Notiz",
         "DatenImport abgeschlossen ! Die Notizdatei C_BILDER_URLAUB.JPG_1234567890.MEM kann auch von einem anderen "
         "Eintrag ihres Bildes stammen: die Notiz von Satz Nr. 2 \"Neu\" wurde nicht geändert."},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        MakeAlbum("ALBUM.DBF", {{"C:\\Bilder\\Urlaub.jpg", "1", "Alt", "Notiz von früher"},
                                {"C:\\Bilder\\Urlaub.jpg", "1", "Neu", "Notiz"}});
        if (!fall.ZweiterLebt) {
            ASSERT_NE(dbe_Use((dir / "ALBUM.DBF").c_str(), "LOESCHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
            ASSERT_EQ(dbe_Go(1), 1);
            ASSERT_EQ(dbe_Delete(), 1);
            ASSERT_EQ(dbe_Commit(), 1);
            dbe_Close();
        }
        TImportAlbum album(dir.path());
        Oeffnen(album, "ALBUM.DBF");
        {
            TImportAntworten exportAntworten;
            TBilderAsciiExport x(&album.Dbe(), Out());
            ASSERT_TRUE(x.SchreibeText());
        }
        if (fall.ZweiterLebt) {
            ASSERT_EQ(AlsFruehererExport(*WinToLinux(Out())), 1);
        }
        // The picture's file holds record 2's note.
        const QString mem = *WinToLinux(Out()) + "/C_BILDER_URLAUB.JPG_1234567890.MEM";
        QFile f(mem);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(f.readAll(), QByteArray("Notiz"));
        f.close();
        if (fall.ZweiterLebt) {
            // Only record 2's line is left.
            const QString text = *WinToLinux(Out() + "Bilder.TXT");
            QFile t(text);
            ASSERT_TRUE(t.open(QIODevice::ReadOnly));
            QList<QByteArray> zeilen = t.readAll().split('\n');
            t.close();
            ASSERT_EQ(zeilen.size(), 3);
            WriteBytes(text, zeilen[1] + '\n');
        }
        // The deleted record's note has a file of its own beside it, named
        // in its line.
        if (!fall.ZweiterLebt) {
            QFile geloescht(*WinToLinux(Out()) + "/C_BILDER_URLAUB.JPG_1234567890-2.MEM");
            ASSERT_TRUE(geloescht.open(QIODevice::ReadOnly));
            EXPECT_EQ(geloescht.readAll(), Win1252EncodeOrThrow(QStringLiteral("Notiz von früher")));
        }
        WriteBytes(mem, "Notiz, von Hand ge\xE4ndert");
        TImportAntworten antworten;
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Ausfuehren(Out() + "Bilder.TXT");
        EXPECT_EQ(antworten.Texte, QStringList{fall.Meldung}) << antworten.Text();
        EXPECT_EQ(Notizen(File("ALBUM.DBF")),
                  (std::vector<QByteArray>{Win1252EncodeOrThrow(QStringLiteral("Notiz von früher")), fall.NotizDanach}));
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
    }
}

TEST_F(AsciiImportTest, EmptyImportFileAndEscWhileTheFileIsChecked)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    WriteBytes(Linux("leer.txt"), "");
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrOk, "DatenImport abgeschlossen !");
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        EXPECT_EQ(imp.Ausfuehren(Linux("leer.txt")), 0);
    }
    WriteBytes(Linux("zwei.txt"), "A;1;\r\nB;1;\r\n");
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk, "Datenimport mit ESC abgebrochen !");
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = {"SHORTDESC", "TYPE"};
    imp.Abbruch = [] { return true; };
    EXPECT_EQ(imp.Ausfuehren(Linux("zwei.txt")), 0);
    EXPECT_EQ(album.Dbe().RecCount(), 3u);
    EXPECT_THROW(imp.Ausfuehren(Linux("gibtsnicht.txt")), EInOutError);
}

// An album open read-only (write-protected, "Nur lesen Modus") or a table
// opened for reading takes nothing.
TEST_F(AsciiImportTest, AReadOnlyAlbumTakesNothing)
{
    MakeAlbum("ALBUM.DBF", Entries());
    WriteBytes(Linux("import.txt"), "Neu;1;\r\n");
    for (const bool nurLesenModus : {true, false}) {
        SCOPED_TRACE(nurLesenModus ? "Nur lesen Modus" : "table read-only");
        TImportAlbum album(dir.path());
        album.Bereich().DateienSetzen(TAlbumDateien(WinDir(), "ALBUM.DBF"));
        ASSERT_TRUE(album.Bereich().Oeffnen(album.Bereich().Dateien(), false, nullptr, !nurLesenModus));
        album.Bereich().NurLesenSetzen(nurLesenModus);
        TPromptScript script;
        script.Answer(mrOk, nurLesenModus ? "\"Nur lesen Modus\"" : "schreibgeschützt");
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "TYPE"};
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 0);
        album.Dbe().Go(1);
        EXPECT_EQ(album.Dbe().GetTrimString("SHORTDESC"), "Grüße aus Köln <&>");
    }
}

// The import overwrites the entries of the lines' pictures; after the first
// is written, the album's records cannot be read any more (a read error of
// the medium): the step to the next entry fails. The import stops there
// with one message and the engine's reason and never writes a line into
// another entry than its own; the entries after it keep their values.
TEST_F(AsciiImportTest, AnImportThatCannotStepToTheNextEntryStopsThere)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    WriteBytes(Linux("import.txt"),
               "Eins;C:\\Bilder\\Urlaub.jpg;\r\nZwei;C:\\Bilder\\Strand.jpg;\r\nDrei;D:\\Fotos\\Berg.bmp;\r\n");
    album.Dbe().Go(1);
    const std::string tabelle = (dir / "ALBUM.DBF").string();
    {
        TImportAntworten antworten;
        // Once the user said yes and the entries are known, the first read
        // of the table goes through (the first entry to overwrite), every
        // later one fails.
        antworten.beiFrage = [&] {
            dbf::SetIoReadFaultHook(
                [&, gelesen = 0](const std::string& pfad) mutable { return pfad == tabelle && ++gelesen > 1; });
        };
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "PFAD"};
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 1);
        dbf::SetIoReadFaultHook({});
        ASSERT_EQ(antworten.Texte.size(), 1) << antworten.Text();
        const QString text = antworten.Texte.front();
        EXPECT_TRUE(text.startsWith("Fehler beim Lesen aus dem Fotoalbum (Satz 2), die Bearbeitung wurde abgebrochen! "
                                    "Bis dahin wurde 1 von 3 Einträgen importiert. Die Importdatei wurde ab Zeile 2 "
                                    "nicht übernommen."))
            << text.toStdString();
    }
    EXPECT_EQ(Kurz(File("ALBUM.DBF")), (std::vector<std::string>{"Eins", "Sonne; Meer", "Berg"}));
}

// Another copy of the program (a process of its own) deletes an entry of
// the eight to overwrite while the import's question is open. Each line goes
// to the entry it was meant for when the user said yes; the line of the
// entry deleted meanwhile is appended as a new entry, and the closing
// message says so: no line is lost, the count says all eight were imported,
// and the full-text index finds every line at its record. An import stopped
// (Esc) before it came to append that line names it as not taken.
TEST_F(AsciiImportTest, ALineWhoseEntryAnotherProgramDeletedMeanwhileIsAppendedOrNamed)
{
    struct TFall {
        uint32_t Geloescht;  // the entry the other program deletes
        int EscVor;          // Esc before this entry (0: none)
        int Importiert;
        const char* Meldung;
    };
    const TFall faelle[] = {
        {5, 0, 8,
         "DatenImport abgeschlossen ! Satz 5 wurde inzwischen von einem anderen Programm gelöscht, Zeile 5 wurde "
         "deshalb als neuer Eintrag (Satz 9) angefügt."},
        {3, 6, 4,
         "Datenimport mit ESC abgebrochen ! Bis dahin wurden 4 von 8 Einträgen importiert. Die Importdatei wurde ab "
         "Zeile 6 nicht übernommen. Zeile 3 wurde nicht übernommen, ihr Eintrag (Satz 3) wurde inzwischen von einem "
         "anderen Programm gelöscht."},
    };
    for (const TFall& fall : faelle) {
        SCOPED_TRACE("deleted " + std::to_string(fall.Geloescht));
        std::vector<TTestEintrag> alt;
        for (int n = 1; n <= 8; ++n)
            alt.push_back({"C:\\Bilder\\b" + QString::number(n) + ".jpg", "1", QStringLiteral("alt%1").arg(n)});
        MakeAlbum("ALBUM.DBF", alt);
        TImportAlbum album(dir.path());
        Oeffnen(album, "ALBUM.DBF");
        QByteArray zeilen;
        for (int n = 1; n <= 8; ++n)
            zeilen += "neu" + QByteArray::number(n) + ";C:\\Bilder\\b" + QByteArray::number(n) + ".jpg;\r\n";
        WriteBytes(Linux("import.txt"), zeilen);
        album.Dbe().GoTop();

        std::optional<TAlbumHalter> andereKopie;
        TImportAntworten antworten;
        antworten.beiFrage = [&] {
            andereKopie.emplace(File("ALBUM.DBF"), THalteArt::Loeschen, fall.Geloescht);
            EXPECT_TRUE(andereKopie->Haelt());
        };
        TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
        imp.Felder = {"SHORTDESC", "PFAD"};
        // Asked once per line while the file is checked, then before each entry.
        int gefragt = 0;
        imp.Abbruch = [&] { return fall.EscVor > 0 && ++gefragt == 8 + fall.EscVor; };
        EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), fall.Importiert);
        ASSERT_TRUE(andereKopie);
        EXPECT_EQ(andereKopie->Loslassen(), 0);
        EXPECT_EQ(antworten.Text(), fall.Meldung);
        // Each line in the entry it was meant for (or appended), the deleted
        // entry as it was.
        std::vector<std::string> erwartet;
        for (int n = 1; n <= 8; ++n)
            erwartet.push_back(uint32_t(n) == fall.Geloescht                ? "*alt" + std::to_string(n)
                               : fall.EscVor == 0 || n < fall.EscVor ? "neu" + std::to_string(n)
                                                                     : "alt" + std::to_string(n));
        if (fall.EscVor == 0)
            erwartet.push_back("neu" + std::to_string(fall.Geloescht));
        EXPECT_EQ(Kurz(File("ALBUM.DBF")), erwartet);
        EXPECT_EQ(album.Dbe().RecNo(), 1u);
        for (size_t n = 1; n <= erwartet.size(); ++n) {
            const std::string& text = erwartet[n - 1];
            const std::string wort = text.substr(text[0] == '*' ? 1 : 0);
            EXPECT_EQ(Treffer(album.Fts(), wort.c_str()), std::vector<int>{int(n)}) << wort;
        }
        album.Bereich().Tabelle()->Close();
        album.Fts().Close();
    }
}

// Lines by picture: the entries are written in the order of their lines,
// the new picture's line appended after them. Esc before the last entry
// stops the import: the message names the lines it did not take, the line
// to append among them, and the entries not reached keep their values.
TEST_F(AsciiImportTest, AnImportByPictureStoppedNamesTheLinesItDidNotTake)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    WriteBytes(Linux("import.txt"), "Eins;C:\\Bilder\\Urlaub.jpg;1234567890;\r\n"
                                    "Neu;C:\\Bilder\\Neu.jpg;1234567890;\r\n"
                                    "Zwei;c:\\bilder\\strand.JPG;1234567890;\r\n"
                                    "Drei;D:\\Fotos\\Berg.bmp;-98765;\r\n");
    album.Dbe().Go(3);
    TImportAntworten antworten;
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = {"SHORTDESC", "PFAD", "LABELKENNU"};
    // Asked once per line while the file is checked, then before each entry.
    int gefragt = 0;
    imp.Abbruch = [&] { return ++gefragt == 4 + 3; };
    EXPECT_EQ(imp.Ausfuehren(Linux("import.txt")), 2);
    EXPECT_EQ(antworten.Frage, "Die Importdatei hat 4 Zeilen: 3 Einträge werden überschrieben, 1 werden angefügt. Jede "
                               "Zeile geht an den angezeigten Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an "
                               "Satz Nr. 1 \"Grüße aus Köln <&>\". Fortfahren?");
    EXPECT_EQ(antworten.Text(), "Datenimport mit ESC abgebrochen ! Bis dahin wurden 2 von 4 Einträgen importiert. Die "
                                "Zeilen 2 und 4 der Importdatei wurden nicht übernommen.");
    EXPECT_EQ(album.Dbe().RecNo(), 3u);
    EXPECT_EQ(Kurz(File("ALBUM.DBF")), (std::vector<std::string>{"Eins", "Zwei", "Berg"}));
}

// ---------------------------------------------------------------------------
// An import that stops at its first, a middle or its last entry
// ---------------------------------------------------------------------------

namespace {

constexpr int kAlbum = 10;

// "alt07", "neu12": no name is part of another.
std::string Name(const char* vorne, int n) { return vorne + QString::number(n).rightJustified(2, '0').toStdString(); }

enum class TStoerung { Zug, Halter, Esc };

struct TStopFall {
    TStoerung Stoerung;
    int Zeilen;  // lines of the import file; those past the album's entries are appended
    int Stelle;  // the entry (= line) at which the import stops
};

void PrintTo(const TStopFall& f, std::ostream* os) { *os << int(f.Stoerung) << "/" << f.Zeilen << "/" << f.Stelle; }

std::string FallName(const ::testing::TestParamInfo<TStopFall>& info)
{
    const char* art[] = {"Zug", "Halter", "Esc"};
    return std::string(art[int(info.param.Stoerung)]) + "Zeile" + std::to_string(info.param.Stelle);
}

class ImportStopsTest : public AsciiImportTest, public ::testing::WithParamInterface<TStopFall> {};

}  // namespace

// The album's 10 entries "alt1".."alt10" (the lines of their pictures),
// then appended entries (new pictures): the lines before the stop are in, the others not; one message
// says how many entries were imported, at which entry and line it stopped
// and why (never that nothing changed). What was written is committed (read
// back in an area of its own), the full-text index follows it, and the
// album is back on its entry with its controls.
TEST_P(ImportStopsTest, OneMessageSaysWhatWasImportedAndWhereItStopped)
{
    const TStopFall fall = GetParam();
    const int k = fall.Stelle;
    std::vector<TTestEintrag> alt;
    for (int n = 1; n <= kAlbum; ++n)
        alt.push_back({"C:\\Bilder\\b" + QString::number(n) + ".jpg", "1", QString::fromStdString(Name("alt", n))});
    MakeAlbum("ALBUM.DBF", alt);
    TImportAlbum album(dir.path());
    Oeffnen(album, "ALBUM.DBF");
    // The album's index, as every album has it: a change of the short
    // description changes its keys.
    ASSERT_TRUE(album.Bereich().IndexNeuAufbauen(kAlbumTags));
    QByteArray zeilen;
    for (int n = 1; n <= fall.Zeilen; ++n)
        zeilen += QByteArray::fromStdString(Name("neu", n)) + ";C:\\Bilder\\b" + QByteArray::number(n) + ".jpg;\r\n";
    WriteBytes(Linux("import.txt"), zeilen);
    album.Dbe().GoTop();
    ASSERT_EQ(album.Dbe().RecNo(), 1u);

    std::optional<TAlbumHalter> halter;
    if (fall.Stoerung == TStoerung::Halter) {
        halter.emplace(File("ALBUM.DBF"), THalteArt::Spaeter);
        ASSERT_TRUE(halter->Haelt());
    }
    TImportAntworten antworten;
    std::optional<TSchnelleWartezeit> schnell;
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = {"SHORTDESC", "PFAD"};
    // The import asks for Esc once per line while it checks the file, then
    // before each entry: the k-th entry's turn is the (lines + k)-th.
    int gefragt = 0;
    bool erreicht = false;
    imp.Abbruch = [&] {
        if (++gefragt != fall.Zeilen + k)
            return false;
        erreicht = true;
        switch (fall.Stoerung) {
        case TStoerung::Zug:
            // The move onto entry k fails (an unreadable record).
            dbf::SetMoveFaultHook([tabelle = File("ALBUM.DBF"), n = 0](const std::string& pfad) mutable {
                return pfad == tabelle && ++n == 1;
            });
            return false;
        case TStoerung::Halter:
            // Another program takes the album's index and is stopped.
            schnell.emplace();
            EXPECT_TRUE(halter->Sperren());
            EXPECT_TRUE(halter->Anhalten());
            return false;
        case TStoerung::Esc:
            return true;
        }
        return false;
    };
    const int importiert = imp.Ausfuehren(Linux("import.txt"));
    dbf::SetMoveFaultHook({});
    schnell.reset();
    ASSERT_TRUE(erreicht);
    EXPECT_EQ(importiert, k - 1);
    EXPECT_EQ(antworten.Fragen, 1);
    ASSERT_EQ(antworten.Texte.size(), 1) << antworten.Text();
    const QString text = antworten.Texte.front();
    const std::string t = text.toStdString();
    const QString wieviel = k == 1   ? QStringLiteral("Es wurde kein Eintrag importiert.")
                            : k == 2 ? QStringLiteral("Bis dahin wurde 1 von %1 Einträgen importiert.").arg(fall.Zeilen)
                                     : QStringLiteral("Bis dahin wurden %1 von %2 Einträgen importiert.")
                                           .arg(k - 1)
                                           .arg(fall.Zeilen);
    // (Esc before the first entry has nothing to count.)
    if (!(fall.Stoerung == TStoerung::Esc && k == 1)) {
        EXPECT_TRUE(text.contains(wieviel)) << t;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Die Importdatei wurde ab Zeile %1 nicht übernommen.").arg(k))) << t;
    EXPECT_FALSE(text.contains("nichts geändert")) << t;
    switch (fall.Stoerung) {
    case TStoerung::Zug:
        EXPECT_TRUE(text.startsWith(QStringLiteral("Fehler beim Lesen aus dem Fotoalbum (Satz %1)").arg(k))) << t;
        EXPECT_TRUE(text.contains("lässt sich nicht lesen")) << t;
        break;
    case TStoerung::Halter:
        EXPECT_TRUE(text.startsWith("Fehler beim Schreiben in das Fotoalbum (Satz ")) << t;
        // An entry to overwrite fails at its first field, a new one when it
        // is appended.
        if (k <= kAlbum) {
            EXPECT_TRUE(text.contains(QStringLiteral("(Satz %1)").arg(k))) << t;
            EXPECT_TRUE(text.contains(QStringLiteral("Zeile %1, Feld SHORTDESC").arg(k))) << t;
        }
        EXPECT_TRUE(text.contains("ALBUM.DBF") && text.contains("von einem anderen Programm")) << t;
        break;
    case TStoerung::Esc:
        EXPECT_TRUE(text.startsWith("Datenimport mit ESC abgebrochen !")) << t;
        break;
    }
    // The closing steps ran.
    EXPECT_FALSE(album.teile.tabelle.ControlsDisabled());
    EXPECT_EQ(album.Dbe().RecNo(), 1u);
    if (halter) {
        EXPECT_EQ(halter->Loslassen(), 0);
    }

    // The lines before k are in, in their entries; the entries from k on are
    // as they were; another program's blank entry follows the album's.
    std::vector<std::string> erwartet;
    for (int n = 1; n <= std::max(kAlbum, k - 1); ++n)
        erwartet.push_back(Name(n < k ? "neu" : "alt", n));
    if (halter)
        erwartet.push_back("");
    EXPECT_EQ(Kurz(File("ALBUM.DBF")), erwartet);
    for (int n = 1; n <= std::max(kAlbum, k - 1); ++n) {
        const std::string wort = Name(n < k ? "neu" : "alt", n);
        EXPECT_EQ(Treffer(album.Fts(), wort.c_str()), std::vector<int>{n}) << wort;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stellen, ImportStopsTest,
    ::testing::Values(TStopFall{TStoerung::Zug, kAlbum, 1}, TStopFall{TStoerung::Zug, kAlbum, kAlbum / 2},
                      TStopFall{TStoerung::Zug, kAlbum, kAlbum},
                      // 10 entries overwritten, 5 appended: the middle and the
                      // last stop fall on appended entries.
                      TStopFall{TStoerung::Halter, kAlbum + 5, 1}, TStopFall{TStoerung::Halter, kAlbum + 5, kAlbum + 2},
                      TStopFall{TStoerung::Halter, kAlbum + 5, kAlbum + 5}, TStopFall{TStoerung::Esc, kAlbum + 5, 1},
                      TStopFall{TStoerung::Esc, kAlbum + 5, kAlbum + 2}, TStopFall{TStoerung::Esc, kAlbum + 5, kAlbum + 5}),
    FallName);

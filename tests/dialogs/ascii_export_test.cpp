// The ASCII export on albums made through the engine: the text file and
// memo files read back as bytes (Windows-1252, CR LF, one ";" after every
// field), the archive listed by unzip and read by Python's zipfile,
// numbering, Esc, write failures, and values that the import reads back
// (ascii_import_test.cpp has the import itself).

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

#include "ascii_fixture.h"
#include "datagrid/dk_table.h"
#include "dialogs/ascii_export.h"
#include "dialogs/ascii_import.h"
#include "platform/core/exceptions.h"
#include "platform/core/win1252.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/prompt_service.h"

namespace {

QByteArray ReadBytes(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

QString RunTool(const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(-1));
    if (code)
        *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

class AsciiTest : public AsciiAlbumTest {
protected:
    QString OutLinux() { return *WinToLinux(Out()); }
};

}  // namespace

TEST_F(AsciiTest, TextFileAndMemoFilesByteForByte)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TBilderAsciiExport x(&album.dbe, Out());
    QList<int> saetze;
    x.Fortschritt = [&](int n) { saetze << n; };
    ASSERT_TRUE(x.SchreibeText());
    EXPECT_EQ(saetze, (QList<int>{1, 2, 3}));
    const QByteArray text = ReadBytes(OutLinux() + "/Bilder.TXT");
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and the end after the last
    EXPECT_TRUE(lines[3].isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].endsWith(";\r")) << i;
    // 29 fields, 29 ";"; the text of the record's short description in
    // Windows-1252; a ";" inside a value stands inside double quotes.
    EXPECT_EQ(lines[0].count(';'), 29);
    EXPECT_EQ(lines[1].count(';'), 30);
    EXPECT_TRUE(lines[1].startsWith("\"Sonne; Meer\";"));
    EXPECT_TRUE(lines[0].startsWith("Gr\xFC\xDF" "e aus K\xF6ln <&>;;20240131;"));
    EXPECT_TRUE(lines[0].contains(";C:\\Bilder\\Urlaub.jpg;"));
    // NOTIZ and VORSCHAU (fields 22 and 23) stay empty in the line.
    const QList<QByteArray> fields = lines[0].chopped(1).split(';');
    EXPECT_EQ(fields[21], "");
    EXPECT_EQ(fields[22], "");
    EXPECT_EQ(fields[23], "");  // FLAGS empty
    // The notes, byte for byte, named after path and medium.
    EXPECT_EQ(ReadBytes(OutLinux() + "/C_BILDER_URLAUB.JPG_1234567890.MEM"),
              QByteArray("Notiz mit Umlauten: \xE4\xF6\xFC\xDF\r\nzweite Zeile"));
    EXPECT_EQ(ReadBytes(OutLinux() + "/D_FOTOS_BERG.BMP_-98765.MEM"), QByteArray("kurz"));
    EXPECT_FALSE(QFile::exists(OutLinux() + "/C_BILDER_STRAND.JPG_1234567890.MEM"));
    EXPECT_EQ(MemoDateiName(" C:\\Bilder\\Urlaub.jpg ", "1234567890 "), "C_BILDER_URLAUB.JPG_1234567890.MEM");
}

TEST_F(AsciiTest, ChosenFieldsAndANoteThroughTheThumbnailField)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TBilderAsciiExport x(&album.dbe, Out());
    x.Felder = {"TYPE", "VORSCHAU", "SHORTDESC"};
    ASSERT_TRUE(x.SchreibeText());
    EXPECT_EQ(ReadBytes(OutLinux() + "/Bilder.TXT"),
              QByteArray("1;;Gr\xFC\xDF" "e aus K\xF6ln <&>;\r\n1;;\"Sonne; Meer\";\r\n2;;Berg;\r\n"));
    EXPECT_TRUE(QFile::exists(OutLinux() + "/C_BILDER_URLAUB.JPG_1234567890.MEM"));
}

TEST_F(AsciiTest, WholeRunPacksIntoNumberedArchivesReadableFromOutside)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk, "Datenexport abgeschlossen !")
        .Answer(TPromptKind::Message, mrOk, "gepackt (verschoben)!")
        .Answer(TPromptKind::Dialog, mrOk, "Datenexport abgeschlossen !")
        .Answer(TPromptKind::Message, mrOk, "BilderASCII2.ZIP gepackt (verschoben)!");
    TBilderAsciiExport x(&album.dbe, Out());
    ASSERT_TRUE(x.Ausfuehren());
    EXPECT_EQ(x.Archiv(), Out() + "BilderASCII1.ZIP");
    EXPECT_EQ(script.Records().at(1).Text, "Alle Dateien zu " + Out() + "BilderASCII1.ZIP gepackt (verschoben)!");
    // Text and memo files moved into the archive.
    EXPECT_EQ(QDir(OutLinux()).entryList(QDir::Files), QStringList{"BilderASCII1.ZIP"});
    const QString zip = OutLinux() + "/BilderASCII1.ZIP";
    int code = -1;
    const QString listing = RunTool("unzip", {"-l", zip}, &code);
    EXPECT_EQ(code, 0) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Bilder.TXT")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("C_BILDER_URLAUB.JPG_1234567890.MEM"));
    EXPECT_TRUE(listing.contains("D_FOTOS_BERG.BMP_-98765.MEM"));
    const QString py = RunTool("python3", {"-c",
                                       "import sys, zipfile\n"
                                       "z = zipfile.ZipFile(sys.argv[1])\n"
                                       "assert z.testzip() is None\n"
                                       "name = [n for n in z.namelist() if n.endswith('Bilder.TXT')][0]\n"
                                       "data = z.read(name)\n"
                                       "print(len(data.split(b'\\r\\n')) - 1, data.decode('cp1252').split(';')[0])\n",
                                       zip},
                           &code);
    EXPECT_EQ(code, 0) << py.toStdString();
    EXPECT_EQ(py.trimmed(), "3 Grüße aus Köln <&>");

    ASSERT_TRUE(x.Ausfuehren());
    EXPECT_TRUE(QFile::exists(OutLinux() + "/BilderASCII2.ZIP"));
}

// The album as the grid has it, which hides its deleted entries: the export
// writes every record all the same, a deleted one in its place with its note
// and its line marked, and on every way out (through, Esc) the grid hides the
// deleted ones again.
TEST_F(AsciiTest, DeletedEntriesAreWrittenAndTheGridHidesThemAgainAfterwards)
{
    MakeAlbum("ALBUM.DBF", Entries());
    {
        ASSERT_NE(dbe_Use((dir / "ALBUM.DBF").c_str(), "LOESCHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        ASSERT_EQ(dbe_Go(1), 1);
        ASSERT_EQ(dbe_Delete(), 1);
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
    }
    TdkTable table;
    TDataSource source{&table};
    TDbe dbe{nullptr};
    dbe.SetDataSource(&source);
    table.GeloeschteVerbergen = true;
    table.SetDatabaseName(QString::fromStdString(dir.str()));
    table.SetTableName("ALBUM.DBF");
    table.SetTableType(ttDXFOX);
    table.Open();
    const auto gezeigt = [&] {
        std::vector<uint32_t> saetze;
        for (dbe.GoTop(); !dbe.Eof(); dbe.Skip(1))
            saetze.push_back(dbe.RecNo());
        return saetze;
    };
    ASSERT_EQ(gezeigt(), (std::vector<uint32_t>{2, 3}));
    struct Fall {
        const char* Name;
        int EscVor;  // Esc asked before this record (0: none)
        QByteArray Text;
    };
    const Fall faelle[] = {
        {"durch", 0,
         QByteArray("Gr\xFC\xDF" "e aus K\xF6ln <&>;;*GEL\xD6SCHT*;\r\n\"Sonne; Meer\";;\r\nBerg;;\r\n")},
        {"Esc", 3, QByteArray("Gr\xFC\xDF" "e aus K\xF6ln <&>;;*GEL\xD6SCHT*;\r\n\"Sonne; Meer\";;\r\n")},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        QFile::remove(OutLinux() + "/C_BILDER_URLAUB.JPG_1234567890.MEM");
        TBilderAsciiExport x(&dbe, Out());
        x.Felder = {"SHORTDESC", "NOTIZ"};
        int gefragt = 0;
        x.Abbruch = [&] { return ++gefragt == fall.EscVor; };
        TPromptScript script;
        if (fall.EscVor > 0)
            script.Answer(TPromptKind::Dialog, mrOk, "Datenexport mit ESC abgebrochen !");
        EXPECT_EQ(x.SchreibeText(), fall.EscVor == 0);
        EXPECT_EQ(script.Pending(), 0u);
        EXPECT_EQ(ReadBytes(OutLinux() + "/Bilder.TXT"), fall.Text);
        // A deleted record's note is written after the lines, once the
        // entries' memo files are known (an Esc before ends without it).
        if (fall.EscVor == 0) {
            EXPECT_EQ(ReadBytes(OutLinux() + "/C_BILDER_URLAUB.JPG_1234567890.MEM"),
                      QByteArray("Notiz mit Umlauten: \xE4\xF6\xFC\xDF\r\nzweite Zeile"));
        } else {
            EXPECT_FALSE(QFile::exists(OutLinux() + "/C_BILDER_URLAUB.JPG_1234567890.MEM"));
        }
        EXPECT_EQ(gezeigt(), (std::vector<uint32_t>{2, 3}));
    }
}

TEST_F(AsciiTest, EmptyAlbumGivesAnEmptyTextFileAndAnArchive)
{
    MakeAlbum("ALBUM.DBF", {});
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TBilderAsciiExport x(&album.dbe, Out());
    ASSERT_TRUE(x.SchreibeText());
    EXPECT_EQ(QFileInfo(OutLinux() + "/Bilder.TXT").size(), 0);
    TPromptScript script;
    script.Answer(mrOk, "Datenexport abgeschlossen !").Answer(mrOk, "gepackt (verschoben)!");
    EXPECT_TRUE(x.Ausfuehren());
    EXPECT_TRUE(QFile::exists(OutLinux() + "/BilderASCII1.ZIP"));
}

TEST_F(AsciiTest, EscKeepsTheLinesWrittenAndPacksNothing)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk, "Datenexport mit ESC abgebrochen !");
    TBilderAsciiExport x(&album.dbe, Out());
    int asked = 0;
    x.Abbruch = [&] { return ++asked == 2; };
    EXPECT_FALSE(x.Ausfuehren());
    EXPECT_EQ(script.Records().at(0).DlgType, mtInformation);
    EXPECT_EQ(ReadBytes(OutLinux() + "/Bilder.TXT").count("\r\n"), 1);
    EXPECT_FALSE(QFile::exists(OutLinux() + "/BilderASCII1.ZIP"));
}

TEST_F(AsciiTest, MissingFolderAndFullDiskRaise)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TBilderAsciiExport missing(&album.dbe, WinDir() + "fehlt\\");
    EXPECT_THROW(missing.SchreibeText(), EInOutError);
    const QString full = WinDir("voll");
    ASSERT_EQ(symlink("/dev/full", (*WinToLinux(full) + "/Bilder.TXT").toLocal8Bit().constData()), 0);
    TBilderAsciiExport x(&album.dbe, full);
    try {
        x.SchreibeText();
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message.startsWith("Fehler beim Schreiben von ")) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.contains("Bilder.TXT"));
    }
}

// Values with the separator or quotes come back as they were; a line break
// cannot stand in a line and refuses the export, naming the record.
TEST_F(AsciiTest, SeparatorsAndQuotesRoundTripAndLineBreaksAreRefused)
{
    struct Fall {
        QString wert;
        std::optional<QString> zeile;
    };
    const Fall faelle[] = {
        {"Sonne", QString("Sonne")},
        {"Sonne; Meer", QString("\"Sonne; Meer\"")},
        {"\"Sommer\"", QString("\"\"\"Sommer\"\"\"")},
        {"a\";\"b", QString("\"a\"\";\"\"b\"")},
        {"mit\tTab", QString("mit\tTab")},
        {"zwei\r\nZeilen", std::nullopt},
        {"piep\x07", std::nullopt},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(TBilderAsciiExport::ZeilenWert(f.wert), f.zeile) << f.wert.toStdString();
        if (!f.zeile)
            continue;
        // The import reads the written line back into the value.
        std::vector<QByteArray> teile;
        ASSERT_TRUE(TBilderAsciiImport::ZeileTeilen(Win1252EncodeOrThrow(*f.zeile) + ";1;", teile));
        ASSERT_EQ(teile.size(), 2u) << f.wert.toStdString();
        EXPECT_EQ(Win1252Decode(teile[0]), f.wert);
        EXPECT_EQ(teile[1], "1");
    }
    auto eintraege = Entries();
    eintraege[1].Kurz = "zwei\r\nZeilen";
    MakeAlbum("ALBUM.DBF", eintraege);
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk, "Satz Nr. 2 (C:\\Bilder\\Strand.jpg), Feld SHORTDESC");
    TBilderAsciiExport x(&album.dbe, Out());
    EXPECT_FALSE(x.Ausfuehren());
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_FALSE(QFile::exists(OutLinux() + "/BilderASCII1.ZIP"));
}

// Other text and memo files of the export folder are neither packed nor
// deleted; the archive holds the run's files under their names alone.
TEST_F(AsciiTest, OnlyTheFilesOfTheRunArePackedAndDeleted)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    QDir().mkpath(OutLinux());
    WriteBytes(OutLinux() + "/Brief.TXT", "gehört dem Benutzer");
    WriteBytes(OutLinux() + "/Alt.MEM", "auch");
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk, "Datenexport abgeschlossen !").Answer(TPromptKind::Message, mrOk, "gepackt");
    TBilderAsciiExport x(&album.dbe, Out());
    ASSERT_TRUE(x.Ausfuehren());
    EXPECT_EQ(QDir(OutLinux()).entryList(QDir::Files, QDir::Name),
              (QStringList{"Alt.MEM", "BilderASCII1.ZIP", "Brief.TXT"}));
    int code = -1;
    const QString namen = RunTool("python3", {"-c",
                                          "import sys, zipfile\n"
                                          "print(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))\n",
                                          OutLinux() + "/BilderASCII1.ZIP"},
                              &code);
    EXPECT_EQ(code, 0) << namen.toStdString();
    EXPECT_EQ(namen.trimmed(), "Bilder.TXT C_BILDER_URLAUB.JPG_1234567890.MEM D_FOTOS_BERG.BMP_-98765.MEM");
}

TEST_F(AsciiTest, PackingFailureKeepsTheTextAndMemoFiles)
{
    MakeAlbum("ALBUM.DBF", Entries());
    TTestAlbum album;
    Open(album, "ALBUM.DBF");
    // A folder stands where the archive would go: the zip library cannot write it.
    ASSERT_TRUE(QDir().mkpath(OutLinux() + "/BilderASCII1.ZIP"));
    TPromptScript script;
    script.Answer(mrOk, "Datenexport abgeschlossen !")
        .Answer(TPromptKind::Dialog, mrOk, "Fehler beim Packen im ZIP_UPDATE-Aufruf !")
        .Answer(TPromptKind::Message, mrOk, "Fehler beim Packen von " + Out() + "Bilder.TXT, ");
    TBilderAsciiExport x(&album.dbe, Out());
    EXPECT_FALSE(x.Ausfuehren());
    EXPECT_TRUE(x.Archiv().isEmpty());
    EXPECT_TRUE(QFile::exists(OutLinux() + "/Bilder.TXT"));
    EXPECT_TRUE(QFile::exists(OutLinux() + "/C_BILDER_URLAUB.JPG_1234567890.MEM"));
}

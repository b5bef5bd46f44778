// The ASCII export and import dialogs: their look (screenshots), the field
// lists and moving fields between them, a whole export and import driven
// through the start buttons, two entries of one picture imported through
// the dialog from files exported under a filter or edited by hand, and Esc
// in the dialog.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

#include "album_fixture.h"
#include "ascii_fixture.h"
#include "import_album.h"
#include "album/eintrags_lauf.h"
#include "dialogs/ascii_dialogs.h"
#include "dialogs/ascii_export.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/test_input.h"

namespace {

void Shot(TCustomForm& f, const QString& name)
{
    f.Show();
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    const QImage img = f.Handle()->grab().toImage();
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(dir + "/" + name + ".png"));
}

QStringList ItemsOf(TListBox* l) { return l->Items()->ToStringList(); }

class AsciiDialogTest : public AlbumTest {
protected:
    void SetUp() override
    {
        AlbumTest::SetUp();
        MakeAlbum("ALBUM.DBF", {{"C:\\Bilder\\A.jpg", "1", "Erstes", "Notiz"}, {"C:\\Bilder\\B.jpg", "1", "Zweites"}});
        Open(album, "ALBUM.DBF");
    }
    TTestAlbum album;
};

}  // namespace

TEST_F(AsciiDialogTest, ExportDialogListsTheFieldsAndMovesTheSelected)
{
    TBilderDBFExportForm f(nullptr, &album.dbe, "", "C:\\Prog\\");
    EXPECT_EQ(f.Caption(), "Bilderdatenbank als ASCII exportieren");
    EXPECT_EQ(f.ExportOrdner, "C:\\Prog\\BilderASCIIExport\\");
    EXPECT_EQ(ItemsOf(f.ListBox1), QStringList());
    ASSERT_EQ(f.ListBox2->Items()->Count(), 29);
    EXPECT_EQ(f.ListBox2->Items()->Strings(0), "SHORTDESC");
    EXPECT_TRUE(f.RadioButtonSemikolon->Checked());
    EXPECT_FALSE(f.RadioButtonKomma->Enabled());
    EXPECT_FALSE(f.RadioButtonSpalten->Enabled());

    f.ListBox2->SetSelected(3, true);
    f.ListBox2->SetSelected(1, true);
    f.BitBtnExEntfernen->Click();
    EXPECT_EQ(ItemsOf(f.ListBox1), (QStringList{"OWNER", "BYTES"}));
    EXPECT_EQ(f.ListBox2->Items()->Count(), 27);
    f.ListBox1->SetSelected(1, true);
    f.ListBox1->OnDblClick(f.ListBox1);
    EXPECT_EQ(ItemsOf(f.ListBox1), QStringList{"OWNER"});
    EXPECT_EQ(f.ListBox2->Items()->Strings(27), "BYTES");
    Shot(f, "ascii_export_dialog");

    TBilderDBFExportForm g(nullptr, &album.dbe, "c:\\daten\\export\\", "C:\\Prog\\");
    EXPECT_EQ(g.ExportOrdner, "C:\\DATEN\\EXPORT\\");
}

TEST_F(AsciiDialogTest, ExportAndImportThroughTheStartButtons)
{
    const QString out = WinDir("export");
    TBilderDBFExportForm f(nullptr, &album.dbe, out, "C:\\Prog\\");
    for (int i = f.ListBox2->Items()->Count() - 1; i >= 0; --i)
        f.ListBox2->SetSelected(i, !QStringList{"SHORTDESC", "PFAD", "LABELKENNU", "NOTIZ"}.contains(
                                       f.ListBox2->Items()->Strings(i)));
    f.BitBtnExEntfernen->Click();
    EXPECT_EQ(ItemsOf(f.ListBox2), (QStringList{"SHORTDESC", "PFAD", "LABELKENNU", "NOTIZ"}));
    {
        TPromptScript script;
        script.Answer(mrOk, "Datenexport abgeschlossen !").Answer(mrOk, "BilderASCII1.ZIP gepackt");
        f.BitBtnExportStart()->Click();
    }
    EXPECT_EQ(f.Caption(), "Bilderdatenbank als ASCII exportieren");
    const QString zip = *WinToLinux(out) + "/BilderASCII1.ZIP";
    ASSERT_TRUE(QFile::exists(zip));

    // The import reads the unpacked text file into an empty album.
    QDir().mkpath(Linux("auspacken"));
    QProcess unzip;
    unzip.start("unzip", {"-j", "-o", zip, "-d", Linux("auspacken")});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    ASSERT_EQ(unzip.exitCode(), 0);
    MakeAlbum("NEU.DBF", {});
    TImportAlbum neu(dir.path());
    neu.Oeffnen(WinDir(), "NEU.DBF");
    TBilderDBFImportForm imp(nullptr, neu.Bereich(), neu.dienste, WinDir("auspacken"), "C:\\Prog\\");
    EXPECT_EQ(imp.Caption(), "Bilderdatenbank als ASCII importieren");
    for (int i = imp.ListBox2->Items()->Count() - 1; i >= 0; --i)
        imp.ListBox2->SetSelected(i, !QStringList{"SHORTDESC", "PFAD", "LABELKENNU", "NOTIZ"}.contains(
                                         imp.ListBox2->Items()->Strings(i)));
    imp.BitBtnExEntfernen->Click();
    {
        TPromptScript script;
        script.AnswerValue(Linux("auspacken") + "/Bilder.TXT").Answer(mrOk, "DatenImport abgeschlossen !");
        imp.BitBtnImportStart()->Click();
        EXPECT_EQ(script.Records().at(0).Kind, TPromptKind::OpenFile);
    }
    ASSERT_EQ(neu.Dbe().RecCount(), 2u);
    neu.Dbe().Go(1);
    EXPECT_EQ(neu.Dbe().GetTrimString("SHORTDESC"), "Erstes");
    EXPECT_EQ(neu.Dbe().GetBlobLength("NOTIZ"), 5);
    neu.Dbe().Go(2);
    EXPECT_EQ(neu.Dbe().GetTrimString("PFAD"), "C:\\Bilder\\B.jpg");
    Shot(imp, "ascii_import_dialog");
}

TEST_F(AsciiDialogTest, CancelledFileChoiceStillEndsWithTheClosingMessage)
{
    album.table.Close();
    TImportAlbum offen(dir.path());
    offen.Oeffnen(WinDir(), "ALBUM.DBF");
    TBilderDBFImportForm imp(nullptr, offen.Bereich(), offen.dienste, "", "C:\\Prog\\");
    EXPECT_EQ(imp.ImportOrdner, "C:\\Prog\\BilderASCIIImport\\");
    EXPECT_EQ(imp.SaveDialog1->InitialDir, "");
    TPromptScript script;
    script.Answer(TPromptKind::OpenFile, mrCancel).Answer(TPromptKind::Dialog, mrOk, "DatenImport abgeschlossen !");
    imp.BitBtnImportStart()->Click();
    EXPECT_EQ(offen.Dbe().RecCount(), 2u);
}

// Two entries of one picture and medium, as a merge of two albums makes
// them: record 1 "Kirsche" (not marked, "Notiz A") and record 2 "Apfel"
// (marked, "Notiz B"). The user exports through the export dialog (with
// every field, or LABELKENNU moved out of the list), unpacks the archive,
// edits the text file and imports it through the import dialog with the
// same list. Whatever lines of the picture the file has and in whatever
// order, each goes to the entry whose values it holds; two changed lines
// go to their entries where the memo file the later entry's line names
// proves whose each is; else the import stops before it writes. The same
// holds for a list without any field that names the picture, whatever row
// is current at the import. No entry takes another's text, mark
// or note: each note has a memo file of its own, and record 2's note
// edited in its file goes to record 2 alone. A screenshot of the import dialog beside the question and the
// closing message it showed is written per case.
namespace {

enum class TBearbeitung {
    Keine,
    ErsteZeileWeg,
    Vertauscht,
    NeueZeileDavor,
    BeideGeaendert,
    BeideGeaendertVertauscht,
    NotizApfelGeaendert,  // the memo file of record 2 ("Apfel") edited
};

struct TPaarFall {
    const char* Name;
    bool MarkierteExportiert;  // the export under the filter "markierte"
    TBearbeitung Bearbeitung;  // of the text file by hand
    const char* Frage;         // the question before the import writes; "" when none is asked
    const char* Meldung;       // the closing message
    bool OhneKennung = false;  // LABELKENNU moved out of both dialogs' lists
    // The records afterwards ("<description>|<mark>|<note>"); empty: as before.
    std::vector<const char*> Danach = {};
    // PFAD, DATEI, SHORTNAME and LABELKENNU moved out of both lists, and
    // the import started on the second row.
    bool OhneBild = false;
};

void PrintTo(const TPaarFall& f, std::ostream* os) { *os << f.Name; }

class AsciiImportPaarTest : public AlbumTest, public ::testing::WithParamInterface<TPaarFall> {
protected:
    // Each record as "<description>|<mark>|<note>".
    static std::vector<QString> Saetze(TDbe& dbe) { return SatzTexte(dbe, {"SHORTDESC", "MARKIERT"}); }
    // Moves LABELKENNU out of a dialog's list, as the user selects it and
    // clicks the arrow.
    static void OhneKennung(TBilderAsciiForm& f) { Entfernen(f, {"LABELKENNU"}); }
    // Moves the fields that name the picture out of a dialog's list.
    static void OhneBild(TBilderAsciiForm& f) { Entfernen(f, {"PFAD", "DATEI", "SHORTNAME", "LABELKENNU"}); }
    static void Entfernen(TBilderAsciiForm& f, const QStringList& felder)
    {
        for (int i = 0; i < f.ListBox2->Items()->Count(); ++i)
            f.ListBox2->SetSelected(i, felder.contains(f.ListBox2->Items()->Strings(i)));
        f.BitBtnExEntfernen->Click();
        QStringList entfernt = f.ListBox1->Items()->ToStringList();
        entfernt.sort();
        QStringList soll = felder;
        soll.sort();
        ASSERT_EQ(entfernt, soll);
    }
};

}  // namespace

TEST_P(AsciiImportPaarTest, EachLineGoesToTheEntryOfItsValues)
{
    const TPaarFall& fall = GetParam();
    MakeAlbum("PAAR.DBF", {{"C:\\Bilder\\Obst.jpg", "1", "Kirsche", "Notiz A"},
                           {"C:\\Bilder\\Obst.jpg", "1", "Apfel", "Notiz B"}});
    {
        ASSERT_NE(dbe_Use((dir / "PAAR.DBF").c_str(), "PAAR", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        const char nein = 'F';
        ASSERT_EQ(dbe_Go(1), 1);
        ASSERT_EQ(dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &nein), 1);
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
    }
    TImportAlbum album(dir.path());
    album.Oeffnen(WinDir(), "PAAR.DBF");
    const std::vector<QString> vorher = Saetze(album.Dbe());
    ASSERT_EQ(vorher, (std::vector<QString>{"Kirsche|F|Notiz A", "Apfel|T|Notiz B"}));
    const auto filter = [&](const char* abfrage) {
        {
            TAlbumBereich bereich(album.Bereich().Tabelle());
            ASSERT_EQ(dbe_Query(abfrage), 1);
        }
        album.teile.tabelle.Refresh();
    };
    const QString ordner = WinDir("export");
    if (fall.MarkierteExportiert)
        filter("MARKIERT");
    {
        TBilderDBFExportForm x(nullptr, &album.Dbe(), ordner, "C:\\Prog\\");
        x.Show();
        if (fall.OhneKennung)
            OhneKennung(x);
        if (fall.OhneBild)
            OhneBild(x);
        TPromptScript exportSkript;
        exportSkript.Answer(mrOk, "Datenexport abgeschlossen !").Answer(mrOk, "BilderASCII1.ZIP gepackt");
        x.BitBtnExportStart()->Click();
        Shot(x, QStringLiteral("ascii_export_paar_") + fall.Name);
    }
    if (fall.MarkierteExportiert)
        filter("");
    // The archive unpacked into a folder of its own.
    const QString zip = *WinToLinux(ordner) + "/BilderASCII1.ZIP";
    ASSERT_TRUE(QFile::exists(zip));
    QDir().mkpath(Linux("auspacken"));
    QProcess unzip;
    unzip.start("unzip", {"-j", "-o", zip, "-d", Linux("auspacken")});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(Linux("auspacken") + "/C_BILDER_OBST.JPG_1234567890.MEM"));
    EXPECT_EQ(QFile::exists(Linux("auspacken") + "/C_BILDER_OBST.JPG_1234567890-2.MEM"), !fall.MarkierteExportiert);
    const QString text = Linux("auspacken") + "/Bilder.TXT";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> zeilen = f.readAll().split('\n');
    f.close();
    zeilen.removeLast();
    ASSERT_EQ(zeilen.size(), fall.MarkierteExportiert ? 1 : 2);
    ASSERT_EQ(zeilen.back().count(';'), fall.OhneBild ? 25 : fall.OhneKennung ? 28 : 29);
    switch (fall.Bearbeitung) {
    case TBearbeitung::Keine:
        break;
    case TBearbeitung::ErsteZeileWeg:
        zeilen.removeFirst();
        break;
    case TBearbeitung::Vertauscht:
        zeilen.swapItemsAt(0, 1);
        break;
    case TBearbeitung::NeueZeileDavor:
        zeilen.prepend(QByteArray(zeilen.front()).replace("Kirsche;", "Birne;"));
        break;
    case TBearbeitung::BeideGeaendert:
    case TBearbeitung::BeideGeaendertVertauscht:
        zeilen[0].replace("Kirsche;", "Kirschen;");
        zeilen[1].replace("Apfel;", "\xC4pfel;");
        if (fall.Bearbeitung == TBearbeitung::BeideGeaendertVertauscht)
            zeilen.swapItemsAt(0, 1);
        break;
    case TBearbeitung::NotizApfelGeaendert:
        ASSERT_TRUE(zeilen[1].contains(";C_BILDER_OBST.JPG_1234567890-2.MEM;"));
        WriteBytes(Linux("auspacken") + "/C_BILDER_OBST.JPG_1234567890-2.MEM", "Notiz B, neu");
        break;
    }
    WriteBytes(text, zeilen.join('\n') + '\n');

    TBilderDBFImportForm form(nullptr, album.Bereich(), album.dienste, WinDir("auspacken"), "C:\\Prog\\");
    form.Show();
    if (fall.OhneKennung)
        OhneKennung(form);
    if (fall.OhneBild) {
        OhneBild(form);
        album.Dbe().Go(2);
    }
    std::vector<TPromptRecord> gezeigt;
    {
        TPromptScript script;
        script.AnswerValue(text);
        if (*fall.Frage)
            script.Answer(mrYes, QString::fromUtf8(fall.Frage));
        script.Answer(mrOk);
        form.BitBtnImportStart()->Click();
        ASSERT_EQ(script.Records().size(), *fall.Frage ? 3u : 2u);
        EXPECT_EQ(script.Records().back().Text, QString::fromUtf8(fall.Meldung));
        gezeigt.assign(script.Records().begin() + 1, script.Records().end());
    }
    EXPECT_EQ(form.Caption(), "Bilderdatenbank als ASCII importieren");
    std::vector<QString> danach = vorher;
    if (!fall.Danach.empty())
        danach.assign(fall.Danach.begin(), fall.Danach.end());
    EXPECT_EQ(Saetze(album.Dbe()), danach);

    // The dialog after the import beside the question and the message it
    // showed, as the program's message boxes show them.
    const QPixmap dialog = form.Handle()->grab();
    std::vector<QPixmap> boxen;
    int breite = dialog.width(), hoehe = 0;
    for (const TPromptRecord& r : gezeigt) {
        const bool frage = r.DlgType == mtConfirmation;
        const std::unique_ptr<QMessageBox> box = MakeMessageBox(
            r.Caption, r.Text,
            frage ? QMessageBox::Question : r.DlgType == mtError ? QMessageBox::Critical : QMessageBox::Warning,
            frage ? std::vector<std::pair<QString, int>>{{"&Ja", mrYes}, {"&Nein", mrNo}}
                  : std::vector<std::pair<QString, int>>{{"OK", mrOk}},
            0, frage ? mrNo : mrOk);
        box->show();
        boxen.push_back(box->grab());
        breite = std::max(breite, dialog.width() + 8 + boxen.back().width());
        hoehe += boxen.back().height() + 8;
    }
    QImage bild(breite, std::max(dialog.height(), hoehe), QImage::Format_RGB32);
    bild.fill(Qt::darkGray);
    QPainter p(&bild);
    p.drawPixmap(0, 0, dialog);
    for (int i = 0, y = 0; i < int(boxen.size()); y += boxen[size_t(i)].height() + 8, ++i)
        p.drawPixmap(dialog.width() + 8, y, boxen[size_t(i)]);
    p.end();
    const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(shots);
    EXPECT_TRUE(bild.save(shots + "/ascii_import_paar_" + fall.Name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AsciiImportPaarTest,
    ::testing::Values(
        TPaarFall{"MarkierteExportiert", true, TBearbeitung::Keine,
                  "Die Importdatei hat 1 Zeilen: 1 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 2 \"Apfel\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !"},
        TPaarFall{"ErsteZeileEntfernt", false, TBearbeitung::ErsteZeileWeg,
                  "Die Importdatei hat 1 Zeilen: 1 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 2 \"Apfel\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !"},
        TPaarFall{"ZeilenVertauscht", false, TBearbeitung::Vertauscht,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 2 \"Apfel\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !"},
        TPaarFall{"NotizApfelGeaendert", false, TBearbeitung::NotizApfelGeaendert,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD und LABELKENNU), Zeile 1 an Satz Nr. 1 \"Kirsche\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !", false, {"Kirsche|F|Notiz A", "Apfel|T|Notiz B, neu"}},
        TPaarFall{"NeueZeileDavor", false, TBearbeitung::NeueZeileDavor, "",
                  "Zeile 1 der Importdatei gleicht keinem Eintrag ihres Bildes (PFAD \"C:\\Bilder\\Obst.jpg\", "
                  "LABELKENNU \"1234567890\"), der noch ohne Zeile ist: jeder Eintrag des Bildes hat seine Zeile (Satz "
                  "Nr. 1 \"Kirsche\": Zeile 2, Satz Nr. 2 \"Apfel\": Zeile 3). Sie würde als weiterer Eintrag des "
                  "Bildes angefügt. Es wurde nichts importiert.\nDas Fotoalbum wurde nicht verändert."},
        // Exported under "markierte" without LABELKENNU, the file's one line
        // (entry 2's), imported without a filter.
        TPaarFall{"OhneKennungMarkierteExportiert", true, TBearbeitung::Keine,
                  "Die Importdatei hat 1 Zeilen: 1 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 2 \"Apfel\". Fortfahren?",
                  "DatenImport abgeschlossen !", true},
        TPaarFall{"OhneKennungZeilenVertauscht", false, TBearbeitung::Vertauscht,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 2 \"Apfel\". Fortfahren?",
                  "DatenImport abgeschlossen !",
                  true},
        TPaarFall{"OhneKennungNotizApfelGeaendert", false, TBearbeitung::NotizApfelGeaendert,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 1 \"Kirsche\". Fortfahren?",
                  "DatenImport abgeschlossen !", true, {"Kirsche|F|Notiz A", "Apfel|T|Notiz B, neu"}},
        // Both descriptions changed: the later entry's line names its memo
        // file ("...-2.MEM"), so each line goes to its own entry, in the
        // export's order and swapped.
        TPaarFall{"BeideGeaendert", false, TBearbeitung::BeideGeaendert,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 1 \"Kirsche\". Fortfahren?",
                  "DatenImport abgeschlossen !",
                  true, {"Kirschen|F|Notiz A", "\u00C4pfel|T|Notiz B"}},
        TPaarFall{"BeideGeaendertVertauscht", false, TBearbeitung::BeideGeaendertVertauscht,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Jede Zeile geht "
                  "an den angezeigten Eintrag ihres Bildes (PFAD), Zeile 1 an Satz Nr. 2 \"Apfel\". Fortfahren?",
                  "DatenImport abgeschlossen !",
                  true, {"Kirschen|F|Notiz A", "\u00C4pfel|T|Notiz B"}},
        // No field names the picture: each line goes to the entry whose
        // values it holds, from the second row too; a changed one where the
        // memo file it names proves its entry.
        TPaarFall{"OhneBildVonDerZweitenZeile", false, TBearbeitung::Keine,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Die Zeilen nennen ihr Bild "
                  "nicht (PFAD, DATEI oder SHORTNAME): jede geht an den angezeigten Eintrag, dessen Werte sie hat, "
                  "eine geänderte an den Eintrag, dessen Platz die Zeilen um sie belegen, Zeile 1 an Satz Nr. 1 \"Kirsche\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !", false, {}, true},
        TPaarFall{"OhneBildZeilenVertauscht", false, TBearbeitung::Vertauscht,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Die Zeilen nennen ihr Bild "
                  "nicht (PFAD, DATEI oder SHORTNAME): jede geht an den angezeigten Eintrag, dessen Werte sie hat, "
                  "eine geänderte an den Eintrag, dessen Platz die Zeilen um sie belegen, Zeile 1 an Satz Nr. 2 \"Apfel\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !", false, {}, true},
        TPaarFall{"OhneBildBeideGeaendertVertauscht", false, TBearbeitung::BeideGeaendertVertauscht,
                  "Die Importdatei hat 2 Zeilen: 2 Einträge werden überschrieben, 0 werden angefügt. Die Zeilen nennen ihr Bild "
                  "nicht (PFAD, DATEI oder SHORTNAME): jede geht an den angezeigten Eintrag, dessen Werte sie hat, "
                  "eine geänderte an den Eintrag, dessen Platz die Zeilen um sie belegen, Zeile 1 an Satz Nr. 2 \"Apfel\". "
                  "Fortfahren?",
                  "DatenImport abgeschlossen !", false, {"Kirschen|F|Notiz A", "\u00C4pfel|T|Notiz B"}, true}),
    [](const ::testing::TestParamInfo<TPaarFall>& info) { return std::string(info.param.Name); });

// On an album open read-only the start button says so before a file is
// chosen, and nothing is imported.
TEST_F(AsciiDialogTest, ReadOnlyAlbumIsToldBeforeTheFileChoice)
{
    album.table.Close();
    TImportAlbum offen(dir.path());
    offen.Oeffnen(WinDir(), "ALBUM.DBF");
    offen.Bereich().NurLesenSetzen(true);
    TBilderDBFImportForm imp(nullptr, offen.Bereich(), offen.dienste, "", "C:\\Prog\\");
    TPromptScript script;
    script.Answer(TPromptKind::Message, mrOk, "\"Nur lesen Modus\"");
    imp.BitBtnImportStart()->Click();
    EXPECT_EQ(offen.Dbe().RecCount(), 2u);
}

TEST_F(AsciiDialogTest, EscReleasedInTheDialogStopsTheExport)
{
    const QString out = WinDir("export");
    TBilderDBFExportForm f(nullptr, &album.dbe, out, "C:\\Prog\\");
    f.Show();
    lxui_test::SendKeyUp(f.Handle(), Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(f.Abbruch);
    TPromptScript script;
    script.Answer(mrOk, "Datenexport mit ESC abgebrochen !");
    f.BitBtnExportStart()->Click();
    EXPECT_FALSE(f.Abbruch);
    EXPECT_FALSE(QFile::exists(*WinToLinux(out) + "/BilderASCII1.ZIP"));
    lxui_test::SendKeyUp(f.Handle(), Qt::Key_A, "a");
    EXPECT_FALSE(f.Abbruch);
}

// The HTML export dialog: settings from the main ini file into its controls
// and back when it goes, the user's head template, templates saved and
// loaded, the create command with its questions and timed messages, the
// export while another program deletes entries, and screenshots of both
// notebook pages.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "album_fixture.h"
#include "offenes_album_fixture.h"
#include "album_halter.h"
#include "html_export_pruefung.h"

#include "album/arbeitsbereich.h"
#include "datagrid/dk_table.h"
#include "platform/core/win1252.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/forms.h"
#include "storage/album_dateien.h"
#include "dialogs/html_export_form.h"
#include "platform/ui/prompt_script.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"

namespace {

void Shot(TCustomForm& f, const QString& name)
{
    f.Show();
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(f.Handle()->grab().toImage().save(dir + "/" + name + ".png"));
}

// The open album as the grid has it: its table hides deleted entries, as
// the album grid's table does.
struct TGridAlbum {
    TdkTable table;
    TDataSource source{&table};
    TDbe dbe{nullptr};
    TGridAlbum()
    {
        dbe.SetDataSource(&source);
        table.GeloeschteVerbergen = true;
    }
};

class HtmlFormTest : public AlbumTest {
protected:
    void Open(TGridAlbum& a, const char* name)
    {
        a.table.SetDatabaseName(QString::fromStdString(dir.str()));
        a.table.SetTableName(name);
        a.table.SetTableType(ttDXFOX);
        a.table.Open();
        bereich.DateienSetzen(TAlbumDateien(WinDir(), name));
    }
    THTMLExportKontext Kontext()
    {
        THTMLExportKontext k;
        k.Bereich = &bereich;
        k.Dienste = &dienste;
        k.ExportOrdner = WinDir("html");
        k.ProgrammOrdner = WinDir("prog");
        k.IniDatei = WinDir() + "Lumadex.INI";
        k.Klang = [this](int n) { sounds << n; };
        k.GaugePanelVerbergen = [this] { ++gaugeHidden; };
        return k;
    }
    // A timed message box: its text is noted and it is closed.
    TPromptScript::TFormAnswer Timed()
    {
        return [this](TCustomForm& f) {
            auto* m = dynamic_cast<TMSGDLGForm*>(&f);
            ASSERT_NE(m, nullptr);
            timed << m->Caption() + ": " + m->Label1->Caption();
            f.ModalResult = mrOk;
        };
    }
    TGridAlbum album;
    TDiensteProtokoll dienste{dir.path()};
    TArbeitsbereich bereich{&album.table, &album.dbe, &album.source, nullptr, dienste};
    QList<int> sounds;
    int gaugeHidden = 0;
    QStringList timed;
};

}  // namespace

TEST_F(HtmlFormTest, SettingsComeFromTheIniAndGoBackWhenTheDialogCloses)
{
    MakeAlbum("ALBUM.DBF", {});
    Open(album, "ALBUM.DBF");
    {
        TQKINI ini(nullptr);
        ini.SetINIFileName(WinDir() + "Lumadex.INI");
        ini.INIWriteString("HTMLExport", "PicAnz", "7");
        ini.INIWriteBool("HTMLExport", "OrgSize", false);
        ini.INIWriteString("HTMLExport", "Grossanzeigeueberschrift", "Unsere Reise");
    }
    {
        TPicHTMLForm f(nullptr, Kontext());
        EXPECT_EQ(f.Caption(), "Bilderexport nach HTML");
        EXPECT_EQ(f.txtPicAnz->Wert(), 7);
        EXPECT_FALSE(f.chkSize->Checked());
        EXPECT_TRUE(f.txtWidth->Edit->Enabled());
        EXPECT_EQ(f.txtWidth->Edit->Text(), "190");
        EXPECT_EQ(f.Edit_Grossanzeigeueberschrift->Text(), "Unsere Reise");
        EXPECT_EQ(f.Edit_Target->Text(), "_blank");
        EXPECT_EQ(f.SpinEdit_Main_Pic_Width->Wert(), 800);
        EXPECT_EQ(f.memTop->Lines()->Count(), 15);
        EXPECT_EQ(f.Notebook->ActivePage(), f.TabUebersicht);
        f.chkSize->SetChecked(true);
        f.chkSizeClick();
        EXPECT_FALSE(f.txtWidth->Edit->Enabled());
        EXPECT_FALSE(f.txtHeight->AufAb->Enabled());
        f.SpinEdit_Jpg_Quali->SetWert(90);
        Shot(f, "html_export_uebersicht");
        f.Notebook->SetActivePage(f.TabGrossbild);
        Shot(f, "html_export_grossbild");
    }
    TQKINI ini(nullptr);
    ini.SetINIFileName(WinDir() + "Lumadex.INI");
    EXPECT_TRUE(ini.INIReadBool("HTMLExport", "OrgSize", false));
    EXPECT_EQ(ini.INIReadInteger("HTMLExport", "JPG_Qualitaet", 0), 90);
    EXPECT_EQ(ini.INIReadString("HTMLExport", "PicAnz", ""), "7");
}

TEST_F(HtmlFormTest, HeadTemplateFileTemplatesAndDefault)
{
    MakeAlbum("ALBUM.DBF", {});
    Open(album, "ALBUM.DBF");
    const QString top = *WinToLinux(WinDir("prog")) + "/HTML_Top.txt";
    {
        QFile f(top);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html>\r\n<body>\r\n<h1>Meine Gr\xFC\xDF" "e</h1>\r\n");
    }
    TPicHTMLForm f(nullptr, Kontext());
    EXPECT_EQ(f.memTop->Lines()->ToStringList(), (QStringList{"<html>", "<body>", "<h1>Meine Grüße</h1>"}));
    // Leaving the editor after a change saves the template file.
    f.memTop->Lines()->Add("<p>neu</p>");
    f.memTop->Modified = true;
    f.memTopExit();
    QFile saved(top);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("<html>\r\n<body>\r\n<h1>Meine Gr\xFC\xDF" "e</h1>\r\n<p>neu</p>\r\n"));
    // A template saved and loaded again.
    const QString tpl = *WinToLinux(WinDir("prog")) + "/reise.tpl";
    {
        TPromptScript script;
        script.AnswerValue(tpl);
        f.Vorlagespeichern1Click();
        EXPECT_EQ(script.Records().at(0).Kind, TPromptKind::SaveFile);
    }
    f.BitBtnDefaultHTMLCodeClick();
    EXPECT_EQ(f.memTop->Lines()->Count(), 14);
    EXPECT_EQ(f.memTop->Lines()->Strings(13), "<hr>");
    TPromptScript script;
    script.AnswerValue(tpl);
    f.Vorlageladen1Click();
    EXPECT_EQ(f.memTop->Lines()->Count(), 4);
    EXPECT_EQ(f.memTop->Lines()->Strings(3), "<p>neu</p>");
}

TEST_F(HtmlFormTest, CreateCommandAsksClearsExportsAndReports)
{
    const QString pic = *LinuxToWin(DrawPicture(Linux("bilder/Hafen.jpg"), 64, 48));
    MakeAlbum("ALBUM.DBF", {{pic, "1", "Hafen & Boote"}});
    Open(album, "ALBUM.DBF");
    TPicHTMLForm f(nullptr, Kontext());
    const QString out = *WinToLinux(WinDir("html"));
    QFile old(out + "/alt.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Zielverzeichnis für HTML-Export (")
            .Modal(Timed())
            .Modal(Timed());
        f.BitBtnCreateClick();
    }
    EXPECT_EQ(timed, (QStringList{"Hinweis: Erzeuge und kopiere jetzt die Daten ....bitte warten Sie bis zur "
                                  "Abschlussmeldung...",
                                  "Hinweis: HTML-Export abgeschlossen..."}));
    EXPECT_FALSE(QFile::exists(out + "/alt.txt"));
    EXPECT_TRUE(QFile::exists(out + "/galvora.htm"));
    EXPECT_TRUE(QFile::exists(out + "/hafen.htm"));
    EXPECT_TRUE(f.btnView->Enabled());
    EXPECT_TRUE(f.BitBtnCreate->Enabled());
    EXPECT_EQ(f.Caption(), "Bilderexport nach HTML");
    EXPECT_EQ(gaugeHidden, 1);

    f.BitBtnHelpClick();
    EXPECT_EQ(sounds, QList<int>{50});
}

TEST_F(HtmlFormTest, WriteFailureIsShownAndTheButtonsComeBack)
{
    MakeAlbum("ALBUM.DBF", {});
    Open(album, "ALBUM.DBF");
    THTMLExportKontext k = Kontext();
    k.ExportOrdner = WinDir() + "gibtsnicht\\";
    TPicHTMLForm f(nullptr, k);
    TPromptScript script;
    script.Answer(mrNo, "vorher löschen").Modal(Timed()).Answer(TPromptKind::Dialog, mrOk, "kann nicht angelegt werden");
    f.BitBtnCreateClick();
    EXPECT_FALSE(f.btnView->Enabled());
    EXPECT_TRUE(f.BitBtnClose->Enabled());
}

TEST_F(HtmlFormTest, TargetWithPicturePagesGivesTheHint)
{
    MakeAlbum("ALBUM.DBF", {});
    Open(album, "ALBUM.DBF");
    TPicHTMLForm f(nullptr, Kontext());
    f.CheckBox_Grossbilder_HTML->SetChecked(true);
    f.CheckBox_NeuesFenster->SetChecked(false);
    f.CheckBox_NeuesFensterMouseUp();  // nothing while the target box is off
    f.CheckBox_NeuesFenster->SetChecked(true);
    TPromptScript script;
    script.Modal(Timed());
    f.CheckBox_NeuesFensterMouseUp();
    ASSERT_EQ(timed.size(), 1);
    EXPECT_TRUE(timed[0].startsWith("Hinweis: Die Option \"Großbilder in HTML anzeigen\""));
}

TEST_F(HtmlFormTest, NoExportFolderSetWritesNothing)
{
    MakeAlbum("ALBUM.DBF", {});
    Open(album, "ALBUM.DBF");
    THTMLExportKontext k = Kontext();
    k.ExportOrdner = " ";
    TPicHTMLForm f(nullptr, k);
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrOk, "gültigen HTML-Exportpfad");
    f.BitBtnCreateClick();
    EXPECT_FALSE(QFile::exists("galvora.htm"));
}

namespace {

QByteArray Bytes(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

// The record numbers of the rows a dataset shows, in its order.
std::vector<uint32_t> GezeigteSaetze(TDbe& dbe)
{
    std::vector<uint32_t> saetze;
    const uint32_t vorher = dbe.RecNo();
    for (dbe.GoTop(); !dbe.Eof(); dbe.Skip(1))
        saetze.push_back(dbe.RecNo());
    dbe.Go(vorher);
    return saetze;
}

// The thumbnails the overview page shows, in its order.
QStringList Vorschauen(const QString& seite)
{
    QFile f(seite);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << seite.toStdString();
    QStringList namen;
    static const QRegularExpression bild(QStringLiteral("<img src=\"(_[^\"]+)\""));
    for (auto it = bild.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext();)
        namen << it.next().captured(1);
    return namen;
}

// The export walks exactly the rows the grid shows: in its order (a tag on
// the description), its filter, never a deleted entry. Records 1..6 show
// "Bild 6".."Bild 1" with the pictures r1..r6.jpg; record 4 is deleted and
// the filter hides "Bild 2" (record 5).
TEST_F(HtmlFormTest, TheExportWalksExactlyTheRowsTheGridShows)
{
    std::vector<TTestEintrag> eintraege;
    for (int n = 1; n <= 6; ++n)
        eintraege.push_back({*LinuxToWin(DrawPicture(Linux("bilder/r%1.jpg").arg(n), 32, 24)), "1",
                             QString("Bild %1").arg(7 - n)});
    MakeAlbum("ALBUM.DBF", eintraege);
    {
        ASSERT_NE(dbe_Use((dir / "ALBUM.DBF").c_str(), "LOESCHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        ASSERT_EQ(dbe_Go(4), 1);
        ASSERT_EQ(dbe_Delete(), 1);
        ASSERT_EQ(dbe_IndexTag(nullptr, "KURZ", "Lower(ShortDesc)", 0, 0, nullptr), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
    }
    Open(album, "ALBUM.DBF");
    album.dbe.SetOrder(1);
    album.dbe.Query("SHORTDESC <> 'Bild 2'");
    album.dbe.Go(3);
    const std::vector<uint32_t> gezeigt = GezeigteSaetze(album.dbe);
    ASSERT_EQ(gezeigt, (std::vector<uint32_t>{6, 3, 2, 1}));

    TPicHTMLForm f(nullptr, Kontext());
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrNo, "vorher löschen").Modal(Timed()).Modal(Timed());
    f.BitBtnCreateClick();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(timed.last(), "Hinweis: HTML-Export abgeschlossen...");
    const QString out = *WinToLinux(WinDir("html"));
    EXPECT_EQ(Vorschauen(out + "/galvora.htm"), (QStringList{"_r6.jpg", "_r3.jpg", "_r2.jpg", "_r1.jpg"}));
    // Read back from the album file in an area of its own: the entries not
    // deleted whose description passes the filter are those exported.
    QStringList erwartet;
    ASSERT_NE(dbe_Use((dir / "ALBUM.DBF").c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX), 0);
    dbe_SetOrder(0);
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n)
        if (dbe_Go(n) == 1 && !dbe_Deleted() && QString(dbe_GetTrimString("SHORTDESC")) != "Bild 2")
            erwartet << QString("r%1.jpg").arg(n);
    dbe_Close();
    QStringList bilder = QDir(out).entryList({"r*.jpg"}, QDir::Files, QDir::Name);
    EXPECT_EQ(bilder, erwartet);
    // The grid stands where it stood, in its order and filter.
    EXPECT_EQ(album.dbe.RecNo(), 3u);
    EXPECT_EQ(GezeigteSaetze(album.dbe), gezeigt);
}

enum class TStoerung { Zug, Halter };
struct TWalkFall {
    TStoerung Stoerung;
    int Zeile;  // the row (1..4) where it happens
};

class HtmlWalkStoerung : public HtmlFormTest, public ::testing::WithParamInterface<TWalkFall> {};

// The export of the four rows (records 1, 2, 4, 5; record 3 is deleted)
// while the album fails it at the first, a middle or the last row: the
// engine's move onto it fails (the move seam), or another program takes
// the album's index there and is stopped. One message says where it
// stopped, how many entries it exported and how many files it wrote; the
// last overview page is closed, the buttons, the caption, the cursor and the
// grid's row come back.
TEST_P(HtmlWalkStoerung, OneMessageSaysWhatWasExportedAndTheDialogComesBack)
{
    const TWalkFall fall = GetParam();
    std::vector<TTestEintrag> eintraege;
    for (int n = 1; n <= 5; ++n)
        eintraege.push_back({*LinuxToWin(DrawPicture(Linux("bilder/b%1.jpg").arg(n), 32, 24)), "1",
                             QString("Bild %1").arg(n)});
    MakeAlbum("ALBUM.DBF", eintraege);
    {
        ASSERT_NE(dbe_Use((dir / "ALBUM.DBF").c_str(), "LOESCHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        ASSERT_EQ(dbe_Go(3), 1);
        ASSERT_EQ(dbe_Delete(), 1);
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
    }
    Open(album, "ALBUM.DBF");
    album.dbe.Go(2);
    const std::string tabelle = (dir / "ALBUM.DBF").string();
    const std::vector<uint32_t> zeilen{1, 2, 4, 5};

    // A run that goes through, its moves on the album noted with the
    // dialog's caption, which names the entry in hand ("i/n").
    QStringList beschriftung;
    {
        THTMLExportKontext k = Kontext();
        k.ExportOrdner = WinDir("probe");
        TPicHTMLForm probe(nullptr, k);
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrNo, "vorher löschen").Modal(Timed()).Modal(Timed());
        dbf::SetMoveFaultHook([&](const std::string& pfad) {
            if (pfad == tabelle)
                beschriftung << probe.Caption();
            return false;
        });
        probe.BitBtnCreateClick();
        dbf::SetMoveFaultHook({});
    }
    // The first move of row k: made while the caption still names row k-1.
    const auto erster = [&](const QString& text) { return int(beschriftung.indexOf(text)) + 1; };
    const int proZeile = erster("1/4") - erster("0/4");
    ASSERT_GT(erster("0/4"), 0);
    ASSERT_GT(proZeile, 0);
    const int zug = fall.Zeile == 1 ? erster("0/4") - proZeile : erster(QString("%1/4").arg(fall.Zeile - 2));

    timed.clear();
    TPicHTMLForm f(nullptr, Kontext());
    const QString caption = f.Caption();
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrNo, "vorher löschen").Modal(Timed());
    int zuege = 0, fehler = 0;
    std::unique_ptr<lxtest::TAlbumHalter> halter;
    if (fall.Stoerung == TStoerung::Zug) {
        script.Answer(TPromptKind::Message, mrOk, "Fehler beim Lesen aus dem Fotoalbum");
        dbf::SetMoveFaultHook([&](const std::string& pfad) {
            const bool dran = pfad == tabelle && ++zuege == zug;
            fehler += dran;
            return dran;
        });
        f.BitBtnCreateClick();
        dbf::SetMoveFaultHook({});
        EXPECT_EQ(fehler, 1) << "the row's move was not reached";
    } else {
        script.Modal(Timed());
        halter = std::make_unique<lxtest::TAlbumHalter>(tabelle, lxtest::THalteArt::Spaeter);
        ASSERT_TRUE(halter->Haelt());
        lxtest::TSchnelleWartezeit schnell;
        bool erreicht = false;
        dbf::SetMoveFaultHook([&](const std::string& pfad) {
            if (pfad == tabelle && ++zuege == zug)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&] {
                        erreicht = true;
                        ASSERT_TRUE(halter->Sperren());
                        ASSERT_TRUE(halter->Anhalten());
                    },
                    Qt::QueuedConnection);
            return false;
        });
        f.BitBtnCreateClick();
        dbf::SetMoveFaultHook({});
        EXPECT_TRUE(erreicht || fall.Zeile == 4) << "the walk let no events through";
    }
    EXPECT_EQ(script.Pending(), 0u);
    QStringList meldungen;
    for (const TPromptRecord& r : script.Records())
        if (r.Kind == TPromptKind::Message)
            meldungen << r.Text;
    const QString out = *WinToLinux(WinDir("html"));
    const QStringList vorschauen = Vorschauen(out + "/galvora.htm");
    if (fall.Stoerung == TStoerung::Zug) {
        ASSERT_EQ(meldungen.size(), 1) << meldungen.join(" | ").toStdString();
        const QString text = meldungen.front();
        const int vorher = fall.Zeile - 1;
        EXPECT_TRUE(text.startsWith(QString("Fehler beim Lesen aus dem Fotoalbum (Satz %1), die Bearbeitung wurde "
                                            "abgebrochen!")
                                        .arg(zeilen[size_t(fall.Zeile - 1)])))
            << text.toStdString();
        EXPECT_TRUE(text.contains(vorher == 0 ? QString("Es wurde kein Eintrag exportiert.")
                                              : QString("Bis dahin %1 %2 von 4 Einträgen exportiert.")
                                                    .arg(vorher == 1 ? "wurde" : "wurden")
                                                    .arg(vorher)))
            << text.toStdString();
        // Each exported entry's thumbnail, copy and picture page, and the
        // overview page: the files the folder holds.
        const int dateien = int(QDir(out).entryList(QDir::Files).size());
        EXPECT_EQ(dateien, 3 * vorher + 1);
        EXPECT_TRUE(text.contains(QString("%1 Dateien wurden nach ").arg(dateien))) << text.toStdString();
        EXPECT_TRUE(text.contains("lässt sich nicht lesen")) << text.toStdString();
        EXPECT_EQ(vorschauen.size(), vorher);
        EXPECT_FALSE(timed.contains("Hinweis: HTML-Export abgeschlossen..."));
    } else {
        EXPECT_EQ(meldungen.size(), 0) << meldungen.join(" | ").toStdString();
        EXPECT_EQ(vorschauen, (QStringList{"_b1.jpg", "_b2.jpg", "_b4.jpg", "_b5.jpg"}));
        EXPECT_EQ(halter->Loslassen(), 0);
    }
    // The closing steps ran on every way out.
    EXPECT_TRUE(Win1252Decode(Bytes(out + "/galvora.htm")).endsWith("</html>\r\n"));
    EXPECT_TRUE(f.BitBtnCreate->Enabled());
    EXPECT_TRUE(f.BitBtnClose->Enabled());
    EXPECT_TRUE(f.btnView->Enabled());
    EXPECT_EQ(f.Caption(), caption);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(gaugeHidden, 2);
    EXPECT_FALSE(album.table.ControlsDisabled());
    EXPECT_EQ(album.dbe.RecNo(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Zeilen, HtmlWalkStoerung,
                         ::testing::Values(TWalkFall{TStoerung::Zug, 1}, TWalkFall{TStoerung::Zug, 3},
                                           TWalkFall{TStoerung::Zug, 4}, TWalkFall{TStoerung::Halter, 1},
                                           TWalkFall{TStoerung::Halter, 3}, TWalkFall{TStoerung::Halter, 4}),
                         [](const ::testing::TestParamInfo<TWalkFall>& info) {
                             return std::string(info.param.Stoerung == TStoerung::Zug ? "Zugfehler"
                                                                                     : "AngehaltenesProgramm") +
                                    "Zeile" + std::to_string(info.param.Zeile);
                         });

}  // namespace

namespace {

// Another program that deletes entries of an album: this test program
// started again, running only the test below, which deletes the records the
// environment names (the album open shared, as another copy of the program
// has it) and commits.
constexpr const char* kLoeschAuftrag = "LXTEST_HTML_LOESCHEN";

TEST(HtmlAnderesProgramm, DISABLED_Loeschen)
{
    const QByteArray auftrag = qgetenv(kLoeschAuftrag);
    if (auftrag.isEmpty())
        GTEST_SKIP() << "only run as the other program of another test";
    const QList<QByteArray> teile = auftrag.split('|');
    ASSERT_EQ(teile.size(), 2);
    ASSERT_NE(dbe_Use(teile[0].constData(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (const QByteArray& satz : teile[1].split(',')) {
        ASSERT_EQ(dbe_Go(satz.toUInt()), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    dbe_Close();
}

// Runs the other program on the album and waits for its end; true when it
// deleted them all.
bool AnderswoLoeschen(const std::string& album, const std::vector<uint32_t>& saetze)
{
    QStringList nummern;
    for (uint32_t satz : saetze)
        nummern << QString::number(satz);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kLoeschAuftrag, QString::fromStdString(album) + "|" + nummern.join(','));
    QProcess anderer;
    anderer.setProcessEnvironment(env);
    anderer.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=HtmlAnderesProgramm.DISABLED_Loeschen", "--gtest_also_run_disabled_tests"});
    if (!anderer.waitForFinished(-1))
        return false;
    if (anderer.exitStatus() != QProcess::NormalExit || anderer.exitCode() != 0) {
        ADD_FAILURE() << anderer.readAllStandardOutput().toStdString() << anderer.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Twelve pictures, five to a page, are exported through the dialog's button;
// while the walk is at the third, another program deletes the fourth and
// the last four. The gallery then holds the seven pictures left on two
// overview pages, and no page links one that was not written: the first
// overview page's "Letzte Seite" names the second, the third picture's ">>"
// the fifth. The closing message names the entries deleted meanwhile.
TEST_F(HtmlFormTest, AnEntryAnotherProgramDeletesDuringTheExportLeavesNoLinkToAMissingPage)
{
    std::vector<TTestEintrag> eintraege;
    for (int n = 1; n <= 12; ++n)
        eintraege.push_back({*LinuxToWin(DrawPicture(Linux("bilder/p%1.jpg").arg(n), 32, 24)), "1",
                             QString("Bild %1").arg(n)});
    MakeAlbum("ALBUM.DBF", eintraege);
    Open(album, "ALBUM.DBF");
    const std::string tabelle = (dir / "ALBUM.DBF").string();
    const std::vector<uint32_t> geloescht{4, 9, 10, 11, 12};

    TPicHTMLForm f(nullptr, Kontext());
    f.Show();
    TPromptScript script;
    script.Answer(TPromptKind::Dialog, mrNo, "vorher löschen").Modal(Timed()).Modal(Timed());
    // The caption names the entry in hand ("i/12", counted from 0) once the
    // walk has moved onto it: the move onto the third is made while it
    // still names the second. The other program runs when events are let
    // through next, before the walk moves on to the fourth, outside any call
    // of the engine.
    bool geloeschtWaehrend = false;
    dbf::SetMoveFaultHook([&](const std::string& pfad) {
        if (pfad == tabelle && f.Caption() == "1/12" && !geloeschtWaehrend) {
            geloeschtWaehrend = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { EXPECT_TRUE(AnderswoLoeschen(tabelle, geloescht)); },
                Qt::QueuedConnection);
        }
        return false;
    });
    QTest::mouseClick(f.BitBtnCreate->Handle(), Qt::LeftButton);
    dbf::SetMoveFaultHook({});
    ASSERT_TRUE(geloeschtWaehrend);
    EXPECT_EQ(script.Pending(), 0u);

    const QString out = *WinToLinux(WinDir("html"));
    const QString bericht = lxtest::HtmlAussenPruefung(out);
    EXPECT_TRUE(bericht.isEmpty()) << bericht.toStdString();
    EXPECT_EQ(QDir(out).entryList({"galvora*"}, QDir::Files, QDir::Name).join(' ').toStdString(),
              "galvora.htm galvora1.htm");
    EXPECT_EQ(Vorschauen(out + "/galvora.htm").join(' ').toStdString(), "_p1.jpg _p2.jpg _p3.jpg _p5.jpg _p6.jpg");
    EXPECT_EQ(Vorschauen(out + "/galvora1.htm").join(' ').toStdString(), "_p7.jpg _p8.jpg");
    const QString erste = Win1252Decode(Bytes(out + "/galvora.htm"));
    EXPECT_TRUE(erste.contains("<A HREF=\"galvora1.htm\">Letzte Seite</A>")) << erste.toStdString();
    EXPECT_TRUE(Win1252Decode(Bytes(out + "/p3.htm")).contains("<a href=\"p5.htm\">&gt;&gt;</a>"));
    EXPECT_TRUE(Win1252Decode(Bytes(out + "/p8.htm")).contains("size=\"2\">&gt;&gt;</font></TD>"));
    for (uint32_t satz : geloescht)
        EXPECT_FALSE(QFile::exists(out + QString("/p%1.jpg").arg(satz))) << satz;

    QStringList namen;
    for (uint32_t satz : geloescht)
        namen << eintraege[satz - 1].Pfad;
    EXPECT_EQ(timed.last().toStdString(),
              ("Hinweis: HTML-Export abgeschlossen...\n5 Einträge wurden während des Exports von einem anderen "
               "Programm gelöscht und nicht exportiert: " +
               namen.join(", ") + ".")
                  .toStdString());
    EXPECT_TRUE(f.BitBtnCreate->Enabled());
    EXPECT_EQ(f.Caption(), "Bilderexport nach HTML");
}

}  // namespace

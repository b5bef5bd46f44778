// The memo files of an ASCII export of two entries of one picture and
// medium with different notes (record 1 "Kirsche" with "Notiz A", record 2
// "Apfel" with "Notiz B"), for each kind of field list (every field, without
// LABELKENNU, without PFAD, without any field that names the picture) and with an empty and a filled medium id: each
// note has a file of its own, the first entry's under the name of its path
// and medium; the note of either entry edited in its file goes back into
// that entry alone, the other entry and every field as they were.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "ascii_fixture.h"
#include "import_album.h"
#include "dialogs/ascii_export.h"
#include "dialogs/ascii_import.h"

namespace {

enum class TListe { Alle, OhneKennung, OhnePfad, OhneBild };

// The field list, the medium id of both records, the entry whose note is
// edited (1 or 2).
using TNotizFall = std::tuple<TListe, const char*, int>;

class AsciiNotizdateienTest : public AsciiAlbumTest, public ::testing::WithParamInterface<TNotizFall> {
protected:
    // Each record as "<description>|<path>|<medium>|<note>".
    static std::vector<QString> Saetze(TDbe& dbe) { return SatzTexte(dbe, {"SHORTDESC", "PFAD", "LABELKENNU"}); }
    // The memo files of the export folder with their contents.
    std::map<QString, QByteArray> MemoDateien()
    {
        std::map<QString, QByteArray> dateien;
        const QString ordner = *WinToLinux(Out());
        for (const QString& name : QDir(ordner).entryList({"*.MEM"}, QDir::Files, QDir::Name)) {
            QFile f(ordner + u'/' + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            dateien[name] = f.readAll();
        }
        return dateien;
    }
};

}  // namespace

TEST_P(AsciiNotizdateienTest, EachNoteHasItsOwnFileAndAnEditedOneGoesToItsEntryAlone)
{
    const auto [liste, kennung, bearbeitet] = GetParam();
    const QString pfad = "C:\\Bilder\\Baum\\Baum.jpg";
    MakeAlbum("BAUM.DBF", {{pfad, "1", "Kirsche", "Notiz A", kennung}, {pfad, "1", "Apfel", "Notiz B", kennung}});
    const QStringList felder = liste == TListe::Alle          ? QStringList()
                               : liste == TListe::OhneKennung ? AlleFelderAusser({"LABELKENNU"})
                               : liste == TListe::OhnePfad    ? AlleFelderAusser({"PFAD"})
                                                              : QStringList{"SHORTDESC", "MARKIERT", "NOTIZ"};
    TImportAlbum album(dir.path());
    album.Oeffnen(WinDir(), "BAUM.DBF");
    const std::vector<QString> vorher = Saetze(album.Dbe());
    ASSERT_EQ(vorher, (std::vector<QString>{"Kirsche|" + pfad + "|" + kennung + "|Notiz A",
                                            "Apfel|" + pfad + "|" + kennung + "|Notiz B"}));
    {
        TImportAntworten exportAntworten;
        TBilderAsciiExport x(&album.Dbe(), Out());
        x.Felder = felder;
        ASSERT_TRUE(x.SchreibeText()) << exportAntworten.Text();
        EXPECT_EQ(exportAntworten.Texte, QStringList());
    }
    // The first entry keeps the name of its path and medium, the second
    // has a file of its own: no note is lost.
    const QString eigener = QStringLiteral("C_BILDER_BAUM_BAUM.JPG_%1.MEM").arg(kennung);
    const QString zweiter = QStringLiteral("C_BILDER_BAUM_BAUM.JPG_%1-2.MEM").arg(kennung);
    EXPECT_EQ(MemoDateien(), (std::map<QString, QByteArray>{{eigener, "Notiz A"}, {zweiter, "Notiz B"}}));

    // The note of one entry edited in its file.
    const QByteArray neu = bearbeitet == 1 ? "Notiz A, von Hand neu" : "Notiz B, von Hand neu";
    WriteBytes(*WinToLinux(Out()) + u'/' + (bearbeitet == 1 ? eigener : zweiter), neu);
    TImportAntworten antworten;
    TBilderAsciiImport imp(album.Bereich(), album.dienste, Out());
    imp.Felder = felder;
    EXPECT_EQ(imp.Ausfuehren(Out() + "Bilder.TXT"), 2);
    EXPECT_EQ(antworten.Fragen, 1);
    EXPECT_EQ(antworten.Texte, QStringList{"DatenImport abgeschlossen !"});
    std::vector<QString> danach = vorher;
    danach[size_t(bearbeitet - 1)] = danach[size_t(bearbeitet - 1)].section(u'|', 0, 2) + u'|' + QString::fromLatin1(neu);
    EXPECT_EQ(Saetze(album.Dbe()), danach);
    album.Bereich().Tabelle()->Close();
    album.Fts().Close();
}

INSTANTIATE_TEST_SUITE_P(Feldlisten, AsciiNotizdateienTest,
                         ::testing::Combine(::testing::Values(TListe::Alle, TListe::OhneKennung, TListe::OhnePfad,
                                                              TListe::OhneBild),
                                            ::testing::Values("", "1234567890"), ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<TNotizFall>& info) {
                             const TListe liste = std::get<0>(info.param);
                             return std::string(liste == TListe::Alle          ? "AlleFelder"
                                                : liste == TListe::OhneKennung ? "OhneKennung"
                                                : liste == TListe::OhnePfad    ? "OhnePfad"
                                                                               : "OhneBild") +
                                    (*std::get<1>(info.param) ? "MitMedium" : "OhneMedium") + "Notiz" +
                                    std::to_string(std::get<2>(info.param)) + "Bearbeitet";
                         });

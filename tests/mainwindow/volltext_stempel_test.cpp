// The stamp of the album's full-text index in the program's ini file: an
// index only this program wrote or checked keeps the stamp its close left
// when the window closes it (at the end, or when the album manager opens
// the album again), so the next open does not check it again; one another
// program changed meanwhile is checked.

#include "pictures_fixture.h"

#include "album/offenes_album.h"
#include "album/volltext_pruefung.h"
#include "dialogs/album_manager.h"
#include "platform/fts/fts.h"
#include "platform/ui/com_ctrls.h"
#include "storage/tfts.h"
#include "volltext_pruefung_helfer.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace {

class VolltextStempelTest : public PicturesTest {
protected:
    std::filesystem::path IaDatei() const { return std::filesystem::canonical(Datenbank() / "BILDER.IA"); }
    // The stamp the ini file keeps for the album's index without the day it
    // was kept ("size:changed:statusChanged:device:inode"); empty when none.
    QString GemerkterStempel() const
    {
        return IniLesen("Volltextpruefung", IaDatei().string().c_str(), "").section(QLatin1Char(':'), 0, 4);
    }
    // The index's stamp as the file has it now, in the same form.
    QString StempelJetzt() const
    {
        FtsFileStamp s;
        EXPECT_EQ(FtsStampOf(IaDatei().c_str(), s), 0);
        return TVolltextPruefung::Eintrag(s, 0).section(QLatin1Char(':'), 0, 4);
    }
    // A start of the program as the user starts it, its checks waited for.
    void NeuStarten()
    {
        form.reset();
        Application->ClearTerminated();
        StartenUndZeigen();
        form->Timer2->SetEnabled(false);
        form->Album().Volltextpruefung().Abwarten();
        ASSERT_GT(form->FtsBilder->Handle(), 0);
    }
};

// Started, used as the row says, then closed cleanly: by "Ende" (the end
// SIGTERM takes too) and started again, or opened again through the album
// manager. An index only this program used is not checked at that open,
// and the ini file keeps the stamp the close left; one another program
// wrote into meanwhile (its bytes as they were: only its stamp tells) is
// checked. Every row ends with "Ende": the stamp kept is the file's.
TEST_F(VolltextStempelTest, AnIndexOnlyThisProgramUsedIsNotCheckedAtItsNextOpen)
{
    std::atomic<int> pruefungen = 0;
    const lxtest::TPruefEinstellungen zaehlen({}, [&](long long) {
        ++pruefungen;
        return std::chrono::milliseconds(600000);
    });
    ASSERT_NO_FATAL_FAILURE(AlbumMit({{"eins.jpg", "JPEG"}, {"zwei.png", "PNG"}, {"drei.jpg", "JPEG"}}));
    form->Album().Volltextpruefung().Abwarten();
    Beenden();

    enum class Schluss { Ende, Manager };
    struct Fall {
        const char* was;
        std::function<void()> tun;
        Schluss schluss;
        bool geprueft;  // the open after the close checks the index
    };
    const auto nichts = [] {};
    const auto suchen = [this] {
        TMainForm& f = *form;
        f.edSearch->SetText(QStringLiteral("urlaub"));
        f.ButFiltClick(nullptr);
        // (The three pictures carry the label; the entries added do not.)
        EXPECT_TRUE(f.StatusBarBilder1->Panels()->Items(1)->Text().startsWith(QStringLiteral("3 von ")))
            << f.StatusBarBilder1->Panels()->Items(1)->Text().toStdString();
        f.BilderOhneFilter1Click(nullptr);
    };
    const auto hinzufuegen = [this] {
        TMainForm& f = *form;
        const int vorher = f.FtsBilder->SetQuery("angehaengt");
        f.TableBilder->Append();
        f.TableBilder->FieldByName("SHORTDESC")->SetAsString("angehaengt");
        f.TableBilder->Post();
        EXPECT_EQ(f.FtsBilder->SetQuery("angehaengt"), std::max(vorher, 0) + 1) << "its full text not written";
    };
    const auto vonAussen = [this] { lxtest::WriteAsBefore(IaDatei(), 4096, 71); };
    const Fall faelle[] = {
        {"nothing, then Ende", nichts, Schluss::Ende, false},
        {"a search, then Ende", suchen, Schluss::Ende, false},
        {"an entry added, then Ende", hinzufuegen, Schluss::Ende, false},
        {"written by another program, then Ende", vonAussen, Schluss::Ende, true},
        {"nothing, then opened again through the manager", nichts, Schluss::Manager, false},
        {"a search, then opened again through the manager", suchen, Schluss::Manager, false},
        {"an entry added, then opened again through the manager", hinzufuegen, Schluss::Manager, false},
        {"written by another program, then opened again through the manager", vonAussen, Schluss::Manager, true},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.was);
        ASSERT_NO_FATAL_FAILURE(NeuStarten());
        fall.tun();
        const int vorher = pruefungen;
        if (fall.schluss == Schluss::Ende) {
            Beenden();
            if (!fall.geprueft) {
                EXPECT_EQ(GemerkterStempel(), StempelJetzt()) << "the end kept no stamp of the index";
            }
            ASSERT_NO_FATAL_FAILURE(NeuStarten());
        } else {
            TBilderDBFManagerForm m(nullptr, form->Album(), form->Dienste(),
                                    *dynamic_cast<TAlbumManagerUmgebung*>(form->AlbumManager()));
            m.FormShow();
            // (The manager's row: the open album, which the button opens.)
            ASSERT_EQ(form->Album().Manager().Tabelle()->FieldByName("PFAD")->AsString().trimmed().toUpper(),
                      form->BereichBilder().Dateien().Dbf().toUpper());
            m.BitBtnOeffnenClick();
            form->Album().Volltextpruefung().Abwarten();
            ASSERT_GT(form->FtsBilder->Handle(), 0);
        }
        EXPECT_EQ(pruefungen, vorher + (fall.geprueft ? 1 : 0))
            << (fall.geprueft ? "not checked after another program's write" : "checked though only this program used it");
        if (!fall.geprueft) {
            EXPECT_FALSE(GemerkterStempel().isEmpty()) << "no stamp kept";
        }
        Beenden();
        EXPECT_EQ(GemerkterStempel(), StempelJetzt()) << "the end kept no stamp of the index";
    }
}

}  // namespace

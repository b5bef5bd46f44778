// TWallPaper: the registry values and the hand-off to the running desktop's
// tool.

#include <gtest/gtest.h>

#include "dialogs/wallpaper.h"
#include "fake_tools.h"
#include "options_test_host.h"
#include "platform/os/registry.h"
#include "platform/ui/prompt_script.h"

namespace {

// Deletes the whole desktop key under HKEY_CURRENT_USER, so no TileWallpaper or WallpaperStyle
// value is left over; each test calls it first and last so that no test sees another's values.
void RegistryLeeren()
{
    TRegistry reg;
    reg.RootKey = TRootKey::HKEY_CURRENT_USER;
    reg.DeleteKey("\\Control Panel\\desktop");
}

// Reads one value of that key read-only, so a test can check what a setter wrote without going
// through TWallPaper's own readers.
QString RegWert(const QString& name)
{
    TRegistry reg;
    reg.RootKey = TRootKey::HKEY_CURRENT_USER;
    reg.OpenKeyReadOnly("\\Control Panel\\desktop\\");
    return reg.ReadString(name);
}

}  // namespace

// Tile() and Stretch() read missing or odd values by different rules: Tile() throws where
// Stretch() falls back to false.
TEST(WallPaper, ReadRulesOfTileAndStretch)
{
    RegistryLeeren();
    TFakeWerkzeuge werkzeuge;
    TWallPaper wp(nullptr);
    EXPECT_THROW(wp.Tile(), ERegistryException);  // missing: a conversion error
    EXPECT_FALSE(wp.Stretch());                    // missing: false
    {
        TRegistry reg;
        reg.RootKey = TRootKey::HKEY_CURRENT_USER;
        reg.OpenKey("\\Control Panel\\desktop\\", true);
        reg.WriteString("TileWallpaper", "ja");
        reg.WriteString("WallpaperStyle", "2");
    }
    // The non-numeric "ja" still throws, so Tile() does not take any non-empty text as true, while
    // WallpaperStyle "2" reads as stretched.
    EXPECT_THROW(wp.Tile(), ERegistryException);
    EXPECT_TRUE(wp.Stretch());
    RegistryLeeren();
}

TEST(WallPaper, SettingHandsThePictureToGsettings)
{
    RegistryLeeren();
    TFakeWerkzeuge werkzeuge;
    // With GNOME named in XDG_CURRENT_DESKTOP and a fake gsettings on the PATH, DesktopTool()
    // picks gsettings.
    werkzeuge.Setzen("XDG_CURRENT_DESKTOP", "GNOME");
    werkzeuge.Anlegen("gsettings");
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "Galvora.BMP", "BM");
    // The tool is handed the native path, while TWallPaper takes and returns the Windows form that
    // WinPfad builds from it.
    const QString linux = QString::fromStdString((dir / "Galvora.BMP").string());
    TWallPaper wp(nullptr);
    EXPECT_EQ(TWallPaper::DesktopTool(), "gsettings");
    wp.SetWallpaper(WinPfad(dir / "Galvora.BMP"));
    // On failure, LastError() is printed as the reason.
    EXPECT_TRUE(wp.Applied()) << wp.LastError().toStdString();
    EXPECT_EQ(wp.Wallpaper(), WinPfad(dir / "Galvora.BMP"));
    // The last call sets the dark-mode picture; the same URI.
    EXPECT_EQ(werkzeuge.Argumente("gsettings"),
              QStringList({"set", "org.gnome.desktop.background", "picture-uri-dark", "file://" + linux}));
    // Tile writes "1" and re-applies the picture named in the registry.
    wp.SetTile(true);
    // SetTile(true) stores the text "1", which Tile() then reads back as true.
    EXPECT_EQ(RegWert("TileWallpaper"), "1");
    EXPECT_TRUE(wp.Tile());
    // SetStretch(true) stores WallpaperStyle "2", the same value that Stretch() read as true in
    // the first test.
    wp.SetStretch(true);
    EXPECT_EQ(RegWert("WallpaperStyle"), "2");
    RegistryLeeren();
}

// With no desktop variables set, feh is chosen, and the registry flags pick its mode: neither flag
// gives --bg-center, tile gives --bg-tile and stretch gives --bg-scale.
TEST(WallPaper, OtherToolsAndTheirModes)
{
    RegistryLeeren();
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "w.bmp", "BM");
    const QString linux = QString::fromStdString((dir / "w.bmp").string());
    TFakeWerkzeuge werkzeuge;
    werkzeuge.Anlegen("feh");
    TWallPaper wp(nullptr);
    wp.SetWallpaper(WinPfad(dir / "w.bmp"));
    EXPECT_EQ(werkzeuge.Argumente("feh"), QStringList({"--no-fehbg", "--bg-center", linux}));
    wp.SetTile(true);
    EXPECT_EQ(werkzeuge.Argumente("feh"), QStringList({"--no-fehbg", "--bg-tile", linux}));
    // Tile is cleared first, so only the stretch flag decides the next mode.
    wp.SetTile(false);
    wp.SetStretch(true);
    EXPECT_EQ(werkzeuge.Argumente("feh"), QStringList({"--no-fehbg", "--bg-scale", linux}));
    RegistryLeeren();
}

// A setter may leave a program running (a settings daemon it started, a
// background it keeps drawn): that program writes to its outputs after the
// setter ended, and they lead to no pipe of the program's.
TEST(WallPaper, AProgramTheToolLeavesRunningOutlivesIt)
{
    RegistryLeeren();
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "w.bmp", "BM");
    // protokoll is the program's log, weiter is the file that lets it go on, and dienst is the
    // program itself.
    const auto protokoll = dir / "protokoll", weiter = dir / "weiter", dienst = dir / "dienst";
    lxtest::WriteFile(dienst, NachlaeuferSkript(protokoll, weiter));
    std::filesystem::permissions(dienst, std::filesystem::perms::owner_all);
    TFakeWerkzeuge werkzeuge;  // a plain X session: feh sets the background
    // The fake feh starts dienst in the background and exits 0 at once, so SetWallpaper returns
    // while dienst still runs.
    lxtest::WriteFile(werkzeuge.Ordner() / "feh", "#!/bin/sh\n'" + dienst.string() + "' &\nexit 0\n");
    std::filesystem::permissions(werkzeuge.Ordner() / "feh", std::filesystem::perms::owner_all);
    TWallPaper wp(nullptr);
    wp.SetWallpaper(WinPfad(dir / "w.bmp"));
    EXPECT_TRUE(wp.Applied()) << wp.LastError().toStdString();
    // The .fds file appears once the program has recorded where its descriptors lead, before it
    // waits for weiter.
    ASSERT_TRUE(DateiAbwarten(protokoll.string() + ".fds"));
    // Creating weiter lets the program write after the setter has ended.
    lxtest::WriteFile(weiter, "");
    ASSERT_TRUE(DateiAbwarten(protokoll)) << "the program died at its first write";
    EXPECT_EQ(lxtest::ReadFile(protokoll), "lebt 0 0\n");
    const std::string ziele = lxtest::ReadFile(protokoll.string() + ".fds");
    // None of its descriptors may lead to a pipe, since a pipe the setter read from would be gone
    // by then.
    EXPECT_EQ(ziele.find("pipe:"), std::string::npos) << ziele;
    RegistryLeeren();
}

// HintergrundbildSetzen reports a missing tool, a failing tool and success through its return
// value and a message.
TEST(WallPaper, WithoutAToolTheCommandSaysSo)
{
    RegistryLeeren();
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "w.bmp", "BM");
    {
        TFakeWerkzeuge werkzeuge;  // a plain X session, nothing on the PATH
        TPromptScript script;
        // With no desktop named and nothing on the PATH, the message names feh and says it is not
        // installed.
        script.Answer(TPromptKind::Message, mrOk, "Das Hintergrundbild kann auf diesem Desktop nicht gesetzt werden.");
        EXPECT_FALSE(HintergrundbildSetzen(WinPfad(dir / "w.bmp"), false, true));
        EXPECT_TRUE(script.Records().at(0).Text.contains("\"feh\"")) << script.Records().at(0).Text.toStdString();
        EXPECT_TRUE(script.Records().at(0).Text.contains("nicht installiert"));
    }
    {
        TFakeWerkzeuge werkzeuge;
        werkzeuge.Setzen("XDG_CURRENT_DESKTOP", "GNOME");
        // The second argument makes the fake gsettings exit with 1, which must end in false and a
        // message naming gsettings.
        werkzeuge.Anlegen("gsettings", 1);  // the tool fails
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "gsettings meldet einen Fehler");
        EXPECT_FALSE(HintergrundbildSetzen(WinPfad(dir / "w.bmp"), true, false));
    }
    {
        TFakeWerkzeuge werkzeuge;
        werkzeuge.Setzen("XDG_CURRENT_DESKTOP", "GNOME");
        werkzeuge.Anlegen("gsettings");
        // With (false, true) the command writes WallpaperStyle "2" and TileWallpaper "0", as well
        // as setting the picture.
        EXPECT_TRUE(HintergrundbildSetzen(WinPfad(dir / "w.bmp"), false, true));
        EXPECT_EQ(RegWert("WallpaperStyle"), "2");
        EXPECT_EQ(RegWert("TileWallpaper"), "0");
    }
    RegistryLeeren();
}

TEST(WallPaper, TheRunningDesktopChoosesTheSetter)
{
    RegistryLeeren();
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "w.bmp", "BM");
    const QString linux = QString::fromStdString((dir / "w.bmp").string());
    const QString uri = "file://" + linux;
    {
        // Stretched, not tiled.
        TRegistry reg;
        reg.RootKey = TRootKey::HKEY_CURRENT_USER;
        reg.OpenKey("\\Control Panel\\desktop\\", true);
        reg.WriteString("TileWallpaper", "0");
        reg.WriteString("WallpaperStyle", "2");
    }
    // This property prefix matches what the fake xfconf-query prints when asked to list (-l), so
    // the setter writes under that monitor and workspace.
    const QString xfce = "/backdrop/screen0/monitorVGA-1/workspace0/";
    struct Fall {
        const char* Desktop;  // XDG_CURRENT_DESKTOP
        const char* Sitzung;  // DESKTOP_SESSION
        bool Wayland;
        const char* Werkzeug;  // "" none
        QStringList Aufrufe;
    };
    const QStringList gnome{"set | org.gnome.desktop.background | picture-options | stretched",
                            "set | org.gnome.desktop.background | picture-uri | " + uri,
                            "set | org.gnome.desktop.background | picture-uri-dark | " + uri};
    // Each case lists the calls the chosen tool must get, with the arguments of each call joined
    // by " | ".
    const Fall faelle[] = {
        {"GNOME", "", false, "gsettings", gnome},
        {"ubuntu:GNOME", "", true, "gsettings", gnome},
        {"Budgie:GNOME", "", false, "gsettings", gnome},
        {"X-Cinnamon", "", false, "gsettings",
         {"set | org.cinnamon.desktop.background | picture-options | stretched",
          "set | org.cinnamon.desktop.background | picture-uri | " + uri}},
        {"MATE", "", false, "gsettings",
         {"set | org.mate.background | picture-options | stretched",
          "set | org.mate.background | picture-filename | " + linux}},
        {"KDE", "", true, "plasma-apply-wallpaperimage", {linux}},
        {"", "plasma", false, "plasma-apply-wallpaperimage", {linux}},
        {"XFCE", "", false, "xfconf-query",
         {"-c | xfce4-desktop | -l", "-c | xfce4-desktop | -p | " + xfce + "image-style | -n | -t | int | -s | 3",
          "-c | xfce4-desktop | -p | " + xfce + "last-image | -n | -t | string | -s | " + linux}},
        {"", "", false, "feh", {"--no-fehbg | --bg-scale | " + linux}},
        {"", "i3", false, "feh", {"--no-fehbg | --bg-scale | " + linux}},
        {"LXQt", "", false, "", {}},
        {"", "", true, "", {}},  // Wayland without a desktop named
    };
    // Every case installs all four fakes, so only the environment variables decide which tool is
    // chosen.
    const char* const werkzeuge[] = {"gsettings", "plasma-apply-wallpaperimage", "xfconf-query", "feh"};
    for (const Fall& f : faelle) {
        // This label names the case in failure output, for example "GNOME//wayland".
        const std::string fall = std::string(f.Desktop) + "/" + f.Sitzung + (f.Wayland ? "/wayland" : "");
        TFakeWerkzeuge w;
        for (const char* name : werkzeuge)
            w.Anlegen(name, 0, name == std::string("xfconf-query") ? (xfce + "last-image\n" + xfce + "image-style\n" +
                                                                       "/backdrop/single-workspace-mode\n").toStdString()
                                                                    : "");
        // An empty string leaves that variable unset instead of setting it to an empty value.
        if (*f.Desktop)
            w.Setzen("XDG_CURRENT_DESKTOP", f.Desktop);
        if (*f.Sitzung)
            w.Setzen("DESKTOP_SESSION", f.Sitzung);
        if (f.Wayland)
            w.Setzen("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ(TWallPaper::DesktopTool(), f.Werkzeug) << fall;
        TWallPaper wp(nullptr);
        wp.SetWallpaper(WinPfad(dir / "w.bmp"));
        // Applied() must be true exactly when the case expects a tool.
        EXPECT_EQ(wp.Applied(), *f.Werkzeug != 0) << fall << ": " << wp.LastError().toStdString();
        for (const char* name : werkzeuge)
            EXPECT_EQ(w.Aufrufe(name), name == std::string(f.Werkzeug) ? f.Aufrufe : QStringList()) << fall << " " << name;
        if (!*f.Werkzeug) {
            // When no tool fits, LastError() says so even though fakes are on the PATH.
            EXPECT_TRUE(wp.LastError().contains("kein Werkzeug zum Setzen des Hintergrundbilds"))
                << fall << ": " << wp.LastError().toStdString();
        }
    }
    {
        // A desktop without a setter: the command says so and names it.
        TFakeWerkzeuge w;
        // gsettings is present, but LXQt has no setter, so gsettings must not be called.
        w.Anlegen("gsettings");
        w.Setzen("XDG_CURRENT_DESKTOP", "LXQt");
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "Das Hintergrundbild kann auf diesem Desktop nicht gesetzt werden.");
        EXPECT_FALSE(HintergrundbildSetzen(WinPfad(dir / "w.bmp"), false, true));
        // The message names the desktop in quotes.
        EXPECT_TRUE(script.Records().at(0).Text.contains("\"LXQt\"")) << script.Records().at(0).Text.toStdString();
        EXPECT_FALSE(w.Aufgerufen("gsettings"));
    }
    RegistryLeeren();
}

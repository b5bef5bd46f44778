/*
 * Stores the desktop wallpaper settings as three string values under the current user's desktop
 * registry key, then applies them to the running Linux desktop through that desktop's own
 * command-line tool. Each setter writes its value and then calls Anwenden. Anwenden reads all
 * three values back, turns the stored file name into a local path and works out the desktop from
 * the session environment. It then calls gsettings, plasma-apply-wallpaperimage, xfconf-query or
 * feh, with tiling taking precedence over stretching. The result of the latest application is kept
 * in applied_ and lastError_, and HintergrundbildSetzen chains the three setters and reports that
 * error once.
 */
#include "dialogs/wallpaper.h"

#include "platform/core/win_path.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/ui/dialogs.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

const char* const kSchluessel = "\\Control Panel\\desktop\\";
// Each tool call may run this many milliseconds before it counts as not answering.
constexpr int kWerkzeugMs = 20000;

QString Lesen(const QString& name)
{
    TRegistry reg;
    reg.RootKey = TRootKey::HKEY_CURRENT_USER;
    // A key that cannot be opened reads as an empty value, which Anwenden reports as no wallpaper
    // entered and Stretch reads as not stretched.
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(kSchluessel)))
        return QString();
    return reg.ReadString(name);
}

void Schreiben(const QString& name, const QString& wert)
{
    TRegistry reg;
    reg.RootKey = TRootKey::HKEY_CURRENT_USER;
    reg.OpenKey(QString::fromLatin1(kSchluessel), true);
    reg.WriteString(name, wert);
}

// Runs one tool call; empty on success, else what went wrong. `ausgabe`
// gets what the tool wrote. A tool may start a program that stays (a
// settings daemon, a desktop's background setter): RunTool gives it no
// pipe that closes under it.
QString Ausfuehren(const QString& programm, const QStringList& args, QByteArray* ausgabe = nullptr)
{
    // The failure checks run in this order: not started, not finished within kWerkzeugMs, then a
    // non-zero exit code.
    const ToolResult r = RunTool(QStandardPaths::findExecutable(programm), args, kWerkzeugMs, false);
    if (!r.Started)
        return programm + QStringLiteral(" konnte nicht gestartet werden");
    if (!r.Finished)
        return programm + QStringLiteral(" antwortet nicht");
    if (r.ExitCode != 0) {
        // The tool's error output is appended only when it has text, so a silent failure reads
        // just "meldet einen Fehler".
        const QString fehler = QString::fromLocal8Bit(r.Errors).trimmed();
        return programm + QStringLiteral(" meldet einen Fehler") + (fehler.isEmpty() ? QString() : ": " + fehler);
    }
    // The output is handed over only on success; on any failure the caller's buffer is left as it
    // was.
    if (ausgabe)
        *ausgabe = r.Output;
    return QString();
}

}  // namespace

TWallPaper::TWallPaper(TComponent* AOwner) : TComponent(AOwner) {}

QString TWallPaper::Wallpaper() const { return Lesen(QStringLiteral("Wallpaper")); }

bool TWallPaper::Tile() const
{
    TRegistry reg;
    reg.RootKey = TRootKey::HKEY_CURRENT_USER;
    // Unlike Lesen, a missing key is not read as empty here: it raises. Anwenden catches that
    // raise and treats it as not tiled.
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(kSchluessel)))
        throw ERegistryException(QStringLiteral("'TileWallpaper' ist kein gültiger Integerwert"));
    // ReadInteger raises for a missing or non-numeric value.
    return reg.ReadInteger(QStringLiteral("TileWallpaper")) != 0;
}

bool TWallPaper::Stretch() const
{
    bool ok = false;
    // Only a value that parses as the integer 2 means stretched; an empty, missing or non-numeric
    // value gives false.
    const int stil = Lesen(QStringLiteral("WallpaperStyle")).trimmed().toInt(&ok);
    return ok && stil == 2;
}

void TWallPaper::SetWallpaper(const QString& datei)
{
    // While the component is loading its stored properties, nothing is written or applied.
    if (Loading())
        return;
    // The name is rejected before anything is written, so the stored value stays the old one and
    // applied_ reports the failure.
    if (datei.size() > 255) {
        applied_ = false;
        lastError_ = QStringLiteral("Der Dateiname ist länger als 255 Zeichen");
        return;
    }
    Schreiben(QStringLiteral("Wallpaper"), datei);
    Anwenden();
}

void TWallPaper::SetTile(bool v)
{
    if (Loading())
        return;
    // Stored as the strings "1" and "0", which the ReadInteger call in Tile parses back.
    Schreiben(QStringLiteral("TileWallpaper"), v ? QStringLiteral("1") : QStringLiteral("0"));
    Anwenden();
}

void TWallPaper::SetStretch(bool v)
{
    if (Loading())
        return;
    // Style 2 is the one value Stretch accepts as stretched; false writes 0.
    Schreiben(QStringLiteral("WallpaperStyle"), v ? QStringLiteral("2") : QStringLiteral("0"));
    Anwenden();
}

namespace {

// How a desktop takes its wallpaper.
enum class TSetzer { Keiner, Gnome, Cinnamon, Mate, Plasma, Xfce, Feh };

// The name is used in error messages; for a session with no known setter it is the whole
// colon-joined desktop list.
struct TDesktop {
    QString Name;
    TSetzer Setzer = TSetzer::Keiner;
};

TSetzer SetzerFuer(const QString& name)
{
    struct Eintrag {
        const char* Name;
        TSetzer Setzer;
    };
    // Names as the desktops give them in XDG_CURRENT_DESKTOP and
    // DESKTOP_SESSION; window managers without a desktop of their own
    // leave the root window to feh.
    static const Eintrag tabelle[] = {
        {"gnome", TSetzer::Gnome},          {"gnome-classic", TSetzer::Gnome}, {"gnome-flashback", TSetzer::Gnome},
        {"ubuntu", TSetzer::Gnome},         {"unity", TSetzer::Gnome},         {"budgie", TSetzer::Gnome},
        {"budgie-desktop", TSetzer::Gnome}, {"x-cinnamon", TSetzer::Cinnamon}, {"cinnamon", TSetzer::Cinnamon},
        {"mate", TSetzer::Mate},            {"kde", TSetzer::Plasma},          {"plasma", TSetzer::Plasma},
        {"plasmax11", TSetzer::Plasma},     {"plasmawayland", TSetzer::Plasma}, {"xfce", TSetzer::Xfce},
        {"xfce4", TSetzer::Xfce},           {"xubuntu", TSetzer::Xfce},        {"i3", TSetzer::Feh},
        {"openbox", TSetzer::Feh},          {"fluxbox", TSetzer::Feh},         {"awesome", TSetzer::Feh},
        {"bspwm", TSetzer::Feh},            {"herbstluftwm", TSetzer::Feh},    {"dwm", TSetzer::Feh},
        {"xmonad", TSetzer::Feh},           {"icewm", TSetzer::Feh},           {"jwm", TSetzer::Feh},
    };
    // Matching is case-insensitive after trimming, so "KDE" becomes "kde" and selects Plasma. Any
    // name not in the table gives Keiner.
    const QString klein = name.trimmed().toLower();
    for (const Eintrag& e : tabelle)
        if (klein == QLatin1String(e.Name))
            return e.Setzer;
    return TSetzer::Keiner;
}

// The running desktop: the first name of XDG_CURRENT_DESKTOP that has a
// setter, else DESKTOP_SESSION; neither set means a plain X session (or a
// bare Wayland one, which has no root window to paint).
TDesktop LaufenderDesktop()
{
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // XDG_CURRENT_DESKTOP may list several names, for example "ubuntu:GNOME"; here "ubuntu" is
    // tried first and already selects Gnome.
    QStringList namen = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (namen.isEmpty()) {
        const QString sitzung = qEnvironmentVariable("DESKTOP_SESSION");
        if (!sitzung.isEmpty())
            namen << sitzung.mid(sitzung.lastIndexOf(QLatin1Char('/')) + 1);
    }
    if (namen.isEmpty())
        return wayland ? TDesktop{QStringLiteral("Wayland"), TSetzer::Keiner} : TDesktop{QStringLiteral("X"), TSetzer::Feh};
    for (const QString& name : namen) {
        const TSetzer setzer = SetzerFuer(name);
        // A window-manager entry is passed over under Wayland, because feh only paints an X root
        // window; the next listed name is tried instead.
        if (setzer == TSetzer::Feh && wayland)
            continue;
        if (setzer != TSetzer::Keiner)
            return {name, setzer};
    }
    // No listed name has a setter: all names are kept so the error message can show what the
    // session called itself.
    return {namen.join(QLatin1Char(':')), TSetzer::Keiner};
}

// Gives the executable for a setter, empty for Keiner. Anwenden and DesktopTool both use the empty
// result to mean there is no way to set the wallpaper.
QString Werkzeug(TSetzer setzer)
{
    switch (setzer) {
    case TSetzer::Gnome:
    case TSetzer::Cinnamon:
    case TSetzer::Mate:
        return QStringLiteral("gsettings");
    case TSetzer::Plasma:
        return QStringLiteral("plasma-apply-wallpaperimage");
    case TSetzer::Xfce:
        return QStringLiteral("xfconf-query");
    case TSetzer::Feh:
        return QStringLiteral("feh");
    case TSetzer::Keiner:
        break;
    }
    return QString();
}

// The XFCE desktop keeps one background per monitor and workspace, under
// "/backdrop/screen<n>/monitor<name>/workspace<n>/"; every one it lists
// gets the picture. Empty on success, else what went wrong.
QString XfceSetzen(const QString& pfad, int stil)
{
    const QString kanal = QStringLiteral("xfce4-desktop");
    QByteArray liste;
    // First lists every property of the xfce4-desktop channel, so that each existing backdrop can
    // be found.
    if (!Ausfuehren(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), kanal, QStringLiteral("-l")}, &liste)
             .isEmpty())
        return QStringLiteral("xfconf-query kann die Einstellungen des Desktops nicht lesen");
    // Captures the prefix up to and including the workspace part. The several properties of one
    // workspace then collapse into one prefix through the contains check below.
    static const QRegularExpression arbeitsflaeche(QStringLiteral("^(/backdrop/screen\\d+/monitor[^/]+/workspace\\d+/)"));
    QStringList praefixe;
    for (const QString& zeile : QString::fromLocal8Bit(liste).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = arbeitsflaeche.match(zeile.trimmed());
        if (m.hasMatch() && !praefixe.contains(m.captured(1)))
            praefixe << m.captured(1);
    }
    // An empty list means the desktop has not created any backdrop yet, so there is nothing that
    // could be set.
    if (praefixe.isEmpty())
        return QStringLiteral("xfconf-query nennt keinen Bildschirm des Desktops");
    // For each backdrop the style is set before the image. The first failure stops the loop, and
    // backdrops handled before it keep their new settings.
    for (const QString& p : praefixe) {
        QString fehler = Ausfuehren(QStringLiteral("xfconf-query"),
                                    {QStringLiteral("-c"), kanal, QStringLiteral("-p"), p + QStringLiteral("image-style"),
                                     QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"),
                                     QStringLiteral("-s"), QString::number(stil)});
        if (fehler.isEmpty())
            fehler = Ausfuehren(QStringLiteral("xfconf-query"),
                                {QStringLiteral("-c"), kanal, QStringLiteral("-p"), p + QStringLiteral("last-image"),
                                 QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                                 QStringLiteral("-s"), pfad});
        if (!fehler.isEmpty())
            return fehler;
    }
    return QString();
}

}  // namespace

QString TWallPaper::DesktopTool() { return Werkzeug(LaufenderDesktop().Setzer); }

void TWallPaper::Anwenden()
{
    // Cleared first so that every early return below leaves the window reporting failure along
    // with its lastError_ text.
    applied_ = false;
    const QString datei = Wallpaper();
    if (datei.isEmpty()) {
        lastError_ = QStringLiteral("Es ist kein Hintergrundbild eingetragen");
        return;
    }
    // The stored value is a Windows-style path; when it has no local counterpart there is nothing
    // to hand to a tool.
    const std::optional<QString> pfad = WinToLinux(datei);
    if (!pfad) {
        lastError_ = QStringLiteral("Die Datei ") + datei + QStringLiteral(" ist nicht erreichbar");
        return;
    }
    const TDesktop desktop = LaufenderDesktop();
    const QString werkzeug = Werkzeug(desktop.Setzer);
    if (werkzeug.isEmpty()) {
        lastError_ = QStringLiteral("Für den Desktop \"") + desktop.Name +
                     QStringLiteral("\" kennt QV-Lumadex kein Werkzeug zum Setzen des Hintergrundbilds.");
        return;
    }
    // The tool is looked up before any call so that a missing program gets its own message naming
    // both the tool and the desktop.
    if (QStandardPaths::findExecutable(werkzeug).isEmpty()) {
        lastError_ = QStringLiteral("Das Programm \"") + werkzeug + QStringLiteral("\", mit dem der Desktop \"") +
                     desktop.Name + QStringLiteral("\" sein Hintergrundbild setzt, ist nicht installiert.");
        return;
    }
    bool tile = false;
    try {
        tile = Tile();
    } catch (const std::exception&) {
        // Tile raises when the key cannot be opened or the value is missing or not a number; each
        // of these counts as not tiled.
        tile = false;  // no value yet: not tiled
    }
    const bool stretch = Stretch();
    // The GNOME and Cinnamon schemas take a file URI, while MATE, Plasma, XFCE and feh take the
    // plain local path.
    const QString uri = QUrl::fromLocalFile(*pfad).toString();
    // The picture options of the GNOME family: tiled, stretched or centred.
    const QString art = tile ? QStringLiteral("wallpaper") : stretch ? QStringLiteral("stretched")
                                                                     : QStringLiteral("centered");
    auto gsettings = [&](const QString& schema, const QString& schluessel, const QString& wert) {
        return Ausfuehren(werkzeug, {QStringLiteral("set"), schema, schluessel, wert});
    };
    switch (desktop.Setzer) {
    case TSetzer::Gnome: {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        // The option is set before the picture, and the picture is only set when the option went
        // in, so a failure leaves the old picture in place.
        lastError_ = gsettings(schema, QStringLiteral("picture-options"), art);
        if (lastError_.isEmpty())
            lastError_ = gsettings(schema, QStringLiteral("picture-uri"), uri);
        if (lastError_.isEmpty())
            // Newer desktops show this one in dark mode; older ones lack the key.
            gsettings(schema, QStringLiteral("picture-uri-dark"), uri);
        break;
    }
    case TSetzer::Cinnamon: {
        const QString schema = QStringLiteral("org.cinnamon.desktop.background");
        lastError_ = gsettings(schema, QStringLiteral("picture-options"), art);
        if (lastError_.isEmpty())
            lastError_ = gsettings(schema, QStringLiteral("picture-uri"), uri);
        break;
    }
    case TSetzer::Mate: {
        const QString schema = QStringLiteral("org.mate.background");
        lastError_ = gsettings(schema, QStringLiteral("picture-options"), art);
        if (lastError_.isEmpty())
            lastError_ = gsettings(schema, QStringLiteral("picture-filename"), *pfad);
        break;
    }
    case TSetzer::Plasma:
        lastError_ = Ausfuehren(werkzeug, {*pfad});
        break;
    case TSetzer::Xfce:
        // image-style: 1 centred, 2 tiled, 3 stretched.
        lastError_ = XfceSetzen(*pfad, tile ? 2 : stretch ? 3 : 1);
        break;
    // Never reached with Keiner: Werkzeug gives it no tool, and the empty-tool check above has
    // already returned.
    case TSetzer::Keiner:
        break;
    case TSetzer::Feh: {
        const QString fehArt = tile ? QStringLiteral("--bg-tile") : stretch ? QStringLiteral("--bg-scale")
                                                                            : QStringLiteral("--bg-center");
        lastError_ = Ausfuehren(werkzeug, {QStringLiteral("--no-fehbg"), fehArt, *pfad});
        break;
    }
    }
    // Success means the last tool call that was assigned to lastError_ returned empty.
    applied_ = lastError_.isEmpty();
}

bool HintergrundbildSetzen(const QString& bmpDatei, bool mosaik, bool anpassen)
{
    // Each setter applies at once, so the wallpaper may be applied up to three times. applied_
    // then reflects the last setting that was written.
    TWallPaper wp(nullptr);
    wp.SetWallpaper(bmpDatei);
    // Tile and stretch are only written when the picture itself could be applied, so a failed
    // picture leaves those values untouched.
    if (wp.Applied()) {
        wp.SetTile(mosaik);
        // Stretching is only requested when not tiling, because Anwenden would ignore it anyway
        // when tiled.
        wp.SetStretch(anpassen && !mosaik);
    }
    if (!wp.Applied()) {
        ShowMessage(QStringLiteral("Das Hintergrundbild kann auf diesem Desktop nicht gesetzt werden.\n") +
                    wp.LastError());
        return false;
    }
    return true;
}

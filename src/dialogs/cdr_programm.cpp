/*
 * Gathers what the program needs to run from a medium and writes its start files.
 * ProgrammDateienFuerDatentraeger pairs each source file with its relative place in the tree's
 * program folder. These are the program itself, the full-text checker when it answers, Qt's German
 * texts, the plugins of the listed kinds, and every shared library those ELF files need that
 * AufDebianDesktop does not count as present on a desktop. BenoetigteBibliotheken finds those
 * libraries by running ldd on each ELF file. CdrStartDateienSchreiben writes the start script from
 * CdrStartSkript and qt.conf into a folder, and gives the execute bit only to the files of
 * kCdrProgrammName, kFtsCheckProgramName and kCdrStartSkriptName that already exist there.
 */
#include "dialogs/cdr_programm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <utility>

#include "platform/fts/fts.h"
#include "storage/tfts.h"
#include "platform/os/desktop_tool.h"

namespace {

// Libraries of a plain Debian 12 desktop install (task-desktop with GNOME,
// KDE or Xfce), by soname up to ".so". Qt 6, ICU, GraphicsMagick, libzip,
// SANE, SQLite and the codec libraries are not among them.
const char* const kDesktopBibliotheken[] = {
    // C and C++ runtime
    "ld-linux-x86-64", "ld-linux-aarch64", "ld-linux-armhf", "ld-linux", "linux-vdso", "linux-gate", "libc", "libm",
    "libpthread", "libdl", "librt", "libresolv", "libutil", "libanl", "libcrypt", "libnsl", "libmvec", "libstdc++",
    "libgcc_s", "libgomp", "libatomic",
    // X11, Wayland, OpenGL
    "libX11", "libX11-xcb", "libXau", "libXdmcp", "libXext", "libXrender", "libXi", "libXfixes", "libXcursor",
    "libXrandr", "libXinerama", "libXcomposite", "libXdamage", "libXss", "libXtst", "libxcb", "libxcb-render",
    "libxcb-shm", "libxkbcommon", "libwayland-client", "libwayland-cursor", "libwayland-egl", "libGL", "libGLX",
    "libGLdispatch", "libEGL", "libOpenGL", "libgbm", "libdrm",
    // fonts and text
    "libfontconfig", "libfreetype", "libharfbuzz", "libgraphite2", "libexpat", "libpng16", "libfribidi",
    // GLib, D-Bus, systemd, devices
    "libglib-2.0", "libgobject-2.0", "libgio-2.0", "libgmodule-2.0", "libgthread-2.0", "libdbus-1", "libsystemd",
    "libudev", "libusb-1.0", "libmount", "libblkid", "libuuid", "libselinux", "libcap", "libffi", "libpcre2-8",
    "libbsd", "libmd", "libnuma",
    // compression
    "libz", "libzstd", "liblzma", "libbz2", "libbrotlicommon", "libbrotlidec", "libbrotlienc", "liblz4",
    // crypto, network, printing
    "libgcrypt", "libgpg-error", "libgnutls", "libnettle", "libhogweed", "libgmp", "libp11-kit", "libtasn1",
    "libidn2", "libunistring", "libssl", "libcrypto", "libkrb5", "libkrb5support", "libk5crypto",
    "libgssapi_krb5", "libcom_err", "libkeyutils", "libavahi-common", "libavahi-client", "libcups",
    // pictures the desktop's own image loaders use
    "libjpeg", "libtiff", "libjbig", "libLerc", "libdeflate", "libwebp", "libwebpmux", "libwebpdemux", "liblcms2",
    "libxml2",
};

// The Qt plugin kinds the program uses; others (network information, TLS)
// it never loads.
const char* const kPluginArten[] = {"platforms", "platforminputcontexts", "xcbglintegrations", "imageformats",
                                    "iconengines", "printsupport", "egldeviceintegrations",
                                    "wayland-shell-integration", "wayland-decoration-client",
                                    "wayland-graphics-integration-client"};

}  // namespace

// Strips the directory and everything from the first ".so" on, then looks the stem up exactly. For
// example, "/usr/lib/x86_64-linux-gnu/libz.so.1" gives "libz", which is listed, so the result is
// true; "libQt6Core.so.6" gives "libQt6Core", which is not, so false. A stem is never matched by
// prefix, so "libX11-xcb" needs its own entry beside "libX11".
bool AufDebianDesktop(const QString& soname)
{
    // Built once on the first call (a function-local static), then shared by every later call.
    static const QSet<QString> bekannt = [] {
        QSet<QString> s;
        for (const char* n : kDesktopBibliotheken)
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    QString name = QFileInfo(soname).fileName();
    const qsizetype so = name.indexOf(QLatin1String(".so"));
    // Only when ".so" is found past the first character; a name starting with ".so" is looked up
    // whole.
    if (so > 0)
        name = name.left(so);
    return bekannt.contains(name);
}

// Maps each soname that ldd resolves to its absolute path. When ldd cannot be run, does not finish
// within 60 seconds, or exits abnormally or with a non-zero code, the map comes back empty and
// `fehler` is set. `fehler` is only ever set, never cleared, so it keeps the last failure of this
// or an earlier call.
QMap<QString, QString> BenoetigteBibliotheken(const QString& datei, QString& fehler)
{
    QMap<QString, QString> libs;
    QProcess ldd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps ldd's output unlocalised, so "not found" is matched as written below.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    ldd.setProcessEnvironment(env);
    ldd.setProgram(QStringLiteral("ldd"));
    ldd.setArguments({datei});
    if (!StartTool(ldd, 60000) || !ldd.waitForFinished(60000) || ldd.exitStatus() != QProcess::NormalExit ||
        ldd.exitCode() != 0) {
        fehler = QStringLiteral("Die Bibliotheken von ") + datei + QStringLiteral(" können nicht ermittelt werden.");
        return libs;
    }
    // "\tlibQt6Core.so.6 => /lib/x86_64-linux-gnu/libQt6Core.so.6 (0x...)",
    // "\t/lib64/ld-linux-x86-64.so.2 (0x...)", "\tlibfoo.so.1 => not found".
    static const QRegularExpression zeile(QStringLiteral("^\\s*(\\S+)\\s+=>\\s+(.*?)\\s*(\\(0x[0-9a-f]+\\))?$"));
    // Lines without "=>", such as the loader and vdso lines, do not match the pattern and are
    // skipped.
    for (const QString& z : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto m = zeile.match(z);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1), pfad = m.captured(2);
        // A library ldd reports as not found, or one with an empty or relative path, is left out
        // of the map. The message names only the last such library, and the walk goes on.
        if (pfad == QLatin1String("not found") || !pfad.startsWith(QLatin1Char('/'))) {
            fehler = QStringLiteral("Die Bibliothek ") + name + QStringLiteral(" fehlt.");
            continue;
        }
        // Keyed by soname, so the file names the loader asks for become the keys.
        libs.insert(name, pfad);
    }
    return libs;
}

// The list starts with the program under kCdrProgrammName. Each failure along the way overwrites
// `fehler`, so the caller sees the last one; the list is still returned with whatever could be
// gathered.
QList<TProgrammDatei> ProgrammDateienFuerDatentraeger(const QString& programm, const QString& pluginOrdner,
                                                      const QString& uebersetzungsOrdner, QString& fehler)
{
    QList<TProgrammDatei> dateien{{programm, QString::fromLatin1(kCdrProgrammName)}};
    // The program that checks a full-text index in a process of its own,
    // as this program uses it; on the medium it lies beside the program,
    // which looks for it there.
    // Only one that answers as this build's does.
    const QString pruefer = QString::fromStdString(FtsCheckProgram());
    FtsCheckFailure grund;
    // Asked through FtsCheckProgramAnswers; 0 means it answered, otherwise `grund` holds why not,
    // for the message.
    const bool prueferDa = FtsCheckProgramAnswers(&grund) == 0;
    if (prueferDa)
        dateien << TProgrammDatei{pruefer, QString::fromLatin1(kFtsCheckProgramName)};
    else
        fehler = QStringLiteral("Das Prüfprogramm der Volltextdatenbanken kommt nicht auf den Datenträger: ") +
                 TFts::PruefGrund(grund) + QStringLiteral(".");
    // Qt's own German texts; qt.conf on the medium points Qt at them.
    for (const QString& qm : QDir(uebersetzungsOrdner).entryList({QStringLiteral("qtbase_de.qm")}, QDir::Files))
        dateien << TProgrammDatei{uebersetzungsOrdner + QLatin1Char('/') + qm, QStringLiteral("translations/") + qm};
    // The files whose libraries ldd is asked about: the program, the checker when it answered, and
    // every plugin found below.
    QStringList elf{programm};
    if (prueferDa)
        elf << pruefer;
    for (const char* art : kPluginArten) {
        const QString ordner = pluginOrdner + QLatin1Char('/') + QString::fromLatin1(art);
        // Not recursive: only the *.so files directly in each kind's folder. A kind whose folder
        // does not exist contributes nothing.
        QDirIterator it(ordner, {QStringLiteral("*.so")}, QDir::Files);
        QStringList plugins;
        while (it.hasNext())
            plugins << it.next();
        // Sorted because the iterator's order is not fixed, so the list comes out the same on
        // every run.
        plugins.sort();
        for (const QString& p : plugins) {
            dateien << TProgrammDatei{p, QStringLiteral("plugins/") + QString::fromLatin1(art) + QLatin1Char('/') +
                                             QFileInfo(p).fileName()};
            elf << p;
        }
    }
    // The union over all ELF files. A library several of them need is listed once, and the last
    // path ldd gave for it is kept.
    QMap<QString, QString> libs;
    for (const QString& e : elf) {
        const QMap<QString, QString> von = BenoetigteBibliotheken(e, fehler);
        for (auto it = von.begin(); it != von.end(); ++it)
            if (!AufDebianDesktop(it.key()))
                libs.insert(it.key(), it.value());
    }
    // QMap iterates by soname order. Each library is stored under "lib/" with its soname rather
    // than the resolved file's name; "libQt6Core.so.6" lands at lib/libQt6Core.so.6, the name the
    // loader looks for on LD_LIBRARY_PATH.
    for (auto it = libs.begin(); it != libs.end(); ++it)
        dateien << TProgrammDatei{it.value(), QStringLiteral("lib/") + it.key()};
    return dateien;
}

// The script runs the program in place when its folder's lumadex is executable and a probe file
// can be created there; the probe is removed again. Otherwise it copies the folder into a per-user
// folder under XDG_DATA_HOME (or ~/.local/share). It copies only when the listing of names, sizes
// and times saved in .cd-stand differs from the medium's, or when .cd-programm names no valid
// folder. Either way it sets the library, plugin and data paths and replaces itself with the
// program.
QString CdrStartSkript()
{
    // In the copying branch, descriptor 9 holds an exclusive flock around the copy and the
    // cleanup, and is closed before the program starts. The new program goes into a fresh
    // ".programm-<seconds>-<pid>" folder and becomes current only when .cd-programm.neu is renamed
    // over .cd-programm. A failed copy removes that folder and exits, leaving the former one
    // named. Descriptor 8 keeps a shared lock through the exec, so cleanup skips any folder whose
    // lock cannot be taken exclusively at once.
    return QStringLiteral(
        "#!/bin/sh\n"
        "# Starts QV-Lumadex from this medium: the libraries and Qt plugins that a\n"
        "# plain desktop does not have come from its lib and plugins folders, the\n"
        "# albums from the folder Data beside this folder (the medium's tree:\n"
        "# Programm and Data under one root).\n"
        "# The program needs a writable program folder (ini, logs, action log) and\n"
        "# must be executable where it lies. On a writable medium that lets it run,\n"
        "# it runs here. Otherwise (a burned disc; a FAT or exFAT stick as the\n"
        "# desktop mounts it, whose files have no execute bit; a medium mounted\n"
        "# noexec; a FAT image mounted through fusefat) this folder is copied to a folder of the user's on disk, once\n"
        "# per program on the medium, and the program runs from there with the\n"
        "# medium's albums.\n"
        "hier=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd) || exit 1\n"
        "daten=\"$(dirname -- \"$hier\")/Data\"\n"
        "probe=\"$hier/.schreibtest.$$\"\n"
        "unset LUMADEX_PROGRAMM_SPERRE\n"
        "# A medium that must never be written: fusefat's write mode puts bytes\n"
        "# at wrong places (its manual calls it experimental), so a FAT image\n"
        "# mounted through it gets no probe either.\n"
        "schreibbar() {\n"
        "    case $(findmnt -n -o FSTYPE -T \"$hier\" 2>/dev/null) in\n"
        "    fuse.fusefat) return 1 ;;\n"
        "    esac\n"
        "    (: >\"$probe\") 2>/dev/null\n"
        "}\n"
        "# test -x asks the kernel, which also answers no on a noexec mount.\n"
        "if [ -x \"$hier/lumadex\" ] && schreibbar; then\n"
        "    rm -f -- \"$probe\"\n"
        "    start=\"$hier\"\n"
        "    programm=\"$hier\"\n"
        "else\n"
        "    # The copy's program folder keeps what the program and its user wrote\n"
        "    # there. The program itself (executable, libraries, Qt plugins and\n"
        "    # texts) lies in a folder of its own, named in .cd-programm: a medium\n"
        "    # with another program is copied into a fresh folder, which takes over\n"
        "    # by one rename of .cd-programm. A copy cut short leaves the former\n"
        "    # program whole, and the next start copies again.\n"
        "    start=\"${XDG_DATA_HOME:-$HOME/.local/share}/QV-Lumadex-CD\"\n"
        "    mkdir -p -- \"$start\" || exit 1\n"
        "    # One start copies at a time; a second one waits and finds the copy.\n"
        "    # flock comes with util-linux, which every Debian system has.\n"
        "    exec 9>\"$start/.cd-sperre\" || exit 1\n"
        "    flock 9 || exit 1\n"
        "    # What is on the medium: names, sizes and times of the program files.\n"
        "    stand=$(cd -- \"$hier\" && find . -printf '%p %s %T@\\n' | LC_ALL=C sort) || exit 1\n"
        "    name=$(cat -- \"$start/.cd-programm\" 2>/dev/null)\n"
        "    case $name in\n"
        "    */*) name= ;;\n"
        "    .programm-*) ;;\n"
        "    *) name= ;;\n"
        "    esac\n"
        "    if [ -z \"$name\" ] || [ \"$(cat -- \"$start/$name/.cd-stand\" 2>/dev/null)\" != \"$stand\" ]; then\n"
        "        echo \"QV-Lumadex wird nach $start kopiert ...\" >&2\n"
        "        name=\".programm-$(date +%s)-$$\"\n"
        "        neu=\"$start/$name\"\n"
        "        kopierfehler() {\n"
        "            echo \"QV-Lumadex konnte nicht nach $start kopiert werden.\" >&2\n"
        "            rm -rf -- \"$neu\"\n"
        "            exit 1\n"
        "        }\n"
        "        mkdir -- \"$neu\" || kopierfehler\n"
        "        for f in \"$hier\"/* \"$hier\"/.[!.]*; do\n"
        "            [ -e \"$f\" ] || continue\n"
        "            # A reader of FAT media that ignores the case marks of short\n"
        "            # names (fusefat) shows them in capitals: the program's files\n"
        "            # get their own names in the copy.\n"
        "            klein=$(printf '%s' \"${f##*/}\" | tr '[:upper:]' '[:lower:]')\n"
        "            case $klein in\n"
        "            lumadex | lumadex-fts-check | lumadex.sh | qt.conf | lib | plugins | translations) ziel=\"$neu/$klein\" ;;\n"
        "            # What a run in place wrote into this folder is that run's:\n"
        "            # the copy keeps its own albums, settings and logs.\n"
        "            data | windows | lxlog.* | *.log | lumadexlog.txt | .schreibtest.*) continue ;;\n"
        "            # Templates, texts and the like belong in the program folder.\n"
        "            *) ziel=\"$start/\" ;;\n"
        "            esac\n"
        "            cp -R -f -- \"$f\" \"$ziel\" || kopierfehler\n"
        "        done\n"
        "        # The same below: libraries, plugins and texts all have names in\n"
        "        # small letters, so a name without any came from such a reader.\n"
        "        find \"$neu\" -depth -name '*[[:upper:]]*' ! -name '*[[:lower:]]*' | while IFS= read -r f; do\n"
        "            mv -- \"$f\" \"${f%/*}/$(printf '%s' \"${f##*/}\" | tr '[:upper:]' '[:lower:]')\" || exit 1\n"
        "        done || kopierfehler\n"
        "        chmod -R u+w -- \"$neu\" || kopierfehler\n"
        "        # A medium without execute bits gives the copy none either.\n"
        "        chmod u+x -- \"$neu/lumadex\" || kopierfehler\n"
        "        if [ -e \"$neu/lumadex-fts-check\" ]; then chmod u+x -- \"$neu/lumadex-fts-check\" || kopierfehler; fi\n"
        "        printf '%s\\n' \"$stand\" >\"$neu/.cd-stand\" || kopierfehler\n"
        "        printf '%s\\n' \"$name\" >\"$start/.cd-programm.neu\" || kopierfehler\n"
        "        mv -f -- \"$start/.cd-programm.neu\" \"$start/.cd-programm\" || kopierfehler\n"
        "    fi\n"
        "    # This run holds its program folder for as long as it runs: a shared\n"
        "    # lock on the folder's .in-benutzung, taken while the copy is locked\n"
        "    # and kept on descriptor 8 across the exec below. The program keeps\n"
        "    # that descriptor; a tool it starts that may run on after the\n"
        "    # program ended (a viewer) takes a lock of its own on the file named\n"
        "    # in LUMADEX_PROGRAMM_SPERRE.\n"
        "    exec 8>>\"$start/$name/.in-benutzung\" || exit 1\n"
        "    flock -s 8 || exit 1\n"
        "    LUMADEX_PROGRAMM_SPERRE=\"$start/$name/.in-benutzung\"\n"
        "    export LUMADEX_PROGRAMM_SPERRE\n"
        "    # Former copies go: programs replaced or cut short that no run holds\n"
        "    # (a folder goes only when its lock is had exclusively at once; a\n"
        "    # run from an older medium keeps its folder until it ends), and the\n"
        "    # program files that earlier versions of this script put into the\n"
        "    # program folder itself.\n"
        "    aufraeumen() {\n"
        "        for f in \"$start\"/.programm-*; do\n"
        "            [ -d \"$f\" ] && [ \"$f\" != \"$start/$name\" ] || continue\n"
        "            flock -xn \"$f/.in-benutzung\" rm -rf -- \"$f\"\n"
        "        done\n"
        "        set --\n"
        "        for f in \"$start/lib\" \"$start/plugins\" \"$start/translations\" \\\n"
        "            \"$start/lumadex\" \"$start/lumadex.sh\" \"$start/qt.conf\" \"$start/.cd-stand\"; do\n"
        "            [ -e \"$f\" ] && set -- \"$@\" \"$f\"\n"
        "        done\n"
        "        [ $# -eq 0 ] || rm -rf -- \"$@\"\n"
        "    }\n"
        "    aufraeumen\n"
        "    exec 9>&-\n"
        "    programm=\"$start/$name\"\n"
        "    if [ ! -x \"$programm/lumadex\" ]; then\n"
        "        echo \"QV-Lumadex kann in $programm nicht ausgeführt werden.\" >&2\n"
        "        exit 1\n"
        "    fi\n"
        "fi\n"
        "# The desktop's tools that the program starts get the paths it found\n"
        "# here back (empty for one that was not set), without the program's own.\n"
        "LUMADEX_VORHER_LD_LIBRARY_PATH=${LD_LIBRARY_PATH-}\n"
        "LUMADEX_VORHER_QT_PLUGIN_PATH=${QT_PLUGIN_PATH-}\n"
        "export LUMADEX_VORHER_LD_LIBRARY_PATH LUMADEX_VORHER_QT_PLUGIN_PATH\n"
        "LD_LIBRARY_PATH=\"$programm/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}\"\n"
        "QT_PLUGIN_PATH=\"$programm/plugins\"\n"
        "LUMADEX_HOME=\"$start\"\n"
        "# The program on the medium keeps its settings apart from an installed one.\n"
        "LUMADEX_WINDIR=\"${LUMADEX_WINDIR:-$start/Windows}\"\n"
        "LUMADEX_CDR_DATEN=\"$daten\"\n"
        "export LD_LIBRARY_PATH QT_PLUGIN_PATH LUMADEX_HOME LUMADEX_WINDIR LUMADEX_CDR_DATEN\n"
        "exec \"$programm/lumadex\" \"$@\"\n");
}

// Returns false when any step failed, but tries every step regardless. `geschrieben` receives the
// bare names of the two text files only when their write went through.
bool CdrStartDateienSchreiben(const QString& ordner, QStringList& geschrieben)
{
    bool ok = true;
    // qt.conf is the file Qt reads beside the executable; its relative Plugins and Translations
    // entries point at the plugins and translations folders the list above fills.
    const std::pair<const char*, QString> texte[] = {{kCdrStartSkriptName, CdrStartSkript()},
                                                     {"qt.conf", QStringLiteral("[Paths]\nPlugins = plugins\nTranslations = translations\n")}};
    for (const auto& [name, text] : texte) {
        QFile f(ordner + QLatin1Char('/') + QString::fromLatin1(name));
        // Truncate keeps a shorter new text from leaving the tail of an older, longer file. A
        // failed open, write or flush leaves the name out of `geschrieben`.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0 || !f.flush()) {
            ok = false;
            continue;
        }
        geschrieben << QString::fromLatin1(name);
    }
    // A link "Data" that an earlier version put here is gone: the script
    // finds the albums by their place in the tree, which also a FAT or
    // exFAT medium can hold.
    const QString daten = ordner + QStringLiteral("/Data");
    // Only a symbolic link is removed; a real file or folder named Data is left as it is.
    if (QFileInfo(daten).isSymLink() && !QFile::remove(daten))
        ok = false;
    // A name that does not exist in the folder, such as the checker when it was not copied, is
    // skipped without counting as a failure.
    for (const char* name : {kCdrProgrammName, kFtsCheckProgramName, kCdrStartSkriptName}) {
        const QString datei = ordner + QLatin1Char('/') + QString::fromLatin1(name);
        if (QFileInfo::exists(datei))
            ok = QFile::setPermissions(datei, QFile::permissions(datei) | QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther) && ok;
    }
    return ok;
}

#include "shared/picture_files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_utils.h"
#include "platform/core/safe_file.h"
#include "platform/core/win_path.h"
#include "shared/general_files.h"
#include "shared/utility_files.h"

namespace {

TBildDateiHaken& Haken()
{
    static TBildDateiHaken haken;
    return haken;
}

// Asks the seam; 0 lets the operation go on.
int Frage(TBildDateiOp op, const QString& linuxPfad)
{
    return Haken() ? Haken()(op, linuxPfad) : 0;
}

std::optional<QString> Linux(const QString& pfad)
{
    if (pfad.isEmpty())
        return std::nullopt;
    if (pfad.startsWith(u'/'))
        return pfad;
    // A name not there as written is looked for in another letter case: a
    // read of its folder, asked of the seam as every listing is.
    return WinToLinux(pfad, [](const QString& ordner) { return Frage(TBildDateiOp::Auflisten, ordner); });
}

// The seam's wrappers: each sets errno and gives -1 (or false) on failure.
int Stat(const QString& linux, struct stat& st)
{
    if (const int e = Frage(TBildDateiOp::Pruefen, linux)) {
        errno = e;
        return -1;
    }
    return ::stat(QFile::encodeName(linux).constData(), &st);
}

int Open(const QString& linux, int flags, mode_t mode = 0)
{
    if (const int e = Frage(TBildDateiOp::Oeffnen, linux)) {
        errno = e;
        return -1;
    }
    int fd;
    do
        fd = ::open(QFile::encodeName(linux).constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t Read(int fd, const QString& linux, char* puffer, size_t groesse)
{
    if (const int e = Frage(TBildDateiOp::Lesen, linux)) {
        errno = e;
        return -1;
    }
    ssize_t n;
    do
        n = ::read(fd, puffer, groesse);
    while (n < 0 && errno == EINTR);
    return n;
}

// Renames only when the new name is free (the kernel checks, no race).
bool UmbenennenOhneErsetzen(const QString& von, const QString& nach)
{
    if (const int e = Frage(TBildDateiOp::Umbenennen, von)) {
        errno = e;
        return false;
    }
    return RenameNoReplace(von, nach);
}

// The service's seam for the steps of a safe write.
TSafeFileHook SchreibHaken()
{
    return [](TSafeFileStep schritt, const QString& pfad) {
        switch (schritt) {
        case TSafeFileStep::Create: return Frage(TBildDateiOp::Oeffnen, pfad);
        case TSafeFileStep::Write: return Frage(TBildDateiOp::Schreiben, pfad);
        case TSafeFileStep::Sync: return Frage(TBildDateiOp::Sync, pfad);
        case TSafeFileStep::Rename: return Frage(TBildDateiOp::Umbenennen, pfad);
        case TSafeFileStep::SyncFolder: return Frage(TBildDateiOp::Sync, pfad);
        }
        return 0;
    };
}

bool Unlink(const QString& linux)
{
    if (const int e = Frage(TBildDateiOp::Loeschen, linux)) {
        errno = e;
        return false;
    }
    return ::unlink(QFile::encodeName(linux).constData()) == 0 || errno == ENOENT;
}

// Whether the folder can be listed (the seam may say it cannot).
bool OrdnerLesbar(const QString& linuxOrdner)
{
    if (const int e = Frage(TBildDateiOp::Auflisten, linuxOrdner)) {
        errno = e;
        return false;
    }
    DIR* d = ::opendir(QFile::encodeName(linuxOrdner).constData());
    if (!d)
        return false;
    errno = 0;
    const bool ok = ::readdir(d) != nullptr || errno == 0;
    ::closedir(d);
    return ok;
}

struct TFd {
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TDateiErgebnis Fehler(const QString& grund)
{
    return TDateiErgebnis{false, grund};
}

// A path as the program shows paths: a Linux path (a command's own way to
// a file it resolved once) in its Windows form.
QString Anzeige(const QString& pfad) { return pfad.startsWith(u'/') ? LinuxToWinOrSelf(pfad) : pfad; }

TDateiErgebnis FehlerMitErrno(const QString& was, const QString& pfad, int fehler)
{
    return Fehler(was + QStringLiteral(" ") + Anzeige(pfad) + QStringLiteral(": ") + FileErrorText(fehler));
}

// Copies the bytes of an open file into a safe write, counting them in
// `kopiert`; errno tells a failure.
enum class TKopieFehler { Keiner, Lesen, Schreiben };
TKopieFehler KopiereBytes(int von, const QString& vonPfad, TSafeFile& nach, int64_t& kopiert)
{
    std::vector<char> puffer(1 << 16);
    kopiert = 0;
    for (;;) {
        const ssize_t n = Read(von, vonPfad, puffer.data(), puffer.size());
        if (n < 0)
            return TKopieFehler::Lesen;
        if (n == 0)
            return TKopieFehler::Keiner;
        if (!nach.Write(puffer.data(), size_t(n)))
            return TKopieFehler::Schreiben;
        kopiert += n;
    }
}

bool GleicherInhaltLinux(const QString& a, const QString& b)
{
    struct stat sa, sb;
    if (Stat(a, sa) != 0 || Stat(b, sb) != 0 || sa.st_size != sb.st_size)
        return false;
    TFd fa{Open(a, O_RDONLY)};
    TFd fb{Open(b, O_RDONLY)};
    if (fa.fd < 0 || fb.fd < 0)
        return false;
    std::vector<char> pa(1 << 16), pb(1 << 16);
    for (;;) {
        const ssize_t na = Read(fa.fd, a, pa.data(), pa.size());
        if (na < 0)
            return false;
        // The second file is read up to the same length (short reads).
        ssize_t nb = 0;
        while (nb < na) {
            const ssize_t n = Read(fb.fd, b, pb.data() + nb, size_t(na - nb));
            if (n <= 0)
                return false;
            nb += n;
        }
        if (na == 0) {
            char rest;
            return Read(fb.fd, b, &rest, 1) == 0;
        }
        if (std::memcmp(pa.data(), pb.data(), size_t(na)) != 0)
            return false;
    }
}

bool GleicheDateiLinux(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return Stat(a, sa) == 0 && Stat(b, sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void BildDateiHakenSetzen(TBildDateiHaken haken)
{
    Haken() = std::move(haken);
}

TDateiErgebnis BildOrdnerNamen(const QString& ordner, QStringList& namen, QString* linuxOrdner)
{
    namen.clear();
    const std::optional<QString> linux = Linux(ordner);
    if (!linux)
        return Fehler(QStringLiteral("Laufwerk von ") + ordner + QStringLiteral(" nicht im Zugriff"));
    QString pfad = *linux;
    while (pfad.size() > 1 && pfad.endsWith(u'/'))
        pfad.chop(1);
    if (const int e = Frage(TBildDateiOp::Auflisten, pfad))
        return FehlerMitErrno(QStringLiteral("Fehler beim Lesen des Ordners"), ordner, e);
    DIR* d = ::opendir(QFile::encodeName(pfad).constData());
    if (!d)
        return FehlerMitErrno(QStringLiteral("Fehler beim Lesen des Ordners"), ordner, errno);
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e)
            break;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            namen << QFile::decodeName(e->d_name);
    }
    const int fehler = errno;
    ::closedir(d);
    if (fehler != 0) {
        namen.clear();
        return FehlerMitErrno(QStringLiteral("Fehler beim Lesen des Ordners"), ordner, fehler);
    }
    if (linuxOrdner)
        *linuxOrdner = pfad;
    return TDateiErgebnis{true, {}};
}

namespace {

TDateiInfo LinuxPruefen(const std::optional<QString>& linux)
{
    TDateiInfo info;
    if (!linux) {
        info.Fehler = ENODEV;
        return info;
    }
    struct stat st;
    if (Stat(*linux, st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            info.Fehler = EISDIR;
            return info;
        }
        info.Zustand = TDateiZustand::Da;
        info.Groesse = int64_t(st.st_size);
        info.Geaendert = int64_t(st.st_mtim.tv_sec);
        info.Geraet = uint64_t(st.st_dev);
        info.Knoten = uint64_t(st.st_ino);
        info.NurLesen = !(st.st_mode & S_IWUSR);
        return info;
    }
    info.Fehler = errno;
    if (info.Fehler != ENOENT)
        return info;
    // "No such file" counts only when the folder answers: a medium that went
    // away, or a folder we may not read, leaves the answer open.
    const int slash = linux->lastIndexOf(u'/');
    const QString ordner = slash <= 0 ? QStringLiteral("/") : linux->left(slash);
    if (OrdnerLesbar(ordner))
        info.Zustand = TDateiZustand::Fehlt;
    else
        info.Fehler = errno;
    return info;
}

}  // namespace

TDateiInfo BildDateiPruefen(const QString& pfad)
{
    return LinuxPruefen(Linux(pfad));
}

bool GleicheDatei(const QString& a, const QString& b)
{
    const std::optional<QString> la = Linux(a);
    const std::optional<QString> lb = Linux(b);
    return la && lb && GleicheDateiLinux(*la, *lb);
}

TDateiErgebnis BildLesbar(const QString& pfad)
{
    const std::optional<QString> linux = Linux(pfad);
    if (!linux)
        return Fehler(QStringLiteral("Laufwerk von ") + pfad + QStringLiteral(" nicht im Zugriff"));
    TFd fd{Open(*linux, O_RDONLY)};
    if (fd.fd < 0)
        return FehlerMitErrno(QStringLiteral("Datei nicht lesbar:"), pfad, errno);
    return TDateiErgebnis{true, {}};
}

bool GleicherInhalt(const QString& a, const QString& b)
{
    const std::optional<QString> la = Linux(a);
    const std::optional<QString> lb = Linux(b);
    return la && lb && GleicherInhaltLinux(*la, *lb);
}

TMediumStand MediumPruefen(const QString& pfad, const QString& kennung)
{
    const QString id = kennung.trimmed();
    if (id.isEmpty())
        return TMediumStand::OhneKennung;
    const QChar laufwerk = DriveLetterOf(pfad);
    // A network path names its share itself.
    if (laufwerk.isNull())
        return pfad.startsWith(QStringLiteral("\\\\")) ? TMediumStand::Passt : TMediumStand::Fehlt;
    const QString jetzt = qktGetVolumeId(QString(laufwerk)).trimmed();
    if (jetzt.isEmpty())
        return TMediumStand::Fehlt;
    return jetzt.compare(id, Qt::CaseInsensitive) == 0 ? TMediumStand::Passt : TMediumStand::Anderes;
}

bool MediumNichtImLaufwerk(const QString& pfad, const QString& kennung)
{
    const TMediumStand stand = MediumPruefen(pfad, kennung);
    return stand == TMediumStand::Anderes || stand == TMediumStand::Fehlt;
}

TNeuesMedium MediumDerKopie(const QString& alterPfad, const QString& neuerPfad)
{
    TNeuesMedium medium;
    const QString laufwerk = neuerPfad.left(1);
    const QString neu = qktGetVolumeId(laufwerk).trimmed();
    if (neu.compare(qktGetVolumeId(alterPfad.left(1)).trimmed(), Qt::CaseInsensitive) == 0)
        return medium;
    medium.Anderes = true;
    medium.Kennung = neu;
    medium.Label = qktGetVolumeLabel(laufwerk).trimmed();
    return medium;
}

QString MediumFehltText(const QString& pfad, const QString& label, const QString& kennung)
{
    const QChar laufwerk = DriveLetterOf(pfad);
    return QStringLiteral("Der Datenträger \"") + label.trimmed() + QStringLiteral("\" (") + kennung.trimmed() +
           QStringLiteral(") von ") + pfad + QStringLiteral(" ist nicht im Laufwerk ") +
           (laufwerk.isNull() ? QString() : QString(laufwerk) + u':') +
           QStringLiteral(", legen Sie ihn ein und versuchen Sie es erneut!");
}

TDateiErgebnis BildKopieren(const QString& quelle, const QString& ziel, bool ersetzen)
{
    TKopierWeise weise;
    weise.Ersetzen = ersetzen;
    return BildKopieren(quelle, ziel, weise);
}

TDateiErgebnis BildKopieren(const QString& quelle, const QString& ziel, const TKopierWeise& weise)
{
    const bool ersetzen = weise.Ersetzen;
    const std::optional<QString> von = Linux(quelle);
    const std::optional<QString> nach = Linux(ziel);
    if (!von)
        return Fehler(QStringLiteral("Laufwerk von ") + Anzeige(quelle) + QStringLiteral(" nicht im Zugriff"));
    if (!nach)
        return Fehler(QStringLiteral("Laufwerk von ") + Anzeige(ziel) + QStringLiteral(" nicht im Zugriff"));
    // The target is looked at once, the source through its open file: the
    // same file under both names is refused, then a target there that is
    // not to be replaced, then a source that cannot be read.
    struct stat st;
    const bool zielDa = Stat(*nach, st) == 0;
    TFd in{Open(*von, O_RDONLY)};
    const int oeffnenFehler = in.fd < 0 ? errno : 0;
    struct stat quellStat;
    const int lesenFehler = in.fd >= 0 && ::fstat(in.fd, &quellStat) != 0 ? errno : 0;
    const bool dieselbe = in.fd >= 0 && lesenFehler == 0
                              ? zielDa && st.st_dev == quellStat.st_dev && st.st_ino == quellStat.st_ino
                              : zielDa && GleicheDateiLinux(*von, *nach);
    if (dieselbe)
        return Fehler(Anzeige(quelle) + QStringLiteral(" und ") + Anzeige(ziel) + QStringLiteral(" sind dieselbe Datei"));
    if (zielDa && !ersetzen)
        return Fehler(Anzeige(ziel) + QStringLiteral(" ist schon vorhanden"));
    if (in.fd < 0)
        return FehlerMitErrno(QStringLiteral("Fehler beim Öffnen von"), quelle, oeffnenFehler);
    if (lesenFehler != 0)
        return FehlerMitErrno(QStringLiteral("Fehler beim Lesen von"), quelle, lesenFehler);

    // Written under a temporary name beside the target and put in place
    // only when whole and on disk; a target that is a link is refused.
    TSafeFile out(*nach, SchreibHaken());
    if (!out.Open()) {
        // A picture the user made read-only is kept, as a plain write
        // would fail on it; so is one with further hard links.
        if (zielDa && out.Error() == EACCES)
            return Fehler(Anzeige(ziel) + QStringLiteral(" ist schreibgeschützt und wird nicht ersetzt"));
        return FehlerMitErrno(QStringLiteral("Fehler beim Anlegen von"), ziel, out.Error());
    }
    int64_t kopiert = 0;
    if (const TKopieFehler k = KopiereBytes(in.fd, *von, out, kopiert); k != TKopieFehler::Keiner) {
        const int fehler = errno;
        return FehlerMitErrno(k == TKopieFehler::Lesen ? QStringLiteral("Fehler beim Lesen von")
                                                       : QStringLiteral("Fehler beim Schreiben von"),
                              k == TKopieFehler::Lesen ? quelle : ziel, fehler);
    }
    // Without the read-back: the copy must hold what the source holds now
    // that its end was read (one cut short or grown meanwhile is no copy).
    struct stat quelleDanach;
    if (!weise.Nachlesen && (::fstat(in.fd, &quelleDanach) != 0 || quelleDanach.st_size != kopiert))
        return Fehler(QStringLiteral("Die Datei ") + Anzeige(quelle) +
                      QStringLiteral(" hat sich während des Kopierens nach ") + Anzeige(ziel) +
                      QStringLiteral(" geändert"));
    // The picture keeps its date.
    const struct timespec zeiten[2] = {quellStat.st_atim, quellStat.st_mtim};
    ::futimens(out.Handle(), zeiten);
    if (!out.Commit(ersetzen, weise.Gemeinsam ? TSafeFile::TCommitSync::ByCaller : TSafeFile::TCommitSync::InCommit))
        return FehlerMitErrno(QStringLiteral("Fehler beim Schreiben von"), ziel, out.Error());
    if (weise.Gemeinsam)
        weise.Gemeinsam->Dazu(*nach);
    // What is on the target's medium now is read back.
    if (weise.Nachlesen && !GleicherInhaltLinux(*von, *nach)) {
        if (!zielDa)
            Unlink(*nach);
        return Fehler(QStringLiteral("Die Kopie ") + Anzeige(ziel) + QStringLiteral(" stimmt nicht mit dem Original ") +
                      Anzeige(quelle) + QStringLiteral(" überein"));
    }
    return TDateiErgebnis{true, {}};
}

struct TBildKopienSync::TInnen {
    QString ordner;  // as the caller named it, for the reason
    std::optional<TSyncBatch> batch;
};

TBildKopienSync::TBildKopienSync(const QString& ordner) : innen_(std::make_unique<TInnen>())
{
    innen_->ordner = ordner;
    if (const std::optional<QString> linux = Linux(ordner))
        innen_->batch.emplace(*linux, SchreibHaken());
}

TBildKopienSync::~TBildKopienSync() = default;

int TBildKopienSync::Anzahl() const { return innen_->batch ? innen_->batch->Count() : 0; }

void TBildKopienSync::Dazu(const QString& linuxDatei)
{
    if (innen_->batch)
        innen_->batch->Add(linuxDatei);
}

TDateiErgebnis TBildKopienSync::Syncen()
{
    if (!innen_->batch)
        return Fehler(QStringLiteral("Laufwerk von ") + innen_->ordner + QStringLiteral(" nicht im Zugriff"));
    if (!innen_->batch->Sync())
        return FehlerMitErrno(QStringLiteral("Fehler beim Schreiben der Bilder in"), innen_->ordner, errno);
    return TDateiErgebnis{true, {}};
}

TOrdnerNamen::TOrdnerNamen(const QString& ordner) : sync_(std::make_unique<TBildKopienSync>(ordner))
{
    QStringList namen;
    gelesen_ = BildOrdnerNamen(ordner, namen, &linux_);
    if (!gelesen_)
        return;
    for (const QString& name : std::as_const(namen))
        Merken(name);
}

TOrdnerNamen::~TOrdnerNamen() = default;

QString TOrdnerNamen::Vorhanden(const QString& name) const
{
    if (namen_.contains(name))
        return name;
    return gefaltet_.value(name.toCaseFolded()).Name;
}

QString TOrdnerNamen::Belegen(const QString& name)
{
    if (linux_.isEmpty())
        return QString();
    QString echt = Vorhanden(name);
    if (echt.isEmpty())
        echt = name;
    Merken(echt);
    return linux_ + u'/' + echt;
}

int64_t TOrdnerNamen::NaechsteNummer(const QString& maske)
{
    const QString schluessel = maske.toUpper();
    auto hoechste = hoechste_.find(schluessel);
    if (hoechste == hoechste_.end()) {
        int64_t n = 0;
        for (const QString& name : std::as_const(namen_))
            if (MatchesWildcard(name, maske))
                n = std::max(n, NummerImNamen(name));
        hoechste = hoechste_.insert(schluessel, n);
    }
    return *hoechste + 1;
}

namespace {

// The number after the first "_" of a name (up to its first "."), as the
// naming rules count it (a name whose number is followed by other
// characters counts 0, without the notice the folder's scan gives: the
// names are counted as the command takes them, not only at a clash), and
// whether the name holds exactly one "_" with a digit after it.
int64_t NummerNachUnterstrich(const QString& name)
{
    bool ok = false;
    const int64_t zahl = ErsteZahlImString2Still(name, u'_').toLongLong(&ok);
    return ok ? zahl : 0;
}

bool EinUnterstrichMitZiffer(const QString& name)
{
    const qsizetype u = name.indexOf(u'_');
    return name.count(u'_') == 1 && u + 1 < name.size() && name.at(u + 1).isDigit();
}

}  // namespace

int64_t TOrdnerNamen::NaechsteNummerUnterstrich(const QString& name, bool nurEinUnterstrich)
{
    // At the first clash, the names read are sorted by what stands before
    // each of their "_" (once for the folder); later names follow as the
    // command takes them.
    if (!unterstrichGelesen_) {
        unterstrichGelesen_ = true;
        for (const QString& n : std::as_const(namen_))
            UnterstrichMerken(n);
    }
    const TUnterstrich u = unterstrich_.value(name.toCaseFolded());
    return (nurEinUnterstrich ? u.einer : u.alle) + 1;
}

void TOrdnerNamen::UnterstrichMerken(const QString& name)
{
    if (!unterstrichGelesen_)
        return;
    // The name counts for the names before each of its "_".
    const QString gefaltet = name.toCaseFolded();
    const int64_t zahl = NummerNachUnterstrich(name);
    const bool einer = EinUnterstrichMitZiffer(name);
    for (qsizetype u = gefaltet.indexOf(u'_'); u >= 0; u = gefaltet.indexOf(u'_', u + 1)) {
        TUnterstrich& h = unterstrich_[gefaltet.left(u)];
        h.alle = std::max(h.alle, zahl);
        if (einer)
            h.einer = std::max(h.einer, zahl);
    }
}

TDateiInfo TOrdnerNamen::Pruefen(const QString& name) const
{
    const QString echt = Vorhanden(name);
    if (linux_.isEmpty())
        return LinuxPruefen(std::nullopt);
    return LinuxPruefen(linux_ + u'/' + (echt.isEmpty() ? name : echt));
}

TDateiErgebnis TOrdnerNamen::Umbenennen(const QString& altName, const QString& neuerName, bool* belegt)
{
    if (belegt)
        *belegt = false;
    if (linux_.isEmpty())
        return gelesen_;
    const QString alt = Vorhanden(altName);
    if (alt.isEmpty())
        return FehlerMitErrno(QStringLiteral("Fehler beim Umbenennen von"), altName, ENOENT);
    if (!Vorhanden(neuerName).isEmpty()) {
        if (belegt)
            *belegt = true;
        return FehlerMitErrno(QStringLiteral("Fehler beim Umbenennen nach"), neuerName, EEXIST);
    }
    if (!UmbenennenOhneErsetzen(linux_ + u'/' + alt, linux_ + u'/' + neuerName)) {
        const int fehler = errno;
        if (fehler == EEXIST) {
            Merken(neuerName);
            if (belegt)
                *belegt = true;
        }
        return FehlerMitErrno(QStringLiteral("Fehler beim Umbenennen von"), alt, fehler);
    }
    Freigeben(alt);
    Merken(neuerName);
    return TDateiErgebnis{true, {}};
}

void TOrdnerNamen::Merken(const QString& name)
{
    if (namen_.contains(name))
        return;
    namen_.insert(name);
    // Of several names that differ only in case, the first in code order,
    // as the path resolution takes it.
    const QString gefaltet = name.toCaseFolded();
    TGefaltet& g = gefaltet_[gefaltet];
    if (g.Anzahl++ == 0 || name < g.Name)
        g.Name = name;
    for (auto h = hoechste_.begin(); h != hoechste_.end(); ++h)
        if (MatchesWildcard(name, h.key()))
            *h = std::max(*h, NummerImNamen(name));
    UnterstrichMerken(name);
}

void TOrdnerNamen::Freigeben(const QString& name)
{
    if (!namen_.remove(name))
        return;
    const QString gefaltet = name.toCaseFolded();
    const auto g = gefaltet_.find(gefaltet);
    if (g == gefaltet_.end())
        return;
    if (--g->Anzahl == 0) {
        gefaltet_.erase(g);
        return;
    }
    if (g->Name != name)
        return;
    // Another name of the same letters stands for them now (seldom: names
    // that differ only in case).
    g->Name.clear();
    for (const QString& andere : std::as_const(namen_))
        if ((g->Name.isEmpty() || andere < g->Name) && andere.toCaseFolded() == gefaltet)
            g->Name = andere;
}

TOrdnerNamen& TOrdnerNamenListe::Ordner(const QString& ordner)
{
    std::unique_ptr<TOrdnerNamen>& namen = ordner_[IncludeTrailingBackslash(ordner).toUpper()];
    if (!namen)
        namen = std::make_unique<TOrdnerNamen>(ordner);
    return *namen;
}

TDateiErgebnis TOrdnerNamenListe::Syncen()
{
    TDateiErgebnis ergebnis{true, {}};
    for (auto& [schluessel, namen] : ordner_)
        if (TDateiErgebnis sync = namen->Sync().Syncen(); !sync && ergebnis)
            ergebnis = sync;
    return ergebnis;
}

TDateiErgebnis BildVerschieben(const QString& quelle, const QString& ziel, bool ersetzen,
                               const std::function<bool()>& eintragSpeichern)
{
    const bool zielVorher = BildDateiPruefen(ziel).Zustand == TDateiZustand::Da;
    if (TDateiErgebnis kopie = BildKopieren(quelle, ziel, ersetzen); !kopie)
        return kopie;
    if (eintragSpeichern && !eintragSpeichern()) {
        if (!zielVorher)
            BildLoeschen(ziel);
        return Fehler(QStringLiteral("Fehler beim Speichern des neuen Pfades ") + ziel);
    }
    return QuelleNachKopieLoeschen(quelle, ziel);
}

TDateiErgebnis QuelleNachKopieLoeschen(const QString& quelle, const QString& ziel)
{
    // Checked once more right before the source goes: the copy must still
    // be there, whole, and another file.
    if (GleicheDatei(quelle, ziel) || !GleicherInhalt(quelle, ziel))
        return Fehler(QStringLiteral("Keine geprüfte Kopie von ") + quelle + QStringLiteral(" in ") + ziel +
                      QStringLiteral(", das Original bleibt"));
    return BildLoeschen(quelle);
}

TDateiErgebnis BildLoeschen(const QString& pfad)
{
    const std::optional<QString> linux = Linux(pfad);
    if (!linux)
        return Fehler(QStringLiteral("Laufwerk von ") + pfad + QStringLiteral(" nicht im Zugriff"));
    if (!Unlink(*linux))
        return FehlerMitErrno(QStringLiteral("Fehler beim Löschen von"), pfad, errno);
    SyncFolderOf(*linux);
    return TDateiErgebnis{true, {}};
}

TDateiErgebnis BildUmbenennen(const QString& alt, const QString& neu)
{
    const std::optional<QString> von = Linux(alt);
    const std::optional<QString> nach = Linux(neu);
    if (!von || !nach)
        return Fehler(QStringLiteral("Laufwerk von ") + alt + QStringLiteral(" nicht im Zugriff"));
    if (!UmbenennenOhneErsetzen(*von, *nach))
        return FehlerMitErrno(QStringLiteral("Fehler beim Umbenennen von"), alt, errno);
    SyncFolderOf(*nach);
    return TDateiErgebnis{true, {}};
}

QString BereinigterDateiname(const QString& pfad)
{
    const int trenner = std::max(pfad.lastIndexOf(u'\\'), std::max(pfad.lastIndexOf(u'/'), pfad.lastIndexOf(u':')));
    QString name;
    for (const QChar c : pfad.mid(trenner + 1)) {
        if (c.unicode() < 0x20 || QStringLiteral("<>\"|?*").contains(c))
            continue;
        name += c;
    }
    name = name.trimmed();
    // Windows drops trailing dots; "." and ".." name no file.
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

QString ZielImOrdner(const QString& ordner, const QString& name)
{
    const QString sauber = BereinigterDateiname(name);
    if (sauber.isEmpty() || ordner.isEmpty())
        return QString();
    const QString basis = IncludeTrailingBackslash(ordner);
    const QString ziel = basis + sauber;
    // The folder of the result must be the folder itself.
    if (ExtractFilePath(ziel).compare(basis, Qt::CaseInsensitive) != 0)
        return QString();
    return ziel;
}

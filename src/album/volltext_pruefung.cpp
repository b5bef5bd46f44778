// TVolltextPruefung: the index's structures checked in a process of their
// own, waited for on a thread of its own (see volltext_pruefung.h).
#include "album/volltext_pruefung.h"

#include <sys/stat.h>

#include <QDate>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

#include "platform/core/win_path.h"
#include "platform/core/string_list.h"
#include "shared/qk_ini.h"
#include "storage/tfts.h"

const QString TVolltextPruefung::kAbschnitt = QStringLiteral("Volltextpruefung");

namespace {

// A kept stamp as the ini file holds it: "size:changed:statusChanged" as
// earlier versions kept it, then with ":device:inode:day", now with
// ":changeCounter:writeVersion" of the file's header as well. A stamp
// without them proves nothing (its file is checked once more).
struct TGemerkt {
    FtsFileStamp stempel;
    bool identitaet = false;  // device and inode known
    qint64 tag = 0;           // the day it was kept (Julian day), 0 when not known
    bool kopf = false;        // the header's fields known
};

std::optional<TGemerkt> Lesen(const QString& wert)
{
    const QStringList teile = wert.split(QLatin1Char(':'));
    if (teile.size() != 3 && teile.size() != 6 && teile.size() != 8)
        return std::nullopt;
    bool ok = true;
    const auto zahl = [&](int i) {
        bool gut = false;
        const qlonglong z = teile[i].toLongLong(&gut);
        ok = ok && gut;
        return z;
    };
    TGemerkt g;
    g.stempel.size = zahl(0);
    g.stempel.changed = zahl(1);
    g.stempel.statusChanged = zahl(2);
    if (teile.size() >= 6) {
        g.identitaet = true;
        g.stempel.device = static_cast<unsigned long long>(zahl(3));
        g.stempel.inode = static_cast<unsigned long long>(zahl(4));
        g.tag = zahl(5);
    }
    if (teile.size() == 8) {
        g.kopf = true;
        g.stempel.changeCounter = static_cast<unsigned long>(zahl(6));
        g.stempel.writeVersion = static_cast<unsigned>(zahl(7));
    }
    return ok ? std::optional<TGemerkt>(g) : std::nullopt;
}

// The same content as when it was kept: size, times and the header's
// change counter, in rollback mode (see FtsFileStamp; a medium mounted anew
// may give the same file another device and inode).
bool GleicherInhalt(const TGemerkt& gemerkt, const FtsFileStamp& jetzt)
{
    FtsFileStamp ohneOrt = jetzt;
    ohneOrt.device = gemerkt.stempel.device;
    ohneOrt.inode = gemerkt.stempel.inode;
    return gemerkt.kopf && FtsStampHolds(gemerkt.stempel, ohneOrt);
}

// The canonical path of the file at the Linux path `pfad` (links
// resolved), or the path itself when it cannot be told.
QString Kanonisch(const QString& pfad)
{
    const QString kanonisch = QFileInfo(pfad).canonicalFilePath();
    return kanonisch.isEmpty() ? pfad : kanonisch;
}

std::string Lokal(const QString& pfad) { return pfad.toLocal8Bit().toStdString(); }

}  // namespace

QString TVolltextPruefung::Eintrag(const FtsFileStamp& s, qint64 tag)
{
    return QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8")
        .arg(s.size)
        .arg(s.changed)
        .arg(s.statusChanged)
        .arg(s.device)
        .arg(s.inode)
        .arg(tag)
        .arg(s.changeCounter)
        .arg(s.writeVersion);
}

TVolltextPruefung::TVolltextPruefung(TQKINI& ini) : ini_(ini) {}

TVolltextPruefung::~TVolltextPruefung() { Anhalten(); }

void TVolltextPruefung::Anhalten()
{
    {
        const std::lock_guard lock(mutex_);
        ende_ = true;
        auftraege_.clear();
    }
    // (Also the checks whose turn had not come: their holds of the files
    // end.)
    FtsStopChecks();
    signal_.notify_all();
    if (faden_.joinable())
        faden_.join();
}

FtsFileStamp TVolltextPruefung::Stempel(const QString& ia)
{
    FtsFileStamp stempel;
    TFts::StampOf(ia, stempel);
    return stempel;
}

void TVolltextPruefung::NochmalNach(std::chrono::milliseconds warten)
{
    const std::lock_guard lock(mutex_);
    nochmalNach_ = warten;
}

bool TVolltextPruefung::Laeuft() const
{
    const std::lock_guard lock(mutex_);
    return laeuft_ || !auftraege_.empty();
}

void TVolltextPruefung::Abwarten()
{
    std::unique_lock lock(mutex_);
    signal_.wait(lock, [this] { return ende_ || (!laeuft_ && auftraege_.empty()); });
}

std::map<QString, QString> TVolltextPruefung::AlleStempel() const
{
    std::map<QString, QString> stempel;
    try {
        TStringList zeilen;
        ini_.INIReadSectionValues(kAbschnitt, &zeilen);
        for (int i = 0; i < zeilen.Count(); ++i) {
            const QString zeile = zeilen.Strings(i);
            const auto gleich = zeile.indexOf(QLatin1Char('='));
            if (gleich > 0)
                stempel[zeile.left(gleich)] = zeile.mid(gleich + 1);
        }
    } catch (...) {
        // None known: the file is checked.
    }
    return stempel;
}

bool TVolltextPruefung::Gemerkt(const QString& ia, const FtsFileStamp& stempel) const
{
    const QString pfad = TFts::NativePath(ia);
    if (pfad.isEmpty())
        return false;
    const QString kanonisch = Kanonisch(pfad);
    for (const auto& [schluessel, wert] : AlleStempel()) {
        const std::optional<TGemerkt> g = Lesen(wert);
        if (!g || !GleicherInhalt(*g, stempel))
            continue;
        // Its own name, another name of the same file, or its name on
        // another mount of its folder (two mounts, a share and a drive
        // mapping: another device and inode, the same name and content).
        if (schluessel == kanonisch || schluessel == pfad ||
            (g->identitaet && g->stempel.device == stempel.device && g->stempel.inode == stempel.inode) ||
            QFileInfo(schluessel).fileName().compare(QFileInfo(pfad).fileName(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TVolltextPruefung::Merken(const QString& ia, const FtsFileStamp& stempel)
{
    const QString pfad = TFts::NativePath(ia);
    if (pfad.isEmpty())
        return;
    try {
        ini_.BeginUpdate();
        try {
            MerkenLinux(pfad, stempel);
            ini_.EndUpdate();
        } catch (...) {
            ini_.CancelUpdate();
        }
    } catch (...) {
        // Not kept: the file is checked again at its next open.
    }
}

void TVolltextPruefung::MerkenLinux(const QString& pfad, const FtsFileStamp& stempel)
{
    const QString kanonisch = Kanonisch(pfad);
    // The stamps of the file's other names go: this one is its last.
    for (const auto& [schluessel, wert] : AlleStempel()) {
        if (schluessel == kanonisch)
            continue;
        const std::optional<TGemerkt> g = Lesen(wert);
        if (schluessel == pfad ||
            (g && g->identitaet && g->stempel.device == stempel.device && g->stempel.inode == stempel.inode))
            ini_.INIDeleteKey(kAbschnitt, schluessel);
    }
    ini_.INIWriteString(kAbschnitt, kanonisch, Eintrag(stempel, QDate::currentDate().toJulianDay()));
}

void TVolltextPruefung::Aufraeumen()
{
    const qint64 heute = QDate::currentDate().toJulianDay();
    for (const auto& [schluessel, wert] : AlleStempel()) {
        const std::optional<TGemerkt> g = Lesen(wert);
        bool weg = !g;
        struct stat info {};
        if (!weg && ::stat(Lokal(schluessel).c_str(), &info) == 0) {
            // Changed since: the next open checks it anyway.
            FtsFileStamp jetzt;
            TFts::StampOf(schluessel, jetzt);
            weg = !GleicherInhalt(*g, jetzt);
        } else if (!weg) {
            // Gone from a folder that is there; or its folder is gone too
            // (a medium not inserted, a share not reached, a renamed
            // folder) and it was not kept for long.
            weg = QFileInfo(QFileInfo(schluessel).absolutePath()).isDir() || heute - g->tag > kNichtMehrNach;
        }
        if (weg)
            ini_.INIDeleteKey(kAbschnitt, schluessel);
    }
}

QString TVolltextPruefung::Hinweis(const QString& ia)
{
    const std::string datei = Lokal(TFts::NativePath(ia));
    FtsCheckFailure grund;
    {
        const std::lock_guard lock(mutex_);
        const auto it = nichtGeprueft_.find(datei);
        if (it == nichtGeprueft_.end() || gesagt_.count(datei))
            return QString();
        gesagt_.insert(datei);
        grund = it->second;
    }
    return QStringLiteral("Die Volltextdatenbank %1 konnte nicht auf Schäden geprüft werden: %2.\n\n"
                          "Die Volltextsuche antwortet trotzdem aus ihr; ist sie beschädigt, können dabei Treffer "
                          "fehlen. \"Nur Volltextsuche neu aufbauen\" baut sie neu auf, danach gilt sie als geprüft.")
        .arg(ia, TFts::PruefGrund(grund));
}

bool TVolltextPruefung::NichtGeprueft(const QString& ia) const
{
    const std::string datei = Lokal(TFts::NativePath(ia));
    const std::lock_guard lock(mutex_);
    return nichtGeprueft_.count(datei) > 0;
}

void TVolltextPruefung::Starten(TFts& fts, const QString& ia, const FtsFileStamp& vorher)
{
    Nachtragen();
    if (fts.Handle() <= 0)
        return;
    const std::string datei = Lokal(TFts::NativePath(ia));
    // Unchanged since its last sound check, but by this program.
    if (vorher.inode != 0 && Gemerkt(ia, vorher) && TFts::TakeAsSound(ia, vorher) == 0)
        return;
    // A check at the open that could not run is told; this one may.
    if (FtsCheckFailure grund; TFts::CheckNotRun(ia, grund)) {
        const std::lock_guard lock(mutex_);
        nichtGeprueft_[datei] = grund;
    }
    {
        // Stopped before the end: a check begun now would hold the file.
        const std::lock_guard lock(mutex_);
        if (ende_)
            return;
    }
    // Registered now: a search from here on waits for it.
    const int ticket = TFts::CheckBegin(ia);
    if (ticket <= 0 && ticket != kFtsErrBusy)
        return;  // (busy: begun when its turn comes)
    const std::lock_guard lock(mutex_);
    if (ende_)
        return;
    auftraege_.push_back({datei, std::max(ticket, 0), {}, 1});
    if (!faden_.joinable())
        faden_ = std::thread([this] { Arbeiten(); });
    signal_.notify_all();
}

bool TVolltextPruefung::Beenden(const QString& ia, const TWarten& warten)
{
    const QString pfad = TFts::NativePath(ia);
    if (pfad.isEmpty())
        return true;
    const std::string datei = Lokal(pfad);
    const auto beginn = std::chrono::steady_clock::now();
    bool gesagt = false;
    bool weiter = true;
    for (;;) {
        bool offen = false;
        {
            const std::lock_guard lock(mutex_);
            offen = laufend_ == datei || std::any_of(auftraege_.begin(), auftraege_.end(),
                                                     [&](const TAuftrag& a) { return a.datei == datei; });
        }
        // (Also a check registered by the engine's own callers.)
        if (!offen && !FtsChecksRunning(datei.c_str()))
            break;
        gesagt = true;
        weiter = warten(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              beginn),
                        false);
        if (!weiter)
            break;
        {
            const std::lock_guard lock(mutex_);
            std::erase_if(auftraege_, [&](const TAuftrag& a) { return a.datei == datei; });
        }
        signal_.notify_all();
        // (Again at every step: a check whose turn came just now registers
        // itself after the stop before.)
        FtsStopChecksOf(datei.c_str());
        std::unique_lock lock(mutex_);
        signal_.wait_for(lock, kWarteSchritt,
                         [&] { return laufend_ != datei && !FtsChecksRunning(datei.c_str()); });
    }
    if (gesagt)
        warten(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - beginn), true);
    return weiter;
}

void TVolltextPruefung::Arbeiten()
{
    std::unique_lock lock(mutex_);
    while (!ende_) {
        if (auftraege_.empty()) {
            signal_.wait(lock);
            continue;
        }
        // Begun checks first: a search may wait for them. (Those to be tried
        // again stand in the order of their time.)
        auto naechster = std::find_if(auftraege_.begin(), auftraege_.end(),
                                      [](const TAuftrag& a) { return a.ticket > 0; });
        if (naechster == auftraege_.end()) {
            naechster = auftraege_.begin();
            if (std::chrono::steady_clock::now() < naechster->ab) {
                signal_.wait_until(lock, naechster->ab);
                continue;
            }
        }
        const TAuftrag auftrag = *naechster;
        auftraege_.erase(naechster);
        laeuft_ = true;
        laufend_ = auftrag.datei;
        lock.unlock();
        // (A file found damaged answers every search so from now on; one
        // found sound has its stamp kept once this program has closed it.)
        // (Begun here without waiting for the engine: a search may hold it
        // while it waits for a check begun before, which runs after this.)
        const int ticket = auftrag.ticket > 0 ? auftrag.ticket : FtsCheckBegin(auftrag.datei.c_str(), false);
        FtsCheckFailure grund;
        const int antwort = ticket > 0 ? FtsCheckRun(ticket, &grund) : ticket;
        lock.lock();
        laeuft_ = false;
        laufend_.clear();
        if (antwort == 0 || antwort == kFtsErrUnusable) {
            nichtGeprueft_.erase(auftrag.datei);
        } else if (antwort == kFtsErrNotChecked) {
            // Not tried again: it would meet the same.
            nichtGeprueft_[auftrag.datei] = grund;
        } else if (antwort == kFtsErrBusy && !ende_) {
            // Could not read the file now: tried again a little later, a
            // few times. (The engine busy at the begin counts no try. A file
            // no longer open answers kFtsErrArgument then, and is left.)
            const int versuch = ticket > 0 ? auftrag.versuch + 1 : auftrag.versuch;
            if (versuch <= kVersuche) {
                auftraege_.push_back({auftrag.datei, 0, std::chrono::steady_clock::now() + nochmalNach_, versuch});
            } else {
                FtsCheckFailure besetzt;
                besetzt.why = FtsCheckFailure::Why::Busy;
                nichtGeprueft_[auftrag.datei] = besetzt;
            }
        }
        signal_.notify_all();
    }
}

void TVolltextPruefung::Nachtragen() noexcept
{
    try {
        const auto gesund = TFts::SoundFilesClosed();
        if (gesund.empty())
            return;
        ini_.BeginUpdate();
        try {
            // The old stamps are looked at first: a file kept now may be
            // open again already, changed by this program's own open (the
            // album opened again), and its stamp is still the one to keep.
            if (!aufgeraeumt_)
                Aufraeumen();
            for (const auto& [pfad, stempel] : gesund)
                MerkenLinux(pfad, stempel);
            ini_.EndUpdate();
            aufgeraeumt_ = true;
        } catch (...) {
            ini_.CancelUpdate();
        }
    } catch (...) {
        // Not kept: the file is checked again at its next open.
    }
}

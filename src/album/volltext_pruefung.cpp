// TVolltextPruefung: the index's structures checked in a process of their
// own, waited for on a thread of its own (see volltext_pruefung.h).
#include "album/volltext_pruefung.h"

#include <algorithm>

#include "shared/qk_ini.h"
#include "storage/tfts.h"

const QString TVolltextPruefung::kAbschnitt = QStringLiteral("Volltextpruefung");

QString TVolltextPruefung::Text(const FtsFileStamp& s)
{
    // (Not its device and inode numbers: a medium mounted anew, or a file
    // system that numbers its files at each mount, may give others for the
    // same file; its time of status change already tells another file, or
    // any write.)
    return QStringLiteral("%1:%2:%3").arg(s.size).arg(s.changed).arg(s.statusChanged);
}

TVolltextPruefung::TVolltextPruefung(TQKINI& ini) : ini_(ini) {}

TVolltextPruefung::~TVolltextPruefung()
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

QString TVolltextPruefung::Gemerkt(const QString& ia) const
{
    try {
        return ini_.INIReadString(kAbschnitt, TFts::NativePath(ia), QString());
    } catch (...) {
        return QString();
    }
}

void TVolltextPruefung::Starten(TFts& fts, const QString& ia, const FtsFileStamp& vorher)
{
    Nachtragen();
    if (fts.Handle() <= 0)
        return;
    // Unchanged since its last sound check, but by this program.
    if (vorher.inode != 0 && Gemerkt(ia) == Text(vorher) && TFts::TakeAsSound(ia) == 0)
        return;
    const std::string datei = TFts::NativePath(ia).toLocal8Bit().toStdString();
    // Registered now: a search from here on waits for it.
    const int ticket = TFts::CheckBegin(ia);
    if (ticket <= 0 && ticket != kFtsErrBusy)
        return;  // (busy: begun when its turn comes)
    const std::lock_guard lock(mutex_);
    if (ende_)
        return;
    auftraege_.push_back({datei, std::max(ticket, 0), {}});
    if (!faden_.joinable())
        faden_ = std::thread([this] { Arbeiten(); });
    signal_.notify_all();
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
        lock.unlock();
        // (A file found damaged answers every search so from now on; one
        // found sound has its stamp kept once this program has closed it.)
        // (Begun here without waiting for the engine: a search may hold it
        // while it waits for a check begun before, which runs after this.)
        const int ticket = auftrag.ticket > 0 ? auftrag.ticket : FtsCheckBegin(auftrag.datei.c_str(), false);
        const int antwort = ticket > 0 ? FtsCheckRun(ticket) : ticket;
        lock.lock();
        laeuft_ = false;
        // Could not run now: tried again a little later. (A file no longer
        // open answers kFtsErrArgument then, and is left.)
        if (antwort == kFtsErrBusy && !ende_)
            auftraege_.push_back({auftrag.datei, 0, std::chrono::steady_clock::now() + kNochmalNach});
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
            for (const auto& [pfad, stempel] : gesund)
                ini_.INIWriteString(kAbschnitt, pfad, Text(stempel));
            ini_.EndUpdate();
        } catch (...) {
            ini_.CancelUpdate();
        }
    } catch (...) {
        // Not kept: the file is checked again at its next open.
    }
}

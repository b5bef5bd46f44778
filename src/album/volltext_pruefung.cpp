// TVolltextPruefung: the index's structures checked on a thread of its own
// (see volltext_pruefung.h).
#include "album/volltext_pruefung.h"

#include "shared/qk_ini.h"
#include "storage/tfts.h"

const QString TVolltextPruefung::kAbschnitt = QStringLiteral("Volltextpruefung");

QString TVolltextPruefung::Text(const FtsFileStamp& s)
{
    return QStringLiteral("%1:%2:%3:%4").arg(s.device).arg(s.inode).arg(s.size).arg(s.changed);
}

TVolltextPruefung::TVolltextPruefung(TQKINI& ini) : ini_(ini) {}

TVolltextPruefung::~TVolltextPruefung()
{
    if (Laeuft())
        FtsStopChecks();
    Beenden();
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
    return laeuft_;
}

void TVolltextPruefung::Beenden()
{
    if (faden_.joinable())
        faden_.join();
}

void TVolltextPruefung::Abwarten() { Beenden(); }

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
    if (Laeuft() || fts.Handle() <= 0)
        return;
    Beenden();
    if (vorher.inode != 0 && Gemerkt(ia) == Text(vorher))
        return;
    const int ticket = TFts::CheckBegin(ia);
    if (ticket <= 0)
        return;
    {
        const std::lock_guard lock(mutex_);
        laeuft_ = true;
    }
    // (A file found damaged answers every search so from now on; one found
    // sound has its stamp kept once this program has closed it.)
    faden_ = std::thread([this, ticket] {
        TFts::CheckRun(ticket);
        const std::lock_guard lock(mutex_);
        laeuft_ = false;
    });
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

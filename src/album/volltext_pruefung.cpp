// TVolltextPruefung: the index's structures checked on a thread of its own
// (see volltext_pruefung.h).
#include "album/volltext_pruefung.h"

#include "platform/fts/fts.h"
#include "shared/qk_ini.h"
#include "storage/tfts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace {

QString StempelText(const FtsFileStamp& s)
{
    return QStringLiteral("%1:%2:%3:%4").arg(s.device).arg(s.inode).arg(s.structure).arg(s.schema);
}

}  // namespace

const QString TVolltextPruefung::kAbschnitt = QStringLiteral("Volltextpruefung");

TVolltextPruefung::TVolltextPruefung(TQKINI& ini) : ini_(ini), kontext_(std::make_unique<QObject>()) {}

TVolltextPruefung::~TVolltextPruefung()
{
    if (Laeuft())
        FtsStopChecks();
    Beenden();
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

void TVolltextPruefung::Abwarten()
{
    Beenden();
    // The result the thread handed over is taken now.
    QCoreApplication::sendPostedEvents(kontext_.get(), QEvent::MetaCall);
}

void TVolltextPruefung::Starten(TFts& fts, const QString& ia)
{
    if (Laeuft())
        return;
    Beenden();
    FtsFileStamp jetzt;
    if (fts.Handle() <= 0 || fts.Stamp(jetzt) != 0)
        return;
    QString bekannt;
    try {
        bekannt = ini_.INIReadString(kAbschnitt, ia.toUpper(), QString());
    } catch (...) {
    }
    if (bekannt == StempelText(jetzt))
        return;
    const int ticket = TFts::CheckBegin(ia);
    if (ticket <= 0)
        return;
    {
        const std::lock_guard lock(mutex_);
        laeuft_ = true;
    }
    QObject* kontext = kontext_.get();
    faden_ = std::thread([this, ticket, ia, kontext] {
        FtsFileStamp stempel;
        const int antwort = TFts::CheckRun(ticket, &stempel);
        const QString text = StempelText(stempel);
        {
            const std::lock_guard lock(mutex_);
            laeuft_ = false;
        }
        // The ini file is written on the main thread (a call that is
        // dropped when this object is gone first).
        QMetaObject::invokeMethod(
            kontext, [this, ia, antwort, text] { Fertig(ia, antwort, text); }, Qt::QueuedConnection);
    });
}

void TVolltextPruefung::Fertig(const QString& ia, int antwort, const QString& stempel)
{
    try {
        if (antwort == 0)
            ini_.INIWriteString(kAbschnitt, ia.toUpper(), stempel);
        else if (antwort == kFtsErrUnusable)
            ini_.INIWriteString(kAbschnitt, ia.toUpper(), QString());
    } catch (...) {
        // Not kept: the file is checked again at its next open.
    }
}

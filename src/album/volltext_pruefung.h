#pragma once
// TVolltextPruefung: the check of an album's full-text index for damage
// that leaves its pages sound (searches would miss entries without an
// error): FTS5's own check of the index's structures, run on a thread of its
// own after the index was opened, so the window is never held up. A search
// of the index waits for a check that runs, and a damaged index answers
// every search as unusable (the search's message names "Nur Volltextsuche
// neu aufbauen"), never with hits missing.
//
// A file found sound is not checked again until it changes from outside:
// when this program has closed it, its stamp as that close left it
// (identity, size, time of change) is kept in the program's ini file,
// section "Volltextpruefung", key the file's path; the next open checks it
// only when it finds another stamp (another program wrote it since, or
// something else did).

#include <QString>

#include <memory>
#include <mutex>
#include <thread>

#include "platform/fts/fts.h"

class QObject;
class TFts;
class TQKINI;

class TVolltextPruefung {
public:
    explicit TVolltextPruefung(TQKINI& ini);
    // Stops a check that runs and waits for its thread.
    ~TVolltextPruefung();
    TVolltextPruefung(const TVolltextPruefung&) = delete;
    TVolltextPruefung& operator=(const TVolltextPruefung&) = delete;

    // The stamp of the index file `ia` (Windows form) before its open.
    static FtsFileStamp Stempel(const QString& ia);
    // Starts the check of the index file `ia`, open in `fts`, whose stamp
    // before the open was `vorher`: nothing when that is the stamp kept for
    // it, or when a check runs already.
    void Starten(TFts& fts, const QString& ia, const FtsFileStamp& vorher);
    // Keeps the stamps of the files found sound and closed since.
    void Nachtragen() noexcept;
    // A check runs.
    bool Laeuft() const;
    // Waits until the check that runs is over; for tests and the end of the
    // program.
    void Abwarten();
    // The stamp kept for `ia` (empty when none).
    QString Gemerkt(const QString& ia) const;

    static const QString kAbschnitt;
    static QString Text(const FtsFileStamp& stempel);

private:
    void Beenden();

    TQKINI& ini_;
    std::thread faden_;
    mutable std::mutex mutex_;
    bool laeuft_ = false;
};

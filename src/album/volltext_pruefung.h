#pragma once
// TVolltextPruefung: the check of an album's full-text index for damage
// that leaves its pages sound (searches would miss entries without an
// error): FTS5's own check of the index's structures, run on a thread of its
// own after the index was opened, so the window is never held up. A search
// of the index waits for a check that runs, and a damaged index answers
// every search as unusable (the search's message names "Nur Volltextsuche
// neu aufbauen"), never with hits missing. A file found sound is not checked
// again until it changes: its stamp (identity, size, time of change) is kept
// in the program's ini file, section "Volltextpruefung".

#include <QString>

#include <memory>
#include <mutex>
#include <thread>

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

    // Starts the check of the index file `ia` (Windows form), open in
    // `fts`: nothing when it was found sound as it is now, or when a check
    // runs already.
    void Starten(TFts& fts, const QString& ia);
    // A check runs.
    bool Laeuft() const;
    // Waits until the check that runs is over (its result kept); for tests
    // and the end of the program.
    void Abwarten();

    static const QString kAbschnitt;

private:
    // The check's result, on the main thread: a sound file's stamp kept.
    void Fertig(const QString& ia, int antwort, const QString& stempel);
    void Beenden();

    TQKINI& ini_;
    std::thread faden_;
    std::unique_ptr<QObject> kontext_;
    mutable std::mutex mutex_;
    bool laeuft_ = false;
};

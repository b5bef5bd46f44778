#pragma once
// TVolltextPruefung: the check of an album's full-text index for damage
// that leaves its pages sound (searches would miss entries without an
// error): FTS5's own check of the index's structures, run after the index
// was opened in a process of its own (a damaged file may crash SQLite
// there; the engine takes that as damage), waited for on a thread of its
// own, so the window is never held up. A search of the index waits for a
// check that runs, with the sign of a wait and Esc to end it, and a damaged
// index answers every search as unusable (the search's message names "Nur
// Volltextsuche neu aufbauen"), never with hits missing.
//
// A file is checked only when another program or a crash may have changed
// it since its last sound check: when this program has closed a file it
// found sound, built itself, or opened with the stamp kept for it, that
// file's stamp as the close left it (size, time of change, time of status
// change) is kept in the program's ini file, section "Volltextpruefung", key
// the file's path; the next open checks it only when it finds another
// stamp.
//
// Checks run one after another; one that is started while another runs
// waits for its turn. One that could not run (the file could not be read
// just then) is tried again a little later, for as long as the file is
// open.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fts/fts.h"

class TFts;
class TQKINI;

class TVolltextPruefung {
public:
    explicit TVolltextPruefung(TQKINI& ini);
    // Stops the checks that run or wait and waits for its thread.
    ~TVolltextPruefung();
    TVolltextPruefung(const TVolltextPruefung&) = delete;
    TVolltextPruefung& operator=(const TVolltextPruefung&) = delete;

    // The stamp of the index file `ia` (Windows form) before its open.
    static FtsFileStamp Stempel(const QString& ia);
    // After the open of the index file `ia` in `fts`, whose stamp before the
    // open was `vorher`: when that is the stamp kept for it, the file is
    // taken as sound (and its stamp kept again at its close); else its
    // check is started.
    void Starten(TFts& fts, const QString& ia, const FtsFileStamp& vorher);
    // Keeps the stamps of the files found sound and closed since.
    void Nachtragen() noexcept;
    // A check runs or waits for its turn (or to be tried again).
    bool Laeuft() const;
    // Waits until no check runs or waits; for tests and the end of the
    // program.
    void Abwarten();
    // The stamp kept for `ia` (empty when none).
    QString Gemerkt(const QString& ia) const;

    static const QString kAbschnitt;
    static QString Text(const FtsFileStamp& stempel);
    // How long a check that could not run waits before it is tried again.
    static constexpr std::chrono::seconds kNochmalNach{2};

private:
    struct TAuftrag {
        std::string datei;  // Linux path
        int ticket = 0;     // 0: begun when its turn comes
        std::chrono::steady_clock::time_point ab{};
    };
    void Arbeiten();

    TQKINI& ini_;
    mutable std::mutex mutex_;
    std::condition_variable signal_;
    std::deque<TAuftrag> auftraege_;
    bool laeuft_ = false;  // the thread runs a check
    bool ende_ = false;
    std::thread faden_;
};

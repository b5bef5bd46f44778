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
// found sound, built itself, or opened with the stamp kept for it, and no
// other program changed it meanwhile, that file's stamp as the close left
// it is kept in the program's ini file, section "Volltextpruefung". The key
// is the file's canonical path (links resolved); the value its size, times
// of change and of status change, device and inode, the day it was kept,
// and its header's change counter and write version (see FtsFileStamp:
// times alone prove nothing where a medium keeps them in 2-s steps). The
// next open checks the file unless it finds that stamp: under the file's
// canonical path (size, times and counter equal, in rollback mode: a
// medium mounted anew may number its files anew), or under another name
// of the same file (device and inode equal as well: an album reached by a
// second path), or under its file name in another folder (another mount
// of its folder, a share and a drive mapping, give it another device and
// inode; its name, size, times and counter stay). A stamp kept by an earlier
// version, without the header's fields, proves nothing. Keeping a file's stamp drops the stamps of
// its other names; at the first keeping in a run of the program, before
// the stamps kept then are written, the stamps whose file is there but
// changed, or gone from a folder that is there, are dropped, and those
// whose folder is gone too (a medium not inserted, a renamed folder) once
// they were last kept kNichtMehrNach ago. (A file kept then may be open
// again already, changed by this program's own open: its stamp is the one
// its close left.) The stamps of files closed at the program's end are
// kept after their close (TOffenesAlbum::VolltextStempelMerken).
//
// Checks run one after another; one that is started while another runs
// waits for its turn. One that could not read the file just then is tried
// again a little later, at most kVersuche times. A check that could not
// run (the check program missing or another version, no memory; see
// FtsCheckFailure) is not tried again while the file stays open; the file
// is searched as it is, its stamp is not kept, and the first search of the
// album in this run of the program tells the user why (Hinweis).

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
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
    // The same, before the program ends: no check starts after it. The
    // stamps of files closed sound after it are still kept (Nachtragen).
    void Anhalten();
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
    // Told while Beenden waits: how long it has waited (`vorbei` false; the
    // answer false ends the wait), and once at the end of a wait it was
    // told of (`vorbei` true).
    using TWarten = std::function<bool(std::chrono::milliseconds gewartet, bool vorbei)>;
    // Before a command holds the album of the index file `ia` alone: stops
    // the checks of that file that run or wait for their turn, and waits
    // until they are over (their processes ended, the file no more held by
    // them). `warten` is told from the first moment, before anything is
    // stopped, and then every kWarteSchritt; when it ends the wait, Beenden
    // answers false and the checks not stopped yet go on. True at once when
    // no check of that file runs or waits.
    bool Beenden(const QString& ia, const TWarten& warten);
    static constexpr std::chrono::milliseconds kWarteSchritt{25};
    // A check runs or waits for its turn (or to be tried again).
    bool Laeuft() const;
    // Waits until no check runs or waits; for tests and the end of the
    // program.
    void Abwarten();
    // Whether `stempel` is the stamp kept for the file `ia` (by its name, or
    // by another name of the same file).
    bool Gemerkt(const QString& ia, const FtsFileStamp& stempel) const;
    // Keeps `stempel` as the stamp of the file `ia` (as a close of a sound
    // file does).
    void Merken(const QString& ia, const FtsFileStamp& stempel);
    // What the user is told once per album and run of the program when the
    // last check of its index `ia` could not run: that it could not be
    // checked, why, and what searches do then. Empty otherwise, and once
    // told.
    QString Hinweis(const QString& ia);
    // Whether the last check of the index `ia` could not run: its answers
    // are unchecked ones, told beside them as long as that holds.
    bool NichtGeprueft(const QString& ia) const;

    static const QString kAbschnitt;
    // A stamp as the section keeps it, kept on the Julian day `tag`.
    static QString Eintrag(const FtsFileStamp& stempel, qint64 tag);
    // How long a check that could not read the file waits before it is
    // tried again, and how often it is tried.
    static constexpr std::chrono::seconds kNochmalNach{2};
    static constexpr int kVersuche = 15;
    // Another wait before a check is tried again (for tests).
    void NochmalNach(std::chrono::milliseconds warten);
    // A stamp whose file and folder are gone is dropped after this long.
    static constexpr int kNichtMehrNach = 90;  // days

private:
    struct TAuftrag {
        std::string datei;  // Linux path
        int ticket = 0;     // 0: begun when its turn comes
        std::chrono::steady_clock::time_point ab{};
        int versuch = 1;
    };
    void Arbeiten();
    // The kept stamps, key and value, of the section.
    std::map<QString, QString> AlleStempel() const;
    // Keeps the stamp of the file at the Linux path `pfad`.
    void MerkenLinux(const QString& pfad, const FtsFileStamp& stempel);
    // Drops the stamps that name no file any more (see above); in an
    // update of the ini file.
    void Aufraeumen();

    TQKINI& ini_;
    mutable std::mutex mutex_;
    std::condition_variable signal_;
    std::deque<TAuftrag> auftraege_;
    bool laeuft_ = false;  // the thread runs a check
    std::string laufend_;  // of this file (Linux path)
    bool ende_ = false;
    std::thread faden_;
    // The files whose last check could not run, and why (by Linux path);
    // the albums the user was told of.
    std::map<std::string, FtsCheckFailure> nichtGeprueft_;
    std::set<std::string> gesagt_;
    bool aufgeraeumt_ = false;
    std::chrono::milliseconds nochmalNach_ = kNochmalNach;
};

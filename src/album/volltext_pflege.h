#pragma once
// TVolltextPflege: the one way every write of an album entry's record keeps
// the entry's full-text entry (entry n is record n), through the dataset or
// past it, in every command:
//   1. Vormerken (or VorDemAnhaengen): the records about to be written are
//      marked beside the index, owned by this program, in one write that
//      is on the disk before it returns;
//   2. the records are written (Geschrieben names each one);
//   3. Eintragen: the table's writes are synced, the entries of the records
//      written are put from the records as they are now, in one change of
//      the index that is on the disk when it returns, and only then are the
//      marks dropped.
// A program killed (or a machine cut off) at any point leaves a mark for
// every record whose entry it had not put: a search checks those records
// as they are, and whichever program writes the index next, ends a build of
// it or opens it puts their entries (see platform/fts/fts.h). So a search
// may trust every entry that has no mark.
//
// A command that writes many records marks them in batches (kStapel), each
// with one write of the marks, one sync of the table, one change of the
// index and one drop. An entry that cannot be put now (another program
// keeps the index past the wait, a write error, a record that cannot be
// read again) keeps a mark that any program may put; the index not open
// (or unusable) leaves it so silently, as a saved record's entry did: the
// next open (or the rebuild command) puts it. The account of the entries
// that did not go in is kept for the command's one message (Bilanz).
//
// Albums without a full-text file and albums open read-only keep nothing.

#include <QString>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/fts/fts.h"

class TArbeitsbereich;

// What became of a record's full-text entry.
enum class TVolltextStand {
    // Put; or the album keeps no entries now (no usable index open: the
    // next open or the rebuild command makes them from the records).
    Geschrieben,
    // Not put now (another program kept the index, a write error), but
    // marked beside the index: whichever program writes the index next,
    // ends a build of it or opens it puts it from its record.
    Vorgemerkt,
    // Neither put nor marked (the marks could not be written either): only
    // a rebuild of the index brings it.
    Fehlt,
};

// The full-text entries of one command that did not go in, for its message.
class TVolltextBilanz {
public:
    void Zaehlen(TVolltextStand stand, const QString& album);
    // The entries of another account counted here too.
    void Dazu(const TVolltextBilanz& andere);
    // The entry of a single record, as this account counted it.
    TVolltextStand Stand() const;
    bool Leer() const { return vorgemerkt_ == 0 && fehlt_ == 0; }
    // What the command's message says of them (empty when all went in).
    QString Satz() const;

private:
    int vorgemerkt_ = 0;
    int fehlt_ = 0;
    QString album_;
};

class TVolltextPflege {
public:
    // The records a command writes between two puts of their entries.
    static constexpr size_t kStapel = 2000;
    // The steps of the rule told to the I/O seam (dbf::Step), where tests
    // stop a copy of the program: a record written, before the rule does
    // anything for it; the entries of the records written about to be put
    // (the table synced); put, their marks not yet dropped.
    static constexpr const char* kSchrittGeschrieben = "volltext-satz-geschrieben";
    static constexpr const char* kSchrittEintragen = "volltext-eintragen";
    static constexpr const char* kSchrittEingetragen = "volltext-eingetragen";

    // `stelle` names the command in the log lines of entries that did not
    // go in; `protokollieren` false: the caller logs them itself.
    TVolltextPflege(TArbeitsbereich& bereich, const QString& stelle, bool protokollieren = true);
    // Puts what is still open (Eintragen); never throws.
    ~TVolltextPflege();
    TVolltextPflege(const TVolltextPflege&) = delete;
    TVolltextPflege& operator=(const TVolltextPflege&) = delete;

    // The area's album keeps full-text entries: a writable album with its
    // full-text file.
    bool Aktiv() const { return aktiv_; }

    // Before the records are written: their marks, in one write. False when
    // the marks could not be written (logged); the records may still be
    // written, their entries are put as ever.
    bool Vormerken(const std::vector<uint32_t>& saetze);
    bool Vormerken(uint32_t satz);
    // Before a record is appended: the record numbers after the table's
    // last are marked, `anzahl` of them (at most kStapel) when the next one
    // is not marked yet. After the append, Geschrieben with the record's
    // number (marked then too, should another program have appended
    // meanwhile).
    bool VorDemAnhaengen(uint32_t anzahl = 1);
    // Record `satz` was written (or is about to be, after its mark): its
    // entry is put by the next Eintragen. A record not marked before is
    // marked now.
    void Geschrieben(uint32_t satz);
    // Records written since the last put.
    size_t Offen() const { return geschrieben_.size(); }
    // Eintragen once kStapel records were written; only where no marked
    // record is half written.
    void Zwischendurch();
    // Puts the entries of the records written (see above) and drops the
    // marks made since the last put; the marks of records not written go
    // too, so only where none is half written. `gesichert`: the caller
    // has just synced the table (dbe_Commit). 0 when every entry went in
    // (or there was none to put), else the index's answer for the first
    // that did not (kFtsErrUnusable when it is not open or unusable).
    int Eintragen(bool gesichert = false) noexcept;

    // The entries that did not go in so far.
    TVolltextBilanz& Bilanz() { return bilanz_; }

private:
    void Protokoll(const QString& art, const QString& text) const noexcept;

    TArbeitsbereich& bereich_;
    QString stelle_;
    bool protokollieren_;
    QString ia_;
    bool aktiv_ = false;
    std::set<uint32_t> markiert_;
    std::vector<uint32_t> geschrieben_;
    FtsPendingMarks gemacht_;
    TVolltextBilanz bilanz_;
};

#pragma once
// TVolltextSuche: a search of an album's full-text index as every command
// that answers from it takes it (the full-text filter and "Nächster"): the
// candidates it walks and whether each one holds the search text now.
//
// A hit is the index's answer for the text of its entry. An entry is the
// text of its record as it was last written, unless its write was left for
// later (its record is marked beside the index, see volltext_pflege.h):
// only those records are checked against the search, as they are now, hits
// of their old entries or not; so a common word does not read the album
// again, nor does a word that only they hold now escape. The marks are read
// before the index is asked and after it, and the records of both reads are
// candidates: a batch that another copy marks, writes, puts and unmarks
// meanwhile is named by one of the reads, or its records were written only
// after the first read (the index then answered with their texts of then).
// Every candidate is checked when the marks cannot be read, and when only
// the description counts.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class TArbeitsbereich;

class TVolltextSuche {
public:
    // The step told to the I/O seam (dbf::Step) when the index has been
    // asked, between the two reads of the marks.
    static constexpr const char* kSchrittAbgefragt = "volltext-abgefragt";

    explicit TVolltextSuche(TArbeitsbereich& bereich);
    TVolltextSuche(const TVolltextSuche&) = delete;
    TVolltextSuche& operator=(const TVolltextSuche&) = delete;

    // The search text as the full-text index gets it: Windows-1252, at most
    // 255 characters.
    static QByteArray Abfrage(const QString& text);

    // Starts a search for `text` over the area's index (`nurBeschreibung`:
    // a record holds the text only in its description). The number of
    // candidates, 0 for none; negative when the search cannot run: the
    // index's answer (then no search stands), kFtsErrNoKeys only when the
    // index holds no keys and no marked record is an entry of the album
    // either.
    int Setzen(const QString& text, bool nurBeschreibung);
    // Whether a search for `text` stands.
    bool Steht(const QString& text) const { return !abfrage_.isEmpty() && abfrage_ == Abfrage(text); }
    // The number of the index's own hits of the search that stands.
    int IndexTreffer() const { return indexTreffer_; }
    // The number of its candidates: the index's hits and the marked
    // records, each once.
    size_t Anzahl() const { return kandidaten_.size(); }
    // The next candidate, in record order; 0 after the last, and once the
    // index was closed or opened anew since the search was set.
    int Naechster();
    // Whether record `satz` holds the search text as it is now: a hit of an
    // unmarked entry does, unless it must be read (see above); a record
    // read (by number, whatever the view shows) does when it is an entry
    // of the album (not deleted) whose text matches.
    bool Passt(int satz);
    // Whether record `satz` is an entry of the album: readable and not
    // deleted.
    bool IstEintrag(int satz);
private:
    // No search stands.
    void Vergessen();
    // Record `satz` read by number on the area's engine work area into its
    // full-text buffer, as the index reads it, and its description into
    // `kurz` when asked. False for a record that cannot be read, and for a
    // deleted one.
    bool Lesen(uint32_t satz, QString* kurz);

    TArbeitsbereich& bereich_;
    QString text_;
    QByteArray abfrage_;
    bool nurBeschreibung_ = false;
    bool alleLesen_ = false;       // every candidate is checked
    int indexTreffer_ = 0;
    int handle_ = 0;               // the index's handle that answered
    std::vector<int> kandidaten_;  // ascending
    std::vector<int> vorgemerkt_;  // the marked records, ascending
    size_t naechster_ = 0;
};

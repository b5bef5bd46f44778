#pragma once
// The figures an album's row in the album manager holds about its entries.
// A deleted entry counts nowhere.
//
// - How many entries the album holds and how many of them are marked: its
//   index answers both (the tag "Markiert" holds exactly the entries that
//   are not deleted, keyed on the mark), so no record is read.
// - How many entries have a description, how many have none, and the sum of
//   their pictures' sizes: the album's tags on the description and on BYTES
//   answer them as well (blank keys, the sum of the keys), so no record is
//   read. Only an album without such tags (or whose index cannot be read
//   now) needs every entry read; for the album the window has just opened
//   they are gathered after the window has shown it
//   (TEintragsZahlenNachtrag): a part of the records at a time between the
//   window's events, so an album on a slow medium (a CD, a network share)
//   opens at the speed of its index and the window stays usable meanwhile.

#include "storage/album_dateien.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QTimer;
class TDbe;

// The entries of the table open on the engine's area `bereich` that are not
// deleted, and the marked ones among them. Answered by the album's tag
// "Markiert" where it has it; else, and where the index cannot be read (busy,
// damaged), by reading the records in their natural order. False when the
// records could not be read either; `grund` then says why. The area's
// order, scope and deleted setting are as before afterwards.
bool IndexZahlen(uint16_t bereich, uint32_t& eintraege, uint32_t& markierte, QString& grund);

// What the walk over every entry gathers.
struct TEintragsZahlen {
    int mitDesc = 0;   // entries whose trimmed description is not empty
    int ohneDesc = 0;  // entries whose trimmed description is empty
    double picBytes = 0;  // the sum of their BYTES
    // Counts the current record of `dbe` (a deleted one counts nowhere).
    void Zaehlen(TDbe& dbe);
    // Whether a description, as its field's bytes (`laenge` of them), counts
    // as empty: only white space up to its end or its first zero byte (the
    // text the field reads as, trimmed).
    static bool OhneBeschreibung(const char* bytes, int laenge);
};

// The same figures from the album's index, reading no record: a tag keyed
// on the description (its text, in lower or upper case) and one keyed on
// BYTES, each FOR .NOT. DELETED() and holding an entry for each of the
// `eintraege` entries not deleted (as IndexZahlen counts them). The
// description's keys that are empty as OhneBeschreibung judges them are
// the entries without a description; the keys of BYTES are the sizes
// (added up in record order, as the walk over the records adds them). The
// area's order and record are as before afterwards. False when the tags
// cannot answer (missing, other keys or conditions, other counts, not
// readable now); `grund` then says why, and the records must be read.
bool IndexEintragsZahlen(uint16_t bereich, uint32_t eintraege, TEintragsZahlen& zahlen, QString& grund);

// Everything an album's row in the album manager holds about its entries.
struct TZeilenZahlen {
    uint32_t eintraege = 0;  // entries not deleted
    uint32_t markierte = 0;  // of them marked
    TEintragsZahlen zahlen;
};

// How ZeilenZahlenLesen came by its figures.
enum class TZahlenHerkunft {
    Index,      // the album's tags answered: no record was read
    Saetze,     // every record was read
    Abgebrochen,  // the read of the records was stopped (no figures)
    Fehler      // the records could not be read (`grund` says why)
};

// The figures of the table open on the engine's area `bereich` for its row:
// from its index where its tags answer (IndexZahlen without reading records,
// IndexEintragsZahlen), else from its records by number. Reading records is
// a wait the user sees: `fortschritt` (may be empty) is told how many of how
// many records were read, before the first and then every few records, and
// stops the read with false. The area's order, scope, deleted setting and
// record are as before afterwards.
using TZaehlFortschritt = std::function<bool(uint32_t gelesen, uint32_t von)>;
TZahlenHerkunft ZeilenZahlenLesen(uint16_t bereich, TZeilenZahlen& z, QString& grund,
                                  const TZaehlFortschritt& fortschritt);

// The name the album's entries give the medium whose serial-or-label text
// is `kennung`: the LABEL of the first entry (in the order of its tag on
// LABEL) of each label text whose LABELKENNU is `kennung`. Answered from the
// album's tag on LABEL (FOR .NOT.DELETED()), reading one record per label
// text; `beantwortet` false (and empty) when the album has no such tag or it
// cannot be read.
QString MedienNameAusIndex(uint16_t bereich, const QByteArray& kennung, bool& beantwortet);

// The progress of a read of an album's records (ZeilenZahlenLesen), as the
// user sees it: a progress window named after the album, shown once the
// first record is read (never for an index that answers), its gauge moving
// with the records, events let through about ten times a second; Esc (or
// the end of the program) stops the read. Closed when it goes.
class TZaehlAnzeige {
public:
    explicit TZaehlAnzeige(const QString& album);
    ~TZaehlAnzeige();
    TZaehlAnzeige(const TZaehlAnzeige&) = delete;
    TZaehlAnzeige& operator=(const TZaehlAnzeige&) = delete;
    bool operator()(uint32_t gelesen, uint32_t von);
    // Whether the window was shown (records were read).
    bool Gezeigt() const;

private:
    struct TInnen;
    std::unique_ptr<TInnen> innen_;
};

// Gathers the TEintragsZahlen of albums after the window has shown them. Its
// first part asks the album's index (IndexEintragsZahlen), which answers in
// that one part where the album has the tags. Else each
// part opens the album on an engine area of its own (read only), reads
// records by number for a few milliseconds and closes it again: between the
// parts nothing of the album is held, so a command may hold the album alone
// (a pack, a rebuild) or another program may write it. While a command of
// the program runs (it may let events through), no part runs. An album whose
// record count shrank between two parts (it was packed) is read again from
// its first record; records appended meanwhile are read too. When the last
// record was read, `fertig` gets the album and its figures; it answers false
// when they cannot be written now (the manager table is being edited), and
// they are offered again a moment later. An album that cannot be opened or
// read is tried again a while later; one that stays so, or whose file is
// gone, is given up (logged): its row keeps its empty figures, which the
// album's next open gathers again.
class TEintragsZahlenNachtrag {
public:
    using TFertig = std::function<bool(const TAlbumDateien& album, const TEintragsZahlen& zahlen)>;
    // Whether a command runs now, or the program ends (the parts wait).
    using TBeschaeftigt = std::function<bool()>;
    using TProtokoll = std::function<void(const QString& text)>;

    TEintragsZahlenNachtrag(TFertig fertig, TBeschaeftigt beschaeftigt, TProtokoll protokoll);
    ~TEintragsZahlenNachtrag();
    TEintragsZahlenNachtrag(const TEintragsZahlenNachtrag&) = delete;
    TEintragsZahlenNachtrag& operator=(const TEintragsZahlenNachtrag&) = delete;

    // The album's figures are gathered from its first record (an album
    // whose figures are being gathered already goes on).
    void Beginnen(const TAlbumDateien& album);
    // Albums whose figures are being gathered.
    bool Laeuft() const { return !alben_.empty(); }
    // The time one part reads records.
    static constexpr std::chrono::milliseconds kTeil{20};

private:
    struct TLauf {
        TAlbumDateien album;
        TEintragsZahlen zahlen;
        uint32_t naechster = 1;  // the next record to read
        uint32_t saetze = 0;     // the record count the last part saw
        int fehlversuche = 0;
        bool indexGefragt = false;  // the index was asked (first part)
    };
    void Teil();
    // The next part in `ms` milliseconds (0: as soon as the events allow).
    void Planen(int ms);
    // The album of the first run is given up.
    void Aufgeben(const QString& grund);

    TFertig fertig_;
    TBeschaeftigt beschaeftigt_;
    TProtokoll protokoll_;
    std::deque<TLauf> alben_;
    std::unique_ptr<QTimer> timer_;
};

#pragma once
// TEintragsLauf: the frame of every command that walks album entries: the
// maintenance commands of the main window, the delete and copy/move
// dialogs, copying into a new album, the ASCII import, the manager's merge,
// the CD-R copy and the HTML export. A command adds only its step.
//
// - It collects the entries before the first is changed, so that a command
//   that cannot reach them all changes none. "The shown entries" are
//   exactly the rows the grid shows, in its order: the album's area is
//   walked as the grid walks it (its order, its query and query bits, its
//   scope; a deleted entry is never a row).
// - It walks them by record number on the album's area (what a step writes
//   never moves an entry within the walk), with the gauge, events let
//   through and Esc tested before each entry. An entry that another program
//   deleted meanwhile is left alone: a deleted entry is never changed, and
//   its picture is never deleted, renamed or moved. What was written is
//   committed at the end, also when the walk stopped.
// - Its closing steps run on every way out, each on its own: a failure of
//   one is logged and kept for the command's message, never a box of its
//   own, and the steps after it still run.
// - It gives one account: where the walk stopped, how many entries it did
//   (and changed), what else the command did, and why it stopped.
//
// One object serves one command at a time (Beginnen starts its record).

#include "platform/core/exceptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TArbeitsbereich;
class TDataSet;
class TVolltextBilanz;
class TVolltextPflege;
class TProgrammDienste;

// Selects the work area of `table` for direct engine calls and selects the
// area before it again at the end of the scope.
class TAlbumBereich {
public:
    explicit TAlbumBereich(TDataSet* table);
    ~TAlbumBereich();
    TAlbumBereich(const TAlbumBereich&) = delete;
    TAlbumBereich& operator=(const TAlbumBereich&) = delete;

private:
    uint16_t vorher_;
};

// A part of a command's one message as a sentence of it: the text with a
// full stop at its end where it has no closing mark (".", "!", "?") of its
// own; empty stays empty. The parts of a message come from many places
// (the engine's reasons, the file system's), and run into each other
// without it.
QString AlsSatz(const QString& text);

// A closing step (Nachlauf) that failed and says itself, in its text, what
// failed and why: the command's message takes that text as it is.
class ENachlauf : public Exception {
public:
    using Exception::Exception;
};

// How a walk ended: all done, stopped by Esc, or stopped by a failure
// (then the command reports the failure, never success).
enum class TLaufEnde { Fertig, Abbruch, Fehler };

// What one step answers: it changed the entry, it left the entry as it was
// (or left it out), stop here (the step told the user why), or stop on a
// failure (kept with FehlerMerken, else the engine's last error is taken).
enum class TLaufSchritt { Geaendert, Unveraendert, Ende, Fehler };

// What a walk shows of itself, and how Esc reaches it. The main window's
// commands show the window's gauge, the dialogs their own.
class TLaufAnzeige {
public:
    virtual ~TLaufAnzeige() = default;
    // Entry `aktuell` of `gesamt` is next; events are let through.
    virtual void Fortschritt(int gesamt, int aktuell) = 0;
    // The walk is over: the gauge (and a busy window) go.
    virtual void Verbergen() = 0;
    // Esc was pressed for the running command; the flag is used up once
    // the walk stopped for it.
    virtual bool Abbruch() = 0;
    virtual void AbbruchVerbraucht() = 0;
};

class TEintragsLauf {
public:
    // The kind of the failure kept for the report: a write the engine (or
    // the file system) refused, a move onto an entry that failed in the
    // middle of a walk, a move that failed while the entries were collected
    // (nothing changed), a write into the target album of a copy that failed
    // (the record named is the entry being copied), or a file the command
    // writes beside the album (an exported page, a copied picture) that
    // could not be written.
    enum class TFehlerArt { Schreiben, Lesen, Sammeln, Kopieren, Datei };

    // What the message says when Esc stopped the walk, the action log's
    // line (empty: none), and whether EscTon plays before the message.
    struct TEsc {
        QString Log;
        QString Text = QStringLiteral("ESC gedrückt, abgebrochen!");
        bool Ton = false;
    };

    // The album's controls held still while a command walks its entries.
    // Letting them show the album again is a closing step of the command:
    // a view that cannot be read then keeps its rows and adds no box of its
    // own. Ende() does it at that point of the command, else the end of the
    // scope does.
    class TAnzeigeRuht {
    public:
        TAnzeigeRuht(TEintragsLauf& lauf, const QString& name);
        ~TAnzeigeRuht();
        void Ende();
        TAnzeigeRuht(const TAnzeigeRuht&) = delete;
        TAnzeigeRuht& operator=(const TAnzeigeRuht&) = delete;

    private:
        TEintragsLauf& lauf_;
        QString name_;
        bool ruht_ = true;
    };

    TEintragsLauf(TArbeitsbereich& bereich, TProgrammDienste& dienste);
    TEintragsLauf(const TEintragsLauf&) = delete;
    TEintragsLauf& operator=(const TEintragsLauf&) = delete;

    // A command begins: what an earlier walk did is forgotten. `verb` says
    // what a step does to an entry ("geändert", "gelöscht", ...).
    void Beginnen(const QString& verb = QStringLiteral("bearbeitet"));
    void VerbSetzen(const QString& verb) { verb_ = verb; }

    // On an album open read-only: the message that `wasNicht` cannot be
    // done, and true (the command then changes nothing). Every command that
    // changes entries asks this first.
    bool NurLesenAbgelehnt(const QString& wasNicht);

    // ---- Collecting ------------------------------------------------------
    // Each gives false when a move failed (another program keeps the
    // album's index past the wait, a read error); then `saetze` is empty
    // and the failure kept (TFehlerArt::Sammeln). The area stands where it
    // stood afterwards.
    // The rows the grid shows, in its order.
    bool Angezeigte(std::vector<uint32_t>& saetze);
    // The shown rows from record `satz` on, in the grid's order.
    bool AbSatz(uint32_t satz, std::vector<uint32_t>& saetze);
    // Every entry that is not deleted whose logical field `feld` is set
    // (every entry when `feld` is null), whatever query is in force; read
    // by record number, so no index is needed.
    bool MitFeld(const char* feld, std::vector<uint32_t>& saetze);
    // Visits every record by record number, deleted ones included,
    // whatever query is in force: `besuchen` runs with the area on the
    // record. False when a record could not be read.
    bool NachNummer(const std::function<void(uint32_t satz)>& besuchen);
    // Every record number, deleted ones included.
    std::vector<uint32_t> Alle() const;

    // ---- Walking ---------------------------------------------------------
    struct TWeise {
        // An entry found deleted is left out (false only for a walk over the
        // deleted entries themselves, the recall).
        bool GeloeschteAuslassen = true;
        // The album's dataset follows the walk, so that the step may read
        // and write the entry through the dataset and TDbe (else the step
        // works on the engine's area alone, which is quicker).
        bool DatensatzFolgt = false;
        // The step may write the entry's record: the walk keeps its
        // full-text entry (TVolltextPflege: the entries of each batch of
        // kStapel are marked before the step runs on the first of them, and
        // those the step did not leave as they were are put after the
        // batch, once its records are committed). False only for a walk
        // that writes no record of this album.
        bool Volltext = true;
    };
    // Walks `saetze` by record number on the album's area (see above). The
    // step runs with the album's area selected and on the entry.
    //
    // `vorDemFestschreiben` runs before each commit of the walk (after each
    // batch of kStapel entries, and at its end, also after a stop or a
    // failure), with the album's area selected. A command whose steps
    // renamed or copied files that its entries are to name makes those
    // files durable there, together (and writes the records that name them
    // after that, where it may wait so long): data reaches the disk before
    // what points to it, with one sync per batch. Records it writes are
    // those its steps answered Geaendert for (their full-text entries are
    // put after the commit). False: the walk stops as a failure, kept by
    // the hook with FehlerMerken (a failure the walk stopped for before,
    // which HatFehler tells the hook, stays the one told); the hook may set
    // the account (Zaehlen) to where it stopped.
    TLaufEnde Abarbeiten(TLaufAnzeige& anzeige, const std::vector<uint32_t>& saetze, const TEsc& esc,
                         const std::function<TLaufSchritt()>& schritt, TWeise weise,
                         const std::function<bool()>& vorDemFestschreiben = {});
    TLaufEnde Abarbeiten(TLaufAnzeige& anzeige, const std::vector<uint32_t>& saetze, const TEsc& esc,
                         const std::function<TLaufSchritt()>& schritt)
    {
        return Abarbeiten(anzeige, saetze, esc, schritt, TWeise());
    }

    // Appends `anzahl` new entries at the end of the album, one at a time,
    // their full-text entries kept as in Abarbeiten,
    // with the gauge, events let through and Esc tested before each: the step
    // runs with the album's area selected and on the new blank entry, and
    // answers as for Abarbeiten (a step that raises fails its entry). A new
    // entry whose step failed (or ended the walk) is marked deleted again,
    // so no half-written entry shows; when that fails too, the failure's
    // reason says so. `dazu`: the entries are
    // counted on after the walk before it in the same command (its entries,
    // and these, make the total), else afresh. What was written is
    // committed at the end, also when the walk stopped.
    TLaufEnde Anfuegen(TLaufAnzeige& anzeige, uint32_t anzahl, const TEsc& esc,
                       const std::function<TLaufSchritt()>& schritt, bool dazu = false);

    // ---- Failures --------------------------------------------------------
    // Keeps the engine's last error as the failure of kind `art` at record
    // `satz` (else the selected area's current one); gives false.
    bool FehlerMerken(TFehlerArt art = TFehlerArt::Schreiben, uint32_t satz = 0);
    // Keeps a failure with a reason of the command's own (a file that could
    // not be copied, say); gives false.
    bool FehlerMerken(TFehlerArt art, uint32_t satz, const QString& grund);
    bool HatFehler() const { return fehlerGemerkt_; }
    // A step that fails after it had changed its entry says so before it
    // answers: the entry counts as changed in the account.
    void SchrittHatGeaendert() { schrittGeaendert_ = true; }

    // ---- Closing steps ---------------------------------------------------
    // Runs one closing step of command `name` (the album's position, the
    // view read again, the count, the filter, the full-text index, the
    // second view): on every way out, also after a failure. A failure is
    // logged and kept for the command's one message; no box of its own.
    // `was` names what the step does, for the message ("die Anzeige konnte
    // danach nicht neu gelesen werden" when empty).
    void Nachlauf(const QString& name, const std::function<void()>& schritt, const QString& was = QString()) noexcept;
    // A closing step whose outcome `satz` tells whole, what failed and why
    // (the album opened again after the command: TWiederOeffnung::Satz):
    // logged and kept for the command's one message as a failed step is.
    void NachlaufSatzMerken(const QString& name, const QString& satz) noexcept;
    // The closing step that puts the album's area back on record `satz`
    // (the entry that was current before the command).
    void Zurueck(const QString& name, uint32_t satz) noexcept;
    bool NachlaufFehlgeschlagen() const { return !nachlauf_.empty(); }
    // Full-text entries of the walks that did not go in (TVolltextBilanz):
    // told with what the closing steps met, as one of them.
    void VolltextZaehlen(const TVolltextBilanz& bilanz);
    // What the closing steps met, as sentences for the command's message
    // (empty when they all went through); `mitGrund`: with their reasons.
    QString NachlaufSatz(bool mitGrund = true) const;
    void NachlaufVergessen() { nachlauf_.clear(); }

    // ---- The account -----------------------------------------------------
    // Entries the walk went through, those it changed, and all it was to
    // visit.
    uint32_t Besucht() const { return besucht_; }
    uint32_t Geaendert() const { return geaendert_; }
    uint32_t Gesamt() const { return gesamt_; }
    // A walk done outside Abarbeiten counts its entries here.
    void Zaehlen(uint32_t gesamt, uint32_t besucht, uint32_t geaendert);
    // "Bis dahin wurden n von m Einträgen <verb>." (with how many of them
    // were changed when that differs); empty when no walk ran.
    QString ErledigtSatz() const;
    // The one message of a walk that stopped: for Esc the Esc message with
    // what the walk did, for a failure FehlerMelden. True when the walk
    // stopped (its message shown); false for a walk that ran through.
    // `zusatz`: what else the command did (files, say), said after what the
    // walk went through.
    bool Melden(const QString& name, TLaufEnde ende, const QString& zusatz = QString());
    // Reports the failure kept last: the log, the error log's context and
    // one message: "Fehler beim Schreiben in das Fotoalbum ..." for a
    // refused write, "Fehler beim Lesen ..." for a failed move (each with
    // the record, what the walk did before, `zusatz` and the reason), and
    // for entries that could not be collected the busy message of the album
    // (or the engine's reason).
    void FehlerMelden(const QString& name, const QString& zusatz = QString());
    // The message of a walk that ran through but whose closing steps
    // failed: `text` (what it did) and what the steps met. False (nothing
    // shown) when they all went through.
    bool NachlaufMelden(const QString& text);

    // The reason of the exception being handled (called in a catch block).
    static QString AktuellerGrund() noexcept;

    // Played when Esc stopped a walk whose TEsc asks for it, before its
    // message (the main window's sound, when the settings want it).
    std::function<void()> EscTon;

private:
    // Before the next entry: true when Esc asks the walk to stop (the Esc
    // used up and its message kept).
    bool EscVerlangt(TLaufAnzeige& anzeige, const TEsc& esc);
    // The gauge at entry `aktuell` of `gesamt` (at each new percent and every
    // 32 entries), events let through, the album's area selected again.
    void FortschrittZeigen(TLaufAnzeige& anzeige, int gesamt, int aktuell, int& letztesProzent);
    // Counts the entry a step answered `r` for; false when the step failed
    // (a failed step that changed its entry counts it all the same).
    bool SchrittZaehlen(TLaufSchritt r);
    // The commit of a batch: the command's hook (vorDemFestschreiben of
    // Abarbeiten), then the table's writes synced. False on a failure, kept
    // (after a failure the walk stopped for, that one stays kept).
    bool Festschreiben(const std::function<bool()>& vorDemFestschreiben, uint32_t satz, bool nachFehler);
    bool Sammeln(const std::function<int()>& anfang, std::vector<uint32_t>& saetze);

    TArbeitsbereich& bereich_;
    TProgrammDienste& d_;
    QString verb_ = QStringLiteral("bearbeitet");
    uint32_t besucht_ = 0;
    uint32_t geaendert_ = 0;
    uint32_t gesamt_ = 0;
    bool fehlerGemerkt_ = false;
    TFehlerArt fehlerArt_ = TFehlerArt::Schreiben;
    QString fehlerText_;
    int fehlerCode_ = 0;
    uint32_t fehlerSatz_ = 0;
    // The closing steps that failed: what each was to do, and why (empty
    // when its text says it), each once.
    struct TNachlaufFehler {
        QString Was;
        QString Grund;
    };
    std::vector<TNachlaufFehler> nachlauf_;
    // Logs a failed closing step and keeps it (each once).
    void NachlaufFehlerMerken(const QString& name, const TNachlaufFehler& fehler) noexcept;
    TEsc esc_;
    bool escOffen_ = false;
    bool schrittGeaendert_ = false;
};

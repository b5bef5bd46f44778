#pragma once
// TBilderWartung: the maintenance commands of the open album: marks set and
// cleared for many entries, one field's value replaced in every shown entry,
// deleting and recalling all entries, packing with the short-name repair,
// the delete with its four modes, which pictures can be reached, removing
// the entries whose pictures are gone, the search for moved pictures, the
// sizes measured again and the searches for equal sizes and duplicates,
// renaming pictures, counting what a copy would copy, and thumbnails made
// anew. It owns the frame these commands share (guard against a second
// command, busy window, walk over entries, Esc, closing message, the report
// of a refused write) and works over the open album's work area and the
// album views; the album's lifecycle is the open album's (offenes_album.h),
// the program's services are TProgrammDienste, and what else it needs of the
// window goes through TWartungsUmgebung, so it also runs without a main
// window.

#include "platform/ui/framework_types.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TAlbumAnsicht;
class TArbeitsbereich;
class TBusyFenster;
class TDataSet;
class TDbe;
class TdkTable;
class TEinstellungen;
class TForm;
class TMenuItem;
class TObject;
class TOffenesAlbum;
class TProgrammDienste;
class TProgrammEinstellungen;

// Outcome of a bulk loop: all done, stopped by Esc, or stopped by a write
// the engine refused (then the command reports the failure, never success).
enum class TWartungsLauf { Fertig, Abbruch, Fehler };

// What the maintenance commands need of the window beyond the open album,
// its views and the program's services.
class TWartungsUmgebung {
public:
    virtual ~TWartungsUmgebung() = default;
    // The options dialog's control values and the program's settings.
    virtual const TProgrammEinstellungen& Optionen() const = 0;
    virtual TEinstellungen& Einstellungswerte() = 0;
    // The main window's caption (progress of some commands is shown there).
    virtual QString FensterTitel() const = 0;
    virtual void FensterTitelSetzen(const QString& text) = 0;
    // The options dialog shown on that tab; the dialog's window (null when
    // there is none).
    virtual void OptionenZeigen(int reiter) = 0;
    virtual TForm* OptionenFenster() = 0;
    // What the copy command would do with a file: its new name, whether it
    // has the target format at that edge length, and the size measured.
    virtual QString KopierName(const QString& datei) = 0;
    virtual bool HatZielFormat(const QString& datei, int kantenlaenge) = 0;
    virtual QSize ZielBildGroesse() const = 0;
};

class TBilderWartung {
public:
    using TLauf = TWartungsLauf;

    TBilderWartung(TOffenesAlbum& album, TAlbumAnsicht& ansicht, TProgrammDienste& dienste,
                   TWartungsUmgebung& umgebung);
    ~TBilderWartung();
    TBilderWartung(const TBilderWartung&) = delete;
    TBilderWartung& operator=(const TBilderWartung&) = delete;

    // True while a maintenance command runs; a second one is refused.
    bool Aktiv() const { return aktiv_; }
    // The short names must be recomputed before the next pack.
    bool ShortNamenFlag() const { return shortNamenFlag_; }

    // Marks.
    TLauf AlleBilderSaetzeMarkieren2(const QString& Feld);
    TLauf BilderSaetzeBisEOFMarkieren2(const QString& Feld);
    TLauf AlleBilderMarkierungenEntfernen2(const QString& Feld);
    void BildMarkieren1Click(TObject* Sender);
    void TableBilderMARKIERTChange();
    void DBCheckBoxBildMarkiertMouseUp(TObject* Sender, TMouseButton Button);
    // The public and private boxes: the click is posted.
    void DBCheckBoxPostMouseUp(TObject* Sender, TMouseButton Button);
    void DBCheckBoxBildImZugriffMouseUp();
    void MarkFeldEreignisSetzen(TDataSet* DataSet);
    void AufSichtbarenEintrag();

    // Field values.
    TLauf AlleBilderSaetzeErsetzen(const QString& Feld, const QString& Wert, int FeldTyp);
    // The command table's replacement: the current entry's value of the
    // field, for every shown entry.
    void FeldWertUebernehmen(TObject* Sender, const QString& Feld, int FeldTyp);
    void FeldWerteersetzen1Click(TObject* Sender);
    void Kurzbeschreibungeingeben1Click(TObject* Sender);

    // Delete, recall, pack, short names.
    void AlleBilderSaetzeLoeschen1Click(TObject* Sender);
    void AlleBilderSaetzeZurueckholen1Click(TObject* Sender);
    void BilderDBFpacken1Click(TObject* Sender);
    void BilderSatzLoeschen(int Modus);
    bool SetzeShortName();
    // The checks and the repair before a pack, on the tag "ShortName"; each
    // false when a move or the write failed (kept for the report).
    bool ShortNamenVorhanden();
    bool GueltigerShortNamenVorhanden();
    bool EntferneLeerSatz();

    // The picture files.
    void WelcheBildersindverfuegbarClick(TObject* Sender);
    void DateigroesseVomAktellenSatzCheckenClick(TObject* Sender);
    void BilderDieNichtMehrVorhandenSindAustragen1Click(TObject* Sender);
    QString GetFileName(const QString& Label, const QString& VolumeId, const QString& Path);
    void VerschobeneBilderSuchen();
    void GroessedereingetragenenBilderneuermitteln1Click(TObject* Sender);
    void BildermitgleicherGroesseermitteln1Click(TObject* Sender);
    void DoppelteBilder1Click(TObject* Sender);
    static bool DateinameHatDatumsformat(const QString& Name);
    void Bildumbenennen1Click(TObject* Sender);
    void AngezeigteBilderumbenennen1Click(TObject* Sender);
    void Bilderzaehlen1Click(TObject* Sender);
    void Vorschaubilderneuerzeugen1Click(TObject* Sender);
    void VorschaubildNeuerzeugen1Click(TObject* Sender);

    // The frame of a bulk command: the sender's sound, the grid page, the
    // open-album guard, the re-entry guard, the stopwatch, the log lines and
    // the closing message ("Fertig !" or the time taken). `entfernen`: the
    // clear commands' log and refresh. Nothing is closed as done when the
    // worker reported a failed write.
    void WartungsRahmen(TObject* Sender, const QString& name, bool entfernen, const std::function<TLauf()>& worker);

private:
    // What one step of a walk over entries answers: go on, stop (the step
    // told the user why), or stop on a write the engine refused.
    enum class TSchritt { Weiter, Ende, Fehler };
    enum class TMarkWalk { Angezeigte, BisEnde, Entfernen };
    // The failure a command keeps for its report: a write the engine
    // refused, a move onto an entry that failed in the middle of a walk, or
    // a move that failed while the entries were collected (nothing changed).
    enum class TFehlerArt { Schreiben, Lesen, Sammeln };
    struct TGroessenSatz {
        uint32_t Satz;
        int64_t Bytes;
        QString Name;
    };

    // Holds Aktiv() while a command runs; false (with a message) when
    // another command runs already. It starts the command's record of what
    // its walk did (LaufBeginnt).
    class TSperre {
    public:
        explicit TSperre(TBilderWartung& wartung);
        ~TSperre();
        explicit operator bool() const { return gesperrt_; }
        TSperre(const TSperre&) = delete;
        TSperre& operator=(const TSperre&) = delete;

    private:
        TBilderWartung& wartung_;
        bool gesperrt_ = false;
    };

    // The album's controls held still while a command walks its entries.
    // Letting them show the album again is a closing step of the command
    // (Nachlauf): a view that cannot be read then keeps its rows and adds no
    // box of its own. Ende() does it at that point of the command, else the
    // end of the scope does.
    class TAnzeigeRuht {
    public:
        TAnzeigeRuht(TBilderWartung& wartung, const QString& name);
        ~TAnzeigeRuht();
        void Ende();
        TAnzeigeRuht(const TAnzeigeRuht&) = delete;
        TAnzeigeRuht& operator=(const TAnzeigeRuht&) = delete;

    private:
        TBilderWartung& wartung_;
        QString name_;
        bool ruht_ = true;
    };

    TdkTable* Tabelle() const;
    TDbe* Dbe() const;
    void Ton(TObject* Sender);
    static QString ZeitMeldung();
    // An "Info" line in the action log when logging is on.
    void WartungsProtokoll(const QString& text);
    // The closing message of the frame for handler `name`.
    void WartungsAbschluss(const QString& name);
    // Keeps the engine's error of the failure of kind `art` and its record
    // (`satz`, else the area's current one); gives false.
    bool WartungsFehlerMerken(TFehlerArt art = TFehlerArt::Schreiben, uint32_t satz = 0);
    // Reports the failure kept last: the log, the error log's context and
    // one message: "Fehler beim Schreiben in das Fotoalbum ..." for a
    // refused write, "Fehler beim Lesen ..." for a failed move (each with
    // what the walk did before, `zusatz` and the engine's reason), and for
    // entries that could not be collected the busy message of the album (or
    // the engine's reason).
    void WartungsFehlerMelden(const QString& name, const QString& zusatz = QString());
    // The Esc of a bulk loop: the sound (when wanted), the log line, the
    // flag reset and the message.
    void WartungsEsc(const QString& logText, const QString& meldung, bool ton);

    // What a command's walk did, for its one closing message. Every
    // command starts a new record (TSperre does); `verb` says what the walk
    // does to an entry ("geändert", "gelöscht", ...).
    void LaufBeginnt(const QString& verb = QStringLiteral("bearbeitet"));
    // "Bis dahin wurden n von m Einträgen <verb>." for a walk that stopped
    // (empty when no walk ran).
    QString ErledigtSatz() const;
    // A closing step of a command (the album's position, the view read
    // again, the count, the filter, the full-text index): it runs on every
    // way out, also when a step before failed. A failure (another program
    // keeps the album's index past the wait, a read error) is logged and
    // kept for the command's one message; the view keeps the rows it
    // shows, and no box of its own appears.
    void Nachlauf(const QString& name, const std::function<void()>& schritt) noexcept;
    // The closing notice `text` of a command that ran through (a timed
    // notice with caption `titel`; a message without one); when a closing
    // step failed, a message that also says so instead (only once).
    void AbschlussHinweis(const QString& titel, const QString& text, int breite);
    // What the closing steps met, as a sentence for the command's message
    // (empty when they all went through); `mitGrund`: with the reason (not
    // needed after the reason why the walk stopped).
    QString NachlaufSatz(bool mitGrund = true) const;
    // The one message of a walk that stopped: for Esc the Esc message with
    // what the walk did, for a failure WartungsFehlerMelden. True when the
    // walk stopped (its message shown); false for a walk that ran through.
    // `zusatz`: what else the walk did, said after what it went through.
    bool LaufMelden(const QString& name, TLauf lauf, const QString& zusatz = QString());

    // Collecting the entries a command visits, before it changes any: each
    // gives false when a move failed (another program keeps the album's
    // index locked past the wait, a read error); then `saetze` is empty and
    // the failure kept for WartungsFehlerMelden. The album's area stands
    // where it stood afterwards.
    // The records the album shows (its query, scope and the deleted
    // setting), in record order.
    bool AngezeigteSaetze(std::vector<uint32_t>& saetze);
    // The shown records from record `satz` on, in the current order.
    bool SaetzeAb(uint32_t satz, std::vector<uint32_t>& saetze);
    // Every record the deleted setting leaves visible whose logical field
    // `feld` is set (every such record when `feld` is null), whatever
    // query is in force; read by record number, so no index is needed.
    bool SaetzeMitFeld(const char* feld, std::vector<uint32_t>& saetze);
    // The walk the first two share: `anfang` makes the first move, then one
    // step at a time to the end.
    bool SaetzeSammeln(const std::function<int()>& anfang, std::vector<uint32_t>& saetze);
    // Visits every record by record number, whatever query is in force (no
    // index is read): `besuchen` runs with the area on the record. False
    // when a record could not be read.
    bool SaetzeNachNummer(const std::function<void(uint32_t satz)>& besuchen);
    // All records.
    std::vector<uint32_t> AlleSaetze();
    // Walks `saetze` by record number on the album's work area: Esc is
    // tested before each entry (the busy window hidden; `escLog`, `escText`
    // and the sound when `ton` kept for LaufMelden), the gauge moves, the
    // entry is made current and `schritt` runs on it; the entries it went
    // through are counted for ErledigtSatz. What was written is committed
    // at the end, also when the walk stopped; a refused write or commit is
    // kept for WartungsFehlerMelden.
    TLauf SaetzeAbarbeiten(TBusyFenster& busy, const std::vector<uint32_t>& saetze, const QString& escLog,
                           const QString& escText, bool ton, const std::function<TSchritt()>& schritt);
    // SaetzeAbarbeiten over the entries the album shows, with the busy
    // window and the grid's controls held still, Esc answered "ESC
    // gedrückt, abgebrochen!" (log line `escLog`, no sound); afterwards, as
    // closing steps, the album is back on the entry that was current and
    // read again. How the walk ended, for LaufMelden; Fehler also when the
    // shown entries could not be collected (nothing changed, the album not
    // read again).
    TLauf AngezeigteAbarbeiten(const QString& name, const QString& escLog, const std::function<TSchritt()>& schritt);

    // The three mark workers share one loop: `walk` says where it starts,
    // what it visits and what it writes.
    TLauf MarkSchleife(const QString& name, const QString& feld, TMarkWalk walk);
    // Runs `fn` on the album's work area in the order of the tag
    // "ShortName" from its first entry, then gives the order and the current
    // entry back. False when a move failed (`fn` returns false for its own
    // failed moves), the failure kept for WartungsFehlerMelden.
    bool InKurzNamenOrdnung(const std::function<bool()>& fn);
    // Before a command that needs the album to itself changes or closes
    // anything: true when another program uses the album, after
    // ExklusivAbgelehnt told the user.
    bool AnderswoBenutzt(const QString& handler);
    // The album could not be held exclusively for `handler`: the log line
    // and one message, "Fehler beim exclusiven Öffnen der <album> !" with the
    // busy message `belegt` after it when another program uses the album.
    void ExklusivAbgelehnt(const QString& handler, const QString& belegt);
    // Closes the open album's full-text index.
    void VolltextSchliessen();
    // Removes the full-text index file (only while the album is held
    // exclusively); reports a file that stays.
    void VolltextDateiEntfernen(const QString& handler, const std::function<void()>& vorMeldung);
    // Renames the picture of the current entry and writes its new path:
    // `umbenannt` counts the pictures renamed; `umbenennFehler` says why the
    // walk stopped at a file, or where an entry and its file no longer
    // agree after a write the engine refused.
    TSchritt UmbenennenSchritt(const QString& name, bool nachDatum, QString& umbenennFehler, uint32_t& umbenannt);
    // Every undeleted entry grouped by stored size, each group in record
    // order; false when an entry could not be read (the failure kept).
    using TGroessenGruppen = std::map<int64_t, std::vector<TGroessenSatz>>;
    bool NachGroesse(TGroessenGruppen& gruppen);
    // The two searches over the groups: the found entries become the
    // album's query.
    void SucheAlsAbfrage(const QString& name, const TGroessenGruppen& gruppen, bool doppelte, bool ueberschuss,
                         uint32_t& anzahl, bool& abgebrochen);
    // Before the shown surplus of the duplicates search is deleted, each
    // picture is checked again: a picture none of whose other entries is
    // still there (another program deleted the one that was kept) keeps its
    // first shown entry, which leaves `saetze`. Only when every entry of
    // `saetze` is a surplus of that search. Gives how many entries were
    // kept so, or -1 when an entry could not be read (the failure kept).
    int UeberschussPruefen(std::vector<uint32_t>& saetze);
    // The frame of the searches for entries of equal size (`doppelte`: and
    // equal file name).
    void GroessenSuche(const QString& name, bool doppelte, bool ueberschuss);

    TOffenesAlbum& album_;
    TArbeitsbereich& bereich_;
    TAlbumAnsicht& ansicht_;
    TProgrammDienste& d_;
    TWartungsUmgebung& u_;
    bool aktiv_ = false;
    bool shortNamenFlag_ = false;
    TFehlerArt fehlerArt_ = TFehlerArt::Schreiben;  // the failure kept last
    QString fehlerText_;  // the engine's error of it
    int fehlerCode_ = 0;  // its code (dbe_LastErrorCode)
    uint32_t fehlerSatz_ = 0;  // its record
    // The groups of the last search for surplus duplicates (each: the
    // entries of one picture in record order, the first one kept), so that
    // deleting the shown surplus can check each group again first.
    std::vector<std::vector<TGroessenSatz>> ueberschussGruppen_;
    // The record of the running command's walk (LaufBeginnt).
    uint32_t erledigt_ = 0;  // entries the walk went through
    uint32_t gesamt_ = 0;    // entries it was to visit
    QString erledigtVerb_;
    QString nachlaufFehler_;  // the first failure of a closing step
    struct TEscOffen {
        bool Offen = false;
        QString Log, Text;
        bool Ton = false;
    } esc_;  // an Esc that stopped the walk, told by LaufMelden
};

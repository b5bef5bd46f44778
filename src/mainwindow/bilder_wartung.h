#pragma once
// TBilderWartung: the maintenance commands of the open album: marks set and
// cleared for many entries, one field's value replaced in every shown entry,
// deleting and recalling all entries, packing with the short-name repair,
// the delete with its four modes, which pictures can be reached, removing
// the entries whose pictures are gone, the search for moved pictures, the
// sizes measured again and the searches for equal sizes and duplicates,
// renaming pictures, counting what a copy would copy, and thumbnails made
// anew. The commands walk their entries in the album's walk frame
// (album/eintrags_lauf.h); this class adds what the main window's commands
// share around it (the guard against a second command, the busy window, the
// stopwatch, the sound and the closing notice). It works over the open
// album's work area and the album views; the album's lifecycle is the open
// album's (offenes_album.h), the program's services are TProgrammDienste,
// and what else it needs of the window goes through TWartungsUmgebung, so it
// also runs without a main window.

#include "album/eintrags_lauf.h"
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

// Outcome of a bulk loop: all done, stopped by Esc, or stopped by a
// failure (then the command reports the failure, never success).
using TWartungsLauf = TLaufEnde;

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
    using TSchritt = TLaufSchritt;
    using TFehlerArt = TEintragsLauf::TFehlerArt;
    using TAnzeigeRuht = TEintragsLauf::TAnzeigeRuht;
    enum class TMarkWalk { Angezeigte, BisEnde, Entfernen };
    struct TGroessenSatz {
        uint32_t Satz;
        int64_t Bytes;
        QString Name;
    };

    // Holds Aktiv() while a command runs; false (with a message) when
    // another command runs already. It begins the command's record of what
    // its walk did (TEintragsLauf::Beginnen).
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

    TdkTable* Tabelle() const;
    TDbe* Dbe() const;
    void Ton(TObject* Sender);
    static QString ZeitMeldung();
    // An "Info" line in the action log when logging is on.
    void WartungsProtokoll(const QString& text);
    // The closing message of the frame for handler `name`.
    void WartungsAbschluss(const QString& name);
    // The closing notice `text` of a command that ran through (a timed
    // notice with caption `titel`; a message without one); when a closing
    // step failed, a message that also says so instead (only once).
    void AbschlussHinweis(const QString& titel, const QString& text, int breite);

    // The walk of TEintragsLauf over `saetze` with the main window's gauge
    // and the busy window `busy`; Esc answered `escText` (log line `escLog`,
    // the program's sound when `ton`).
    // `vorDemFestschreiben`: as for TEintragsLauf::Abarbeiten.
    TLauf SaetzeAbarbeiten(TBusyFenster& busy, const std::vector<uint32_t>& saetze, const QString& escLog,
                           const QString& escText, bool ton, const std::function<TSchritt()>& schritt,
                           bool geloeschteAuslassen = true, const std::function<bool()>& vorDemFestschreiben = {});
    // SaetzeAbarbeiten over the entries the album shows, with the busy
    // window and the grid's controls held still, Esc answered "ESC
    // gedrückt, abgebrochen!" (log line `escLog`, no sound); afterwards, as
    // closing steps, the album is back on the entry that was current and
    // read again. How the walk ended, for TEintragsLauf::Melden; Fehler
    // also when the shown entries could not be collected (nothing changed,
    // the album not read again).
    TLauf AngezeigteAbarbeiten(const QString& name, const QString& escLog, const std::function<TSchritt()>& schritt,
                               const std::function<bool()>& vorDemFestschreiben = {});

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
    // busy message `belegt` after it when another program uses the album,
    // and `danach` (what opening the album again found) after that.
    void ExklusivAbgelehnt(const QString& handler, const QString& belegt, const QString& danach = QString());
    // Closes the open album's full-text index.
    void VolltextSchliessen();
    // Removes the full-text index file (only while the album is held
    // exclusively); reports a file that stays.
    void VolltextDateiEntfernen(const QString& handler, const std::function<void()>& vorMeldung);
    // One run of "Angezeigte Bilder umbenennen": the folders it renames
    // pictures in, each read once; the pictures it renamed (`Umbenannt`);
    // why the walk stopped at a file, or where an entry and its file no
    // longer agree after a write the engine refused (`Fehler`).
    struct TUmbenennLauf;
    // Renames the picture of the current entry and writes its new path.
    TSchritt UmbenennenSchritt(TUmbenennLauf& u);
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
    // The surplus groups still belong to the query in force (else they are
    // forgotten).
    bool UeberschussGilt();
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
    // The frame of the running command's walk: what it collected, did and
    // met.
    TEintragsLauf lauf_;
    // The groups of the last search for surplus duplicates (each: the
    // entries of one picture in record order, the first one kept), so that
    // deleting the shown surplus can check each group again first.
    std::vector<std::vector<TGroessenSatz>> ueberschussGruppen_;
    QString ueberschussAlbum_;    // the album whose query they made
    QString ueberschussAbfrage_;  // and that query's expression
    uint32_t suchNummer_ = 0;     // the searches made so far, for their queries
};

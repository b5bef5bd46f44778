#pragma once
// TOffenesAlbum: the open album's lifecycle over the main window's five work
// areas (the open album, its second view, the target album of copies, the
// album manager table and the integrity check). It creates a missing album
// when the user agrees, checks it, leaves a busy album untouched, sets an
// unreadable index aside and builds it anew once, keeps the order across a
// reopen, reads the tags, sets the engine's search settings, registers the
// album in the manager table, opens and builds the full-text indexes and
// closes the three views of the album. The window's own steps (the album's
// name in the status bar, the grid layout's save and read-back, the views
// after an open) go through the album views (album_ansicht.h); the
// program's services through TProgrammDienste; the few choices that belong
// to the window's options and dialogs through TOffenesAlbumUmgebung. So the
// lifecycle runs and is tested without a main window, and the command groups
// share this one object instead of each declaring the lifecycle again.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "album/volltext_pflege.h"
#include "album/volltext_pruefung.h"

class TAlbumAnsicht;
class TAlbumDateien;
class TDataSet;
class TDbe;
class TdkTable;
class TAlbumManagerDialog;
class TArbeitsbereich;
class TDbeEnv;
class TEintragsZahlenNachtrag;
class TProgrammDienste;
struct TEintragsZahlen;

// What opening the open album again after a command had closed it found
// (TOffenesAlbum::WiederOeffnen, the end of TAlbumExklusiv). The open shows
// nothing itself: what it would have said is kept here, and the command
// tells it in its one closing message.
struct TWiederOeffnung {
    // The album (its table file) that was to be opened again.
    QString Dbf;
    // It was closed and its table file is there: it was to be opened again.
    bool Versucht = false;
    // It is open again; its full-text index is open; with its second view
    // and nothing raised on the way it is open whole.
    bool Offen = false;
    bool Volltext = false;
    bool Ganz = false;
    // Its full-text file is not there: the next open of the album makes it.
    bool VolltextFehlt = false;
    // What the open said (its messages, the error it raised), as reasons:
    // each once, ending with a stop, without the engine's "nothing was
    // changed, try again later" (the command did change something).
    QString Gruende;
    // The window's views of the album (the grid's rows, the single-record
    // view) were read again afterwards; when not, what reading them met
    // beyond the reasons above, as reasons too.
    bool AnzeigeGelesen = true;
    QString Anzeige;

    // Nothing to tell: nothing was to be opened, or the album is open whole
    // and the open said nothing; and the views were read.
    bool Still() const { return (!Versucht || (Ganz && Gruende.isEmpty())) && AnzeigeGelesen; }
    // What a command's closing message says of it; empty when Still().
    // Without `was`: "Das Fotoalbum <dbf> konnte danach nicht wieder
    // geöffnet werden: <reasons>" and, when its full-text file is missing,
    // that the next open makes it; when it opened, the reasons and what of
    // it is not open. With `was` (what the command did to it, "wurde
    // gepackt (5 Einträge)"), one sentence says both: "Das Fotoalbum <dbf>
    // <was>, konnte danach aber nicht wieder geöffnet werden: ..." or
    // "... <was> und wieder geöffnet. ...". Views that could not be read
    // add "Die Anzeige konnte danach nicht neu gelesen werden: <reasons>".
    QString Satz(const QString& was = QString()) const;
};

// What the lifecycle needs of the window beyond its views and the services.
class TOffenesAlbumUmgebung {
public:
    virtual ~TOffenesAlbumUmgebung() = default;
    // The options' "alle Meldungen": the closing notices are shown.
    virtual bool AlleMeldungen() const = 0;
    // The folder of the album manager table (the options' value) and a new
    // one the user chose.
    virtual QString ManagerOrdner() const = 0;
    virtual void ManagerOrdnerSetzen(const QString& ordner) = 0;
    // The file dialog for a manager table in another folder: false when the
    // user cancelled it, else the chosen file in `gewaehlt`.
    virtual bool ManagerTabelleWaehlen(const QString& ordner, const QString& name, QString& gewaehlt) = 0;
    // The album manager dialog when one is installed, else null.
    virtual TAlbumManagerDialog* AlbumManager() = 0;
    // The user chooses another album (the window's command for it).
    virtual void AnderesAlbumWaehlen() = 0;
    // The pick lists: offered from the last album (only where the album's
    // drive is no CD when asked so), and read from the album's own files.
    virtual void PicklistenUebernehmen(bool nurWennKeinCD) = 0;
    virtual void PicklistenNeuLesen() = 0;
    // The open album changed: filters and searches start afresh. The open
    // album's full-text index was built anew: a search text found in the old
    // one no longer applies.
    virtual void AlbumGewechselt() = 0;
    virtual void VolltextNeu() = 0;
};

class TOffenesAlbum {
public:
    TOffenesAlbum(TArbeitsbereich& bilder, TArbeitsbereich& bilder2, TArbeitsbereich& ziel,
                  TArbeitsbereich& manager, TArbeitsbereich& pruefung, TDbeEnv* dbeEnv, TAlbumAnsicht& ansicht,
                  TProgrammDienste& dienste, TOffenesAlbumUmgebung& umgebung);
    ~TOffenesAlbum();
    TOffenesAlbum(const TOffenesAlbum&) = delete;
    TOffenesAlbum& operator=(const TOffenesAlbum&) = delete;

    // The work areas: the open album, its second view, the target album of
    // copies, the album manager table and the integrity check.
    TArbeitsbereich& Bilder() const { return bilder_; }
    TArbeitsbereich& Bilder2() const { return bilder2_; }
    TArbeitsbereich& Ziel() const { return ziel_; }
    TArbeitsbereich& Manager() const { return manager_; }
    TArbeitsbereich& Pruefung() const { return pruefung_; }
    // The engine's search settings (soft seek, exact, lock wait) the open
    // sets.
    TDbeEnv* DbeUmgebung() const { return dbeEnv_; }

    // AlbumPruefen: another program uses the album (the busy message was
    // shown).
    static constexpr int kAlbumBelegt = -2;
    // AlbumPruefen: the table is missing or no album.
    static constexpr int kKeinAlbum = -1;

    // ---- The open album ---------------------------------------------------------
    // Opens the album of Bilder() (created after the user's yes when it is
    // missing): 1 when it is open, 0 when it is not (the user was told).
    int Oeffnen();
    // Opens that album: it becomes the album of Bilder(), then as Oeffnen().
    // When it does not open, an album open before stays the album of
    // Bilder().
    int Oeffnen(const TAlbumDateien& album);
    // True when the open album's table is open; when it is open on that
    // album (folder and name in any letter case).
    bool IstOffen() const;
    bool IstGeoeffnet(const QString& ordner, const QString& name) const;
    // Closes every view this program has on that album: the open album with
    // its second view and both full-text indexes, the target view. True when
    // the open album was among them (it is to be opened again afterwards).
    bool AnsichtenSchliessen(const TAlbumDateien& album);
    // Opens the album of Bilder() with its second view and full-text index
    // again after AllesSchliessen, when its table file is there; nothing
    // when it is open. Then the window's views come back as the user has
    // them (the grid, the single-record view) and the events that wait are
    // let through, so the grid reads its rows here. It shows no message and
    // raises nothing: what the open found, and what reading the views met
    // (another program that took the album's index right after the open),
    // is the outcome, for the message of the command that closed the album
    // (a failed open is also logged). So nothing after the end of a hold
    // has a box of its own before that message.
    TWiederOeffnung WiederOeffnen() noexcept;
    // Opens the second view over the open album: 1 open, 0 not (told).
    int ZweiteAnsichtOeffnen();
    // 1 when the album is open, else 0 after the notice "Es ist kein
    // Fotoalbum geöffnet !".
    int Offen();
    // The integrity check of the open album: 1 valid, 0 not, kAlbumBelegt
    // when another program uses it.
    int Pruefen();
    // The integrity check of another album: its entry count, kKeinAlbum for
    // a table that is no album, kAlbumBelegt when it is busy.
    int AlbumPruefen(const QString& ordner, const QString& name);
    // Creates an album table in that folder (made first; a folder that
    // cannot be made is reported, as is a table that cannot be made, with
    // its cause). 1 when the table was made, else 0.
    int Erzeugen(const QString& ordner, const QString& name);
    // Reads the open album's tag names into its work area.
    void TagsLesen();
    // Saves what the user typed into the open album's entry (the edit the
    // data controls still hold, then the record): a view that closes would
    // drop it. A save that fails raises with the engine's reason.
    void EingabeSichern();
    // Closes the three views of the album (open album, second view, target),
    // their index settings cleared; the typed entry is saved first.
    void TabellenSchliessen();
    // TabellenSchliessen, and both full-text indexes (the open album's and
    // the target's) closed.
    void AllesSchliessen();
    // Closes the second view and the target album, the open album stays.
    void NebenAnsichtenSchliessen();
    // Closes the open album and opens it again (after a merge or a pack).
    int NeuOeffnen();

    // ---- The target album -------------------------------------------------------
    // Opens the target album of Ziel() (created after the user's yes when it
    // is missing); its index is built once when it is missing.
    void ZielOeffnen();
    // Opens that album as the target album: it becomes the album of Ziel(),
    // then as ZielOeffnen().
    void ZielOeffnen(const TAlbumDateien& album);
    // The target album closed and that album opened in its place, for a
    // walk over its entries (the CD-R preparation): the target's engine
    // companion, null when the album did not open (the user was told).
    TDbe* ZielWechseln(const TAlbumDateien& album);
    // Closes the target album and its full-text index.
    void ZielSchliessen();
    // The target album's table stands on the open album (the pick lists are
    // read there); it may stand on the album opened before or on a copy's
    // target.
    bool ZielAufDemAlbum() const;

    // ---- Full-text indexes ----------------------------------------------------
    // Opens the open album's full-text index, or builds it when it is
    // missing; then its structures are checked on a thread of their own
    // (TVolltextPruefung), once until the index changes.
    void VolltextOeffnen();
    TVolltextPruefung& Volltextpruefung();
    // Stops the checks of full-text files that run or wait for their turn
    // and waits until their processes have ended. Before the program ends:
    // a check process killed after this program closed a file leaves the
    // file's log beside it, as a crash does, and the next open then takes
    // the file for one left unclosed. No check starts after it; the stamps
    // of the files closed sound after it are still kept (VolltextStempel-
    // Merken, and when the album goes).
    void VolltextpruefungAnhalten();
    // Before a command holds `album` alone (TAlbumExklusiv, the CD-R copy
    // of the open album's files): stops the checks of its full-text file
    // that run or wait for their turn and waits until they are over, told
    // as a search's wait for a check is (the status line names the album,
    // the busy cursor; Esc ends the wait). False when Esc ended it: the
    // command then does nothing, and `abgebrochen` is its reason.
    bool PruefungenBeenden(const TAlbumDateien& album, QString& abgebrochen);
    // Keeps the stamps of the full-text files this program closed sound
    // since the last keeping (see TVolltextPruefung::Nachtragen); after the
    // album's index was closed at the program's end.
    void VolltextStempelMerken() noexcept;
    // A save of the open album's current record goes through the album's
    // full-text rule (TVolltextPflege): before the record is written its
    // mark (VolltextVormerken, the dataset's BeforePost), after it the entry
    // put from the saved record as the entry of its record number, then the
    // mark dropped (VolltextEintragen, AfterPost). A failure is logged and
    // shown; nothing without a usable index. While another program keeps
    // the index (it builds it anew) the entry is logged and left for later.
    void VolltextVormerken();
    void VolltextEintragen();
    // The same for the target album (with the count of keys introduced);
    // `neu`: its index is built anew (its records were renumbered).
    void ZielVolltextOeffnen(bool neu = false);
    // Builds the open album's full-text index anew from all its records, the
    // filter in force kept. Another program that has the index open keeps
    // it and sees the new entries at the end. When the index could not be
    // built anew it raises EVolltextAufbau (arbeitsbereich.h), whose Message
    // is "Der Volltextindex <file> konnte nicht neu aufgebaut werden:
    // <reason>"; the index then keeps its old entries and stays open.
    void VolltextNeuAufbauen();

    // ---- The album manager table ------------------------------------------------
    // Opens the manager table (created after the user's yes, or looked for
    // elsewhere); its index is built when it is missing. 1 open, 0 not.
    int ManagerOeffnen();
    int ManagerErzeugen(const QString& ordner, const QString& name);
    // Enters an album in the manager table with its statistics (NewEntry:
    // a new row; else the current row, or with ByFileName the row of that
    // file name, is refreshed). The entries and the marked ones are counted
    // by the album's index. The album the window has just opened gets its
    // new row at once, with the figures that need every entry read (with
    // and without description, the pictures' sizes) left empty: they are
    // gathered after the window has shown the album and written into the
    // row then (ManagerZahlenLaufen).
    void ImManagerEintragen(const QString& FullPath, int NewEntry, int ByFileName);
    // Figures of a new row are still being gathered.
    bool ManagerZahlenLaufen() const;
    // Captions, display formats, hidden and read-only fields of the manager
    // table, set after each open.
    void ManagerFelderEinrichten();
    // The manager table is open (opened now when needed).
    bool ManagerBereit();
    // The manager table has a row for that album path.
    bool ImManager(const QString& pfad);
    // The paths of the manager table's rows that are not deleted, in natural
    // order, all or only the marked ones; its order and current row stay.
    QStringList ManagerAlben(bool nurMarkierte);
    // Before the manager table's row `zeile` is deleted: after the user's
    // yes the album's own files go too; the open album is closed for it
    // after a second yes, and after a no the delete is stopped (EAbort).
    void VorManagerZeileLoeschen(TDataSet* zeile);
    // After a row was deleted: the manager table is packed (held
    // exclusively) and opened shared again; the manager dialog hears when no
    // row is left.
    void NachManagerZeileLoeschen();

private:
    int OeffnenLauf(bool wiederholen, bool picklistenFragen);
    // Keeps the order the open album's rows stand in now, for the open that
    // brings the album back (sortierungWieder_).
    void SortierungMerken();
    // The views back after WiederOeffnen's open, what they met kept in
    // `ergebnis`.
    void AnsichtenZurueck(TWiederOeffnung& ergebnis) noexcept;
    // Writes the gathered figures into the album's row of the manager table:
    // false when that cannot be done now (a row is being edited, the write
    // failed); true when written, or when the table or the row is gone.
    bool ManagerZahlenEintragen(const TAlbumDateien& album, const TEintragsZahlen& zahlen);
    void VolltextFehlerMelden(const QString& stelle, int antwort, const QString& zaehler);
    void VolltextSpaeter(const QString& stelle, TArbeitsbereich& bereich);
    void ZielOeffnenLauf(bool wiederholen);

    TArbeitsbereich& bilder_;
    TArbeitsbereich& bilder2_;
    TArbeitsbereich& ziel_;
    TArbeitsbereich& manager_;
    TArbeitsbereich& pruefung_;
    TDbeEnv* dbeEnv_;
    TAlbumAnsicht& ansicht_;
    TProgrammDienste& dienste_;
    TOffenesAlbumUmgebung& umgebung_;
    std::unique_ptr<TEintragsZahlenNachtrag> zahlenNachtrag_;
    // The save of the open album's record between its BeforePost and its
    // AfterPost.
    std::unique_ptr<TVolltextPflege> speichern_;
    std::unique_ptr<TVolltextPruefung> volltextPruefung_;
    // The order the rows of the open album stood in before it was closed
    // (TabellenSchliessen, NeuOeffnen) or before an open over its open
    // table: the open of that album sets it again. It is kept by its tag's
    // name ("" for the natural order): the index may be built anew on the
    // way, and a number can then name another tag. Any open sets or drops
    // it.
    struct TSortierungWieder {
        QString Dbf;
        QString Tag;
    };
    std::optional<TSortierungWieder> sortierungWieder_;
};

// An album held exclusively for a command that removes, replaces, rebuilds or
// copies whole what belongs to it (pack, delete all, the manager's delete, a
// merge into it, its backup). On Linux an open file can be unlinked and
// replaced under another program, so such a command acts only while the
// engine holds the album for this program alone. Construction first ends
// the checks of the album's full-text file (TOffenesAlbum::
// PruefungenBeenden: their processes read the files the command is about
// to change); when Esc ended that wait, nothing is closed or opened and
// Belegt() has the reason. Then it asks
// whether another program uses the album: then nothing is closed or opened,
// the album is not held and Belegt() has the message (so a refused command
// leaves the open album as it was, and never waits to open it again beside
// a program that keeps its index). Else it closes every view of the album
// this program has (TOffenesAlbum::AnsichtenSchliessen) and opens the album
// exclusively on the table given; when that is refused all the same, it is
// not held and Belegt() has the message. Beenden closes that table and
// opens the open album with its views again when they were closed for the
// hold and its table is still there (TOffenesAlbum::WiederOeffnen, which
// also brings the window's views back and reads them; a hold on the open
// album refused before anything was closed brings only the views back); it
// shows nothing and raises nothing, and gives what the open and the views
// met back to the command, whose one closing message tells it. The end of
// the scope does the same when the command did not (it keeps the outcome; a
// failed open is logged).
class TAlbumExklusiv {
public:
    // Whether the album could be held now: false when another program uses
    // it, with the busy message in `belegt`. A command that works on the
    // album before its hold asks this first, so a refusal finds nothing
    // changed or closed.
    static bool Frei(const TAlbumDateien& dateien, QString& belegt);

    TAlbumExklusiv(TOffenesAlbum& album, const TAlbumDateien& dateien, TdkTable* tabelle, TDbe* dbe, bool mitIndex);
    ~TAlbumExklusiv();
    TAlbumExklusiv(const TAlbumExklusiv&) = delete;
    TAlbumExklusiv& operator=(const TAlbumExklusiv&) = delete;

    // The album is held: the command may act.
    bool Gehalten() const { return gehalten_; }
    explicit operator bool() const { return gehalten_; }
    // Why it is not held: the busy message when the album is used elsewhere
    // (another program, or another table of this one), else empty.
    const QString& Belegt() const { return belegt_; }
    // The message for a hold that failed: the busy message, else `fehler`.
    QString Meldung(const QString& fehler) const { return belegt_.isEmpty() ? fehler : belegt_; }
    // The open album, closed for the hold, stays closed at the end (the
    // command tells the user to open it again).
    void GeschlossenLassen() { wiederOeffnen_ = false; }
    // Ends the hold now: what opening the album again found (Still() when
    // nothing was to be opened). A second call gives the same outcome.
    TWiederOeffnung Beenden() noexcept;

private:
    TOffenesAlbum& album_;
    TdkTable* tabelle_;
    bool gehalten_ = false;
    // The views of this program were closed and the album asked for.
    bool angefangen_ = false;
    bool wiederOeffnen_ = false;
    // Refused before anything was closed, on the open album.
    bool nurAnsichten_ = false;
    bool beendet_ = false;
    QString belegt_;
    TWiederOeffnung ende_;
};

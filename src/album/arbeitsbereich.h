#pragma once
// TArbeitsbereich: one album work area of the main window: a table, its
// engine companion, its data source and (for the open album and the target
// album) its full-text index. The form owns the components; the work area
// refers to them and keeps what belongs to the area: the album's file set,
// the full-text record buffer, the tag names in order, the read-only flag
// and the order kept for the run. It does the table work of its album:
// open, create, check the index tags and build them, rebuild the index,
// read the tag list, the integrity check, the full-text build and the
// full-text record write.
//
// What a work area needs of the window (the exception log's context, a line
// in the action log, a timed notice) are the program's services
// (programm_dienste.h), so a work area also runs without a main window.

#include "album/album_record.h"
#include "storage/album_dateien.h"

#include "platform/core/exceptions.h"
#include "platform/core/string_list.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

class TDataSource;
class TDbe;
class TdkTable;
class TFts;
class TProgrammDienste;

// Opens the album exclusively on that table, with its production index
// (mitIndex) or without it (an unreadable index cannot keep the table from
// opening then): no other program can use the table or its index meanwhile.
// The result of DatenbankOeffnenPasswort; when another program (or another
// table of this one) uses the album, the message in `belegt`.
int AlbumExklusivOeffnen(TdkTable* table, TDbe* dbe, const TAlbumDateien& album, bool mitIndex, QString& belegt);

// A full-text index that could not be built anew. The message says so and
// why: "Der Volltextindex <file> konnte nicht neu aufgebaut werden: <reason>".
// The index keeps the entries it had.
class EVolltextAufbau : public Exception {
public:
    using Exception::Exception;
};

class TArbeitsbereich {
public:
    TArbeitsbereich(TdkTable* tabelle, TDbe* dbe, TDataSource* quelle, TFts* fts, TProgrammDienste& umgebung)
        : tabelle_(tabelle), dbe_(dbe), quelle_(quelle), fts_(fts), umgebung_(umgebung)
    {
    }
    TArbeitsbereich(const TArbeitsbereich&) = delete;
    TArbeitsbereich& operator=(const TArbeitsbereich&) = delete;

    TdkTable* Tabelle() const { return tabelle_; }
    TDbe* Dbe() const { return dbe_; }
    TDataSource* Quelle() const { return quelle_; }
    // Null for the areas without a full-text index.
    TFts* Fts() const { return fts_; }

    // The album this area works on.
    const TAlbumDateien& Dateien() const { return dateien_; }
    void DateienSetzen(const TAlbumDateien& dateien) { dateien_ = dateien; }
    // The album's folder (ending with "\") and its table's file name.
    const QString& Ordner() const { return dateien_.Ordner(); }
    const QString& Name() const { return dateien_.Name(); }
    void OrdnerSetzen(const QString& ordner) { dateien_ = TAlbumDateien(ordner, dateien_.Name()); }
    void NameSetzen(const QString& name) { dateien_ = TAlbumDateien(dateien_.Ordner(), name); }

    bool NurLesen() const { return nurLesen_; }
    void NurLesenSetzen(bool nurLesen) { nurLesen_ = nurLesen; }
    // A command that would change the whole album asks this first: on an
    // album open read-only it tells the user once that `wasNicht` cannot be
    // done, and answers true (the command then asks and changes nothing).
    bool NurLesenAblehnen(const QString& wasNicht) const;

    // The order the area's table keeps for this run.
    int Sortierung() const { return sortierung_; }
    void SortierungSetzen(int sortierung) { sortierung_ = sortierung; }

    // The tag names of the area's production index in order.
    const TStringList& Tags() const { return tags_; }
    TStringList& Tags() { return tags_; }

    // The record buffer of the full-text index (record length + 1 bytes).
    std::vector<char>& FtsPuffer() { return ftsPuffer_; }

    // ---- Table work --------------------------------------------------------
    // The messages raised when the engine could not open a table.
    static const QString kFehlerOeffnen;
    static const QString kFehlerOeffnenDefekt;
    // AlbumPruefen: another program uses the album (the busy message was
    // shown).
    static constexpr int kAlbumBelegt = -2;

    // Opens the area's album (or `album` on the area's table) with the
    // album's options (ttDXFOX, no password, not read-only unless asked):
    // true when the table opened; raises what the routine raised. When
    // another program uses the table: false, the message in *belegt.
    bool Oeffnen(bool exklusiv, QString* belegt = nullptr);
    bool Oeffnen(const TAlbumDateien& album, bool exklusiv, QString* belegt = nullptr, bool nurLesen = false);
    // Oeffnen where an exception of the routine ends the command: the cursor
    // is reset, the exception log's context is set and `fehler` is raised in
    // its place.
    bool OeffnenOderFehler(const TAlbumDateien& album, bool exklusiv, const QString& fehler,
                           QString* belegt = nullptr);
    // Creates the album's table file with the fields listed, the table's
    // controls held still meanwhile. When the file cannot be begun the
    // program ends (EAbort); a failure to write it out is reported in one
    // message with its cause (a full or write-protected medium), and nothing
    // of the table is left. True when the table was made.
    bool Erzeugen(const TAlbumDateien& album, std::span<const TAlbumFeld> felder);
    // True when the open table's production index holds every tag listed.
    bool HatAlleTags(std::span<const TAlbumTag> tags) const;
    // Builds the tags in the open table's production index under the
    // progress window (steps, text).
    void TagsErzeugen(std::span<const TAlbumTag> tags, int schritte, const QString& text);
    // Closes the table and opens the area's album exclusively without its
    // index; only then removes the index file and builds the tags anew;
    // closes it and opens it shared again. When another program uses the
    // album nothing is changed: the busy message is shown (and put in
    // *belegt). False when the shared open failed.
    bool IndexNeuAufbauen(std::span<const TAlbumTag> tags, QString* belegt = nullptr);
    // Sets the area's unreadable index aside (".CDX.bad") while the table is
    // held exclusively through the table of `halter` (the check area), so no
    // other program is using that file. False when the table could not be
    // held (busy: the message in belegt).
    bool IndexBeiseiteLegen(TArbeitsbereich& halter, QString& belegt);
    // True when another program uses the area's album: it cannot be held
    // exclusively through the table of `halter` (the check area). The
    // area's own table must be closed.
    bool AnderswoBenutzt(TArbeitsbereich& halter);
    // How far `album` holds whole entries, read on this area's table as
    // every reader reads it: opened shared and walked in the order of its
    // first index tag, under the album's index lock. A record another
    // program is still appending has no keys before it is whole, and that
    // program keeps the lock until then, so every record up to the highest
    // one the walk meets is whole. An album without index tags is held
    // exclusively for the count instead. -1 when it could not be read:
    // another program keeps it past the wait (the busy message in
    // `belegt`), or an error. The area's table is closed afterwards.
    int64_t GanzeSaetze(const TAlbumDateien& album, QString& belegt);
    // Reads the tag names of the open table's index into Tags().
    void TagsLesen();
    // The entries the open album holds, counted as its view counts them but
    // without its filter and scope: a deleted entry counts only where the
    // view shows deleted entries (a table that does not hide them, in the
    // natural order), since a hidden one is no entry the user can see or
    // reach.
    // 0 when the table is closed.
    uint32_t Eintraege();
    // The integrity check of `album` on this area's table: the number of
    // entries of a valid album, -1 for a missing table or one that is no
    // album, kAlbumBelegt when another program uses it. With `offen` (the
    // open album's area): that area's read-only flag follows the album's
    // write protection, with the notice when it is protected.
    int AlbumPruefen(const TAlbumDateien& album, TArbeitsbereich* offen = nullptr);

    // ---- Full-text index -------------------------------------------------------
    // Opens the album's full-text index, or builds it from all records when
    // its file is missing, and brings an index behind its album in step: the
    // records beyond its count get their entries (as the scan adds them), and
    // so do the records whose entries were marked for later (FtsSchreiben);
    // an index with more entries than the album has records is built anew. A
    // read-only album builds and adds nothing (without an index file its
    // index stays closed); an index that is unusable stays so (the search
    // says so, the rebuild command makes it again). The record buffer is
    // made for the table's records first. True when the index was built.
    // Raises EVolltextAufbau when a build failed. `neu`: a writable album's
    // index is built anew whatever it holds (after its records were
    // renumbered).
    bool FtsOeffnen(const QString& logPrefix, bool neu = false);
    // True when the album is read-only and has no usable full-text index:
    // it cannot get one, so a full-text search is not possible.
    bool VolltextFehlt();
    // Builds the full-text index anew from all records under the progress
    // window (Esc stops it) and opens it. The file stays the same file:
    // another program that has it open keeps its handle, searches the old
    // entries meanwhile and sees the new ones when the build is put in
    // place, at its end, as one change; then the entries marked for later
    // meanwhile are put from their records. When the build cannot be done
    // (another program writes the index past the wait, Esc, a record that
    // cannot be read, a write error, a read-only album) it raises
    // EVolltextAufbau: the old entries stay and the index is open again.
    void FtsAufbauen(const QString& logPrefix);
    // After records were appended to the open table in one go (it held
    // `bisher` before): their entries are added to the album's full-text
    // index when it holds no entries beyond the records before them, else
    // (or when it is unusable) the index is built anew. An album without an
    // index file, and a read-only album, are left so (an index is built when
    // a writable album is opened). What cannot be done now is logged and
    // left to the next open. The index is closed after.
    void FtsNachtragen(uint32_t bisher, const QString& logPrefix);
    // The last handle the full-text index answered to an open.
    int FtsHandle() const { return ftsHandle_; }
    // The records whose full-text entries are not their texts as they are
    // now: their writes were left for later (marked beside the index,
    // FtsSchreiben) and not put since. Every other entry holds its record's
    // text as last written. In ascending order; false when the marks could
    // not be read.
    bool FtsVorgemerkte(std::vector<int>& saetze) const;
    // The current record's image, kept in the record buffer.
    QByteArray FtsSatzBild();
    // The record image the record buffer holds (as a copy filled it).
    QByteArray FtsPufferBild() const;
    // Writes a record image into the full-text index as the entry of record
    // `satz` (without it: the current record). Records before it that have
    // no entry yet (another program's, or one left while another program
    // kept the index) get theirs first, so every entry has its record's
    // number. 0 after a replace, the entry's number after an add, negative
    // when it failed: kFtsErrBusy (-10) when another program keeps the index
    // (a rebuild) past the wait or the user stopped the wait;
    // kFtsSatzNichtLesbar when a record before it could not be read; else
    // the engine's answer. An entry that failed busy, on a write error or
    // for a record not read is marked beside the index (TFts::MarkPending):
    // whichever program writes the index next, ends a build of it or opens
    // it puts it from its record then. A write that went in puts the entries
    // marked so far.
    int FtsSchreiben(const QByteArray& bild);
    int FtsSchreiben(const QByteArray& bild, uint32_t satz);
    // The full-text entry of record `satz` put now from the record as the
    // table holds it (read by number on the engine's area, whatever order,
    // filter or scope the view has; a deleted record's entry is found by no
    // word), as FtsSchreiben puts it, marks for later included: for a record
    // written past the dataset, whose save ran no full-text step. The view's
    // record stays where it is. Answers as FtsSchreiben.
    int FtsSatzSchreiben(uint32_t satz);
    static constexpr int kFtsSatzNichtLesbar = -20;
    // The put of TVolltextPflege (volltext_pflege.h, the way every writer
    // of records keeps their entries): the entries of `saetze` (ascending)
    // put from their records as the table holds them now, read by number,
    // with the entries missing before them, in one change of the index
    // that is on the disk when it returns; then the entries marked for
    // later that any program may put. 0, or as FtsSchreiben answers
    // (kFtsSatzNichtLesbar with the engine's reason in `grund`); nothing is
    // marked here.
    int FtsEintraegeSchreiben(const std::vector<uint32_t>& saetze, QString& grund);
    // The album keeps full-text entries: an area with an index, a writable
    // album, its full-text file there.
    bool FtsGepflegt() const;

    // The program's services the area works with.
    TProgrammDienste& Dienste() const { return umgebung_; }

protected:
    TProgrammDienste& Umgebung() const { return umgebung_; }

private:
    // Opens the existing full-text index file (for reading only when the
    // album is read-only).
    void FtsDateiOeffnen();
    // FtsSchreiben without the marks for later.
    int FtsEintragSchreiben(const QByteArray& bild, uint32_t satz);
    // FtsEintraegeSchreiben without the entries marked for later.
    int FtsEintraegeSetzen(const std::vector<uint32_t>& saetze, QString& grund);
    // Marks record `satz` beside the index: its entry is put later (a mark
    // that cannot be written is logged).
    void FtsVormerken(uint32_t satz);
    // Puts the entries marked for later from their records as they are now
    // and drops those marks. Empty when all went in (or none was marked),
    // else why not; the marks then stay. `fehler`: the answer of the marks
    // file when it could not be read or dropped.
    QString FtsVorgemerkteEintragen(int* fehler = nullptr);
    // FtsVorgemerkteEintragen; what could not be put is logged with
    // `logPrefix`; marks that cannot be read at all (their file's name
    // holds no regular file) are also told to the user.
    void FtsVorgemerkteNachtragen(const QString& logPrefix);
    // Brings the open index in step with the album (see FtsOeffnen); true
    // when it was built anew.
    bool FtsAbgleichen(const QString& logPrefix);
    // Opens the area's album exclusively without its index on the table of
    // `halter`: true when it is held so (that table stays open); else false,
    // with the busy message in `belegt` when another program uses it.
    bool AlleinHalten(TArbeitsbereich& halter, QString& belegt);
    // Stores the entries of the records from `ab` on, by record number,
    // under the progress window; Esc stops it. Empty when all went in, else
    // why it stopped (logged with `logPrefix`).
    QString FtsEintragen(uint32_t ab, const QString& logPrefix);
    // Reads record `satz` by number on the engine's area into `puffer` and
    // stores its entry (a deleted record's holds no text): the index's
    // answer, or kFtsSatzNichtLesbar with the engine's reason in `grund`.
    int FtsSatzEintragen(uint32_t satz, std::vector<char>& puffer, QString& grund);
    // Reads record `satz` by number on the engine's area into `puffer`: its
    // image for the index in `bild` (empty for a deleted record), or false
    // with the engine's reason in `grund`.
    bool FtsSatzLesen(uint32_t satz, std::vector<char>& puffer, QByteArray& bild, QString& grund);

    TdkTable* tabelle_;
    TDbe* dbe_;
    TDataSource* quelle_;
    TFts* fts_;
    TProgrammDienste& umgebung_;
    TAlbumDateien dateien_;
    bool nurLesen_ = false;
    int sortierung_ = 0;
    TStringList tags_;
    std::vector<char> ftsPuffer_;
    int ftsHandle_ = 0;
};

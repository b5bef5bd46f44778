#pragma once
// The one way every command reaches a user's picture files: intake copies,
// copy and move, delete with picture, rename, the maintenance of missing and
// moved pictures and the exports. It keeps the rules that protect a picture
// archive in one place:
//
// - An entry's file counts only on the entry's own medium: the volume id
//   stored with the entry (LABELKENNU) is compared with the medium now at
//   the drive letter (camera cards all hold IMG_0001.JPG).
// - Two paths are the same file when device and inode agree, whatever the
//   text ("…\bilder\.", a symlinked folder, a drive letter against its
//   Linux path).
// - A move copies, reads the copy back, stores the entry and only then
//   deletes the source, and deletes it only when a verified copy exists
//   that is a different file.
// - A file counts as missing only on "no such file" with its folder still
//   listable; any other error (a pulled medium, no permission) is unknown.
// - Export targets are built from a cleaned last path component and never
//   leave their folder.
//
// Every file operation goes through one seam (TBildDateiHaken), so tests can
// fail the N-th operation, pull a medium mid-run or answer EIO or EACCES.
// Paths are Windows-form paths over the drive map (Linux paths starting
// with "/" are taken as they are).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

enum class TBildDateiOp { Pruefen, Oeffnen, Lesen, Schreiben, Sync, Umbenennen, Loeschen, Auflisten };

// Asked before every file operation of the service with the operation and
// its Linux path: 0 lets it go on, an errno value makes it fail with that
// error without touching the file. Empty (the default): nothing fails.
using TBildDateiHaken = std::function<int(TBildDateiOp op, const QString& linuxPfad)>;
void BildDateiHakenSetzen(TBildDateiHaken haken);

// The result of an operation: Ok, or why not.
struct TDateiErgebnis {
    bool Ok = false;
    QString Grund;  // German, for messages and the log; empty when Ok
    explicit operator bool() const { return Ok; }
};

// ---- finding out --------------------------------------------------------------

enum class TDateiZustand {
    Da,      // a plain file
    Fehlt,   // "no such file" and its folder can be listed
    Unklar,  // anything else: unknown drive, unlistable folder, I/O or permission error
};

struct TDateiInfo {
    TDateiZustand Zustand = TDateiZustand::Unklar;
    int Fehler = 0;  // errno of the failed test
    int64_t Groesse = -1;
    int64_t Geaendert = 0;  // modification time, seconds since 1970
    uint64_t Geraet = 0;
    uint64_t Knoten = 0;
    bool NurLesen = false;  // the owner may not write it (made read-only)
};

TDateiInfo BildDateiPruefen(const QString& pfad);

// The names in a folder (every kind of entry but "." and ".."), in the
// order the folder gives them, and in `linuxOrdner` its Linux path; the
// seam is asked first (Auflisten, with the folder's path).
TDateiErgebnis BildOrdnerNamen(const QString& ordner, QStringList& namen, QString* linuxOrdner = nullptr);

// True when both paths name one existing file or folder (device and inode).
bool GleicheDatei(const QString& a, const QString& b);

// Whether the file can be opened for reading; the reason when not.
TDateiErgebnis BildLesbar(const QString& pfad);

// True when both files can be read to their end and hold the same bytes.
bool GleicherInhalt(const QString& a, const QString& b);

// ---- the entry's medium -----------------------------------------------------------

enum class TMediumStand {
    Passt,        // the medium at the letter is the entry's
    Anderes,      // another medium holds the letter
    Fehlt,        // no medium at the letter (unknown drive, empty drive)
    OhneKennung,  // the entry stores no medium id
};

// Compares the entry's medium id (LABELKENNU) with the medium now at the
// drive letter of its path.
TMediumStand MediumPruefen(const QString& pfad, const QString& kennung);

// True when a command must refuse the entry's picture: another medium or
// none is at the drive letter (Anderes, Fehlt). An entry that stores no
// medium id is not refused.
bool MediumNichtImLaufwerk(const QString& pfad, const QString& kennung);

// The medium of an entry whose picture went from `alterPfad` to
// `neuerPfad`. On the same medium (the same id at both drive letters) the
// entry keeps its medium fields: LABEL is the name the user gave the medium.
// On another medium both follow the picture: the id (qktGetVolumeId) and
// the name as the album names a medium it learns of, its volume label, else
// its serial as text (qktGetVolumeLabel). A medium that cannot be asked
// gives an empty id and no name (the caller then keeps LABEL).
struct TNeuesMedium {
    bool Anderes = false;
    QString Kennung;  // for LABELKENNU
    QString Label;    // for LABEL
};
TNeuesMedium MediumDerKopie(const QString& alterPfad, const QString& neuerPfad);

// "Der Datenträger "LABEL" (kennung) ist nicht im Laufwerk X: ..." for a
// refusal that names the medium expected.
QString MediumFehltText(const QString& pfad, const QString& label, const QString& kennung);

// ---- changing -----------------------------------------------------------------------

class TBildKopienSync;

// How BildKopieren copies; the defaults are what every copy a later step
// relies on needs (a move deletes its source on the strength of the copy).
struct TKopierWeise {
    // An existing target is replaced (never a read-only or hard-linked one).
    bool Ersetzen = false;
    // The copy is read back and compared with the source. Without, the copy
    // holds every byte the source had when its end was read: a source cut
    // short or grown meanwhile fails the copy.
    bool Nachlesen = true;
    // Null: the copy is synced before it takes its name, and its folder
    // after. Else the copy takes its name unsynced and joins this batch,
    // which a caller that puts many copies into one folder made before the
    // first and syncs after the last, before anything that points at them
    // is written.
    TBildKopienSync* Gemeinsam = nullptr;
};

// Copies quelle onto ziel: written beside the target under a temporary
// name nobody can guess (a safe write, platform/core/safe_file.h), synced,
// put in place, then read back and compared with the source. An existing
// target is replaced only when ersetzen is set, and never when the user
// made it read-only or it has further hard links (its other names would
// keep the old picture). Refused when both name the same file, and when
// the target is a symbolic link. A failure leaves no
// partial target and an existing target as it was.
TDateiErgebnis BildKopieren(const QString& quelle, const QString& ziel, bool ersetzen);
TDateiErgebnis BildKopieren(const QString& quelle, const QString& ziel, const TKopierWeise& weise);

// Copies into one folder made durable together (TKopierWeise::Gemeinsam):
// made before the first copy is written, synced once after the last
// (TSyncBatch: one sync of the file system where that reaches the medium,
// else each copy, then the folder). The seam is asked once (Sync, with the
// folder's path).
class TBildKopienSync {
public:
    explicit TBildKopienSync(const QString& ordner);
    ~TBildKopienSync();
    TBildKopienSync(const TBildKopienSync&) = delete;
    TBildKopienSync& operator=(const TBildKopienSync&) = delete;

    // Copies that joined since the last Syncen.
    int Anzahl() const;
    // Makes the copies that joined durable. A failure fails them all: none
    // of them may be pointed at (the reason says why).
    TDateiErgebnis Syncen();

private:
    friend TDateiErgebnis BildKopieren(const QString&, const QString&, const TKopierWeise&);
    void Dazu(const QString& linuxDatei);
    struct TInnen;
    std::unique_ptr<TInnen> innen_;
};

// The names in one folder that a command fills with pictures or renames
// pictures in: read once (the seam is asked: Auflisten) when the command
// first needs the folder, then kept up to date by the command itself. A
// new name's path then needs no look at the folder (resolving a name that
// is not there yet reads the whole folder for a match in another letter
// case), and the next free number counts on from the names read; a folder
// of thousands of pictures read once per picture made such a command grow
// with the square of its pictures. A name that is there in another letter
// case is that file, as the path resolution finds it. A file that appears
// meanwhile under a name the command gives is never written over: the
// rename or copy that meets it fails (EEXIST), and the command takes the
// next name.
//
// The folder's batch (Sync) is made with the object, before the command
// writes into the folder: copies join it (TKopierWeise::Gemeinsam), and it
// makes the command's copies and renames durable together before anything
// that names them is written.
class TOrdnerNamen {
public:
    // Reads the folder (Windows form, or a Linux path).
    explicit TOrdnerNamen(const QString& ordner);
    ~TOrdnerNamen();
    TOrdnerNamen(const TOrdnerNamen&) = delete;
    TOrdnerNamen& operator=(const TOrdnerNamen&) = delete;

    // Whether the folder could be read (and why not).
    const TDateiErgebnis& Gelesen() const { return gelesen_; }
    TBildKopienSync& Sync() { return *sync_; }

    // The name in the folder that `name` meets: itself, else one that
    // differs only in letter case (of several, the first in code order, as
    // the path resolution takes it); empty when none.
    QString Vorhanden(const QString& name) const;
    // The Linux path that `name` is written to in the folder, taken from
    // now on (a name there in another letter case is that file); empty
    // when the folder could not be read.
    QString Belegen(const QString& name);
    // The highest first number (NummerImNamen) of the names that match
    // `maske` ("*.JPG", any letter case), plus 1: NaechsteFreieNummer of
    // the folder as the command keeps it. It counts on from the names read
    // as the command takes names, and never goes back.
    int64_t NaechsteNummer(const QString& maske);
    // The number a clashing name `name` + "_" + N gets (the naming rules of
    // the copy dialog): 1 + the highest number after the first "_" of the
    // names in the folder that begin with `name` + "_" (any letter case);
    // with `nurEinUnterstrich`, only names with exactly one "_", a digit
    // after it. Counted on from the names read as the command takes names,
    // so a clash costs no look at the folder.
    int64_t NaechsteNummerUnterstrich(const QString& name, bool nurEinUnterstrich);
    // A name the command took that holds no file after all (a copy that
    // failed, a copy deleted again).
    void Freigeben(const QString& name);
    // BildDateiPruefen of the file `name` of this folder (the name it
    // meets, in any letter case), without resolving its path again.
    TDateiInfo Pruefen(const QString& name) const;
    // Renames the file `altName` of this folder (the name it meets) to
    // `neuerName`, only where that name is free: not among the names kept
    // (in no letter case), and the kernel's rename replaces nothing. A name
    // found taken (`belegt` set) counts as taken from then on. The folder
    // is not synced here: the command syncs its renames together (Sync)
    // before it commits the entries that name them.
    TDateiErgebnis Umbenennen(const QString& altName, const QString& neuerName, bool* belegt = nullptr);

private:
    void Merken(const QString& name);

    TDateiErgebnis gelesen_;
    QString linux_;
    QSet<QString> namen_;
    // Per case-folded name: the name it meets, and how many names fold so.
    struct TGefaltet {
        QString Name;
        int Anzahl = 0;
    };
    QHash<QString, TGefaltet> gefaltet_;
    QHash<QString, int64_t> hoechste_;  // upper-cased mask -> highest number so far
    // Case-folded name before a "_" -> the highest numbers after the first
    // "_" of the names that begin so (all names, names with one "_"), made
    // at the first clash.
    struct TUnterstrich {
        int64_t alle = 0;
        int64_t einer = 0;
    };
    QHash<QString, TUnterstrich> unterstrich_;
    bool unterstrichGelesen_ = false;  // the names read are in unterstrich_
    void UnterstrichMerken(const QString& name);
    std::unique_ptr<TBildKopienSync> sync_;
};

// The folders of one command, each read once: the names of a folder
// (Windows form, any letter case) made at its first use.
class TOrdnerNamenListe {
public:
    TOrdnerNamen& Ordner(const QString& ordner);
    // Makes what the command wrote into each folder durable (each folder's
    // Sync); the first failure, after every folder was asked.
    TDateiErgebnis Syncen();

private:
    std::map<QString, std::unique_ptr<TOrdnerNamen>> ordner_;
};

// Moves a picture: BildKopieren, then eintragSpeichern (stores the entry's
// new path; false when it could not), then the source is deleted, and only
// when the target is a verified copy in a different file. When the entry
// cannot be stored, a copy this call made is removed and the source stays.
// A source that cannot be deleted after the entry was stored is reported
// (the picture then exists twice, none is lost).
TDateiErgebnis BildVerschieben(const QString& quelle, const QString& ziel, bool ersetzen,
                               const std::function<bool()>& eintragSpeichern);

// The last step of a move, after the entry was stored: deletes quelle only
// when ziel is a different file that holds the same bytes.
TDateiErgebnis QuelleNachKopieLoeschen(const QString& quelle, const QString& ziel);

// Deletes a picture file; a file that is already gone counts as deleted.
TDateiErgebnis BildLoeschen(const QString& pfad);

// Renames a picture; refused when the new name is taken by another file.
TDateiErgebnis BildUmbenennen(const QString& alt, const QString& neu);

// ---- export targets -------------------------------------------------------------------

// The last path component of a stored path ("\" and "/" both separate),
// without control characters and characters a file name cannot hold; empty
// when nothing usable is left ("..", ".").
QString BereinigterDateiname(const QString& pfad);

// ordner + the cleaned last component of name; empty when nothing usable is
// left or the result would lie outside ordner.
QString ZielImOrdner(const QString& ordner, const QString& name);

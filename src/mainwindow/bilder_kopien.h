#pragma once
// TBilderKopien: copying entries of the open album into a target album.
// It works over two work areas of the open album (offenes_album.h), the
// source (the open album) and the target (with its full-text index and
// record buffer), whose lifecycle is the open album's, and tells the album
// views through TAlbumAnsicht when the copy is over. It copies all shown
// entries into an album the user picks (walked in the album's walk frame,
// album/eintrags_lauf.h), single entries for the copy/move dialog, their
// long descriptions and thumbnails into the target's own memo file, and
// packs the target, its full-text entries following the new numbers.
//
// The program's services are TProgrammDienste; what it needs of the window
// beyond that goes through TBilderKopienUmgebung, so it also runs without a
// main window. Messages and questions go through the prompt service.

#include "album/eintrags_lauf.h"
#include "album/volltext_pflege.h"
#include "mainwindow/main_options.h"
#include "shared/picture_files.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class TAlbumAnsicht;
class TArbeitsbereich;
class TDbe;
class TdkTable;
class TOffenesAlbum;
class TProgrammDienste;

// What the copies need of the window beyond the open album, its views and
// the program's services.
class TBilderKopienUmgebung {
public:
    virtual ~TBilderKopienUmgebung() = default;
    // The file dialog for the target album, starting in `ordner` with
    // `vorschlag`; false when it was cancelled.
    virtual bool ZielDateiWaehlen(const QString& ordner, const QString& vorschlag, QString& gewaehlt) = 0;
    virtual const TProgrammOptionenStand& Optionen() const = 0;
};

class TBilderKopien {
public:
    TBilderKopien(TOffenesAlbum& album, TAlbumAnsicht& ansicht, TProgrammDienste& dienste,
                  TBilderKopienUmgebung& umgebung);
    TBilderKopien(const TBilderKopien&) = delete;
    TBilderKopien& operator=(const TBilderKopien&) = delete;

    // Asks for a target album and copies every shown entry of the open
    // album into it, each whole (record, long description, thumbnail,
    // full-text entry); the target is packed afterwards and its full-text
    // index follows, also when the copy stopped (Esc, a failure: one message
    // says how many entries were copied, where and why it stopped). Offers to
    // register the target afterwards.
    void SaetzeInNeuesFotoalbumKopieren();
    // Opens the album as target (after checking an existing one: a valid
    // album, not write-protected) with its full-text index.
    bool ZielAlbumOeffnen(const QString& ordner, const QString& name);
    // Copies the open album's current entry into the target with its memos
    // and full-text entry; a non-empty path becomes its PFAD (with
    // ZOOMFACTOR 0, the new drive's medium id in LABELKENNU and, on another
    // medium than the picture's before, its name in LABEL). False when
    // it could not be stored (the appended record is then marked deleted),
    // with why in *grund (naming the album at fault, and the engine's
    // reason), which is also logged. A full-text entry that did not go in
    // is logged and marked for later where it can be; *volltext says what
    // became of it, for the caller's message (nothing is shown here).
    // `satz`: the open album's record to copy (0: its current entry). In a
    // batch (StapelBeginnen) the target's records are committed and their
    // full-text entries put for many at once, and *volltext is not set: the
    // batch's end counts what did not go in.
    bool EintragKopieren(const QString& neuerPfad, QString* grund = nullptr, TVolltextStand* volltext = nullptr,
                         uint32_t satz = 0);
    // A batch of EintragKopieren (a run of the copy dialog over many
    // entries): StapelFestschreiben commits the target's records and puts
    // their full-text entries (false, why in `grund`, when the records could
    // not be committed); StapelEnde does the same for what is still open
    // and ends the batch, counting the entries that did not go in.
    void StapelBeginnen();
    bool StapelFestschreiben(QString& grund);
    void StapelEnde(TVolltextBilanz& volltext);
    // Packs the target album (exclusively, then opens it shared again).
    void ZielPacken();
    // Packs the target and rebuilds its full-text index when packing
    // renumbered the entries; the index is closed afterwards.
    void ZielPackenMitVolltext();
    // The same as a closing step of a run: nothing is shown but, with
    // `hinweis`, the pack's notice when it went through; a failure raises
    // with what failed (for the run's one message).
    void ZielPackenImLauf(bool hinweis);
    // The pack alone as a step of another command's run (the CD-R copy,
    // which makes the full-text index itself): packed as ZielPackenImLauf
    // packs, a failure raised with what failed, nothing shown. Its notice
    // (as the pack shows it when all messages are wanted, else empty) is
    // given back for the command's closing message.
    QString ZielPackenAlsSchritt();
    // The source's thumbnail into the target's current record; false when
    // the target refused it.
    bool VorschauBildKopieren();

private:
    // After a pack that changed the count: the target's full-text entries
    // follow the new numbers. The index is closed in the end.
    void VolltextNachPacken(uint32_t vorDemPacken);
    // Packs the target album: held exclusively for it, then opened shared
    // again. What failed, as the user is told it, in order (empty: packed);
    // no message of its own.
    QStringList ZielPackenLauf();
    // The packing of ZielPackenImLauf and ZielPackenAlsSchritt: a failure
    // raises with what failed; gives the count before the pack.
    uint32_t ZielPackenOderWerfen();
    // The timed notice after a pack, when all messages are wanted.
    void PackHinweis();
    // Its text, logged (empty when not all messages are wanted).
    QString PackNotiz();
    // One step of the copy of the shown entries: the source entry `satz`
    // (the engine's area of the open album stands on it) appended to the
    // target with its memos and full-text entry. A failure is kept in the
    // walk's record.
    TLaufSchritt KopierSchritt(uint32_t satz, const std::vector<std::pair<int, int>>& memoBereiche);
    // After the copy stopped or ran through: the target's writes committed,
    // the target packed, its full-text index one entry per record (built
    // anew when packing renumbered it or an entry was missed), then closed.
    // Each a closing step of the walk.
    void ZielAbschliessen(const QString& name);

    TOffenesAlbum& album_;
    TArbeitsbereich& quelle_;
    TArbeitsbereich& ziel_;
    TAlbumAnsicht& ansicht_;
    TProgrammDienste& dienste_;
    TBilderKopienUmgebung& umgebung_;
    // The walk over the open album's shown entries.
    TEintragsLauf lauf_;
    bool aktiv_ = false;  // a copy of the shown entries runs
    // The target's full-text index refused an entry of this copy.
    bool volltextLuecke_ = false;
    // The full-text entries of the records a copy writes into the target.
    std::optional<TVolltextPflege> zielVolltext_;
    // Where the memo references and the record end in a record image of the
    // open album.
    struct TSatzAufbau {
        std::vector<std::pair<int, int>> Memos;
        size_t Groesse = 0;
    };
    TSatzAufbau SatzAufbau();
    // The medium fields of an entry copied from `alterPfad` to `neuerPfad`:
    // the id of the new path's drive, and whether it is another medium
    // (then its name too).
    struct TZielMedium {
        QString Kennung;
        TNeuesMedium Neu;
    };
    TZielMedium ZielMedium(const QString& alterPfad, const QString& neuerPfad);
    // A batch of EintragKopieren: the record layout read once, the media of
    // its drives asked once.
    struct TStapel {
        TSatzAufbau Aufbau;
        QHash<QString, TZielMedium> Medien;
    };
    std::optional<TStapel> stapel_;
};

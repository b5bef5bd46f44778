#pragma once
// The CD-R preparation (TCDRForm): a two-page wizard, "Was kopieren" and
// "Wohin kopieren", that assembles under one target folder the tree the
// user burns as the root of a CD-R: the manager table and the setup table
// with their side files, and per chosen album its file set under
// "Data\Database\<album>\" (entries thinned to the chosen marks, picture
// paths rewritten to the medium, its full-text index made anew from them)
// and its pictures under "Data\Pics\<album>\", and with the program ticked
// the running program with its start script under "Programm\"
// (cdr_programm.h).
//
// Finishing the wizard runs the copy. A tree left by an earlier run can be
// cleared first: only what that run listed in its content file is removed,
// never anything else in the target folder. Sizes are 64-bit; pictures of
// one album with the same file name get numbered names instead of
// overwriting each other; a picture's name in the tree is the cleaned last
// part of its stored path and never leaves the album's pictures folder.

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "album/eintrags_lauf.h"

#include "platform/ui/buttons.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"

class TAlbumManagerUmgebung;
class TOffenesAlbum;
struct TWiederOeffnung;
class TProgrammDienste;
class TAssistent;
class TAGroupBox;
class TABox;
class TDbe;
class TQKINI;
class TswSpinEdit;
struct TDateiErgebnis;
class TBildKopienSync;

// The file that lists, one relative path a line, what a run wrote under
// the target folder.
inline constexpr char kCDRInhalt[] = "LUMADEX-CDR.LST";

class TCDRForm : public TForm {
public:
    TCDRForm(TComponent* AOwner, TOffenesAlbum& album, TProgrammDienste& dienste, TAlbumManagerUmgebung& umgebung);
    ~TCDRForm() override;

    TAssistent* Assistent1;
    TAGroupBox* AGroupBox1;
    TAGroupBox* AGroupBox2;
    TABox* StatusBox;
    TCheckBox* CheckBoxBenutzerMarkierteSaetze;
    TCheckBox* CheckBoxCDRMarkierteSaetze;
    TCheckBox* CheckBoxInternetMarkierteSaetze;
    TCheckBox* CheckBoxAlleSaetze;
    TCheckBox* CheckBoxNurMarkierteDatenbanken;
    TCheckBox* CheckBoxMitLumadex;
    TCheckBox* CheckBoxAutorun;
    TCheckBox* CheckBox1;
    TEdit* EditCDRDir;
    TBitBtn* SpeedButton16;  // "Durchsuchen"
    TEdit* EditZielGroesse;
    TswSpinEdit* SpinEditCDRGroesse;
    TBitBtn* BitBtnKalkulieren;
    TPanel* PanelSumme;
    TPanel* PanelMeldung;
    // Under PanelMeldung's text while a run goes on: where the run stands,
    // written by Status after each entry.
    TLabel* LabelStand;
    TQKINI* QKINICDR;

    // ---- Events ----
    void FormShow();
    void FormClose();
    void EditZielGroesseChange();
    // False when the folder was refused (the focus goes back).
    bool EditCDRDirExit();
    void SpeedButton16Click();
    void BitBtnKalkulierenClick();
    // The copy run when the wizard finishes (ToPage -1); the result lets
    // the wizard close.
    bool Assistent1CanPageChange(int FromPage, int& ToPage);

    // A copy run or the size reckoning goes on: it lets events through, and
    // nothing of the wizard that starts, restarts, changes its page or
    // resets the run's state acts until it is over (every such control and
    // key passes here). Esc still stops the run.
    bool LaufSperrt() const { return laeuft_; }

    // ---- Work ----
    // The totals in PanelSumme and, while a run goes on, where it stands in
    // LabelStand; events go through (the form paints them). LabelStand
    // follows at most ten times a second (a paint per entry would cost more
    // than many a picture's copy), `sofort` shows the stand at once.
    void Status(bool sofort = false);
    // The sizes of the chosen albums' files and pictures; an album that is
    // open is closed for it and, with `wiederOeffnen`, opened again at the
    // end (a run keeps it closed until its copy is done).
    void BilderDatenKalkulieren(bool wiederOeffnen = true);
    bool ErzeugeZielStruktur();
    void KopiereProgramm();
    // The albums' pictures and file sets into the tree; false when a walk
    // stopped (its one message was shown).
    bool BilderdatenKopieren();
    int SetupEintraegeAnpassen(const QString& suchFeld, const QString& suchWert, const QString& wertFeld,
                               const QString& wert);
    // True when the entry the engine's selected area (the third work
    // area) stands on is selected by the mark boxes.
    bool EintragGewaehlt() const;

    // Running totals of one run.
    int64_t GesamtBytes = 0;
    int64_t LetzteGroesse = 0;
    int Eintraege = 0;
    bool WarnungGezeigt = false;
    // Same-name pictures met in the last album copied.
    int Namensgleiche = 0;
    // A copy into the tree failed in this run (reported once). A picture
    // that cannot be copied (or whose stored path leaves no usable name) is
    // skipped: its entry is left off the medium's album, its path listed
    // here and named in the closing messages; the album goes on.
    bool KopierFehler = false;
    // Pictures copied into the tree in this run.
    int KopierteBilder = 0;
    QStringList UebersprungeneBilder;

private:
    QString Wurzel() const;
    bool BildergroessenAddieren(const QString& album);
    // The walks over an album's entries in the target work area (through
    // the frames lauf_ and duennLauf_): the copy of the chosen entries'
    // pictures, the file set's copy and its thinning. Each gives how its
    // walk ended.
    TLaufEnde BilderKopieren(const QString& album, const QString& bilderOrdner, QHash<uint32_t, QString>& kopien);
    TLaufEnde AlbumKopieren(const QString& album, const QString& datenbankOrdner,
                            const QHash<uint32_t, QString>& kopien, const QString& bilderOrdner);
    TLaufEnde SaetzeAusZielDBFLoeschenOderPfadErneuern(const QString& datenbankOrdner, const QString& datei,
                                                      const QString& bilderOrdner,
                                                      const QHash<uint32_t, QString>& kopien);
    // Copies a file into the tree and lists it in the content file.
    bool Kopieren(const QString& quelle, const QString& ziel);
    // The same for an entry's picture, as the copy component copies it (no
    // read-back; the album's pictures are synced together after the last,
    // through bildSync_);
    // `quelleLinux` and `zielLinux` are the Linux paths when the caller
    // resolved them already.
    bool BildInBaumKopieren(const QString& quelle, const QString& quelleLinux, const QString& ziel,
                            const QString& zielLinux);
    // A copy's result: listed when it went through, else logged and, once
    // per run, told.
    bool KopieMerken(const TDateiErgebnis& kopie, const QString& quelle, const QString& ziel);
    // Lists a path below the root (relative to it) in the content file, once
    // whatever its letter case.
    void InhaltMerken(const QString& relativ);
    void Ueberspringen(const QString& pfad);
    // The running program with the libraries and Qt plugins a desktop does
    // not have, and its start script, into the tree's program folder.
    void KopiereProgrammDateien();
    int64_t ProgrammDateienGroesse() const;
    // Removes what the content file of an earlier run lists; false when
    // something listed could not be removed.
    bool AltenInhaltLoeschen();
    void InhaltSchreiben();
    // Opens the album the run closed again (TOffenesAlbum::WiederOeffnen).
    // Another program may have taken it for itself meanwhile (it packs it,
    // say): then it stays closed, no box of the engine comes, and the
    // outcome is for the run's message.
    TWiederOeffnung AlbumWiederOeffnen();
    // The same where no run's message follows: what it found is its own
    // message.
    void AlbumWiederOeffnenOderMelden();
    void IniLesen();
    void IniSchreiben();
    // The notices of the run's steps (the pack of each album on the
    // medium), taken into the run's closing message: given back as
    // sentences and forgotten.
    QString SchrittNotizenNehmen();
    TOffenesAlbum& album_;
    TProgrammDienste& dienste_;
    TAlbumManagerUmgebung& u_;
    // The open album was closed for the run and is to be opened again.
    bool albumGeschlossen_ = false;
    bool laeuft_ = false;  // see LaufSperrt
    QStringList schrittNotizen_;  // see SchrittNotizenNehmen
    // Where the running walk stands, for LabelStand (empty: the totals).
    QString stand_;
    QElapsedTimer standUhr_;  // since LabelStand was last written
    QStringList inhalt_;  // relative paths written in this run
    QSet<QString> inhaltGefaltet_;  // the same, case-folded
    TEintragsLauf* lauf_ = nullptr;      // the picture walk of the running copy
    TEintragsLauf* duennLauf_ = nullptr;  // the thinning walk of the running copy
    TBildKopienSync* bildSync_ = nullptr;  // the pictures of the album being copied
};

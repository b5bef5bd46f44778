#pragma once
// TBilderKopierenForm "Bilder Kopieren/Verschieben": copies or moves, for the
// current entry or for all entries the main window shows, the picture files
// into a target folder and/or the entries into a target album (made when it
// does not exist, packed afterwards, registered on request).
// TGleichnamigesBildForm "Gleichnamiges Bild gefunden" settles each clash
// with a picture of the same name in the target folder.
//
// The order keeps every picture and entry: a picture file is copied and
// compared with its source before its entry is written into the target; a
// move deletes the source entry only after its copy is stored and the
// source file only after that. A failure leaves the source as it was, ends
// the run with its message and is counted in the closing message; a picture
// that cannot be handled (its copy would land on itself, a name the album
// cannot hold, a write-protected source of a move) is skipped and counted.
// A picture whose folder is the target folder under another name (a link,
// a drive letter for the same folder) is skipped too, and so is one whose
// entry names another medium than the one now in its drive.
//
// A run over all shown entries that copies (not moves) writes its pictures
// into the target folder unsynced, reading that folder once, and makes them
// durable together before the target album names them: at the end of each
// batch of the walk the pictures are synced, then the batch's entries go
// into the target (its records and full-text entries committed for the
// batch). A failed sync leaves their entries off the target and takes the
// new copies away again.
//
// The run over all shown entries walks exactly the rows the grid shows, in
// its order (TEintragsLauf). Its closing steps (the filter lifted, the
// target album packed with its full-text entries, the open album's
// full-text index) run on every way out, and a run that stopped says once
// where, how many entries and pictures it copied or moved and why.

#include "album/eintrags_lauf.h"
#include "album/volltext_pflege.h"
#include "platform/ui/forms.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class TAlbumDialogHauptfenster;
class TOrdnerNamen;
struct TKopierWeise;
class TBitBtn;
class TCheckBox;
class TDirectoryListBox;
class TDriveComboBox;
class TEdit;
class TGroupBox;
class TImage;
class TLabel;
class TListBox;
class TOffenesAlbum;
class TPanel;
class TProgrammDienste;
class TQKINI;
class TRadioButton;
class TStatus4Frm;

// The state the two dialogs share across runs: the clash answers.
struct TKopierClashStatus {
    bool FuerAlle = false;       // "Antwort gilt auch für alle nachfolgenden Bilderdateien"
    bool AutoRename = false;     // "Automatisch umbennen"
    bool JaGegeben = false;
    bool NeinGegeben = false;
};
extern TKopierClashStatus KopierClash;

class TGleichnamigesBildForm : public TForm {
public:
    // iniDatei: the main window's ini file.
    TGleichnamigesBildForm(TComponent* AOwner, const QString& iniDatei);
    ~TGleichnamigesBildForm() override;

    TLabel* LabelFrage1;
    TLabel* LabelFrage2;
    TLabel* LabelFrage3;
    TLabel* LabelFileNameVorhanden;
    TLabel* LabelFileDatumVorhanden;
    TLabel* LabelFileGroesseVorhanden;
    TImage* ImageWindowVorhanden;
    TLabel* LabelFileNameNeu;
    TLabel* LabelFileDatumNeu;
    TLabel* LabelFileGroesseNeu;
    TImage* ImageWindowNeu;
    TCheckBox* CheckBoxAutomatischRenamen;
    TCheckBox* CheckBoxGiltFuerAlle;
    TBitBtn* BitBtn1;  // help
    TBitBtn* BitBtnJa;
    TBitBtn* BitBtnNein;
    TBitBtn* BitBtnAbbruch;
    TQKINI* QKINI1;

    // Shows the existing file (vorhanden) and the new one (neu).
    void Fuellen(const QString& vorhanden, const QString& neu);

    void FormClose(TObject* Sender, TCloseAction& Action);
    void QKINI1ReadINI(TObject* Sender);
    void QKINI1WriteINI(TObject* Sender);
    void BitBtn1Click(TObject* Sender);
    // Opens a help topic (the copy dialog hands its own on).
    std::function<void(const QString&)> Hilfe;
};

class TBilderKopierenForm : public TForm {
public:
    // album: the open album whose entries are copied or moved (its target
    // album of copies is opened through the main window's copy steps).
    TBilderKopierenForm(TComponent* AOwner, TAlbumDialogHauptfenster& hauptfenster, TOffenesAlbum& album,
                        TProgrammDienste& dienste);
    ~TBilderKopierenForm() override;

    TPanel* PanelMain;
    TGroupBox* GroupBoxOptionen;
    TGroupBox* GroupBoxWelcheKopierenVerschieben;
    TRadioButton* RadioButtonNurSelektiertenSatzKopierenVerschieben;
    TRadioButton* RadioButtonAlleSaetzeKopierenVerschieben;
    TGroupBox* GroupBoxWieKopierenVerschieben;
    TRadioButton* RadioButtonKopieren;
    TRadioButton* RadioButtonVerschieben;
    TGroupBox* GroupBoxWasKopierenVerschieben;
    TRadioButton* RadioButtonNurBilderKopieren;
    TRadioButton* RadioButtonNurDatensaetzeKopieren;
    TRadioButton* RadioButtonBilderUndDatensaetzeKopieren;
    TCheckBox* CheckBoxJedesBildVorKopierenVerschiebenAnzeigen;
    TGroupBox* GroupBoxZielverzeichnis;
    TDriveComboBox* DriveComboBoxBilderKopierenZielLaufwerk;
    TDirectoryListBox* DirectoryListBoxBilderKopierenZielVerzeichnis;
    TEdit* EditZielDir;
    TPanel* PanelZielDBF;
    TLabel* LabelZielDBF;
    TEdit* EditZielDBFName;
    TListBox* FileListBox1;
    TImage* ImageWindow3;
    TBitBtn* BitBtnKopierenVerschieben;
    TBitBtn* BitBtnClose;
    TBitBtn* BitBtnHelp;
    TQKINI* QKINI1;

    // What the last run did.
    int BilderKopiert = 0;      // picture files copied (and compared)
    int EintraegeKopiert = 0;   // entries stored in the target album
    int Uebersprungen = 0;      // entries skipped (counted, logged)
    int Fehler = 0;             // failures (each reported)

    // The file copy of one picture, done as `weise` says (the picture-file
    // service's copy, BildKopieren; `ziel` may be the Linux path the run
    // resolved): true when a whole copy stands at the target. A copy that
    // raises counts as failed. A move deletes its source only after
    // checking the copy once more.
    std::function<bool(const QString& quelle, const QString& ziel, const TKopierWeise& weise)> DateiKopieren;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void QKINI1ReadINI(TObject* Sender);
    void QKINI1WriteINI(TObject* Sender);
    void BitBtnKopierenVerschiebenClick(TObject* Sender);
    void BitBtnCloseClick(TObject* Sender);
    void BitBtnHelpClick(TObject* Sender);
    void SetzeCaptions(int modus);  // 1 copy, 2 move
    void WasGeaendert();            // one of the "what" buttons was chosen
    void DirectoryListBoxBilderKopierenZielVerzeichnisChange(TObject* Sender);
    void EditZielDBFNameExit(TObject* Sender);
    void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void ImageWindow3Click(TObject* Sender);
    void PanelMainDblClick(TObject* Sender);
    void ZeigeVorschauBildAusBlob();

private:
    // What became of one entry: done (its picture and/or entry copied or
    // moved), skipped (counted and logged, or a No to a clash), stopped by a
    // failure (fehler_ says which), or the whole command ends at once (Abort
    // in the clash dialog).
    enum class TErgebnis { Erledigt, Uebersprungen, Fehler, Abbruch };
    // The failure that stopped the last entry: the message that names it
    // (a file that could not be copied, say), the reason, whether the open
    // album refused a write (the walk's account then tells it), whether
    // the entry was copied into the target all the same (a move whose
    // entry could not be deleted), and what became of a picture copy that
    // was kept (said after the reason).
    struct TFehler {
        QString Text;
        QString Grund;
        bool ImAlbum = false;
        bool NurKopiert = false;
        QString Nachsatz;
    };
    bool EintraegeMit() const;
    bool BilderMit() const;
    // Copies or moves an entry: the album's current entry (the dataset's),
    // or in a run over all shown entries (`satz` not 0) the walk's entry
    // `satz`.
    TErgebnis Bearbeiten(uint32_t satz, const QString& zielOrdner);
    // Whether a file of the destination's name is in the target folder (a
    // collecting run asks the folder's names it keeps).
    bool ZielDa(const QString& ziel) const;
    // Settles a clash at the destination, which a rename changes; false
    // when the entry is not copied (abbruch: the whole command ends).
    bool ClashKlaeren(bool alle, const QString& quelle, QString& ziel, bool& abbruch);
    // Copies one picture to `ziel` (written to `zielPfad`) as `weise` says;
    // a failure is counted, logged and kept in fehler_.
    bool Kopieren(const QString& quelle, const QString& ziel, const QString& zielPfad, const TKopierWeise& weise);
    // Writes the album's current entry on its engine area (committed at
    // once with `festschreiben`, else by the walk); a refusal is kept in
    // fehler_.
    bool ImAlbumSchreiben(const std::function<bool()>& schreiben, bool festschreiben);
    // A move of the picture only: the album's current entry follows its
    // picture from `quelle` to `ziel` in one record write, committed at once
    // with `festschreiben`, and its full-text entry follows the record. On
    // the same medium only PFAD changes: LABEL is the name the user gave
    // the medium. Onto another medium LABELKENNU becomes the new medium's
    // id, and LABEL its name (MediumDerKopie: its volume label, else its
    // serial as text). False when it could not: the reason in fehler_, and
    // fehler_.Nachsatz set when the entry may name the copy all the same
    // (the copy is then kept).
    bool EintragFolgtBild(const QString& quelle, const QString& ziel, const QByteArray& zielBytes, bool festschreiben);
    // An entry skipped: counted and logged.
    void Ueberspringen(const QString& grund);
    void AlleBearbeiten(const QString& zielOrdner);
    // The step of the run over all shown entries on the album's current
    // entry, the `zaehler`-th of the run.
    TLaufSchritt EintragImLauf(const QString& zielOrdner, TStatus4Frm& status, int zaehler);
    // The one message of a run that a failure stopped.
    void LaufFehlerMelden(const QString& name);
    // What a run did: pictures and entries copied or moved, skipped, failed.
    QString Bilanz() const;
    void ZielDateienZeigen();
    TAlbumDialogHauptfenster& haupt_;
    TOffenesAlbum& album_;
    TProgrammDienste& dienste_;
    TEintragsLauf lauf_;
    TFehler fehler_;
    // The run over all shown entries: the entries it moved out of the album,
    // Abort in the clash dialog, the entry it failed at and its picture (as
    // the entry named it when its step began), by which the run's message
    // names it.
    struct TLaufStand {
        std::set<uint32_t> Entfernt;
        bool Abbruch = false;
        uint32_t FehlerSatz = 0;
        QString FehlerBild;
    } stand_;
    int bilderVerschoben_ = 0;  // pictures moved: copied, and their source deleted
    // The full-text entries of the run that did not go in (of the moved
    // entries, or of the entries copied into the target).
    TVolltextBilanz volltext_;
    bool laeuft_ = false;

    // A run over all shown entries that copies collects: its pictures are
    // written into the target folder (whose names it reads once) unsynced,
    // and the entries of the batch are written into the target after the
    // pictures were synced (KopienFestschreiben, before each commit of the
    // walk). Each entry done in the batch, with its copy (empty: entries
    // only), whether that replaced a file of the name, and the walk's
    // account before it.
    struct TOffeneKopie {
        uint32_t Satz = 0;
        QString Bild;
        QString Ziel;
        bool ZielVorher = false;
        uint32_t Besucht = 0;
        uint32_t Geaendert = 0;
    };
    bool sammeln_ = false;
    std::unique_ptr<TOrdnerNamen> zielNamen_;
    std::vector<TOffeneKopie> offen_;
    // The batch's pictures synced, then its entries into the target; false
    // (kept for the run's message, the account where it stopped) when the
    // sync or an entry failed.
    bool KopienFestschreiben(const QString& zielOrdner);
    // The copies of `kopien` from `ab` on, which no entry names: those that
    // took a free name are deleted again.
    void KopienVerwerfen(const std::vector<TOffeneKopie>& kopien, size_t ab);
    // The run's failure: kept for its message, or, when a failure stopped
    // the run before, said after it. `bild`: the picture of the entry `satz`.
    void LaufFehler(const QString& text, const QString& grund, uint32_t satz, const QString& bild);
};

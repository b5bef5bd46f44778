#pragma once
// TBilderLoeschenForm "Bilder / Einträge löschen": deletes the current entry
// or all entries the main window shows from the open album, with or
// without the picture files they name. A deleted entry is marked deleted and
// leaves the album's tags; it leaves the file when the album is packed.
// Esc between entries (here or in the viewer's short-description window)
// ends a run; what was deleted so far stays deleted.
//
// With the pictures, an entry is handled only when its medium is the one in
// the drive (another card may hold a file of the same name): otherwise it
// is refused, counted and logged. The entry is deleted before its file, so
// a file never goes while its entry stays.
//
// The run over all shown entries walks exactly the rows the grid shows, in
// its order (TEintragsLauf): a deleted entry is never asked about, and its
// picture is never deleted. Its closing steps (controls, second view, the
// filter lifted, the count) run on every way out, and a run that stopped
// says once where, how many entries and pictures it deleted and why.

#include "album/eintrags_lauf.h"
#include "platform/ui/forms.h"

class TAlbumDialogHauptfenster;
class TBitBtn;
class TCheckBox;
class TGroupBox;
class TImage;
class TOffenesAlbum;
class TPanel;
class TProgrammDienste;
class TQKINI;
class TRadioButton;

class TBilderLoeschenForm : public TForm {
public:
    // album: the open album whose entries are deleted.
    TBilderLoeschenForm(TComponent* AOwner, TAlbumDialogHauptfenster& hauptfenster, TOffenesAlbum& album,
                        TProgrammDienste& dienste);
    ~TBilderLoeschenForm() override;

    TPanel* PanelMain;
    TGroupBox* GroupBoxWelche;
    TRadioButton* RadioButtonNurSelektiertenSatzLoeschen;
    TRadioButton* RadioButtonAlleSaetzeLoeschen;
    TGroupBox* GroupBoxOptionen;
    TCheckBox* CheckBoxBilderMitloeschen;
    TCheckBox* CheckBoxJedesBildVorLoeschenAnzeigen;
    TImage* ImageWindow3;
    TBitBtn* BitBtnDelete;
    TBitBtn* BitBtnClose;
    TBitBtn* BitBtnHelp;
    TQKINI* QKINI1;

    // Entries deleted by the last run, picture files deleted, and picture
    // files that could not be deleted (each was reported).
    int Geloescht = 0;
    int BilderGeloescht = 0;
    int DateiFehler = 0;
    // Entries kept because their medium was not in the drive.
    int MediumFehlt = 0;
    // The run over all shown entries read the view again itself (the filter
    // lifted, the count and the thumbnail shown), also when it stopped.
    bool AnsichtGelesen = false;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void QKINI1ReadINI(TObject* Sender);
    void QKINI1WriteINI(TObject* Sender);
    void BitBtnDeleteClick(TObject* Sender);
    void BitBtnCloseClick(TObject* Sender);
    void BitBtnHelpClick(TObject* Sender);
    void RadioButtonAlleSaetzeLoeschenMouseUp();
    void CheckBoxBilderMitloeschenMouseUp();
    void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void ImageWindow3Click(TObject* Sender);
    void ZeigeVorschauBildAusBlob();

private:
    // An entry's picture path and its medium (id and name).
    struct TEintragsBild {
        QString Pfad;
        QString Kennung;
        QString Label;
    };
    // That of the dataset's current entry, and that of the entry the album's
    // area stands on (the walk's).
    TEintragsBild BildDesDatensatzes();
    TEintragsBild BildDesBereichs();
    // Whether the entry's picture lies on the entry's own medium; when not,
    // the entry is counted and logged, and for a single entry (einzeln) the
    // medium expected is named in a message.
    bool EigenesMedium(const TEintragsBild& bild, bool einzeln);
    // Deletes the picture file when it exists; a file that stays is reported.
    void BildDateiLoeschen(const QString& pfad);
    void AlleLoeschen();
    // The step of the run over all shown entries on entry `satz`.
    TLaufSchritt EintragLoeschen(uint32_t satz);
    // What the run did beside the entries: the picture files, the entries
    // kept for their medium.
    QString Bilanz() const;
    TAlbumDialogHauptfenster& haupt_;
    TOffenesAlbum& album_;
    TProgrammDienste& dienste_;
    TEintragsLauf lauf_;
    bool laeuft_ = false;  // a run is going on
};

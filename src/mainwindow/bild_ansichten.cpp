// The picture views of the open album (see bild_ansichten.h).

#include "mainwindow/bild_ansichten.h"

#include "album/volltext_pflege.h"

#include "album/album_ansicht.h"
#include "album/album_record.h"
#include "album/arbeitsbereich.h"
#include "mainwindow/main_settings.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"

#include "datagrid/dk_table.h"
#include "dialogs/album_dialog_parts.h"
#include "dialogs/bild_finden.h"
#include "dialogs/scan_pics.h"
#include "imaging/image_window.h"
#include "imaging/pic_box.h"
#include "platform/core/file_utils.h"
#include "platform/core/run_temp_folder.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win_path.h"
#include "platform/data/field.h"
#include "platform/dbf/dbe.h"
#include "platform/os/shell.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/std_ctrls.h"
#include "shared/general_files.h"
#include "shared/qk_ini.h"
#include "shared/utility_files.h"
#include "shared/utility_shell.h"
#include "storage/dbf_routines.h"
#include "storage/flags_field.h"
#include "storage/tdbe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <memory>

namespace {

const QString kFlags = QStringLiteral("FLAGS");
const QString kVorschau = QStringLiteral("VORSCHAU");
constexpr TCursor kGrabHand = 2001;
// A thumbnail memo of fewer bytes than this holds no picture.
constexpr qint64 kMindestVorschau = 4000;

// Turns by viertel quarter turns taken modulo 4, so 5 gives one quarter turn (90 degrees) and -1
// gives -90 degrees. A null image, or a count of 0 or 4, comes back unchanged.
QImage Gedreht(const QImage& bild, int viertel)
{
    if (bild.isNull() || viertel % 4 == 0)
        return bild;
    return bild.transformed(QTransform().rotate(90.0 * (viertel % 4)));
}

// A null image empties the view instead of setting a bitmap, so an unreadable file shows as an
// empty view.
void BildSetzen(TImage* ziel, const QImage& bild)
{
    if (bild.isNull()) {
        ziel->Picture()->SetGraphic(nullptr);
        return;
    }
    TBitmap b;
    b.SetImage(bild);
    ziel->Picture()->SetGraphic(&b);
}

// A view without a graphic yields a null image, which Gedreht passes through and
// SchreibeAktuellesVorschaubild refuses to write.
QImage BildVon(TImage* quelle)
{
    const TGraphic* g = quelle->Picture()->Graphic();
    return g ? g->ToImage() : QImage();
}

// Decodes a picture, scaled down where it is larger than a thumbnail view
// needs.
QImage VorschauDekodieren(QImageReader& leser)
{
    // An invalid size (the reader cannot tell it before decoding) leaves the picture at full size.
    // Larger pictures fit inside 1024 by 1024 with their proportions kept, e.g. 4000x3000 becomes
    // 1024x768 and 3000x4000 becomes 768x1024.
    const QSize groesse = leser.size();
    if (groesse.isValid() && (groesse.width() > 1024 || groesse.height() > 1024))
        leser.setScaledSize(groesse.scaled(1024, 1024, Qt::KeepAspectRatio));
    return leser.read();
}

// The format of a thumbnail memo by its first bytes (the album's thumbnails
// are BMP, older ones may be JPEG or PNG), so the reader need not ask every
// image format in turn; empty (the reader finds out) for anything else.
QByteArray VorschauFormat(const QByteArray& daten)
{
    if (daten.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (daten.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (daten.startsWith("\x89PNG"))
        return QByteArrayLiteral("png");
    return {};
}

QImage DateiLesen(const QString& datei)
{
    // A path that has no Linux form gives a null image, and the caller's view is then emptied.
    const std::optional<QString> pfad = WinToLinux(datei);
    if (!pfad)
        return {};
    QImageReader leser(*pfad);
    return VorschauDekodieren(leser);
}

}  // namespace

// Only the picture part of the open album (Bilder()) is kept; all table and engine access below
// goes through it.
TBildAnsichten::TBildAnsichten(TOffenesAlbum& album, TAlbumAnsicht& ansicht,
                               const TBildAnsichtenKomponenten& komponenten, TProgrammDienste& dienste,
                               TBildAnsichtenUmgebung& umgebung)
    : album_(album.Bilder()), ansicht_(ansicht), k_(komponenten), dienste_(dienste), umgebung_(umgebung)
{
}

TBildAnsichten::~TBildAnsichten() = default;

// The settings are asked for on every use, so a changed option counts from the next call on.
const TEinstellungen& TBildAnsichten::Einstellungen() const { return umgebung_.Einstellungen(); }

// ---- the thumbnail of the current entry ----------------------------------------------

void TBildAnsichten::VorschauLaden(const QString& datei)
{
    // The floating window, when open, loads the same file by itself rather than taking the decoded
    // image.
    const QImage bild = DateiLesen(datei);
    BildSetzen(k_.ImageWindow2, bild);
    if (schwebend_)
        schwebend_->BildZeigen(datei);
}

// PanelVorschaubild1->Tag holds the number of the entry whose thumbnail is shown. Callers set it
// to 0 to force a reload of the current entry, e.g. after the flags or the thumbnail were written.
void TBildAnsichten::ZeigeVorschauBildAusBlob()
{
    // Shown for entries without a thumbnail and for an empty view.
    const QString platzhalter = dienste_.ProgrammPfad() + QStringLiteral("Logo.jpg");
    TdkTable* tabelle = album_.Tabelle();
    TDbe* dbe = album_.Dbe();
    // With no active table the environment shows the no-album state. The Tag is reset so the first
    // entry of a table opened later is loaded again.
    if (!tabelle->Active()) {
        umgebung_.OhneAlbumAnzeigen();
        k_.PanelVorschaubild1->Tag = 0;
        return;
    }
    const long satz = long(dbe->RecNo());
    // The entry's flags may have changed while its picture stays: the boxes
    // of the external programs always follow them.
    const auto externBoxen = [this, dbe] {
        const QChar e = FlagLesen(dbe, kFlags, 1);
        k_.CheckBoxExternAnzeigen->SetChecked(e == u'1' || e == u'3');
        k_.CheckBoxExternAufrufen->SetChecked(e == u'2' || e == u'3');
    };
    // (An empty view stands on no entry: its placeholder is always shown.)
    if (satz == k_.PanelVorschaubild1->Tag && !tabelle->IsEmpty()) {
        externBoxen();
        return;
    }
    // Past the end there is no entry: the number is the one the next new
    // entry gets, so it is not remembered as shown.
    k_.PanelVorschaubild1->Tag = uint32_t(satz) <= dbe->RecCount() ? satz : 0;
    ansicht_.SatzAnzahlZeigen();
    vorschauAusMemo_ = false;
    // An empty table reads no memo at all, which leads to the placeholder.
    const long laenge = tabelle->IsEmpty() ? 0 : dbe->GetBlobLength(kVorschau);
    if (laenge <= 0) {
        VorschauLaden(platzhalter);
    } else {
        // The thumbnail is decoded straight from the memo, no file between;
        // the length just read is the memo's, so it is asked only once.
        char* daten = dbe->GetMemo(kVorschau);
        // A null memo is reported, then turns into an empty array, which the size check below
        // sends to the placeholder.
        if (!daten)
            ShowMessage(QStringLiteral("Fehler beim Schreiben des Vorschaubildes aus dem Fotoalbum, wahrscheinlich ist "
                                       "die Datenbank defekt...."));
        QByteArray memo = daten ? QByteArray(daten, qsizetype(laenge)) : QByteArray();
        dbe->MemDealloc(daten);
        // Returning here leaves vorschauAusMemo_ false, so Drehen and VorschaubildDrehen do not
        // write the placeholder back into the memo.
        if (memo.size() < kMindestVorschau) {
            VorschauLaden(platzhalter);
            return;
        }
        // The buffer reads from memo, which lives until the end of this block, after the decode.
        QBuffer puffer(&memo);
        QImageReader leser(&puffer, VorschauFormat(memo));
        const QImage bild = VorschauDekodieren(leser);
        BildSetzen(k_.ImageWindow2, bild);
        // The floating window gets the decoded image itself; no file stands behind a memo
        // thumbnail.
        if (schwebend_)
            BildSetzen(schwebend_->ImageWindow2, bild);
        // Marks that ImageWindow2 now holds the entry's own thumbnail. Drehen and
        // VorschaubildDrehen require this before writing a rotated image back.
        vorschauAusMemo_ = true;
    }
    if (schwebend_) {
        // The floating window's labels show the stored path of the entry, split into file name and
        // folder.
        const QString pfad = dbe->GetTrimString(QStringLiteral("PFAD"));
        schwebend_->LabelDateiname->SetCaption(ExtractFileName(pfad));
        schwebend_->LabelPfad->SetCaption(ExtractFilePath(pfad));
    }
    // Without physical rotation the turn is applied only on display, from character 4 of FLAGS.
    // '1' to '3' are quarter turns and anything else counts as 0, e.g. '2' shows the thumbnail
    // turned 180 degrees and checks button 2.
    if (!Einstellungen().Bool("VorschaubilderPhysikalischDrehen")) {
        const QChar d = FlagLesen(dbe, kFlags, 4);
        const int viertel = d >= u'1' && d <= u'3' ? d.unicode() - u'0' : 0;
        k_.Drehknoepfe[viertel]->SetChecked(true);
        if (viertel)
            BildSetzen(k_.ImageWindow2, Gedreht(BildVon(k_.ImageWindow2), viertel));
    }
    externBoxen();
}

void TBildAnsichten::VerzoegertesVorschaubild()
{
    // Acts only while the grid page is up. The timer is switched off, so one start of it gives one
    // load.
    if (!umgebung_.GridSeiteAktiv())
        return;
    k_.Timer4->SetEnabled(false);
    ZeigeVorschauBildAusBlob();
}

// Writes what ImageWindow2 shows into the VORSCHAU memo, by way of a BMP temporary file. A
// read-only album, an inactive or empty table, an empty view or a failed save writes nothing and
// shows no message.
void TBildAnsichten::SchreibeAktuellesVorschaubild()
{
    if (album_.NurLesen() || !album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    const TRunTempFile datei(QStringLiteral("Vorschau2.bmp"));
    const QImage bild = BildVon(k_.ImageWindow2);
    if (bild.isNull() || !datei.IsValid() || !bild.save(datei.Path(), "BMP"))
        return;
    // The engine replaces the memo's contents with the file's, past the
    // dataset: the entry's full-text entry is marked before and put after.
    const uint32_t satz = album_.Dbe()->RecNo();
    TVolltextPflege volltext(album_, QStringLiteral("SchreibeAktuellesVorschaubild"));
    volltext.Vormerken(satz);
    album_.Tabelle()->Edit();
    // The engine reads the file named by its Windows path, so the temporary file must still exist
    // here; it lives to the end of the method.
    album_.Dbe()->Replace(kVorschau, 0x2000, datei.WinPath());
    album_.Dbe()->PostIfEditing();
    volltext.Geschrieben(satz);
}

// ---- thumbnail page ---------------------------------------------------------------------------------

void TBildAnsichten::VorschaubilderEinlesen()
{
    // The grid is rebuilt only when the environment reports a new record count for the query, or
    // when it was never loaded; otherwise the loaded thumbnails stay.
    if (!album_.Tabelle()->Active())
        return;
    TDbe* dbe = album_.Dbe();
    if (umgebung_.SatzanzahlNeu(int(dbe->QueryRecCount())))
        thumbnailsGeladen_ = false;
    if (thumbnailsGeladen_)
        return;
    // The program's temp folder as a Linux path, else the system temp path; a trailing '/' is
    // added when missing.
    QString temp = WinToLinux(dienste_.TempOrdner()).value_or(QDir::tempPath());
    if (!temp.endsWith(u'/'))
        temp += u'/';
    k_.QKDBPicBox1->BlobTempDir = temp;
    k_.QKDBPicBox1->BlobCount = long(dbe->RecCount());
    k_.QKDBPicBox1->Dbe = dbe;
    k_.QKDBPicBox1->BlobFeld = kVorschau;
    // The grid's rotation follows the same setting that decides rotation on display in
    // ZeigeVorschauBildAusBlob.
    k_.QKDBPicBox1->SetBlobRotate(!Einstellungen().Bool("VorschaubilderPhysikalischDrehen"));
    k_.QKDBPicBox1->Rescan();
    thumbnailsGeladen_ = true;
}

void TBildAnsichten::VorschaubildGewaehlt()
{
    // A grid item's text is the entry's record number, as VollbildGeschlossen also selects by it.
    // A text that is not a number, or is 0, moves nothing.
    const int i = k_.QKDBPicBox1->ItemIndex();
    if (i < 0 || i >= k_.QKDBPicBox1->Items()->Count())
        return;
    const QString text = k_.QKDBPicBox1->Items()->Get(i);
    bool ok = false;
    const uint32_t satz = text.toUInt(&ok);
    if (!ok || satz == 0)
        return;
    album_.Dbe()->Go(satz);
    // With ShortDescInHint the hint shows the short description of the entry just moved to.
    if (Einstellungen().Bool("ShortDescInHint"))
        k_.QKDBPicBox1->SetHint(album_.Dbe()->GetTrimString(QStringLiteral("ShortDesc")));
}

void TBildAnsichten::VorschaubilderMenueZeigen()
{
    TdkTable* tabelle = album_.Tabelle();
    // The menu check follows the entry's Markiert field. A missing menu item or an inactive or
    // empty table leaves the check as it is.
    if (TMenuItem* m = dienste_.Menuepunkt(QStringLiteral("BildMarkieren1")); m && tabelle->Active() && !tabelle->IsEmpty())
        m->SetChecked(tabelle->FieldByName(QStringLiteral("Markiert"))->AsBoolean());
}

void TBildAnsichten::VorschaubilderEinstellen(TComponent* besitzer)
{
    // Every change shows at once on the thumbnail grid.
    TVorschaubildereinstellungenForm form(besitzer, *this, IniDatei(), [this](int n) { PrgWavSpielen(n); });
    // The form reaches the grid through this object's Rows/Columns/Pic* accessors and plays sounds
    // through PrgWavSpielen.
    form.ShowModal();
}

// ---- finding the picture file ----------------------------------------------------------

QString TBildAnsichten::BildDateiErmitteln(bool mitZugriffspruefung, const QString& logText)
{
    // Returns the picture file of the current entry, or an empty string after telling the user the
    // medium is missing.
    TDbe* dbe = album_.Dbe();
    const bool anderes = Einstellungen().Bool("WennFileNichtGefundenAnderesLWtesten");
    const TBildFund fund = BildDateiFinden(dbe->GetString(QStringLiteral("PFAD")), album_.Ordner(), album_.NurLesen(), anderes);
    // The album's drive is the first character of its folder, 'C' when the folder is empty. On a
    // read-only CD album only an existing file is returned, and no message is shown.
    const QChar laufwerk = album_.Ordner().isEmpty() ? QChar(u'C') : album_.Ordner()[0].toUpper();
    const bool cd = LaufwerksTyp(QString(laufwerk) + QStringLiteral(":\\")) == QLatin1String("CDROM");
    if (album_.NurLesen() && cd)
        return fund.Vorhanden ? fund.Pfad : QString();
    // A picture of a CD-R tree lies on the album's own medium, whatever
    // medium the entry recorded before it was copied there.
    if (fund.ImBaum)
        return fund.Pfad;
    // Without the access check the found path is returned even when the file is not there.
    if (!mitZugriffspruefung)
        return fund.Pfad;
    // The found file counts only if the volume id of its drive matches the entry's LABELKENNU.
    // With the WennFileNichtGefundenAnderesLWtesten option, any drive where the file exists is
    // accepted.
    const QString id = fund.Pfad.isEmpty() ? QString() : qktGetVolumeId(fund.Pfad.left(1));
    if (fund.Vorhanden && (id == dbe->GetTrimString(QStringLiteral("LABELKENNU")) || anderes))
        return fund.Pfad;
    // Failure plays a sound when sounds are on, then writes to the log and shows a message naming
    // the medium's label and the id read.
    if (Einstellungen().Bool("PRGWave"))
        dienste_.WavSpielen(IncludeTrailingBackslash(Einstellungen().Text("PRGWavePfad")) + QStringLiteral("TUTMIRLEID.WAV"));
    const QString label = QStringLiteral("\"") + dbe->GetTrimString(QStringLiteral("LABEL")) + QStringLiteral("\"");
    dienste_.Protokoll(QStringLiteral("Info"), logText + QStringLiteral(", Bild ist nicht im Zugriff! Legen Sie den Datenträger ")
                                                    + label + QStringLiteral(" ein und versuchen Sie es erneut!"));
    ShowMessage(QStringLiteral("Bild ist nicht im Zugriff! Legen Sie den Datenträger ") + label + QStringLiteral(" (")
                + id + QStringLiteral(") ein und versuchen Sie es erneut!"));
    return {};
}

// ---- full view and slide show -------------------------------------------------------------

void TBildAnsichten::VollbildAnzeige()
{
    if (!album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("VollBildAnzeige, Funktion aufgerufen!"));
    // An empty result means the user was already told; nothing more happens.
    const QString datei = BildDateiErmitteln(true, QStringLiteral("VollBildAnzeige"));
    if (datei.isEmpty())
        return;
    // The external viewer is used instead of the internal full view when the entry's show flag is
    // set.
    if (k_.CheckBoxExternAnzeigen->Checked()) {
        // The external viewer gets the file that was found, not the stored path.
        BildExternAnzeigen();
        return;
    }
    if (Einstellungen().Bool("PRGWave"))
        dienste_.WavSpielen(IncludeTrailingBackslash(Einstellungen().Text("PRGWavePfad")) + QStringLiteral("VollBildAnzeige.WAV"));
    // The form is destroyed when this method returns, after the modal loop has ended and
    // VollbildZeigen has cleared vollbild_.
    auto form = std::make_unique<TFullSizeForm>(Application, *this);
    form->BildLaden();
    VollbildZeigen(*form);
}

// Shows any file, not tied to the current entry. It needs no open album and does not check that
// the file exists.
void TBildAnsichten::DateiVollbildAnzeigen(const QString& datei)
{
    auto form = std::make_unique<TFullSizeForm>(Application, *this);
    form->AktuellesBild = datei;
    form->ImageWindow1->LoadFromFile(datei, 0, 0);
    VollbildZeigen(*form);
}

void TBildAnsichten::VollbildOhneSlideShow()
{
    if (!album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    auto form = std::make_unique<TFullSizeForm>(Application, *this);
    // The interval is set, but both slide show start items are off, so only single pictures can be
    // viewed.
    form->SetSlideShowIntervall(Einstellungen().Int("SlideShowInterval"));
    form->SlideShowstart1->SetEnabled(false);
    form->SlideShowstart2->SetEnabled(false);
    form->BildLaden();
    VollbildZeigen(*form);
}

// vollbild_ points at the form only while its modal loop runs. The guard clears it on return and
// on an exception, before the caller destroys the form, so TextVollbildAnpassen reaches only a
// live form.
void TBildAnsichten::VollbildZeigen(TFullSizeForm& form)
{
    vollbild_ = &form;
    struct Ende {
        TFullSizeForm*& f;
        ~Ende() { f = nullptr; }
    } ende{vollbild_};
    form.ShowModal();
}

void TBildAnsichten::SlideShowStarten()
{
    TDbe* dbe = album_.Dbe();
    // A slide show needs at least two records in the query.
    if (!album_.Tabelle()->Active() || dbe->QueryRecCount() < 2)
        return;
    const TBildFund fund = BildDateiFinden(dbe->GetString(QStringLiteral("PFAD")), album_.Ordner(), album_.NurLesen(),
                                           Einstellungen().Bool("WennFileNichtGefundenAnderesLWtesten"));
    // A missing first picture is only a question: answering No ends here, Yes starts without it.
    if (!fund.Vorhanden
        && MessageDlg(QStringLiteral("Die Slideshow beginnt mit dem ausgewählten Bild, welches sich aber nicht im "
                                     "Zugriff befindet, Slideshow dennoch starten?"),
                      mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    auto form = std::make_unique<TFullSizeForm>(Application, *this);
    // The first picture is loaded only when it exists and the program reads its format. The show
    // is then started through the start item's click handler with no sender.
    if (fund.Vorhanden && ::IstInternesBildFormat(fund.Pfad))
        form->BildLaden();
    form->SlideShowstart1Click(nullptr);
    VollbildZeigen(*form);
}

void TBildAnsichten::TextVollbildAnpassen(const TFont* schrift, TColor farbe)
{
    // Acts only while a full view is open and its text form is visible.
    TTextVollbildForm* text = vollbild_ ? vollbild_->TextVollbildForm : nullptr;
    if (!text || !text->Visible())
        return;
    // A null font or clNone leaves that part unchanged, so callers can change one of the two.
    if (schrift)
        text->Label1->Font()->Assign(schrift);
    if (farbe != clNone)
        text->SetColor(farbe);
}

// ---- automatic browsing -----------------------------------------------------------------------

void TBildAnsichten::AutomatischBlaettern(const QString& menuepunkt)
{
    // Turning a direction on also starts Timer1; turning it off leaves the timer running, and
    // Blaettern then skips that direction.
    if (TMenuItem* m = dienste_.Menuepunkt(menuepunkt)) {
        m->SetChecked(!m->Checked());
        if (m->Checked())
            k_.Timer1->SetEnabled(true);
    }
}

void TBildAnsichten::Blaettern()
{
    TdkTable* tabelle = album_.Tabelle();
    if (!tabelle->Active() || tabelle->IsEmpty())
        return;
    const TMenuItem* vor = dienste_.Menuepunkt(QStringLiteral("DatenbankautomatischVorwaertsblaettern"));
    const TMenuItem* zurueck = dienste_.Menuepunkt(QStringLiteral("DatenbankautomatischRueckwaertsblaettern"));
    // Each direction wraps around: forward past the last entry goes to the first, backward before
    // the first goes to the last. With both checked, both steps run in this order.
    if (vor && vor->Checked()) {
        tabelle->Next();
        if (tabelle->Eof())
            tabelle->First();
        ZeigeVorschauBildAusBlob();
    }
    if (zurueck && zurueck->Checked()) {
        tabelle->Prior();
        if (tabelle->Bof())
            tabelle->Last();
        ZeigeVorschauBildAusBlob();
    }
}

// ---- rotation -------------------------------------------------------------------------------------

void TBildAnsichten::DrehFlagSchreiben(QChar c)
{
    // Character 4 of FLAGS holds the turn in quarter turns. FlagSetzen is told whether the album
    // is read-only.
    if (album_.Tabelle()->Active() && !album_.Tabelle()->IsEmpty())
        FlagSetzen(album_.Dbe(), kFlags, 4, album_.NurLesen(), c);
}

void TBildAnsichten::ExternFlagSchreiben(QChar c)
{
    if (album_.Tabelle()->Active() && !album_.Tabelle()->IsEmpty())
        FlagSetzen(album_.Dbe(), kFlags, 1, album_.NurLesen(), c);
}

// viertel indexes Drehknoepfe (0 to 3). With physical rotation a turn of 0 writes no flag. Without
// it, the flag alone turns the thumbnail on its next display.
void TBildAnsichten::Drehen(int viertel)
{
    if (!album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    k_.Drehknoepfe[viertel]->SetChecked(true);
    const bool physikalisch = Einstellungen().Bool("VorschaubilderPhysikalischDrehen");
    if (viertel != 0 || !physikalisch)
        DrehFlagSchreiben(QChar(u'0' + viertel));
    k_.PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
    // Physical rotation turns the freshly loaded memo thumbnail and stores it, e.g. viertel 1
    // writes flag '1' and a thumbnail turned 90 degrees. A placeholder or a read-only album is
    // left alone.
    if (physikalisch && viertel != 0 && !album_.NurLesen() && vorschauAusMemo_) {
        BildSetzen(k_.ImageWindow2, Gedreht(BildVon(k_.ImageWindow2), viertel));
        SchreibeAktuellesVorschaubild();
        if (schwebend_)
            BildSetzen(schwebend_->ImageWindow2, BildVon(k_.ImageWindow2));
    }
}

void TBildAnsichten::DrehknopfLosgelassen(TRadioButton* knopf, int viertel)
{
    if (!album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    // Releasing button 0 writes '0' only when it ended up checked. Any other button writes its
    // count when checked and '0' when not.
    if (viertel == 0) {
        if (knopf->Checked())
            DrehFlagSchreiben(u'0');
    } else {
        DrehFlagSchreiben(knopf->Checked() ? QChar(u'0' + viertel) : QChar(u'0'));
    }
    k_.PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
    // The button's Tag selects the sound.
    PrgWavSpielen(knopf->Tag);
}

// ---- external programs ---------------------------------------------------------------------------

void TBildAnsichten::ExternAnzeigenGeklickt()
{
    // Character 1 of FLAGS: bit "show" and bit "edit" as '0' to '3'.
    ExternKlick(k_.CheckBoxExternAnzeigen, u'1', u'2');
}

void TBildAnsichten::ExternAufrufenGeklickt() { ExternKlick(k_.CheckBoxExternAufrufen, u'2', u'1'); }

// Character 1 is '0' (neither), '1' (show), '2' (edit) or '3' (both). Checking show while it reads
// '2' gives '3'; unchecking show while it reads '3' gives '2'; unchecking from '1' gives '0'.
void TBildAnsichten::ExternKlick(TCheckBox* box, QChar eigenes, QChar anderes)
{
    const QChar c = FlagLesen(album_.Dbe(), kFlags, 1);
    if (!box->Checked())
        ExternFlagSchreiben(c == u'3' ? anderes : QChar(u'0'));
    else
        ExternFlagSchreiben(c == anderes ? QChar(u'3') : eigenes);
    // The reload redraws both boxes from the flag just written.
    k_.PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
    PrgWavSpielen(box->Tag);
}

void TBildAnsichten::BildExternAnzeigen()
{
    if (!album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    const TBildFund fund = BildDateiFinden(album_.Dbe()->GetString(QStringLiteral("PFAD")), album_.Ordner(),
                                           album_.NurLesen(), Einstellungen().Bool("WennFileNichtGefundenAnderesLWtesten"));
    const QString bild = fund.Pfad;
    // With UseWindowsLink the file is opened by the desktop's association; otherwise the
    // configured viewer gets the quoted path.
    if (Einstellungen().Bool("UseWindowsLink")) {
        qktShellExec(bild, QString(), QString(), 1);
        return;
    }
    const QString programm = Einstellungen().Text("PfadBildAnzeige");
    if (programm.isEmpty() || !FileExists(programm)) {
        ShowMessage(QStringLiteral("Programm nicht gefunden, tragen Sie unter \"Optionen->Bilderverwaltung->Externe "
                                   "Programme\" ein Programm zur Bilderanzeige ein !"));
        return;
    }
    // A result below 32 is taken as a failed start.
    if (ShellExecute(programm, QStringLiteral("\"") + bild + QStringLiteral("\""), QString(), 5) < 32)
        ShowMessage(QStringLiteral("Fehler beim Starten von ") + programm);
}

void TBildAnsichten::BildExternBearbeiten(int editor, const QString& datei)
{
    if (!album_.Tabelle()->Active() || album_.Tabelle()->IsEmpty())
        return;
    // The entry is noted before any check, so it is updated later even if the program is not
    // found.
    externBearbeitet_.Add(QString::number(album_.Dbe()->RecNo()));
    QString bild = datei;
    if (bild.isEmpty())
        bild = BildDateiFinden(album_.Dbe()->GetString(QStringLiteral("PFAD")), album_.Ordner(), album_.NurLesen(),
                               Einstellungen().Bool("WennFileNichtGefundenAnderesLWtesten"))
                   .Pfad;
    // editor picks the setting key, e.g. 2 reads PfadBildBearbeitung2. An empty datei means the
    // current entry's found file.
    const QString programm = Einstellungen().Text(QStringLiteral("PfadBildBearbeitung%1").arg(editor).toLatin1().constData());
    if (programm.isEmpty() || !FileExists(programm)) {
        ShowMessage(QStringLiteral("Programm nicht gefunden, tragen Sie unter \"Optionen->Externe Programme\" ein "
                                   "Programm ein !"));
        return;
    }
    if (Einstellungen().Bool("AlleMeldungen"))
        dienste_.Hinweis(QStringLiteral("Startmeldung"),
                          QStringLiteral("Das Programm ") + programm + bild + QStringLiteral(" wird jetzt gestartet!"),
                          editor == 1 ? 180 : 130);
    if (ShellExecute(programm, QStringLiteral("\"") + bild + QStringLiteral("\""), QString(), 5) < 32)
        ShowMessage(QStringLiteral("Fehler beim Starten von ") + programm);
}

void TBildAnsichten::ExternBearbeiteteAktualisieren()
{
    // The list is cleared only after the update, and only when it had entries.
    if (externBearbeitet_.Count() == 0) {
        ShowMessage(QStringLiteral("Aktuell keine Bilder extern bearbeitet!"));
        return;
    }
    ansicht_.GridSeiteZeigen();
    AktualisiereExternBearbeiteteBilder();
    externBearbeitet_.Clear();
}

void TBildAnsichten::AktualisiereExternBearbeiteteBilder()
{
    TdkTable* tabelle = album_.Tabelle();
    TDbe* dbe = album_.Dbe();
    if (!tabelle->Active())
        return;
    // The thumbnails go in past the dataset: the entries' full-text entries
    // are marked before and put after.
    TVolltextPflege volltext(album_, QStringLiteral("AktualisiereExternBearbeiteteBilder"));
    {
        // A record noted twice is visited twice. The second visit finds BYTES already matching the
        // file and skips it.
        std::vector<uint32_t> saetze;
        for (int i = 0; i < externBearbeitet_.Count(); ++i)
            saetze.push_back(externBearbeitet_[i].toUInt());
        volltext.Vormerken(saetze);
    }
    for (int i = 0; i < externBearbeitet_.Count(); ++i) {
        Screen->SetCursor(crHourGlass);
        dbe->Go(externBearbeitet_[i].toUInt());
        const QString pfad = dbe->GetTrimString(QStringLiteral("PFAD"));
        const int64_t groesse = qktFileSize(pfad);
        // Unchanged or gone: nothing to bring up to date.
        if (!FileExists(pfad) || groesse == int64_t(dbe->GetDouble(QStringLiteral("BYTES"))))
            continue;
        // The full picture is also loaded into the big picture view.
        k_.ImageWindow1->LoadFromFile(pfad, 0, 0);
        const TRunTempFile vorschau(QStringLiteral("Vorschau.bmp"));
        // If no thumbnail could be made, the memo keeps the old one, while size and date are still
        // brought up to date.
        const bool mitVorschau = vorschau.IsValid() && VorschaubildSchreiben(pfad, vorschau.WinPath(), 0);
        volltext.Geschrieben(dbe->RecNo());
        tabelle->Edit();
        // The engine replaces the memo's contents with the file's.
        if (mitVorschau)
            dbe->Replace(kVorschau, 0x2000, vorschau.WinPath());
        const int32_t bytes = int32_t(groesse);
        dbe->Replace(QStringLiteral("BYTES"), DBE_REPL_LONG, &bytes);
        // The date part is the first 10 characters of the date-time text. A file whose age cannot
        // be read is logged and keeps its old date.
        if (FileAge(pfad) > 0)
            dbe->Replace(QStringLiteral("FILEDATE"), DBE_REPL_DATE, DateTimeToStr(FileDateTime(pfad)).left(10));
        else
            dienste_.Protokoll(QStringLiteral("Fehler"),
                                QStringLiteral("(AktualisiereExternBearbeiteteBilder) Aus den Dateinamen =") + pfad +
                                    QStringLiteral(" kann kein Dateidatum ermittelt werden (Umlautproblem?!)"));
        dbe->PostIfEditing();
    }
    // Skipped entries leave the hourglass on until the loop ends.
    Screen->SetCursor(crDefault);
}

// ---- floating window ------------------------------------------------------------------------------------

void TBildAnsichten::SchwebendesVorschaubildZeigen()
{
    // One window for the run: a click shows it again.
    if (!schwebend_)
        schwebend_ = new TFormSchwebeneVorschau(Application, *this);
    // Tag 0 makes the reload fill the new or shown window with the current entry.
    schwebend_->Show();
    k_.PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
    schwebend_->Notebook1->SetPageIndex(0);
}

void TBildAnsichten::SchwebendesVorschaubildSchliessen()
{
    // Cleared so the next SchwebendesVorschaubildZeigen creates a new window.
    delete schwebend_;
    schwebend_ = nullptr;
}

// ---- big picture ------------------------------------------------------------------------------------------

void TBildAnsichten::GrossBildZeigen()
{
    // An empty big picture view gets the program's logo before the page is shown.
    if (!k_.ImageWindow1->ImageInWindow()->HasImage())
        k_.ImageWindow1->LoadFromFile(dienste_.ProgrammPfad() + QStringLiteral("Logo.jpg"), 0, 0);
    umgebung_.GrossBildSeiteZeigen();
}

void TBildAnsichten::GrossBildZiehen(TShiftState Shift, int X, int Y)
{
    auto paar = [](int a, int b) { return QString::number(a) + QLatin1Char('/') + QString::number(b); };
    const bool nurLinks = Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle);
    // Any press other than the left button alone records the start point and resets the cursor.
    // The start point is kept during the drag, so each move scrolls by the distance from it.
    if (!nurLinks) {
        grossBildZiehStart_ = Point(X, Y);
        k_.ImageWindow1->SetCursor(crDefault);
    } else {
        k_.ImageWindow1->SetCursor(kGrabHand);
        // E.g. start X 100 and mouse X 35 give (100 - 35) / 13 = 5 steps right; vertical steps use
        // 10, so Y 40 from 100 gives 6 steps down.
        const int dx = (grossBildZiehStart_.X - X) / 13, dy = (grossBildZiehStart_.Y - Y) / 10;
        TScrollBar* h = k_.ImageWindow1->HorzScrollBar();
        TScrollBar* v = k_.ImageWindow1->VertScrollBar();
        h->SetPosition(h->Position() + dx);
        v->SetPosition(v->Position() + dy);
        k_.Panel18->SetCaption(paar(h->Position(), v->Position()));
        k_.Panel19->SetCaption(paar(dx, dy));
        k_.Panel20->SetCaption(paar(X, Y));
        // Processes pending events so the scrolled picture and the panels repaint during the drag.
        Application->ProcessMessages();
    }
    k_.Panel21->SetCaption(paar(X, Y));
}

// ---- the full-size viewer's host ------------------------------------------------------------------------

TDataSet* TBildAnsichten::AlbumTabelle() { return album_.Tabelle(); }

TDbe* TBildAnsichten::AlbumDbe() { return album_.Dbe(); }

bool TBildAnsichten::AlbumSchreibgeschuetzt() const { return album_.NurLesen(); }

void TBildAnsichten::NebenbeiNichtGeschrieben()
{
    // A medium that cannot write (found only now, as a FUSE mount of a disc
    // image may show it) makes the album write-protected, as if it had
    // been found at the open, with the same notice; once.
    if (album_.NurLesen() || !MediumNurLesen(album_.Dateien().Dbf()))
        return;
    // The flag is set before the notice, so a further call during it returns at the check above.
    album_.NurLesenSetzen(true);
    dienste_.Hinweis(QStringLiteral("Hinweismeldung"),
                     QStringLiteral("Das Fotoalbum ") + album_.Dateien().Dbf() +
                         QStringLiteral(" ist schreibgeschützt und wird im \"Nur lesen Modus\" geöffnet !"),
                     130);
}

QString TBildAnsichten::AlbumOrdner() const { return album_.Ordner(); }

TVollbildOptionen TBildAnsichten::VollbildOptionen() const
{
    const TEinstellungen& e = Einstellungen();
    TVollbildOptionen o;
    o.AnderesLaufwerkTesten = e.Bool("WennFileNichtGefundenAnderesLWtesten");
    o.VorschaubilderPhysikalischDrehen = e.Bool("VorschaubilderPhysikalischDrehen");
    o.TextVollbildAnzeige = e.Bool("TextVollbildanzeige");
    QString ziel = e.Text("DestPfad");
    // A relative DestPfad is taken from the program folder, e.g. "Export\" becomes ProgrammPfad +
    // "Export\".
    if (!ziel.isEmpty() && !IsAbsoluteWinPath(ziel))
        ziel = dienste_.ProgrammPfad() + ziel;
    o.ZielOrdner = ziel;
    // Reads the three names Bildbearbeitung1 to Bildbearbeitung3 into slots 0 to 2.
    for (int i = 0; i < 3; ++i)
        o.EditorNamen[i] = e.Text(QStringLiteral("Bildbearbeitung%1").arg(i + 1).toLatin1().constData());
    o.SlideShowSekunden = e.Int("SlideShowInterval");
    return o;
}

QString TBildAnsichten::IniDatei() const { return dienste_.Ini().INIFileName(); }

// The leading :: calls the free function of that name, not this method itself.
bool TBildAnsichten::IstInternesBildFormat(const QString& datei) const { return ::IstInternesBildFormat(datei); }

bool TBildAnsichten::ProgrammEndet() const { return dienste_.ProgrammEndet(); }

// The hint flag is the application's, so a change holds for every window.
bool TBildAnsichten::HinweiseAn() const { return Application->ShowHint; }

void TBildAnsichten::HinweiseSetzen(bool an) { Application->ShowHint = an; }

void TBildAnsichten::PrgWavSpielen(int nummer) { dienste_.TonSpielen(nummer); }

void TBildAnsichten::OptionenZeigen() { umgebung_.OptionenZeigen(); }

// The file name is not used; the environment prints the current entry.
void TBildAnsichten::EinzelbildDrucken(const QString&) { umgebung_.EinzelbildDrucken(); }

// grad becomes quarter turns by whole division, e.g. 270 gives 3 and 45 gives 0. A 0 still writes
// the thumbnail back unturned.
void TBildAnsichten::VorschaubildDrehen(int grad)
{
    k_.PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
    // The placeholder of an entry without thumbnail is never written.
    if (!vorschauAusMemo_)
        return;
    BildSetzen(k_.ImageWindow2, Gedreht(BildVon(k_.ImageWindow2), grad / 90));
    SchreibeAktuellesVorschaubild();
}

void TBildAnsichten::VorschaubildNeuErzeugen(const QString& datei)
{
    // The full picture goes into the big picture view; the thumbnail is decoded separately from
    // the same file.
    k_.ImageWindow1->LoadFromFile(datei, 0, 0);
    const std::optional<QString> pfad = WinToLinux(datei);
    QImageReader leser(pfad.value_or(QString()));
    const QSize groesse = leser.size();
    // The thumbnail fits inside 160 by 120 with proportions kept, e.g. 4000x3000 gives 160x120 and
    // 3000x4000 gives 90x120.
    if (groesse.isValid())
        leser.setScaledSize(groesse.scaled(160, 120, Qt::KeepAspectRatio));
    const QImage neu = leser.read();
    // An unreadable file leaves the stored thumbnail as it was.
    if (neu.isNull())
        return;
    // Unlike VorschaubildDrehen this also writes for entries that had no thumbnail.
    BildSetzen(k_.ImageWindow2, neu);
    SchreibeAktuellesVorschaubild();
}

void TBildAnsichten::VollbildGeschlossen()
{
    // The full view may have moved to another entry. On the thumbnail page the grid selects that
    // entry by its record number, and a failed selection is reported.
    if (umgebung_.VorschauSeiteAktiv() && album_.Tabelle()->Active()
        && !k_.QKDBPicBox1->SelectFileName(QString::number(album_.Dbe()->RecNo())))
        ShowMessage(QStringLiteral("Irgendwas ist beim Selektieren des Vorschaubildes schief gelaufen..."));
    k_.PanelVorschaubild1->Tag = 0;
    ZeigeVorschauBildAusBlob();
}

// The colour is stored in the settings as a number.
TColor TBildAnsichten::TextVollbildFarbe() const { return TColor(Einstellungen().Int("TextVollbildBGColor")); }

// ---- the thumbnail settings' grid -------------------------------------------------------------------------

int TBildAnsichten::Rows() const { return k_.QKDBPicBox1->Rows(); }
// The grid's layout is read and written straight on the picture box, so the settings form's
// changes show at once.
void TBildAnsichten::SetRows(int v) { k_.QKDBPicBox1->SetRows(v); }
int TBildAnsichten::Columns() const { return k_.QKDBPicBox1->Columns(); }
void TBildAnsichten::SetColumns(int v) { k_.QKDBPicBox1->SetColumns(v); }
int TBildAnsichten::PicHeight() const { return k_.QKDBPicBox1->PicHeight(); }
void TBildAnsichten::SetPicHeight(int v) { k_.QKDBPicBox1->SetPicHeight(v); }
int TBildAnsichten::PicWidth() const { return k_.QKDBPicBox1->PicWidth(); }
void TBildAnsichten::SetPicWidth(int v) { k_.QKDBPicBox1->SetPicWidth(v); }
bool TBildAnsichten::Scaled() const { return k_.QKDBPicBox1->Scaled(); }
void TBildAnsichten::SetScaled(bool v) { k_.QKDBPicBox1->SetScaled(v); }

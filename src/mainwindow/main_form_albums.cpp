// Creating, checking and opening albums: the open album, its second view,
// the target album of copies, the guard of album commands and the change to
// another album.
#include "mainwindow/main_form.h"

#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/dialogs.h"
#include "shared/app_exception.h"
#include "shared/general_files.h"
#include "shared/general_texts.h"
#include "shared/qk_ini.h"
#include "storage/dbf_routines.h"
#include "storage/grid_settings.h"
#include "storage/tdbe.h"
#include "storage/tdbe_env.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kSektionBilder = QStringLiteral("Einstellungen Bilder");

}  // namespace

// ---------------------------------------------------------------------------
// Album record
// ---------------------------------------------------------------------------

int TMainForm::ErzeugeBilderDatenbank(const QString& Path, const QString& FileName)
{
    // Creating the album is left entirely to the open-album object, and its int result is passed
    // on unchanged.
    return album_->Erzeugen(Path, FileName);
}

// The picture counts as target format when either edge equals Kantenlaenge: 1024x768 with
// Kantenlaenge 768 gives true, with 800 it gives false. As a side effect ZielBildBreite and
// ZielBildHoehe receive the size that was read.
bool TMainForm::IstBildZielFormat(const QString& FileName, int Kantenlaenge)
{
    try {
        // A zero-length file is logged and rejected before any size is read, so ZielBildBreite and
        // ZielBildHoehe keep the values of the previous call in this case only.
        if (FileSizeOf(FileName) == 0) {
            Protokoll(QStringLiteral("Fehler"), QStringLiteral("IstBildZielFormat(), ") + FileName +
                                                    QStringLiteral(" hat NULL-Länge !"));
            return false;
        }
        // An empty result means the path has no local form; the check then ends with an exception
        // that carries the file name.
        const std::optional<QString> datei = WinToLinux(FileName);
        if (!datei)
            throw Exception(FileName);
        // A picture whose header cannot be read has no size: it is judged on
        // its own, never by the size of the picture looked at before it.
        QImageReader reader(*datei);
        // QImageReader::size() looks at the header without decoding the picture and returns an
        // invalid size when it cannot tell.
        const QSize groesse = reader.size();
        ZielBildBreite = groesse.isValid() ? groesse.width() : 0;
        ZielBildHoehe = groesse.isValid() ? groesse.height() : 0;
        if (!groesse.isValid())
            return false;
        return Kantenlaenge == groesse.width() || Kantenlaenge == groesse.height();
    } catch (const std::exception&) {
        // The cursor is set back to the default and a context is recorded before the error is
        // logged and rethrown as an Exception naming the file.
        Screen->SetCursor(crDefault);
        const QString text = QStringLiteral("Fehler beim Ermitteln der Bilderkantenlänge ! (") + FileName + ")";
        Protokoll(QStringLiteral("Fehler"), QStringLiteral("IstBildZielFormat(), ") + text);
        FehlerKontextSetzen();
        throw Exception(text);
    }
}

// ---------------------------------------------------------------------------
// Integrity check
// ---------------------------------------------------------------------------

int TMainForm::BilderDBFChecken() { return album_->Pruefen(); }

// The CD search counts only results above zero as a usable album.
int TMainForm::BilderDBFChecken2(const QString& Folder, const QString& FileName)
{
    return album_->AlbumPruefen(Folder, FileName);
}

// ---------------------------------------------------------------------------
// Pick lists
// ---------------------------------------------------------------------------

void TMainForm::GridLayoutSichern()
{
    // The layout is saved only while the flag is set. The flag is cleared even when saving failed,
    // so a failure is shown once and not retried until something sets the flag again.
    if (!anzeige_.GridLayoutMerker)
        return;
    try {
        // Column positions and widths of TableBilder go to the program's ini file under these two
        // keys, which GridLayoutZuruecklesen reads back.
        GridSettingsSpeichern(QKINI_Prog, QStringLiteral("BilderFieldPosition"), QStringLiteral("BilderFieldWidth"),
                              TableBilder);
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("Fehler beim Speichern der BilderGridsettings!"));
    }
    anzeige_.GridLayoutMerker = false;
}

void TMainForm::GridLayoutZuruecklesen()
{
    // A failed read only shows a message. Nothing is thrown, so the album change that calls this
    // goes on.
    try {
        GridSettingsLesen(QKINI_Prog, QStringLiteral("BilderFieldPosition"), QStringLiteral("BilderFieldWidth"),
                          TableBilder);
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("Fehler beim Lesen der BilderGridsettings!"));
    }
}

void TMainForm::PicklistenNeuLesen()
{
    // The group and source pick lists of the options are filled again from the two list files of
    // the picture area.
    optionen_->ReadPlayListFromMemo(BereichBilder().Dateien().Gpr());
    optionen_->ReadQuellenFromMemo(BereichBilder().Dateien().Qul());
}

// For each of the two lists the question is asked only when the album has no such file yet and the
// list in the options holds more than one line. A list with a single line is never offered.
void TMainForm::PicklistenUebernehmen(bool nurWennKeinCD)
{
    // Nothing is written beside a read-only album, whatever its drive.
    const bool beschreibbar = !nurWennKeinCD || !BereichBilder().NurLesen();
    struct {
        QString datei;
        TStringList& liste;
        const char* frage;
    } const listen[] = {
        {BereichBilder().Dateien().Gpr(), optionen_->MemoGruppenListe,
         "Gruppendefinition von letzten Fotoalbum übernehmen?"},
        {BereichBilder().Dateien().Qul(), optionen_->MemoQuellenListe,
         "Quellendefinition von letzten Fotoalbum übernehmen?"},
    };
    for (const auto& l : listen) {
        if (FileExists(l.datei) || l.liste.Count() <= 1)
            continue;
        // The question is asked even when nothing may be written. For a read-only album with
        // nurWennKeinCD true, a Yes saves nothing.
        if (MessageDlg(QString::fromUtf8(l.frage), mtInformation, TMsgDlgButtons{mbYes, mbNo}) == mrYes &&
            beschreibbar)
            l.liste.SaveToFile(l.datei);
    }
}

// ---------------------------------------------------------------------------
// Opening the album
// ---------------------------------------------------------------------------

int TMainForm::BilderDBFOeffnen() { return album_->Oeffnen(); }
int TMainForm::Bilder2DBFOeffnen() { return album_->ZweiteAnsichtOeffnen(); }
void TMainForm::Bilder3DBFOeffnen() { album_->ZielOeffnen(); }
// The command handlers treat 0 as no open album and stop there.
int TMainForm::BilderDBFOffen() { return album_->Offen(); }

// The window's steps of the album's lifecycle.
void TMainForm::AlbumNameZeigen(const QString& dbf) { StatusBarBilder2->Panels()->Items(0)->SetText(dbf); }

// With ErsteCaption "Fotoalbum" and tabelle "bilder" the caption becomes "Fotoalbum (bilder)". An
// empty ErsteCaption leaves the caption as it is.
void TMainForm::AlbumGeoeffnet(const QString& tabelle)
{
    FeldfarbenSetzen();
    if (!ErsteCaption.isEmpty())
        SetCaption(ErsteCaption + QStringLiteral(" (") + tabelle + QStringLiteral(")"));
}

// What the open album's lifecycle reaches of the window: the options, the
// manager's file dialog and dialog, the pick lists and the filters.
class TMainFormAlbum : public TOffenesAlbumUmgebung {
public:
    // Holds only a reference to the window, so it must not outlive it; albumUmgebung_ owns it and
    // frees it through TAlbumLoescher.
    explicit TMainFormAlbum(TMainForm& f) : f_(f) {}

private:
    bool AlleMeldungen() const override { return f_.optionen_->CheckBoxAlleMeldungen; }
    QString ManagerOrdner() const override { return f_.optionen_->EditDatenbankenVerzeichnis; }
    void ManagerOrdnerSetzen(const QString& ordner) override { f_.optionen_->EditDatenbankenVerzeichnis = ordner; }
    // OpenDialog3 starts in the given folder with the given name. On cancel the result is false
    // and gewaehlt is left untouched.
    bool ManagerTabelleWaehlen(const QString& ordner, const QString& name, QString& gewaehlt) override
    {
        f_.OpenDialog3->InitialDir = ordner;
        f_.OpenDialog3->FileName = name;
        if (!f_.OpenDialog3->Execute())
            return false;
        gewaehlt = f_.OpenDialog3->FileName;
        return true;
    }
    TAlbumManagerDialog* AlbumManager() override { return f_.AlbumManager(); }
    void AnderesAlbumWaehlen() override { f_.AndereBilderdatenbankoeffnen1Click(nullptr); }
    void PicklistenUebernehmen(bool nurWennKeinCD) override { f_.PicklistenUebernehmen(nurWennKeinCD); }
    void PicklistenNeuLesen() override { f_.PicklistenNeuLesen(); }
    void AlbumGewechselt() override { f_.Filter().NachAlbumwechsel(); }
    void VolltextNeu() override { f_.Filter().VolltextSuchTextLeeren(); }

    TMainForm& f_;
};

// The deleter is defined here, where TMainFormAlbum is a complete type, so an owner declared with
// only its forward declaration can still delete it.
void TMainForm::TAlbumLoescher::operator()(TMainFormAlbum* a) const { delete a; }

void TMainForm::AlbumEinrichten()
{
    // The environment is created first because TOffenesAlbum keeps a reference to it, and wartung_
    // is built last because it takes *album_.
    albumUmgebung_.reset(new TMainFormAlbum(*this));
    album_ = std::make_unique<TOffenesAlbum>(BereichBilder(), BereichBilder2(), BereichBilder3(),
                                             BereichDatenbanken(), BereichCheck(), DbeEnv1,
                                             static_cast<TAlbumAnsicht&>(*this),
                                             static_cast<TProgrammDienste&>(*this), *albumUmgebung_);
    wartung_ = std::make_unique<TBilderWartung>(*album_, static_cast<TAlbumAnsicht&>(*this),
                                                static_cast<TProgrammDienste&>(*this),
                                                static_cast<TWartungsUmgebung&>(*this));
}

// If opening albums yields 0, nothing else happens. Otherwise the table name before and after the
// album manager is compared, and the views are rebuilt only when it changed.
void TMainForm::AndereBilderdatenbankoeffnen1Click(TObject* Sender)
{
    GridLayoutSichern();
    Protokoll(QStringLiteral("Info"), QStringLiteral("AndereBilderdatenbankoeffnen1Click(), Funktion aufgerufen!"));
    if (BilderDBFsOeffnen() == 0)
        return;
    if (auto* component = dynamic_cast<TComponent*>(Sender))
        PrgWavSpielen(component->Tag);
    // The database name plus table name identify the album, so the same table in another folder
    // counts as a change.
    const QString vorher = TableBilder->DatabaseName() + TableBilder->TableName();
    // The manager is shown only when AlbumManager() returns one.
    if (AlbumManager())
        AlbumManager()->Zeigen();
    // With no active table afterwards, the logo and a hint are shown in place of an album.
    if (!TableBilder->Active()) {
        DataSourceBilderStateChange();
        BildLaden(ImageWindow2, lauf_.ProgrammPfad() + QStringLiteral("Logo.jpg"));
        Hinweis(QStringLiteral("Hinweis"), QStringLiteral("Es ist kein Fotoalbum geöffnet !"), 130);
        return;
    }
    if (TableBilder->DatabaseName() + TableBilder->TableName() != vorher) {
        // Both views stay hidden while the layout is read back and the views are set up for the
        // new album.
        PanelBilderGrid->SetVisible(false);
        PageControlBilderdaten->SetVisible(false);
        GridLayoutZuruecklesen();
        PanelVorschaubild1->Tag = 0;
        AlbumAnsichtenNachWechsel();
        PanelBilderGrid->SetVisible(true);
        // The single-record page is shown as the ini setting says, or shown when the key is
        // missing.
        PageControlBilderdaten->SetVisible(
            QKINI_Prog->INIReadBool(QStringLiteral("Einstellungen Bilder"), QStringLiteral("EinzelsatzAnzeige"), true));
    }
}

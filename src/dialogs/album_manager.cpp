#include "dialogs/album_manager.h"

#include "album/arbeitsbereich.h"
#include "album/album_record.h"
#include "album/eintrags_lauf.h"
#include "album/manager_zahlen.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "datacontrols/dk_db_edit.h"
#include "datacontrols/dk_record_view.h"
#include "datagrid/dk_data_source.h"
#include "datagrid/dk_table.h"
#include "dialogs/cdr_form.h"
#include "dialogs/form_parts.h"
#include "dialogs/listen_bericht.h"
#include "dialogs/program_settings.h"
#include "dialogs/zip_packen.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/data/dbi.h"
#include "platform/data/field.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "shared/general_files.h"
#include "shared/nachrichten_dialog.h"
#include "shared/picture_files.h"
#include "shared/qk_auto_button.h"
#include "shared/qk_blinker.h"
#include "shared/qk_ini.h"
#include "shared/routine_support.h"
#include "shared/status4_form.h"
#include "shared/utility_files.h"
#include "storage/album_dateien.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

namespace {

const QString kSektion = QStringLiteral("BilderDBFManager");
const QString kNichtGewaehlt = QStringLiteral("Wählen Sie zunächst ein Fotoalbum (Icon) aus !");
// Beside the file name of an album whose figures another program kept
// from being read.
const QString kBelegtMarke = QStringLiteral("belegt");

// The album's base name: the file name without its last extension.
QString Basisname(const QString& datei)
{
    const QString name = ExtractFileName(datei);
    const qsizetype punkt = name.lastIndexOf(u'.');
    return punkt > 0 ? name.left(punkt) : name;
}

TMenuItem* Eintrag(TComponent* owner, TMenuItem* parent, const char* name, const QString& caption,
                   std::function<void()> fn = {})
{
    auto* m = new TMenuItem(owner);
    m->Name = QString::fromLatin1(name);
    m->SetCaption(caption);
    if (fn)
        m->OnClick = [fn](TObject*) { fn(); };
    parent->Add(m);
    return m;
}

// ---- The merge's step ----------------------------------------------------------

// How one field of the target gets its value from a source entry: by name; a
// field of the same type and size as it is stored, another through its text
// (converted as the engine's write converts it), a memo with its bytes.
struct TFeldUebernahme {
    enum class TArt { Roh, Text, Memo };
    QByteArray Name;
    TArt Art = TArt::Roh;
    int QuellOffset = 0;
    int ZielOffset = 0;
    int Breite = 0;
    bool Binaer = false;  // a picture memo (the thumbnail), else text
};

struct TFelder {
    QByteArray Name;
    char Typ = 0;
    int Offset = 0;  // in the record image (0: the deletion flag)
    int Breite = 0;
    int Dezimal = 0;
};

// The fields of the selected area.
std::vector<TFelder> FelderDesBereichs()
{
    std::vector<TFelder> felder;
    for (int n = 1; n <= dbe_FieldCount(); ++n) {
        const QByteArray name = dbe_FieldName(n);
        felder.push_back({name, dbe_FieldType(name.constData()), dbe_FieldOffset(name.constData()) - 1,
                          dbe_FieldWidth(name.constData()), dbe_FieldDecimals(name.constData())});
    }
    return felder;
}

// The plan for the source area `quelle` into the target area `ziel`.
std::vector<TFeldUebernahme> UebernahmePlan(uint16_t quelle, uint16_t ziel)
{
    const uint16_t vorher = dbe_Select(quelle);
    const std::vector<TFelder> quellFelder = FelderDesBereichs();
    dbe_Select(ziel);
    const std::vector<TFelder> zielFelder = FelderDesBereichs();
    dbe_Select(vorher);
    std::vector<TFeldUebernahme> plan;
    for (const TFelder& z : zielFelder)
        for (const TFelder& q : quellFelder) {
            if (q.Name.compare(z.Name, Qt::CaseInsensitive) != 0)
                continue;
            TFeldUebernahme f;
            f.Name = z.Name;
            f.QuellOffset = q.Offset;
            f.ZielOffset = z.Offset;
            f.Breite = z.Breite;
            if (z.Typ == 'M' || q.Typ == 'M') {
                if (z.Typ != 'M' || q.Typ != 'M')
                    break;  // a memo goes only into a memo
                f.Art = TFeldUebernahme::TArt::Memo;
                f.Binaer = z.Name.compare("VORSCHAU", Qt::CaseInsensitive) == 0;
            } else if (z.Typ != q.Typ || z.Breite != q.Breite || z.Dezimal != q.Dezimal) {
                f.Art = TFeldUebernahme::TArt::Text;
            }
            plan.push_back(f);
            break;
        }
    return plan;
}

// Appends the entry the selected (source) area stands on to the album of
// area `ziel`; false with the reason when the engine refused. A record
// appended before a later write failed is marked deleted again, so no half
// entry shows in the target.
bool EintragAnhaengen(uint16_t ziel, const std::vector<TFeldUebernahme>& plan, QString& grund)
{
    const auto fehler = [&grund](const QString& vorne = QString()) {
        grund = vorne + QString::fromUtf8(dbe_LastError());
        return false;
    };
    std::vector<char> ein(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
    if (dbe_GetRecord(ein.data()) != 1)
        return fehler();
    // What is taken through its text or its bytes is read before the target
    // is selected.
    std::vector<QByteArray> werte(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        const TFeldUebernahme& f = plan[i];
        if (f.Art == TFeldUebernahme::TArt::Text) {
            werte[i] = dbe_GetTrimString(f.Name.constData());
        } else if (f.Art == TFeldUebernahme::TArt::Memo) {
            const long laenge = dbe_GetBlobLength(f.Name.constData());
            if (laenge < 0)
                return fehler();
            if (laenge == 0)
                continue;
            char* memo = dbe_GetMemo(f.Name.constData(), 0);
            if (!memo)
                return fehler();
            werte[i] = QByteArray(memo, laenge);
            dbe_MemDealloc(memo);
        }
    }
    const uint16_t quelle = dbe_Select(ziel);
    bool ok = dbe_AppendBlank() == 1;
    const uint32_t neu = ok ? dbe_RecNo() : 0;
    if (ok) {
        std::vector<char> aus(size_t(std::max(0, dbe_RecSize())), ' ');
        for (const TFeldUebernahme& f : plan)
            if (f.Art == TFeldUebernahme::TArt::Roh && size_t(f.ZielOffset + f.Breite) <= aus.size() &&
                size_t(f.QuellOffset + f.Breite) < ein.size())
                std::memcpy(aus.data() + f.ZielOffset, ein.data() + f.QuellOffset, size_t(f.Breite));
        ok = dbe_PutRecord(aus.data()) == 1;
    }
    for (size_t i = 0; ok && i < plan.size(); ++i) {
        const TFeldUebernahme& f = plan[i];
        if (f.Art == TFeldUebernahme::TArt::Text)
            ok = dbe_Replace(f.Name.constData(), DBE_REPL_TEXT, werte[i].constData()) == 1;
        else if (f.Art == TFeldUebernahme::TArt::Memo && !werte[i].isEmpty())
            ok = dbe_ReplaceBlob(f.Name.constData(), werte[i].constData(), uint32_t(werte[i].size()),
                                 f.Binaer ? 1 : 0) == 1;
    }
    if (!ok) {
        fehler();
        if (neu != 0 && !(dbe_Go(neu) == 1 && dbe_Delete() == 1))
            grund += QStringLiteral(" Der angefügte Eintrag (Satz %1) konnte nicht wieder entfernt werden, prüfen Sie "
                                    "das Ziel-Fotoalbum!")
                         .arg(neu);
    }
    dbe_Select(quelle);
    return ok;
}

// The merge's gauge in its progress window; Esc there stops the walk.
class TMergeAnzeige : public TLaufAnzeige {
public:
    explicit TMergeAnzeige(TStatus4Frm& fenster) : fenster_(fenster) {}
    void Fortschritt(int gesamt, int aktuell) override
    {
        fenster_.Fortschritt(std::clamp(gesamt > 0 ? int(int64_t(aktuell) * 100 / gesamt) : 100, 1, 100));
        Application->ProcessMessages();
    }
    void Verbergen() override {}
    bool Abbruch() override { return EscAbbruch != 0; }
    void AbbruchVerbraucht() override { EscAbbruch = 0; }

private:
    TStatus4Frm& fenster_;
};

// Makes the new target album without replacing any file: the album is made
// in a folder of its own beside the target and its files are linked into
// place (link never replaces), the table last. A file of the target's name
// that is there already (a memo or index file left without its table) stops
// it: the merge is refused. A table another program made meanwhile is kept
// as it is; the merge then holds it as any existing target. False with the
// reason.
bool NeuesZielAnlegen(TOffenesAlbum& album, const QString& ordner, const QString& name, QString& grund)
{
    const auto linuxOrdner = WinToLinux(ordner);
    if (!ForceDirectories(ordner) || !linuxOrdner) {
        grund = QStringLiteral("Verzeichnis(se) ") + ordner + QStringLiteral(" konnte(n) nicht angelegt werden!");
        return false;
    }
    QTemporaryDir werkstatt(*linuxOrdner + QStringLiteral("/.lumadex-neu-XXXXXX"));
    const auto werkstattWin = werkstatt.isValid() ? LinuxToWin(werkstatt.path()) : std::nullopt;
    if (!werkstattWin) {
        grund = QStringLiteral("In ") + ordner + QStringLiteral(" kann nichts angelegt werden!");
        return false;
    }
    album.Erzeugen(IncludeTrailingBackslash(*werkstattWin), name);
    QStringList dateien = QDir(werkstatt.path()).entryList(QDir::Files, QDir::Name);
    const qsizetype tabelle = dateien.indexOf(name);
    if (tabelle < 0) {
        grund = ordner + name + QStringLiteral(" konnte nicht erzeugt werden !");
        return false;
    }
    dateien.move(tabelle, dateien.size() - 1);
    QStringList verlinkt;
    const auto zurueck = [&] {
        // Only the names that still are the files made here go again.
        for (const QString& d : verlinkt) {
            struct stat neu {}, dort {};
            const QByteArray ziel = QFile::encodeName(*linuxOrdner + u'/' + d);
            if (::stat(QFile::encodeName(werkstatt.path() + u'/' + d).constData(), &neu) == 0 &&
                ::stat(ziel.constData(), &dort) == 0 && neu.st_ino == dort.st_ino && neu.st_dev == dort.st_dev)
                ::unlink(ziel.constData());
        }
    };
    for (const QString& d : dateien) {
        const QByteArray von = QFile::encodeName(werkstatt.path() + u'/' + d);
        const QByteArray nach = QFile::encodeName(*linuxOrdner + u'/' + d);
        if (::link(von.constData(), nach.constData()) == 0) {
            verlinkt << d;
            continue;
        }
        const int fehler = errno;
        zurueck();
        if (fehler == EEXIST && d == name)
            return true;  // made meanwhile by another program: held below as it is
        grund = fehler == EEXIST ? QStringLiteral("Die Datei ") + ordner + d +
                                       QStringLiteral(" ist schon vorhanden, das Fotoalbum wird nicht angelegt!")
                                 : ordner + d + QStringLiteral(" konnte nicht angelegt werden: ") +
                                       QString::fromLocal8Bit(std::strerror(fehler));
        return false;
    }
    return true;
}

}  // namespace

std::vector<QPixmap> AlbumIcons()
{
    // Sixteen album books in different colours: the cover, a picture frame
    // on it and the page edges.
    static const QColor farben[] = {QColor(0, 90, 170),  QColor(170, 30, 30), QColor(30, 130, 50),
                                    QColor(200, 140, 0), QColor(110, 50, 150), QColor(0, 140, 140),
                                    QColor(90, 90, 90),  QColor(190, 80, 140), QColor(120, 80, 30),
                                    QColor(40, 40, 120), QColor(160, 170, 20), QColor(230, 90, 20),
                                    QColor(20, 90, 90),  QColor(140, 0, 60),   QColor(70, 120, 200),
                                    QColor(0, 0, 0)};
    std::vector<QPixmap> icons;
    for (const QColor& farbe : farben) {
        QPixmap p(32, 32);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(240, 240, 230));
        g.drawRect(8, 4, 22, 26);
        g.setBrush(farbe);
        g.drawRoundedRect(3, 2, 23, 27, 2, 2);
        g.setBrush(farbe.darker(150));
        g.drawRect(3, 2, 4, 27);
        g.setBrush(Qt::white);
        g.drawRect(10, 8, 13, 11);
        g.setBrush(QColor(120, 180, 240));
        g.drawRect(11, 9, 11, 6);
        g.setBrush(QColor(60, 150, 60));
        g.drawPolygon(QPolygon({QPoint(11, 18), QPoint(15, 13), QPoint(18, 16), QPoint(22, 12), QPoint(22, 18)}));
        g.end();
        icons.push_back(p);
    }
    return icons;
}

TBilderDBFManagerForm::TBilderDBFManagerForm(TComponent* AOwner, TOffenesAlbum& album, TProgrammDienste& dienste,
                                             TAlbumManagerUmgebung& umgebung)
    : TForm(AOwner), album_(album), dienste_(dienste), u_(umgebung)
{
    Name = QStringLiteral("BilderDBFManagerForm");
    SetCaption(QStringLiteral("Fotoalben-Manager"));
    Position = poScreenCenter;
    SetBounds(0, 0, 720, 500);

    quelle_ = new TdkDataSource(album_.Manager().Tabelle());
    table1_ = new TdkTable();
    table1_->Name = QStringLiteral("Table1");
    dbe1_ = new TDbe(this);
    dbe1_->Name = QStringLiteral("Dbe1");
    quelle1_ = new TDataSource(table1_);
    dbe1_->SetDataSource(quelle1_);

    // ---- Menus ----
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = QStringLiteral("MainMenu1");
    TMenuItem* datei = Eintrag(this, MainMenu1->Items(), "Datei1", QStringLiteral("&Datei"));
    AusgewaehlteBilderdatenbankOeffnen1 =
        Eintrag(this, datei, "AusgewaehlteBilderdatenbankOeffnen1", QStringLiteral("Ausgewähltes Fotoalbum öffnen"),
                [this] { AusgewaehlteBilderdatenbankOeffnen1Click(); });
    Bilderdatenbankhinzufgen1 = Eintrag(this, datei, "Bilderdatenbankhinzufgen1",
                                        QStringLiteral("Fotoalbum hinzufügen oder neu erstellen"),
                                        [this] { BitBtnOeffnen_ErstellenClick(); });
    AlbumLoeschen1 = Eintrag(this, datei, "AlbumLoeschen1", QStringLiteral("Ausgewähltes Fotoalbum löschen"),
                             [this] { AlbumLoeschen1Click(); });
    Eintrag(this, datei, "N1", QStringLiteral("-"));
    MarkierteDatenbankenzusammenfuegen1 =
        Eintrag(this, datei, "MarkierteDatenbankenzusammenfuegen1", QStringLiteral("Markierte Fotoalben zusammenfügen"),
                [this] { BitBtnMergeClick(); });
    MarkierteDatenbankensichernBackup1 = Eintrag(this, datei, "MarkierteDatenbankensichernBackup1",
                                                 QStringLiteral("Markierte Fotoalben sichern (Backup)"),
                                                 [this] { BitBtnBackupClick(); });
    Bilderdatenbankattributeneulesen1 =
        Eintrag(this, datei, "Bilderdatenbankattributeneulesen1", QStringLiteral("Daten der Fotoalben neu lesen"),
                [this] { BitBtnDatenFileAttributeClick(); });
    Drucken1 = Eintrag(this, datei, "Drucken1", QStringLiteral("Drucken"), [this] { Drucken1Click(); });
    CDRProduzieren1 =
        Eintrag(this, datei, "CDRProduzieren1", QStringLiteral("CDR-Zusammenstellen"), [this] { CDRProduzieren1Click(); });
    Eintrag(this, datei, "N2", QStringLiteral("-"));
    Ende1 = Eintrag(this, datei, "Ende1", QStringLiteral("Ende"), [this] { ModalResult = mrOk; Close(); });
    TMenuItem* ansicht = Eintrag(this, MainMenu1->Items(), "Ansicht1", QStringLiteral("&Ansicht"));
    GrossesIcon1 = Eintrag(this, ansicht, "GrossesIcon1", QStringLiteral("Schrift unterm Icon "),
                           [this] { Ansicht(vsIcon); });
    KleinesIcon1 = Eintrag(this, ansicht, "KleinesIcon1", QStringLiteral("Schrift neben Icon "),
                           [this] { Ansicht(vsSmallIcon); });
    List1 = Eintrag(this, ansicht, "List1", QStringLiteral("Schrift neben Icon (1-spaltig)"), [this] { Ansicht(vsList); });
    Report1 =
        Eintrag(this, ansicht, "Report1", QStringLiteral("Reportansicht (1-spaltig)"), [this] { Ansicht(vsReport); });
    Eintrag(this, ansicht, "N3", QStringLiteral("-"));
    Statistik1 = Eintrag(this, ansicht, "Statistik1", QStringLiteral("Statistik"), [this] { Statistik1Click(); });
    ToolbarAnzeigen1 =
        Eintrag(this, ansicht, "ToolbarAnzeigen1", QStringLiteral("Toolbar anzeigen"), [this] { ToolbarAnzeigen1Click(); });
    ToolbarAnzeigen1->SetChecked(true);
    IconAuswaehlen1 = Eintrag(this, ansicht, "IconAuswaehlen1", QStringLiteral("Icon Auswählen"),
                              [this] { IconAuswaehlen1Click(); });
    TMenuItem* hilfe = Eintrag(this, MainMenu1->Items(), "Hilfe2", QStringLiteral("&Hilfe"));
    Hilfe1 = Eintrag(this, hilfe, "Hilfe1", QStringLiteral("Hilfe"), [this] { Hilfe1Click(); });
    SetMenu(MainMenu1);

    PopupMenuListView = new TPopupMenu(this);
    PopupMenuListView->Name = QStringLiteral("PopupMenuListView");
    Eintrag(this, PopupMenuListView->Items(), "AlbumOeffnen1", QStringLiteral("Eintrag (Album) Öffnen"),
            [this] { AusgewaehlteBilderdatenbankOeffnen1Click(); });
    Eintrag(this, PopupMenuListView->Items(), "NeuenEintrag1", QStringLiteral("Neuen Eintrag ( Album) hinzufügen"),
            [this] { BitBtnOeffnen_ErstellenClick(); });
    Eintrag(this, PopupMenuListView->Items(), "EintragLoeschen1", QStringLiteral("Eintrag (Album) Löschen"),
            [this] { AlbumLoeschen1Click(); });
    Eintrag(this, PopupMenuListView->Items(), "AlbumneuesIconZuweisen1", QStringLiteral("Album neues Icon Zuweisen"),
            [this] { IconAuswaehlen1Click(); });
    PopupMenuListView->OnPopup = [this](TObject*) { PopupMenuListViewPopup(); };

    // ---- Left dock with the toolbar ----
    PanelDock = DialogControl<TPanel>(this, this, "PanelDock", 0, 0, 84, 480);
    PanelDock->SetAlign(alLeft);
    PanelDock->SetCaption(QString());
    struct Knopf {
        const char* name;
        const char* text;
        const char* hint;
        std::function<void()> fn;
    };
    const Knopf knoepfe[] = {
        {"QKAutoButtonHinzufuegen", "Hinzufügen", "Neues Fotoalbum der Fotoalbenverwaltung hinzufügen...",
         [this] { BitBtnOeffnen_ErstellenClick(); }},
        {"QKAutoButtonMerge", "Zusammen", "Markierte Fotoalben zusammenführen...", [this] { BitBtnMergeClick(); }},
        {"QKAutoButtonNeuLesen", "Neu lesen", "Alle Daten der Fotoalben neu ermitteln....",
         [this] { BitBtnDatenFileAttributeClick(); }},
        {"QKAutoButtonDrucken", "Drucken", "Liste drucken....", [this] { Drucken1Click(); }},
        {"QKAutoButtonBackup", "Backup", "Alle markierten Fotoalben sichern (Backup)...", [this] { BitBtnBackupClick(); }},
        {"QKAutoButtonEnde", "Schliessen", "Fotoalbenmanager schliessen...",
         [this] {
             ModalResult = mrOk;
             Close();
         }},
        {"QKAutoButtonCDR", "CDR", "CDR-Zusammenstellen...", [this] { CDRProduzieren1Click(); }},
    };
    int y = 6;
    for (const Knopf& k : knoepfe) {
        auto* b = DialogControl<TQKAutoButton>(this, PanelDock, k.name, 4, y, 76, 26);
        b->SetCaption(QString::fromUtf8(k.text));
        b->SetHint(QString::fromUtf8(k.hint));
        b->SetShowHint(true);
        b->OnClick = [fn = k.fn](TObject*) { fn(); };
        ToolButtons.push_back(b);
        y += 30;
    }

    // ---- Main panel ----
    PanelMain = DialogControl<TPanel>(this, this, "PanelMain", 84, 0, 636, 480);
    PanelMain->SetAlign(alClient);
    PanelMain->SetCaption(QString());
    PanelListe = DialogControl<TPanel>(PanelMain, PanelMain, "PanelListe", 4, 4, 380, 420);
    PanelListe->SetCaption(QString());
    ListView1 = DialogControl<TListView>(this, PanelListe, "ListView1", 2, 2, 376, 416);
    ListView1->SetLargeImages(AlbumIcons());
    ListView1->SetPopupMenu(PopupMenuListView);
    ListView1->OnClick = [this](TObject*) { ListView1Click(); };
    ListView1->OnChange = [this](TObject*) { ListView1Click(); };
    ListView1->OnDblClick = [this](TObject*) { AusgewaehlteBilderdatenbankOeffnen1Click(); };
    ListView1->OnKeyUp = [this](TObject*, Word& key, TShiftState) { ListView1KeyUp(key); };

    const auto dbEdit = [this](TWinControl* parent, const char* name, const char* feld, int x, int yy, int w) {
        auto* e = DialogControl<TdkDBEdit>(this, parent, name, x, yy, w, 21);
        e->SetDataSource(quelle_);
        e->SetDataField(QString::fromLatin1(feld));
        return e;
    };
    LabelBeschreibung = DialogControl<TLabel>(this, PanelMain, "LabelBeschreibung", 392, 4, 200, 16);
    LabelBeschreibung->SetCaption(QStringLiteral("Beschreibung"));
    DBEditShortDesc = dbEdit(PanelMain, "DBEditShortDesc", "SHORTDESC", 392, 22, 232);
    DBEditShortDesc->SetHint(QStringLiteral("Geben Sie hier eine Beschreibung des Fotoalbums ein....."));
    DBEditShortDesc->SetShowHint(true);
    // The description is saved when the user leaves the edit or ends it
    // with Enter, not first when something else posts the row.
    DBEditShortDesc->OnExit = [this](TObject*) { ZeileSichern(); };
    DBEditShortDesc->OnKeyPress = [this](TObject*, QChar& key) {
        if (key == u'\r')
            ZeileSichern();
    };
    LabelPfad = DialogControl<TLabel>(this, PanelMain, "LabelPfad", 392, 48, 200, 16);
    LabelPfad->SetCaption(QStringLiteral("Pfad"));
    DBEditPfad = dbEdit(PanelMain, "DBEditPfad", "PFAD", 392, 66, 232);
    DBEditPfad->SetReadOnly(true);

    GroupBoxStatistik = DialogControl<TGroupBox>(this, PanelMain, "GroupBoxStatistik", 392, 94, 232, 232);
    GroupBoxStatistik->SetCaption(QStringLiteral("Statistik"));
    struct Stat {
        const char* label;
        TdkDBEdit** edit;
        const char* name;
        const char* feld;
    };
    const Stat stats[] = {{"Sum. Bilder", &DBEditPicBytes, "DBEditPicBytes", "PICBYTES"},
                          {"Mark. Bilder", &DBEditMarkierte, "DBEditMarkierte", "MARKIERTE"},
                          {"Sätze", &DBEditSaetze, "DBEditSaetze", "SAETZE"},
                          {"Album-Datum", &DBEditDatum, "DBEditDatum", "LASTFDATE"},
                          {"Label", &DBEditLabel, "DBEditLabel", "LABEL"},
                          {"Album Gesamtgröße", &DBEditBytesSum, "DBEditBytesSum", "BYTESSUM"},
                          {"Mit Beschr.", &DBEditMitDesc, "DBEditMitDesc", "MITDESC"},
                          {"Ohne Beschr.", &DBEditOhneDesc, "DBEditOhneDesc", "OHNEDESC"}};
    int sy = 20;
    for (const Stat& s : stats) {
        auto* l = DialogControl<TLabel>(this, GroupBoxStatistik, "", 8, sy + 3, 122, 16);
        l->SetCaption(QString::fromUtf8(s.label));
        *s.edit = dbEdit(GroupBoxStatistik, s.name, s.feld, 130, sy, 94);
        (*s.edit)->SetReadOnly(true);
        sy += 26;
    }
    DBCheckBoxMARKIERT = DialogControl<TdkDBCheckBox>(this, PanelMain, "DBCheckBoxMARKIERT", 392, 332, 110, 20);
    DBCheckBoxMARKIERT->SetCaption(QStringLiteral("Markiert"));
    DBCheckBoxMARKIERT->SetDataSource(quelle_);
    DBCheckBoxMARKIERT->SetDataField(QStringLiteral("MARKIERT"));
    DBCheckBoxMARKIERT->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ZeileSichern(); };
    DBCheckBoxZUGRIFF = DialogControl<TdkDBCheckBox>(this, PanelMain, "DBCheckBoxZUGRIFF", 510, 332, 110, 20);
    DBCheckBoxZUGRIFF->SetCaption(QStringLiteral("Im Zugriff"));
    DBCheckBoxZUGRIFF->SetDataSource(quelle_);
    DBCheckBoxZUGRIFF->SetDataField(QStringLiteral("ZUGRIFF"));

    const auto knopf = [this](const char* name, const char* text, int x, int yy, int w, std::function<void()> fn) {
        auto* b = DialogControl<TBitBtn>(this, PanelMain, name, x, yy, w, 28);
        b->SetCaption(QString::fromUtf8(text));
        b->OnClick = [fn](TObject*) { fn(); };
        return b;
    };
    BitBtnMerge = knopf("BitBtnMerge", "Markierte Datenbanken zusammenfügen", 4, 430, 250, [this] { BitBtnMergeClick(); });
    BitBtnBackup =
        knopf("BitBtnBackup", "Markierte Datenbanken sichern (Backup)", 260, 430, 250, [this] { BitBtnBackupClick(); });
    BitBtnOeffnen =
        knopf("BitBtnOeffnen", "Ausgewählte Bilderdatenbank öffnen", 4, 362, 250, [this] { BitBtnOeffnenClick(); });
    BitBtnDatenFileAttribute = knopf("BitBtnDatenFileAttribute", "Bilderdatenbankattribute neu lesen", 392, 362, 232,
                                     [this] { BitBtnDatenFileAttributeClick(); });
    BitBtnOeffnen->SetParent(PanelMain);
    BitBtnOeffnen->SetBounds(392, 396, 232, 28);
    BitBtnMerge->SetBounds(4, 430, 300, 28);
    BitBtnBackup->SetBounds(310, 430, 314, 28);
    Button1 = DialogControl<TButton>(this, PanelMain, "Button1", 0, 0, 0, 0);
    Button1->SetVisible(false);
    Button1->OnClick = [this](TObject*) { CreateListView(); };

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->Name = QStringLiteral("OpenDialog1");
    OpenDialog1->Filter = QStringLiteral("Fotoalben|*.DBF");

    rgBDEPipelineBilderDBFManager = ListenPipeline(this, QStringLiteral("rgBDEPipelineBilderDBFManager"), quelle_);
    rgReportBilderDBFManager = ListenBericht(this, QStringLiteral("rgReportBilderDBFManager"),
                                             rgBDEPipelineBilderDBFManager);

    QKBlinker1 = new TQKBlinker(this);
    QKBlinker1->Name = QStringLiteral("QKBlinker1");
    QKBlinker1->SetControl(BitBtnDatenFileAttribute);
    QKINIBilderDatenbanken = new TQKINI(this);
    QKINIBilderDatenbanken->Name = QStringLiteral("QKINIBilderDatenbanken");
    QKINIBilderDatenbanken->SetCaption(kSektion);
    QKINIBilderDatenbanken->SaveWinPos = swpSizePosition;

    OnShow = [this](TObject*) { FormShow(); };
    OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
    Loaded();
}

TBilderDBFManagerForm::~TBilderDBFManagerForm()
{
    BeginDestroy();
    if (table1_->Active())
        table1_->Close();
    dbe1_->SetDataSource(nullptr);
    delete quelle1_;
    delete table1_;
    delete quelle_;
}

void TBilderDBFManagerForm::Meldung(const QString& caption, const QString& text)
{
    NachrichtenDialog(caption, text, dienste_.AnzeigeZeit(), 120, u_.Optionen().Farbe(QStringLiteral("Infofarbe")), clBlack,
                      true);
}

void TBilderDBFManagerForm::IniLesen()
{
    QKINIBilderDatenbanken->SetINIFileName(dienste_.Ini().INIFileName());
    QKINIBilderDatenbanken->INILoadWinPos(QStringLiteral("WinPos"), this, QKINIBilderDatenbanken->SaveWinPos);
    TQKINI* ini = QKINIBilderDatenbanken;
    const bool toolbar = ini->INIReadBool(kSektion, QStringLiteral("ToolBar"), ToolbarAnzeigen1->Checked());
    if (toolbar != ToolbarAnzeigen1->Checked())
        ToolbarAnzeigen1Click();
    const bool statistik = ini->INIReadBool(kSektion, QStringLiteral("Statistikanzeige"), false);
    Statistik1->SetChecked(statistik);
    GroupBoxStatistik->SetVisible(statistik);
    // The first view key that is set chooses the view.
    TViewStyle stil = vsIcon;
    if (ini->INIReadBool(kSektion, QStringLiteral("GrossesIcon"), true))
        stil = vsIcon;
    else if (ini->INIReadBool(kSektion, QStringLiteral("KleinesIcon"), false))
        stil = vsSmallIcon;
    else if (ini->INIReadBool(kSektion, QStringLiteral("ListIcon"), false))
        stil = vsList;
    else if (ini->INIReadBool(kSektion, QStringLiteral("ReportIcon"), false))
        stil = vsReport;
    ListView1->SetViewStyle(stil);
    GrossesIcon1->SetChecked(stil == vsIcon);
    KleinesIcon1->SetChecked(stil == vsSmallIcon);
    List1->SetChecked(stil == vsList);
    Report1->SetChecked(stil == vsReport);
}

void TBilderDBFManagerForm::IniSchreiben()
{
    TQKINI* ini = QKINIBilderDatenbanken;
    ini->SetINIFileName(dienste_.Ini().INIFileName());
    ini->INIWriteBool(kSektion, QStringLiteral("ToolBar"), ToolbarAnzeigen1->Checked());
    ini->INIWriteBool(kSektion, QStringLiteral("Statistikanzeige"), Statistik1->Checked());
    ini->INIWriteBool(kSektion, QStringLiteral("GrossesIcon"), GrossesIcon1->Checked());
    ini->INIWriteBool(kSektion, QStringLiteral("KleinesIcon"), KleinesIcon1->Checked());
    ini->INIWriteBool(kSektion, QStringLiteral("ListIcon"), List1->Checked());
    ini->INIWriteBool(kSektion, QStringLiteral("ReportIcon"), Report1->Checked());
    ini->INISaveWinPos(QStringLiteral("WinPos"), this, ini->SaveWinPos);
}

void TBilderDBFManagerForm::KnoepfeFreigeben(bool an)
{
    for (TMenuItem* m : {AusgewaehlteBilderdatenbankOeffnen1, MarkierteDatenbankenzusammenfuegen1,
                         Bilderdatenbankattributeneulesen1})
        m->SetEnabled(an);
    for (TBitBtn* b : {BitBtnOeffnen, BitBtnMerge, BitBtnDatenFileAttribute})
        b->SetEnabled(an);
}

void TBilderDBFManagerForm::ManagerLeer() { KnoepfeFreigeben(false); }

void TBilderDBFManagerForm::AktuellesAlbumSuchen()
{
    // The manager row of the current album (by its path, without regard to
    // case), so that it stands current when the window opens.
    TDbe* dbe = album_.Manager().Dbe();
    if (!album_.Manager().Tabelle()->Active())
        return;
    const uint32_t vorher = dbe->RecNo();
    if (DatensatzSuchen(dbe, QStringLiteral("PFAD"), album_.Bilder().Ordner() + album_.Bilder().Name()) != 1 && vorher > 0)
        dbe->Go(vorher);
}

void TBilderDBFManagerForm::FormShow()
{
    standardIcon_ = 0;
    IniLesen();
    TdkTable* t = album_.Manager().Tabelle();
    KnoepfeFreigeben(t->Active() && album_.Manager().Dbe()->RecCount() > 0);
    AktuellesAlbumSuchen();
    // The open album changes while the program runs (pictures come in):
    // its row shows its figures as they are now, not as they were when it
    // was registered.
    // (Only when its files changed since its row was last read: an album
    // on a slow medium is not read again at every show.)
    if (t->Active() && !album_.Bilder().Name().isEmpty() &&
        album_.Manager().Dbe()->GetTrimString(QStringLiteral("PFAD")).compare(album_.Bilder().Ordner() + album_.Bilder().Name(),
                                                                       Qt::CaseInsensitive) == 0 &&
        FileExists(album_.Bilder().Ordner() + album_.Bilder().Name())) {
        const TAlbumDateien& dateien = album_.Bilder().Dateien();
        const QString gespeichert = dienste_.Ini().INIReadString(kZeilenStempel, ZeilenStempelSchluessel(dateien), QString());
        if (const std::optional<QString> jetzt = StempelWennUnveraendert(dateien, gespeichert))
            ZeilenStempelSchreiben(dateien, *jetzt, gespeichert);
        else
            GeoeffneteDBFinDBFVerwaltungEintragen(false);
    }
    TProgrammEinstellungen& o = u_.Optionen();
    if (o.Bool(QStringLiteral("FarbSystemBenutzen"))) {
        DBEditShortDesc->SetColor(o.Farbe(QStringLiteral("Kannfarbe")));
        for (TdkDBEdit* e : {DBEditPfad, DBEditBytesSum, DBEditLabel, DBEditPicBytes, DBEditSaetze, DBEditMarkierte,
                             DBEditMitDesc, DBEditOhneDesc, DBEditDatum})
            e->SetColor(o.Farbe(QStringLiteral("Infofarbe")));
    }
    CreateListView();
    if (u_.CDRStart())
        CDRProduzieren1Click();
}

void TBilderDBFManagerForm::FormClose()
{
    // The edit that still has the focus is not left before the window goes.
    ZeileSichern();
    try {
        IniSchreiben();
    } catch (const std::exception&) {
        // The view settings are a convenience; their loss must not stop the close.
    }
}

void TBilderDBFManagerForm::CreateListView()
{
    ListView1->ClearItems();
    TdkTable* t = album_.Manager().Tabelle();
    TDbe* dbe = album_.Manager().Dbe();
    if (!t->Active())
        return;
    const uint32_t aktuell = dbe->RecNo();
    const int vorher = dbe->SetOrder(0);
    int auswahl = -1;
    dbe->GoTop();
    while (!dbe->Eof()) {
        const QString pfad = dbe->GetTrimString(QStringLiteral("PFAD"));
        QString name = ExtractFileName(pfad);
        if (AlbumBelegt(pfad))
            name += QStringLiteral(", ") + kBelegtMarke;
        const QString desc = dbe->GetTrimString(QStringLiteral("SHORTDESC"));
        QString caption;
        switch (ListView1->ViewStyle()) {
        case vsIcon: caption = desc + QStringLiteral("\r\n(") + name + QStringLiteral(")"); break;
        case vsList: caption = name; break;
        default: caption = desc + QStringLiteral(" (") + name + QStringLiteral(")"); break;
        }
        // The icon from FLAGS: empty gives the default icon, a number that
        // icon, any other text keeps the default.
        int bild = standardIcon_;
        const QString flags = dbe->GetTrimString(QStringLiteral("FLAGS"));
        if (flags.isEmpty())
            bild = 0;
        else {
            bool ok = false;
            const int n = flags.toInt(&ok);
            if (ok)
                bild = n;
        }
        const int index = ListView1->AddItem(caption, bild);
        if (dbe->RecNo() == aktuell)
            auswahl = index;
        dbe->Skip(1);
    }
    dbe->SetOrder(vorher);
    if (aktuell > 0)
        dbe->Go(aktuell);
    ListView1->SetSelected(auswahl);
}

void TBilderDBFManagerForm::ZeileSichern()
{
    // Only a change to an album's row: typing into an empty manager starts
    // a row without an album, which is not saved.
    TdkTable* t = album_.Manager().Tabelle();
    if (!t->Active() || t->State() != dsEdit)
        return;
    t->Post();
    // The album's caption shows its description.
    CreateListView();
}

bool TBilderDBFManagerForm::ItemGewaehlt()
{
    if (ListView1->Selected() >= 0)
        return true;
    Meldung(QStringLiteral("Hinweis"), kNichtGewaehlt);
    return false;
}

void TBilderDBFManagerForm::ZeileAnfahren(int index)
{
    TdkTable* t = album_.Manager().Tabelle();
    if (index < 0 || !t->Active())
        return;
    if (t->State() == dsEdit || t->State() == dsInsert)
        t->Post();
    // Item index + 1 is the record number in natural order.
    album_.Manager().Dbe()->Go(uint32_t(index + 1));
}

void TBilderDBFManagerForm::ListView1Click() { ZeileAnfahren(ListView1->Selected()); }

void TBilderDBFManagerForm::ListView1KeyUp(Word key)
{
    if (key != VK_SPACE)
        return;
    // The mark of the current row flips, as a click on "Markiert" would.
    TdkTable* t = album_.Manager().Tabelle();
    if (ListView1->Selected() < 0 || !t->Active() || t->RecordCount() == 0)
        return;
    TField* markiert = t->FieldByName(QStringLiteral("MARKIERT"));
    t->Edit();
    markiert->SetAsBoolean(!markiert->AsBoolean());
    t->Post();
}

void TBilderDBFManagerForm::PopupMenuListViewPopup()
{
    if (ListView1->Selected() >= 0)
        ZeileAnfahren(ListView1->Selected());
    else
        ShowMessage(QStringLiteral("Wählen Sie zunächst ein Album aus!"));
}

void TBilderDBFManagerForm::AusgewaehlteBilderdatenbankOeffnen1Click()
{
    if (!ItemGewaehlt())
        return;
    ZeileAnfahren(ListView1->Selected());
    BitBtnOeffnenClick();
    ModalResult = mrOk;
    Close();
}

bool TBilderDBFManagerForm::HauptfensterOeffnen(const QString& handler, const QString& ordner, const QString& name)
{
    const auto schritt = [&handler](const char* name, const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            // Another program keeps the album busy: that is what the user is
            // told, in the engine's words; it is no fault of the program.
            if (auto* db = dynamic_cast<const EDatabaseError*>(&e); db && db->ErrorCode == DBIERR_LOCKED)
                throw;
            throw Exception(QStringLiteral("Fehler beim Ausführen von \"MainForm.") + QLatin1String(name) +
                            QStringLiteral("\" in TBilderDBFManagerForm.") + handler +
                            QStringLiteral("(), bitte informieren Sie evtl. den Programmierer!"));
        }
    };
    const TAlbumDateien album(IncludeTrailingBackslash(ordner), name);
    int offen = 0;
    schritt("BilderDBFOeffnen", [this, &album, &offen] { offen = album_.Oeffnen(album); });
    // An album that did not open (the user was told why) gets no second
    // view and no full-text index: a busy album stays untouched and is
    // reported once.
    if (offen == 0 || !album_.IstGeoeffnet(album.Ordner(), album.Name()))
        return false;
    schritt("Bilder2DBFOeffnen", [this] { album_.ZweiteAnsichtOeffnen(); });
    schritt("OeffneBilderFTS", [this] { album_.VolltextOeffnen(); });
    return true;
}

void TBilderDBFManagerForm::BitBtnOeffnenClick()
{
    const QString pfad = album_.Manager().Tabelle()->Active()
                             ? album_.Manager().Tabelle()->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed()
                             : QString();
    if (pfad.isEmpty()) {
        Meldung(QStringLiteral("Abschlußmeldung"),
                QStringLiteral("Kein Fotoalbum zum Öffnen in dem Fotoalbum-Manager eingetragen, fügen Sie zuerst ein "
                               "Fotoalbum dem Fotoalben-Manager zu !"));
        return;
    }
    if (!FileExists(pfad)) {
        Meldung(QStringLiteral("Fehler"), QStringLiteral("Fotoalbum  existiert nicht bzw. ist nicht im Zugriff!"));
        return;
    }
    u_.AnsichtZeigen(false);
    album_.ZielSchliessen();
    try {
        HauptfensterOeffnen(QStringLiteral("BitBtnOeffnenClick"), ExtractFilePath(pfad), ExtractFileName(pfad));
    } catch (...) {
        u_.AnsichtZeigen(true);
        throw;
    }
    if (album_.IstOffen() && album_.IstGeoeffnet(ExtractFilePath(pfad), ExtractFileName(pfad)) &&
        u_.Optionen().Bool(QStringLiteral("AlleMeldungen")))
        Meldung(QStringLiteral("Abschlußmeldung"), QStringLiteral("Das Fotoalbum ") + pfad + QStringLiteral(" wurde geöffnet !"));
    u_.VorschauNeuLaden();
    IniSchreiben();
    dienste_.Ini().WriteINI();
    u_.AnsichtZeigen(true);
}

void TBilderDBFManagerForm::BitBtnOeffnen_ErstellenClick()
{
    const QString albenOrdner = IncludeTrailingBackslash(u_.Optionen().Text(QStringLiteral("DatenbankenVerzeichnis")));
    if (!MergeFolge) {
        OpenDialog1->InitialDir = albenOrdner;
        OpenDialog1->FileName = QStringLiteral("Bilder") +
                                NaechsteFreieNummer(albenOrdner + QStringLiteral("Bilder*.dbf")) + QStringLiteral(".dbf");
    }
    if (!OpenDialog1->Execute()) {
        CreateListView();
        return;
    }
    // The name keeps its real case; only the check for the suffix ignores it.
    // A bare name goes into the albums' folder, as the proposed one does;
    // "." and ".." are resolved, so one album has one path in the list.
    QString name = OpenDialog1->FileName.trimmed();
    if (ExtractFilePath(name).isEmpty()) {
        if (ExtractFileDrive(albenOrdner).isEmpty()) {
            ShowMessage(QStringLiteral("Es ist kein Verzeichnis für die Fotoalben eingestellt, geben Sie bitte den "
                                       "vollständigen Pfad des Fotoalbums an !"));
            return;
        }
        name = albenOrdner + name;
    }
    name = ExpandFileName(name);
    if (!name.toUpper().contains(QStringLiteral(".DBF")))
        name += QStringLiteral(".DBF");
    if (Eingetragen(name)) {
        ShowMessage(QStringLiteral("Fotoalbum ") + name + QStringLiteral(" ist schon eingetragen !"));
        return;
    }
    const QString ordner = ExtractFilePath(name);
    const QString datei = ExtractFileName(name);
    if (ordner.contains(u' ')) {
        ShowMessage(QStringLiteral("Bitte wählen Sie ein Verzeichnispfad ohne Leerzeichen !"));
        return;
    }
    if (datei.contains(u' ')) {
        ShowMessage(QStringLiteral("Ungültiger Dateiname, geben Sie bitte KEINE Leerzeichen ein !"));
        return;
    }
    for (QChar c : QStringLiteral("öÖüÜäÄß"))
        if (datei.contains(c)) {
            ShowMessage(QStringLiteral("Die Dateinamen der Fotoalben dürfen in dieser Version von QV-Lumadex KEINE "
                                       "Umlaute (ÄÖÜäöüß) und Sonderzeichen enthalten !"));
            return;
        }
    if (datei.contains(u'-')) {
        ShowMessage(QStringLiteral("Die Dateinamen der Fotoalben dürfen in dieser Version von QV-Lumadex auch KEINEN "
                                   "Bindestrich (-) enthalten !"));
        return;
    }
    if (FileExists(name)) {
        const int pruefung = album_.AlbumPruefen(ordner, datei);
        if (pruefung == TOffenesAlbum::kKeinAlbum)
            ShowMessage(QStringLiteral("Ungültiges Fotoalbum (Bilderdatenbank)!"));
        if (pruefung < 0)
            return;
    }
    if (datei.size() >= 13) {
        ShowMessage(QStringLiteral("Die Dateinamen der Fotoalben dürfen in dieser Version von QV-Lumadex nicht länger "
                                   "als 8 Zeichen (plus Punkt und Suffix) sein, geben Sie einen kürzeren Dateinamen an !"));
        return;
    }
    // A name that is no album yet is made here, after the user's yes: the
    // window's open of a missing album would let the user choose another one
    // in a manager of its own once two albums are listed, and make nothing.
    if (!FileExists(name)) {
        if (MessageDlg(QStringLiteral("Fotoalbum (") + ordner + datei + QStringLiteral(") nicht gefunden, jetzt erstellen ?"),
                       mtConfirmation, {mbYes, mbNo}) != mrYes) {
            CreateListView();
            return;
        }
        // Not made: the user was told why; nothing is added.
        if (album_.Erzeugen(ordner, datei) != 1 || !FileExists(name)) {
            CreateListView();
            return;
        }
    }
    // An album that did not open (the user was told why) is not added, and
    // nothing else changes.
    if (!HauptfensterOeffnen(QStringLiteral("BitBtnOeffnen_ErstellenClick"), ordner, datei))
        return;
    // The album opened gets its row here, as the album's open gives one to
    // an album without a row (which it does not in the program's first run,
    // whose own album is named by the start).
    if (album_.Manager().Tabelle()->Active() && !Eingetragen(album_.Bilder().Dateien().Dbf()))
        GeoeffneteDBFinDBFVerwaltungEintragen(true);
    u_.VorschauNeuLaden();
    IniSchreiben();
    dienste_.Ini().WriteINI();
    if (u_.Optionen().Bool(QStringLiteral("AlleMeldungen")))
        Meldung(QStringLiteral("Abschlußmeldung"), QStringLiteral("Das Fotoalbum ") + name + QStringLiteral(" wurde geöffnet !"));
    KnoepfeFreigeben(true);
    CreateListView();
}

bool TBilderDBFManagerForm::Eingetragen(const QString& pfad)
{
    TDbe* dbe = album_.Manager().Dbe();
    if (!album_.Manager().Tabelle()->Active())
        return false;
    const uint32_t vorher = dbe->RecNo();
    const int order = dbe->SetOrder(0);
    const bool da = DatensatzSuchen(dbe, QStringLiteral("PFAD"), pfad) == 1;
    dbe->SetOrder(order);
    if (!da && vorher > 0)
        dbe->Go(vorher);
    return da;
}

void TBilderDBFManagerForm::AlbumLoeschen1Click()
{
    if (!ItemGewaehlt())
        return;
    ZeileAnfahren(ListView1->Selected());
    // The deletion mark only: the main window's delete handlers ask about
    // the album's files and pack the table.
    try {
        album_.Manager().Tabelle()->Delete();
    } catch (const EAbort&) {
        // the user kept the open album
    }
    CreateListView();
}

bool TBilderDBFManagerForm::AlbumBelegt(const QString& pfad) const
{
    return std::any_of(belegteAlben_.begin(), belegteAlben_.end(),
                       [&](const QString& p) { return p.compare(pfad, Qt::CaseInsensitive) == 0; });
}

bool TBilderDBFManagerForm::Table1Oeffnen(const QString& ordner, const QString& name, bool exklusiv, bool nurLesen,
                                          QString* belegtMeldung)
{
    bool offen = false;
    QString belegt;
    try {
        offen = DatenbankOeffnenPasswort(table1_, ttDXFOX, dbe1_, ordner, name, QString(), exklusiv, nurLesen, false,
                                         nullptr, QString(), QString(), &belegt) == kDatenbankOffen;
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Fehler beim Öffnen, es handelt sich wahrscheinlich um keine "
                                       "QV-Lumadex-Datenbank!"));
    }
    if (belegtMeldung)
        *belegtMeldung = offen ? QString() : belegt;
    if (!offen)
        ShowMessage(!belegt.isEmpty() ? belegt
                                      : QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums schief gegangen! "
                                                       "Öffnen Sie nur originale QV-Lumadex-Datenbanken!"));
    return offen;
}

void TBilderDBFManagerForm::GeoeffneteDBFinDBFVerwaltungEintragen(bool NewEntry)
{
    // A new album is registered by the main window's routine, which knows
    // the album it has just opened.
    if (NewEntry) {
        album_.ImManagerEintragen(album_.Bilder().Dateien().Dbf(), 1, 0);
        return;
    }
    // Refresh the current row from the album its path names.
    TdkTable* t = album_.Manager().Tabelle();
    if (!t->Active() || t->RecordCount() == 0)
        return;
    const QString pfad = t->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed();
    const QString ordner = ExtractFilePath(pfad);
    const QString name = ExtractFileName(pfad);
    const TAlbumDateien dateien(ordner, name);
    const QString stempel = ZeilenStempel(dateien);
    const int64_t bytesDBF = qktFileSize(dateien.Dbf());
    const int64_t bytesCDX = qktFileSize(dateien.Cdx());
    const int64_t bytesFPT = qktFileSize(dateien.Fpt());
    const int64_t bytesIA = qktFileSize(dateien.Ia());
    // A missing file shows -1 and adds nothing, as the main window counts.
    int64_t summe = 0;
    for (int64_t b : {bytesDBF, bytesCDX, bytesFPT, bytesIA})
        summe += std::max<int64_t>(0, b);

    const QString wurzel = ordner.left(1) + QStringLiteral(":\\");
    const QString kennung = qktGetVolumeSerialOrLabel(wurzel);
    belegteAlben_.removeIf([&](const QString& p) { return p.compare(pfad, Qt::CaseInsensitive) == 0; });
    QString belegt;
    if (!Table1Oeffnen(ordner, name, false, true, &belegt)) {
        if (!belegt.isEmpty())
            belegteAlben_ << pfad;
        return;
    }
    // Another program keeps the album's index (stopped, or in the middle of
    // a change): its figures are not read, the row keeps those it had and
    // is marked. One message: the engine answers busy at once after the one
    // wait, so nothing here waits again.
    if (dbe1_->IndexBelegt(&belegt)) {
        table1_->Close();
        belegteAlben_ << pfad;
        ShowMessage(belegt);
        return;
    }
    // The figures from the album's index; only an album without such tags
    // has its records read, with a progress window that moves and Esc to
    // stop (the row then keeps the figures it had).
    TZeilenZahlen zahlen;
    QString grund;
    const auto bereich = static_cast<uint16_t>(table1_->Handle());
    TZaehlAnzeige anzeige(name);
    const TZahlenHerkunft herkunft = ZeilenZahlenLesen(bereich, zahlen, grund, std::ref(anzeige));
    if (herkunft == TZahlenHerkunft::Abgebrochen || herkunft == TZahlenHerkunft::Fehler) {
        table1_->Close();
        zaehlenAbgebrochen_ = herkunft == TZahlenHerkunft::Abgebrochen;
        dienste_.Protokoll(herkunft == TZahlenHerkunft::Fehler ? QStringLiteral("Fehler") : QStringLiteral("Info"),
                           QStringLiteral("Die Einträge von ") + pfad + QStringLiteral(" wurden nicht gezählt: ") +
                               (herkunft == TZahlenHerkunft::Fehler ? grund : QStringLiteral("Esc gedrückt")));
        return;
    }

    // The medium's name: a disk without a volume name of its own gives its
    // serial in its place, so a stored label that is only the serial counts
    // as none, and the name the user gave the medium when its pictures came
    // in (the LABEL of the first entry of that medium) is taken before
    // asking.
    QString label = t->FieldByName(QStringLiteral("LABEL"))->AsString().trimmed();
    const bool nameNoetig = label.isEmpty() || label == kennung;
    QString gefunden;
    if (nameNoetig && LaufwerksTyp(wurzel) == QLatin1String("HD"))
        gefunden = qktGetVolumeLabel(wurzel);
    if (nameNoetig && (gefunden.isEmpty() || gefunden == kennung))
        gefunden = MedienName(bereich, kennung, anzeige);
    table1_->Close();
    if (nameNoetig) {
        if (gefunden.isEmpty() && label.isEmpty())
            gefunden = InputBox(QStringLiteral("Eingabedialogfenster"),
                                QStringLiteral("Geben sie einen Namen für den Datenträger ein"), QString());
        if (!gefunden.isEmpty())
            label = gefunden;
    }
    const int saetze = int(zahlen.eintraege), markierte = int(zahlen.markierte);
    const int mitDesc = zahlen.zahlen.mitDesc, ohneDesc = zahlen.zahlen.ohneDesc;
    const double picBytes = zahlen.zahlen.picBytes;
    const TDateTime datum = FileDateTime(pfad);

    t->Edit();
    std::vector<TField*> geschuetzt;
    for (int i = 0; i < t->FieldCount(); ++i)
        if (t->Fields(i)->ReadOnly()) {
            geschuetzt.push_back(t->Fields(i));
            t->Fields(i)->SetReadOnly(false);
        }
    const auto zahl = [t](const char* feld, double wert) {
        t->FieldByName(QString::fromLatin1(feld))->SetAsFloat(wert);
    };
    zahl("BYTESDBF", double(bytesDBF));
    zahl("BYTESCDX", double(bytesCDX));
    zahl("BYTESFPT", double(bytesFPT));
    zahl("BYTESIA", double(bytesIA));
    zahl("BYTESSUM", double(summe));
    t->FieldByName(QStringLiteral("ZUGRIFF"))->SetAsBoolean(true);
    if (!label.isEmpty())
        t->FieldByName(QStringLiteral("LABEL"))->SetAsString(label);
    t->FieldByName(QStringLiteral("LABELKENNU"))->SetAsString(kennung);
    if (datum > 0)
        t->FieldByName(QStringLiteral("LASTFDATE"))->SetAsDateTime(std::floor(datum));
    zahl("SAETZE", saetze);
    zahl("MARKIERTE", markierte);
    zahl("PICBYTES", picBytes < 1 ? 0 : picBytes);
    zahl("MITDESC", mitDesc);
    zahl("OHNEDESC", ohneDesc);
    t->Post();
    for (TField* f : geschuetzt)
        f->SetReadOnly(true);
    // The row holds what these files hold (taken before they were read: a
    // change meanwhile is read at the next show; the engine's write probes
    // of this process meanwhile are none).
    ZeilenStempelSchreiben(dateien, StempelWennUnveraendert(dateien, stempel).value_or(stempel));
}

void TBilderDBFManagerForm::ZeilenStempelSchreiben(const TAlbumDateien& dateien, const QString& stempel,
                                                   const QString& bisher)
{
    if (stempel == bisher)
        return;
    try {
        dienste_.Ini().INIWriteString(kZeilenStempel, ZeilenStempelSchluessel(dateien), stempel);
    } catch (const std::exception&) {
        // Not kept: the row is read again at the next show.
    }
}

const QString TBilderDBFManagerForm::kZeilenStempel = QStringLiteral("Fotoalbenzeilen");

QString TBilderDBFManagerForm::ZeilenStempelSchluessel(const TAlbumDateien& dateien)
{
    return WinToLinux(dateien.Dbf()).value_or(dateien.Dbf());
}

namespace {

QString StempelText(const struct stat& st)
{
    return QStringLiteral("%1:%2.%3:%4.%5")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec));
}

}  // namespace

QString TBilderDBFManagerForm::ZeilenStempel(const TAlbumDateien& dateien)
{
    // Size, time of change and time of status change of the album's table
    // (the entries the figures count): any write of an entry, by this
    // program or another, changes it. (Not of its index and full-text file:
    // the program writes marks into them at each open and close.)
    struct stat st {};
    const std::optional<QString> linux = WinToLinux(dateien.Dbf());
    if (!linux || ::stat(QFile::encodeName(*linux).constData(), &st) != 0)
        return QStringLiteral("-");
    return StempelText(st);
}

std::optional<QString> TBilderDBFManagerForm::StempelWennUnveraendert(const TAlbumDateien& dateien,
                                                                      const QString& gespeichert)
{
    struct stat st {};
    const std::optional<QString> linux = WinToLinux(dateien.Dbf());
    if (gespeichert.isEmpty() || !linux || ::stat(QFile::encodeName(*linux).constData(), &st) != 0)
        return std::nullopt;
    const QString jetzt = StempelText(st);
    if (jetzt == gespeichert)
        return jetzt;
    // The engine's write probes at this program's opens from a medium that
    // needs them (a FUSE mount) change the table's times, not its entries:
    // the table as it stood right before them still counts. (The stamp of
    // now is kept then, so the next session, whose probes start from it,
    // finds it too.)
    for (const struct stat& vorher : dbf::StatesBeforeOwnProbes(st))
        if (StempelText(vorher) == gespeichert)
            return jetzt;
    return std::nullopt;
}

QString TBilderDBFManagerForm::MedienName(uint16_t bereich, const QString& kennung, TZaehlAnzeige& anzeige)
{
    // The album's tag on LABEL answers with a record per label text; only
    // an album without it has its records read.
    bool beantwortet = false;
    const QString ausIndex =
        MedienNameAusIndex(bereich, Win1252Encode(kennung).value_or(QByteArray()), beantwortet);
    if (beantwortet)
        return ausIndex;
    const uint16_t vorher = dbe_Select(bereich);
    const int order = dbe_SetOrder(0);
    const QByteArray gesucht = Win1252Encode(kennung).value_or(QByteArray());
    QString name;
    TDbe dbe(nullptr);
    const uint32_t saetze = dbe_RecCount();
    for (uint32_t r = 1; r <= saetze && name.isEmpty() && !gesucht.isEmpty(); ++r) {
        if (r % 64 == 0) {
            if (!anzeige(r, saetze))
                break;
            dbe_Select(bereich);
        }
        if (dbe_Go(r) != 1)
            break;
        if (!dbe_Deleted() && QByteArray(dbe_GetTrimString("LABELKENNU")) == gesucht)
            name = dbe.GetTrimString(QStringLiteral("LABEL"));
    }
    dbe_SetOrder(order);
    dbe_Select(vorher);
    return name;
}

void TBilderDBFManagerForm::BitBtnMergeClick()
{
    MergeFolge = true;
    struct Ende {
        bool& f;
        ~Ende() { f = false; }
    } ende{MergeFolge};
    if (MessageDlg(QStringLiteral("Diese Funktion fügt alle markierten Fotoalben an ein anderes, Bilder werden hierbei "
                                  "NICHT berücksichtigt, fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    const QStringList alben = album_.ManagerAlben(true);
    if (alben.isEmpty()) {
        ShowMessage(QStringLiteral("Sie müßen mindestens ein Fotoalbum markieren, um dieses an ein anderes anhängen "
                                   "(zusammenführen) zu können !"));
        return;
    }
    OpenDialog1->InitialDir = album_.Bilder().Ordner();
    if (!OpenDialog1->Execute())
        return;
    QString ziel = OpenDialog1->FileName.trimmed();
    if (!ziel.toUpper().contains(QStringLiteral(".DBF")))
        ziel += QStringLiteral(".DBF");
    const QString zielOrdner = ExtractFilePath(ziel);
    const QString zielName = ExtractFileName(ziel);
    for (const QString& a : alben)
        if (GleicheDatei(a, ziel)) {
            // An album appended to itself would double its entries. The
            // files decide: a path through a linked folder or in other
            // letters names the same album, and a target that does not
            // exist yet is none of them.
            ShowMessage(QStringLiteral("Anhängen der Datei ") + a + QStringLiteral(" hat NICHT funktioniert!"));
            return;
        }
    const bool neuesZiel = !FileExists(ziel);
    if (neuesZiel && MessageDlg(zielOrdner + zielName + QStringLiteral(" nicht gefunden, jetzt erstellen ?"),
                                mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    const QString name = QStringLiteral("BitBtnMergeClick");
    // The sources are read one after the other in the check's work area;
    // the walk goes over each source's entries by record number.
    TArbeitsbereich& quelle = album_.Pruefung();
    // (The check's album is its own again once the merge has told its end.)
    struct TDateienZurueck {
        TArbeitsbereich& bereich;
        const TAlbumDateien dateien;
        ~TDateienZurueck() { bereich.DateienSetzen(dateien); }
    } dateienZurueck{quelle, quelle.Dateien()};
    TEintragsLauf lauf(quelle, dienste_);
    lauf.Beginnen(QStringLiteral("angehängt"));
    TLaufEnde ergebnis = TLaufEnde::Fertig;
    uint32_t gesamt = 0, besucht = 0, angehaengt = 0;
    TWiederOeffnung wieder;    // the open album opened again after the hold
    QStringList ganz;          // sources whose entries all went in
    QString teilweise;         // the source the merge stopped in, with how far
    QStringList ausgelassen;   // sources not merged
    {
        TSanduhr sanduhr;
        TStatus4Frm status(nullptr);
        status.Label1->SetCaption(QStringLiteral("Neues Fotoalbum wird zusammengeführt, bitte warten...."));
        status.Show();
        EscAbbruch = 0;

        // Every source's entries are known before anything is made or written:
        // only the whole entries (a record another program is still appending
        // stays out), none that is deleted. A source that is busy or cannot be
        // read stops the merge here, so that nothing goes in: the user can try
        // the same merge again later without doubling the entries of the other
        // sources.
        struct TQuelle {
            QString Pfad;
            std::vector<uint32_t> Saetze;
        };
        std::vector<TQuelle> quellen;
        QString nichtGelesen;  // why a source could not be read
        for (const QString& a : alben) {
            const TAlbumDateien dateien = TAlbumDateien::AusPfad(a);
            QString belegt;
            const int64_t ganze = quelle.GanzeSaetze(dateien, belegt);
            quelle.DateienSetzen(dateien);
            std::vector<uint32_t> saetze;
            QString grund;
            if (ganze >= 0) {
                try {
                    if (!(quelle.Oeffnen(dateien, false, &belegt, true) && lauf.MitFeld(nullptr, saetze))) {
                        grund = QString::fromUtf8(dbe_LastError());
                        if (const int code = dbe_LastErrorCode(); belegt.isEmpty() && DatenbankBelegt(code))
                            belegt = BelegtMeldung(dateien.Dbf(), grund, code);
                    }
                } catch (const std::exception&) {
                    grund = TEintragsLauf::AktuellerGrund();
                }
                lauf.Nachlauf(
                    name, [&] { quelle.Tabelle()->Close(); },
                    QStringLiteral("das Fotoalbum ") + a + QStringLiteral(" konnte nicht geschlossen werden"));
            }
            if (!belegt.isEmpty()) {
                nichtGelesen = belegt;
            } else if (ganze < 0 || !grund.isEmpty() || lauf.HatFehler()) {
                nichtGelesen = QStringLiteral("Die Einträge des Fotoalbums ") + a +
                               QStringLiteral(" konnten nicht gelesen werden");
                if (!grund.isEmpty())
                    nichtGelesen += QStringLiteral(": ") + GrundOhneNichtsGeaendert(grund);
                if (!nichtGelesen.endsWith(QLatin1Char('.')) && !nichtGelesen.endsWith(QLatin1Char('!')))
                    nichtGelesen += QLatin1Char('.');
                nichtGelesen += QStringLiteral(" Es wurde nichts geändert.");
            }
            if (!nichtGelesen.isEmpty())
                break;
            std::erase_if(saetze, [ganze](uint32_t s) { return s > uint64_t(ganze); });
            quellen.push_back({a, std::move(saetze)});
        }
        if (!nichtGelesen.isEmpty()) {
            status.Hide();
            lauf.Nachlauf(name, [&] { CreateListView(); });
            const QString text =
                QStringLiteral("Die markierten Fotoalben wurden nicht zusammengeführt. ") + nichtGelesen;
            Screen->SetCursor(crDefault);
            dienste_.FehlerKontextSetzen();
            dienste_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
            if (!lauf.NachlaufMelden(text))
                ShowMessage(text);
            return;
        }
        if (neuesZiel) {
            QString grund;
            if (!NeuesZielAnlegen(album_, IncludeTrailingBackslash(zielOrdner), zielName, grund)) {
                status.Hide();
                Screen->SetCursor(crDefault);
                ShowMessage(grund);
                return;
            }
        }
        for (const TQuelle& q : quellen)
            gesamt += uint32_t(q.Saetze.size());

        // The target is held alone while the entries go in (the open album
        // is closed for it when it is the target, and opened again after).
        TAlbumExklusiv halt(album_, TAlbumDateien(zielOrdner, zielName), table1_, dbe1_, true);
        if (!halt) {
            // Nothing went in; the open album closed for the hold is opened
            // again, and what that found follows the refusal.
            wieder = halt.Beenden();
            status.Hide();
            Screen->SetCursor(crDefault);
            const QString text = halt.Meldung(QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums schief gegangen! "
                                                             "Öffnen Sie nur originale QV-Lumadex-Datenbanken!"));
            ShowMessage(wieder.Still() ? text : text + QLatin1Char(' ') + wieder.Satz());
            CreateListView();
            return;
        }
        TFts fts(nullptr);
        TArbeitsbereich zielBereich(table1_, dbe1_, quelle1_, &fts, dienste_);
        zielBereich.DateienSetzen(TAlbumDateien(zielOrdner, zielName));
        const uint32_t bisher = dbe1_->RecCount();
        const auto zielHandle = static_cast<uint16_t>(table1_->Handle());

        // Each source's entries go in by record number.
        TMergeAnzeige anzeige(status);
        for (size_t i = 0; ergebnis == TLaufEnde::Fertig && i < quellen.size(); ++i) {
            const TQuelle& q = quellen[i];
            const TAlbumDateien dateien = TAlbumDateien::AusPfad(q.Pfad);
            quelle.DateienSetzen(dateien);
            QString belegt;
            bool offen = false;
            try {
                offen = quelle.Oeffnen(dateien, false, &belegt, true);
            } catch (const std::exception&) {
                belegt = TEintragsLauf::AktuellerGrund();
            }
            if (!offen) {
                lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Lesen, q.Saetze.empty() ? 0 : q.Saetze.front(),
                                  !belegt.isEmpty() ? belegt : QString::fromUtf8(dbe_LastError()));
                ergebnis = TLaufEnde::Fehler;
                break;
            }
            const std::vector<TFeldUebernahme> plan =
                UebernahmePlan(static_cast<uint16_t>(quelle.Tabelle()->Handle()), zielHandle);
            ergebnis = lauf.Abarbeiten(anzeige, q.Saetze,
                                       {name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!"),
                                        QStringLiteral("ESC gedrückt, Funktion abgebrochen!")},
                                       [&] {
                                           QString grund;
                                           if (EintragAnhaengen(zielHandle, plan, grund))
                                               return TLaufSchritt::Geaendert;
                                           lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Schreiben, dbe_RecNo(), grund);
                                           return TLaufSchritt::Fehler;
                                       },
                                       {true, false, false});
            besucht += lauf.Besucht();
            angehaengt += lauf.Geaendert();
            lauf.Nachlauf(name, [&] { quelle.Tabelle()->Close(); },
                          QStringLiteral("das Fotoalbum ") + q.Pfad + QStringLiteral(" konnte nicht geschlossen werden"));
            if (ergebnis == TLaufEnde::Fertig)
                ganz << QStringLiteral("%1 (%2)").arg(ExtractFileName(q.Pfad)).arg(lauf.Geaendert());
            else
                teilweise = QStringLiteral("%1 (%2 von %3)")
                                .arg(ExtractFileName(q.Pfad))
                                .arg(lauf.Geaendert())
                                .arg(q.Saetze.size());
            if (ergebnis != TLaufEnde::Fertig)
                for (size_t k = i + 1; k < quellen.size(); ++k)
                    ausgelassen << ExtractFileName(quellen[k].Pfad);
        }
        // The target is finished for what went in, on every way out: the
        // records on the disk, the index, the full-text entries.
        lauf.Nachlauf(
            name,
            [&] {
                TAlbumBereich bereich(table1_);
                if (dbe_Commit() != 1)
                    throw Exception(QString::fromUtf8(dbe_LastError()));
            },
            QStringLiteral("das Ziel-Fotoalbum konnte nicht auf die Platte geschrieben werden"));
        lauf.Nachlauf(
            name,
            [&] {
                if (!zielBereich.HatAlleTags(kAlbumTags) && !FileExists(zielBereich.Dateien().Cdx()))
                    zielBereich.TagsErzeugen(kAlbumTags, 34,
                                             QStringLiteral("Bilderdatenbank (Fotoalbum) wird indiziert, bitte warten...."));
            },
            QStringLiteral("der Index des Ziel-Fotoalbums konnte nicht erstellt werden"));
        lauf.Nachlauf(
            name,
            [&] {
                // A new album gets its full-text index here, while it is
                // still held alone; an existing one gets the new entries.
                // (The merge only appends records, each after the index's
                // last entry, and changes no entry's text: a merge that was
                // killed leaves records beyond the index's count, which
                // every open of the album adds. So no entry needs a mark.)
                if (FileExists(zielBereich.Dateien().Ia())) {
                    zielBereich.FtsNachtragen(bisher, name + QStringLiteral(", "));
                } else {
                    zielBereich.FtsAufbauen(name + QStringLiteral(", "));
                    fts.Close();
                }
            },
                      QStringLiteral("der Volltextindex des Ziel-Fotoalbums konnte nicht ergänzt werden"));
        // The target given back (its full-text index first); the open album,
        // closed for the hold when it is the target, opened again. Another
        // program may take it right then: that is told in the one message
        // below, with what went in.
        fts.Close();
        wieder = halt.Beenden();
    }
    // The open album, opened again after the hold, made its row the current
    // one: the list selects it.
    lauf.Nachlauf(name, [&] { CreateListView(); });
    lauf.Zaehlen(gesamt, besucht, angehaengt);
    const QString wiederSatz = wieder.Satz();
    // What went in where, said with a stop.
    QStringList was;
    if (!ganz.isEmpty())
        was << QStringLiteral("Ganz angehängt an ") + ziel + QStringLiteral(": ") + ganz.join(QStringLiteral(", ")) +
                   QLatin1Char('.');
    if (!teilweise.isEmpty())
        was << QStringLiteral("Zum Teil angehängt: ") + teilweise + QLatin1Char('.');
    if (!ausgelassen.isEmpty())
        was << QStringLiteral("Nicht angehängt: ") + ausgelassen.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!wiederSatz.isEmpty())
        was << wiederSatz;
    if (lauf.Melden(name, ergebnis, was.join(QLatin1Char(' '))))
        return;
    const QString angehaengtText = angehaengt == 1
                                       ? QStringLiteral("Es wurde 1 Eintrag an %1 angehängt.").arg(ziel)
                                       : QStringLiteral("Es wurden %1 Einträge an %2 angehängt.").arg(angehaengt).arg(ziel);
    if (lauf.NachlaufFehlgeschlagen() || !wiederSatz.isEmpty()) {
        QStringList teile{angehaengtText};
        if (lauf.NachlaufFehlgeschlagen())
            teile << lauf.NachlaufSatz();
        if (!wiederSatz.isEmpty())
            teile << wiederSatz;
        lauf.NachlaufVergessen();
        Screen->SetCursor(crDefault);
        ShowMessage(teile.join(QLatin1Char(' ')));
        return;
    }
    // An album the manager lists already (the open album among them) is
    // not offered to be opened for its row: that would only say it is there.
    if (Eingetragen(ziel)) {
        ShowMessage(angehaengtText);
        return;
    }
    // Every marked album went in whole: the result may be opened.
    if (MessageDlg(angehaengtText +
                       QStringLiteral(" Neues Fotoalbum jetzt öffnen um es in den Fotoalben-Manager eintragen zu können?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
        OpenDialog1->InitialDir = zielOrdner;
        OpenDialog1->FileName = ziel;
        BitBtnOeffnen_ErstellenClick();
    }
}

QString TBilderDBFManagerForm::BackupArchivName() const
{
    const QString ordner = IncludeTrailingBackslash(u_.Optionen().Text(QStringLiteral("BackupDir")));
    return ordner + QStringLiteral("BILDERBACKUP") + NaechsteFreieNummer(ordner + QStringLiteral("BILDERBACKUP*.ZIP")) +
           QStringLiteral(".ZIP");
}

void TBilderDBFManagerForm::BitBtnBackupClick()
{
    if (MessageDlg(QStringLiteral("Diese Funktion packt (zippt) alle markierten Fotoalben in eine neue ZIP-Datei, "
                                  "Bilder werden hierbei NICHT berücksichtigt und die Ausführung kann lange daueren, "
                                  "fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    if (u_.Optionen().Text(QStringLiteral("BackupDir")).trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Stellen Sie in den Optionen zunächst einen gültigen Backuppfad ein !"));
        ModalResult = mrCancel;
        Close();
        return;
    }
    const QString archiv = BackupArchivName();
    ForceDirectories(ExtractFilePath(archiv));
    if (!u_.GridSettingsSichern())
        ShowMessage(QStringLiteral("Fehler beim Speichern der BilderGridsettings!"));
    PanelMain->SetEnabled(false);
    Screen->SetCursor(crHourGlass);
    TdkTable* t = album_.Manager().Tabelle();
    int markierte = 0;
    bool fehler = false;
    // A backup that stops at an album says what the archive holds and which
    // albums it lacks: the albums before went into it already.
    QStringList gesichert, ausgelassen;
    const auto abbrechen = [&](const QString& grund, int ab, const QStringList& alben) {
        for (int i = ab; i < alben.size(); ++i)
            ausgelassen << ExtractFileName(alben[i]);
        QString text = GrundOhneNichtsGeaendert(grund);
        text += gesichert.isEmpty() ? QStringLiteral(" Es wurde kein Fotoalbum gesichert.")
                                    : QStringLiteral(" Gesichert in ") + archiv + QStringLiteral(": ") +
                                          gesichert.join(QStringLiteral(", ")) + QLatin1Char('.');
        text += QStringLiteral(" Nicht gesichert: ") + ausgelassen.join(QStringLiteral(", ")) + QLatin1Char('.');
        ShowMessage(text);
        fehler = true;
    };
    {
        TControlsDisabler aus(t);
        // The paths first: closing the open album must not move this loop.
        const QStringList alben = album_.ManagerAlben(true);
        for (int i = 0; i < alben.size(); ++i) {
            const QString& pfad = alben[i];
            ++markierte;
            const QString ordner = ExtractFilePath(pfad);
            const QString datei = ExtractFileName(pfad);
            if (!FileExists(ordner + datei)) {
                abbrechen(QStringLiteral("Datenbank ") + ordner + datei + QStringLiteral(" nicht gefunden !"), i,
                          alben);
                break;
            }
            // The open album is announced as closed only when it will be:
            // one that another program uses is refused below as it is.
            const TAlbumDateien dateien(ordner, datei);
            QString belegt;
            // (The hold ends the checks of its full-text file too; here
            // before the album is announced as closed.)
            if (!album_.PruefungenBeenden(dateien, belegt)) {
                abbrechen(belegt, i, alben);
                break;
            }
            if (album_.IstGeoeffnet(ordner, datei) && TAlbumExklusiv::Frei(dateien, belegt)) {
                Screen->SetCursor(crDefault);
                ShowMessage(QStringLiteral("Zu packendes Fotoalbum ist geöffnet und wird jetzt geschlossen, öffnen Sie "
                                           "das Fotoalbum nach der Sicherung erneut !"));
            }
            // The files are read while no other program can write them, so
            // the archive holds the album as one whole.
            TAlbumExklusiv halt(album_, dateien, table1_, dbe1_, false);
            if (!halt) {
                // The open album closed for the hold is opened again; what
                // that found follows the refusal.
                const TWiederOeffnung wieder = halt.Beenden();
                Screen->SetCursor(crDefault);
                const QString grund = halt.Meldung(QStringLiteral("Fehler beim exclusiven Öffnen der ") + ordner +
                                                   datei + QStringLiteral(" !"));
                abbrechen(wieder.Still() ? grund : grund + QLatin1Char(' ') + wieder.Satz(), i, alben);
                break;
            }
            halt.GeschlossenLassen();
            const QString maske = ordner + Basisname(datei) + QStringLiteral(".*");
            if (!PackDateien(maske, archiv)) {
                Screen->SetCursor(crDefault);
                abbrechen(QStringLiteral("Fehler beim Packen von ") + maske + QStringLiteral(" !"), i, alben);
                break;
            }
            gesichert << datei;
        }
    }
    PanelMain->SetEnabled(true);
    Screen->SetCursor(crDefault);
    if (markierte == 0)
        ShowMessage(QStringLiteral("Sie hatten keine Fotoalben vorher markiert, es wurden KEINE Fotoalben "
                                   "(Datenbanken) gesichert!"));
    else if (!fehler)
        ShowMessage(QStringLiteral("Alle Dateien zu ") + archiv + QStringLiteral(" gepackt !"));
    if (!u_.GridSettingsLesen())
        ShowMessage(QStringLiteral("Fehler beim Lesen der BilderGridsettings!"));
}

void TBilderDBFManagerForm::BitBtnDatenFileAttributeClick()
{
    TdkTable* t = album_.Manager().Tabelle();
    TDbe* dbe = album_.Manager().Dbe();
    if (!t->Active())
        return;
    Screen->SetCursor(crHourGlass);
    PanelListe->SetEnabled(false);
    AktuellesAlbumSuchen();
    const uint32_t satz = dbe->RecNo();
    int fehler = 0;
    // The blinker runs until the albums are read, also when reading fails.
    QKBlinker1->SetBlink(true);
    struct TBlinkEnde {
        TQKBlinker* b;
        ~TBlinkEnde() { b->SetBlink(false); }
    } blinkEnde{QKBlinker1};
    {
        TControlsDisabler aus(t);
        const int order = dbe->SetOrder(0);
        const uint32_t anzahl = dbe->RecCount();
        for (uint32_t r = 1; r <= anzahl; ++r) {
            dbe->Go(r);
            if (dbe->Deleted())
                continue;
            const QString pfad = dbe->GetTrimString(QStringLiteral("PFAD"));
            if (!FileExists(pfad)) {
                ++fehler;
                Meldung(QStringLiteral("Hinweis"), pfad + QStringLiteral(" NICHT gefunden bzw. nicht im Zugriff !"));
                continue;
            }
            zaehlenAbgebrochen_ = false;
            GeoeffneteDBFinDBFVerwaltungEintragen(false);
            // Another program kept it: its figures were not read; Esc
            // stopped the count of its entries: the albums after it are
            // not read either.
            if (AlbumBelegt(pfad) || zaehlenAbgebrochen_)
                ++fehler;
            if (zaehlenAbgebrochen_)
                break;
        }
        dbe->SetOrder(order);
    }
    Screen->SetCursor(crDefault);
    Meldung(QStringLiteral("Abschlußmeldung"),
            fehler > 0 ? QStringLiteral("Die Daten von ") + QString::number(fehler) +
                             QStringLiteral(" Fotoalben konnten NICHT neu ermittelt und eingelesen werden!")
                       : QStringLiteral("Die Daten aller Fotoalben wurden neu ermittelt und eingelesen !"));
    if (satz > 0)
        dbe->Go(satz);
    // The album of the row is opened again as the list now describes it;
    // one that another program keeps is left as it is (the user was told,
    // and opening it would only wait and say so again).
    const QString pfad = t->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed();
    if (!AlbumBelegt(pfad))
        BitBtnOeffnenClick();
    PanelListe->SetEnabled(true);
    CreateListView();
}

void TBilderDBFManagerForm::Drucken1Click()
{
    TdkTable* t = album_.Manager().Tabelle();
    TDbe* dbe = album_.Manager().Dbe();
    if (!t->Active())
        return;
    ListenVorlageLaden(rgReportBilderDBFManager, dienste_.ProgrammPfad() + QStringLiteral("BilderDBFManager.RTM"));
    const uint32_t satz = dbe->RecNo();
    const auto zurueck = [t, dbe, satz] {
        if (satz > 0 && satz <= dbe->RecCount()) {
            dbe->Go(satz);
            t->Refresh();
        }
    };
    try {
        TControlsDisabler aus(t);
        ListeAusgeben(rgReportBilderDBFManager, rgBDEPipelineBilderDBFManager, true, ListenAusgabe);
    } catch (...) {
        zurueck();
        throw;
    }
    zurueck();
}

void TBilderDBFManagerForm::CDRProduzieren1Click()
{
    dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("CDRZusammenstellen1Click(), Funktion aufgerufen!"));
    TCDRForm cdr(nullptr, album_, dienste_, u_);
    cdr.ShowModal();
}

void TBilderDBFManagerForm::IconAuswaehlen1Click()
{
    if (!ItemGewaehlt())
        return;
    ZeileAnfahren(ListView1->Selected());
    {
        TIconAuswahlForm auswahl(nullptr, album_, dienste_);
        auswahl.ShowModal();
    }
    CreateListView();
    IconAuswaehlen1->SetChecked(!IconAuswaehlen1->Checked());
}

void TBilderDBFManagerForm::Ansicht(TViewStyle stil)
{
    ListView1->SetViewStyle(stil);
    for (TMenuItem* m : {GrossesIcon1, KleinesIcon1, List1, Report1})
        m->SetChecked(false);
    TMenuItem* gewaehlt[] = {GrossesIcon1, KleinesIcon1, List1, Report1};
    gewaehlt[stil]->SetChecked(true);
    CreateListView();
}

void TBilderDBFManagerForm::Statistik1Click()
{
    Statistik1->SetChecked(!Statistik1->Checked());
    GroupBoxStatistik->SetVisible(Statistik1->Checked());
}

void TBilderDBFManagerForm::ToolbarAnzeigen1Click()
{
    const bool zeigen = !ToolbarAnzeigen1->Checked();
    ToolbarAnzeigen1->SetChecked(zeigen);
    PanelDock->SetVisible(zeigen);
}

void TBilderDBFManagerForm::Hilfe1Click()
{
    dienste_.TonSpielen(50);
    u_.Hilfe(QStringLiteral("Hlp_BilderDatenbankmanager"));
}

// ---- Icon chooser ----------------------------------------------------------

TIconAuswahlForm::TIconAuswahlForm(TComponent* AOwner, TOffenesAlbum& album, TProgrammDienste& dienste)
    : TForm(AOwner), album_(album)
{
    Name = QStringLiteral("IconAuswahlForm");
    SetCaption(QStringLiteral("Icon auswählen"));
    Position = poScreenCenter;
    SetBounds(0, 0, 420, 300);
    ListView1 = new TListView(this);
    ListView1->Name = QStringLiteral("ListView1");
    ListView1->SetParent(this);
    ListView1->SetAlign(alClient);
    ListView1->SetLargeImages(AlbumIcons());
    for (size_t i = 0; i < ListView1->LargeImages().size(); ++i)
        ListView1->AddItem(QString::number(i), int(i));
    ListView1->OnClick = [this](TObject*) { ListView1Click(); };
    ListView1->OnDblClick = [this](TObject*) {
        ModalResult = mrOk;
        Close();
    };
    QKINI1 = new TQKINI(this);
    QKINI1->SetCaption(QStringLiteral("IconAuswahl"));
    QKINI1->SaveWinPos = swpPosition;
    OnShow = [this, ini = dienste.Ini().INIFileName()](TObject*) {
        QKINI1->SetINIFileName(ini);
        QKINI1->INILoadWinPos(QStringLiteral("WinPos"), this, QKINI1->SaveWinPos);
    };
    Loaded();
}

void TIconAuswahlForm::ListView1Click()
{
    const int index = ListView1->Selected();
    TdkTable* t = album_.Manager().Tabelle();
    if (index < 0 || !t->Active() || t->RecordCount() == 0)
        return;
    t->Edit();
    t->FieldByName(QStringLiteral("FLAGS"))->SetAsString(QString::number(index));
    t->Post();
}

#include "album/offenes_album.h"

#include "album/album_ansicht.h"
#include "album/album_record.h"
#include "album/arbeitsbereich.h"
#include "album/album_manager_dialog.h"
#include "album/manager_zahlen.h"
#include "album/eintrags_lauf.h"
#include "album/meldungen_sammeln.h"
#include "album/programm_dienste.h"

#include "datagrid/dk_table.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/data/field.h"
#include "platform/fts/fts.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "shared/general_files.h"
#include "shared/general_texts.h"
#include "shared/qk_ini.h"
#include "shared/utility_files.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tdbe_env.h"
#include "storage/tfts.h"

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace {

const QString kDatentraeger = QStringLiteral("Datentraegerkennungen");

// The nine fields the manager grid shows read-only; registration writes them.
const char* const kGeschuetzteFelder[] = {"PFAD",    "LABEL",   "LABELKENNU", "BYTESDBF", "BYTESFPT",
                                          "BYTESCDX", "BYTESIA", "BYTESSUM",   "SAETZE"};

// The manager row's figures that need every entry read.
void EintragsZahlenSetzen(TDataSet* t, const TEintragsZahlen& zahlen)
{
    t->FieldByName(QStringLiteral("PICBYTES"))->SetAsFloat(zahlen.picBytes);
    t->FieldByName(QStringLiteral("MITDESC"))->SetAsInteger(zahlen.mitDesc);
    t->FieldByName(QStringLiteral("OHNEDESC"))->SetAsInteger(zahlen.ohneDesc);
}

void FelderSchuetzen(TDataSet* table, bool schuetzen)
{
    for (const char* name : kGeschuetzteFelder)
        if (TField* f = table->FindField(QString::fromLatin1(name)))
            f->SetReadOnly(schuetzen);
}

}  // namespace

TOffenesAlbum::TOffenesAlbum(TArbeitsbereich& bilder, TArbeitsbereich& bilder2, TArbeitsbereich& ziel,
                             TArbeitsbereich& manager, TArbeitsbereich& pruefung, TDbeEnv* dbeEnv,
                             TAlbumAnsicht& ansicht, TProgrammDienste& dienste, TOffenesAlbumUmgebung& umgebung)
    : bilder_(bilder), bilder2_(bilder2), ziel_(ziel), manager_(manager), pruefung_(pruefung), dbeEnv_(dbeEnv),
      ansicht_(ansicht), dienste_(dienste), umgebung_(umgebung),
      zahlenNachtrag_(std::make_unique<TEintragsZahlenNachtrag>(
          [this](const TAlbumDateien& album, const TEintragsZahlen& zahlen) {
              return ManagerZahlenEintragen(album, zahlen);
          },
          [this] { return dienste_.Lauf().BefehlLaeuft() || dienste_.ProgrammEndet(); },
          [this](const QString& text) { dienste_.Protokoll(QStringLiteral("Info"), text); }))
{
    static_assert(kAlbumBelegt == TArbeitsbereich::kAlbumBelegt);
}

TOffenesAlbum::~TOffenesAlbum()
{
    speichern_.reset();
    if (volltextPruefung_)
        volltextPruefung_->Nachtragen();
    volltextPruefung_.reset();
}

// ---------------------------------------------------------------------------
// Creating and checking
// ---------------------------------------------------------------------------

int TOffenesAlbum::Erzeugen(const QString& ordner, const QString& name)
{
    if (!VerzeichnisErzeugen(ordner)) {
        ShowMessage(QStringLiteral("Verzeichnis(se) ") + ordner + QStringLiteral(" konnte(n) nicht angelegt werden!"));
        return 0;
    }
    return bilder_.Erzeugen(TAlbumDateien(ordner, name), kAlbumFelder) ? 1 : 0;
}

int TOffenesAlbum::Pruefen()
{
    const int saetze = pruefung_.AlbumPruefen(bilder_.Dateien(), &bilder_);
    return saetze >= 0 ? 1 : saetze == kAlbumBelegt ? kAlbumBelegt : 0;
}

int TOffenesAlbum::AlbumPruefen(const QString& ordner, const QString& name)
{
    return pruefung_.AlbumPruefen(TAlbumDateien(ordner, name));
}

void TOffenesAlbum::TagsLesen() { bilder_.TagsLesen(); }

void TOffenesAlbum::EingabeSichern()
{
    TdkTable* const t = bilder_.Tabelle();
    if (t->Active() && (t->State() == dsEdit || t->State() == dsInsert))
        t->CheckBrowseMode();
}

void TOffenesAlbum::TabellenSchliessen()
{
    if (bilder_.Tabelle()->Active())
        SortierungMerken();
    EingabeSichern();
    // A save whose post failed: its entry is put while its record can be read.
    speichern_.reset();
    for (TdkTable* t : {bilder_.Tabelle(), bilder2_.Tabelle(), ziel_.Tabelle()}) {
        t->IndexFiles.clear();
        t->SetIndexName(QString());
        t->Close();
    }
}

void TOffenesAlbum::AllesSchliessen()
{
    TabellenSchliessen();
    bilder_.Fts()->Close();
    ziel_.Fts()->Close();
    if (volltextPruefung_)
        volltextPruefung_->Nachtragen();
}

QString TWiederOeffnung::Satz(const QString& was) const
{
    if (Still())
        return QString();
    const QString album = QStringLiteral("Das Fotoalbum ") + Dbf;
    QStringList teile;
    if (Versucht && !Offen) {
        QString text = album + (was.isEmpty() ? QStringLiteral(" konnte danach nicht wieder geöffnet werden")
                                              : QLatin1Char(' ') + was +
                                                    QStringLiteral(", konnte danach aber nicht wieder geöffnet werden"));
        text += Gruende.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + Gruende;
        if (VolltextFehlt)
            text += QStringLiteral(" Der Volltextindex wird beim nächsten Öffnen des Fotoalbums neu aufgebaut.");
        teile << text;
    } else if (Versucht) {
        if (!was.isEmpty())
            teile << album + QLatin1Char(' ') + was + QStringLiteral(" und wieder geöffnet.");
        if (!Gruende.isEmpty())
            teile << Gruende;
        if (!Volltext)
            teile << (VolltextFehlt ? QStringLiteral("Sein Volltextindex konnte jetzt nicht aufgebaut werden, er wird "
                                                     "beim nächsten Öffnen des Fotoalbums neu aufgebaut.")
                                    : QStringLiteral("Sein Volltextindex konnte jetzt nicht geöffnet werden."));
    } else if (!was.isEmpty()) {
        teile << album + QLatin1Char(' ') + was + QLatin1Char('.');
    }
    if (!AnzeigeGelesen)
        teile << QStringLiteral("Die Anzeige konnte danach nicht neu gelesen werden") +
                     (Anzeige.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + Anzeige);
    return teile.join(QLatin1Char(' '));
}

TWiederOeffnung TOffenesAlbum::WiederOeffnen() noexcept
{
    TWiederOeffnung ergebnis;
    try {
        ergebnis.Dbf = bilder_.Dateien().Dbf();
        if (IstOffen() || !FileExists(ergebnis.Dbf)) {
            AnsichtenZurueck(ergebnis);
            return ergebnis;
        }
        ergebnis.Versucht = true;
        // What the open says is kept for the command's message: a box of
        // its own would come before that message and ask to try again what
        // was done already.
        QStringList texte;
        bool ausnahme = false;
        {
            TMeldungenSammeln meldungen;
            QString grund;
            try {
                if (Oeffnen() == 1 && IstOffen()) {
                    ZweiteAnsichtOeffnen();
                    VolltextOeffnen();
                }
            } catch (...) {
                ausnahme = true;
                grund = TEintragsLauf::AktuellerGrund();
            }
            meldungen.Beenden();
            // A notice of how the album is opened (write-protected, say)
            // is told only when it did open.
            texte = meldungen.Texte(IstOffen());
            if (ausnahme)
                texte << grund;
        }
        ergebnis.Gruende = MeldungenAlsGruende(texte);
        ergebnis.Offen = IstOffen();
        ergebnis.Volltext = ergebnis.Offen && bilder_.Fts()->Handle() > 0;
        ergebnis.Ganz = ergebnis.Volltext && bilder2_.Tabelle()->Active() && !ausnahme;
        ergebnis.VolltextFehlt = !FileExists(bilder_.Dateien().Ia());
        if (!ergebnis.Offen)
            dienste_.Protokoll(QStringLiteral("Fehler"), ergebnis.Satz());
        AnsichtenZurueck(ergebnis);
    } catch (...) {
        // What could not be found out is not told.
    }
    return ergebnis;
}

void TOffenesAlbum::AnsichtenZurueck(TWiederOeffnung& ergebnis) noexcept
{
    try {
        // Shown again (and taller, once the command's gauge and panels are
        // gone), the grid reads rows for its size: another program may have
        // taken the album's index right after the open. What that meets
        // waits for the command's message, as what the open met does.
        QStringList texte;
        {
            TMeldungenSammeln meldungen;
            // Each step also when the one before failed.
            const std::function<void()> schritte[] = {[this] { ansicht_.GridZeigen(); },
                                                      [this] { ansicht_.EinzelsatzWiederherstellen(); },
                                                      [] { Application->ProcessMessages(); }};
            QStringList ausnahmen;
            for (const auto& schritt : schritte) {
                try {
                    schritt();
                } catch (...) {
                    ausnahmen << TEintragsLauf::AktuellerGrund();
                }
            }
            meldungen.Beenden();
            texte = meldungen.Texte() + ausnahmen;
        }
        if (texte.isEmpty())
            return;
        ergebnis.AnzeigeGelesen = false;
        // A reason the open told already is not told twice.
        QStringList neu;
        for (const QString& text : texte)
            if (!ergebnis.Gruende.contains(MeldungenAlsGruende({text})))
                neu << text;
        ergebnis.Anzeige = MeldungenAlsGruende(neu);
        dienste_.Protokoll(QStringLiteral("Fehler"), ergebnis.Dbf +
                                                       QStringLiteral(", die Anzeige konnte danach nicht neu gelesen "
                                                                      "werden: ") +
                                                       MeldungenAlsGruende(texte));
    } catch (...) {
        // What could not be found out is not told.
    }
}

bool TOffenesAlbum::IstOffen() const { return bilder_.Tabelle()->Active(); }

namespace {

// The table is open on that album (folder and name in any letter case).
bool TabelleAuf(const TdkTable* t, const QString& ordner, const QString& name)
{
    return t->Active() &&
           IncludeTrailingBackslash(ordner).compare(IncludeTrailingBackslash(t->DatabaseName()), Qt::CaseInsensitive) ==
               0 &&
           name.compare(t->TableName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool TOffenesAlbum::IstGeoeffnet(const QString& ordner, const QString& name) const
{
    return TabelleAuf(bilder_.Tabelle(), ordner, name);
}

bool TOffenesAlbum::AnsichtenSchliessen(const TAlbumDateien& album)
{
    const bool offen = IstGeoeffnet(album.Ordner(), album.Name());
    if (offen)
        AllesSchliessen();
    if (TabelleAuf(ziel_.Tabelle(), album.Ordner(), album.Name()))
        ZielSchliessen();
    return offen;
}

TAlbumExklusiv::TAlbumExklusiv(TOffenesAlbum& album, const TAlbumDateien& dateien, TdkTable* tabelle, TDbe* dbe,
                               bool mitIndex)
    : album_(album), tabelle_(tabelle)
{
    if (!album_.PruefungenBeenden(dateien, belegt_) || !Frei(dateien, belegt_)) {
        // Nothing was closed, nothing is to be opened again; the open
        // album's views, which the command may have hidden for its work,
        // come back at the end.
        nurAnsichten_ = album_.IstGeoeffnet(dateien.Ordner(), dateien.Name());
        return;
    }
    angefangen_ = true;
    wiederOeffnen_ = album_.AnsichtenSchliessen(dateien);
    tabelle_->Close();
    try {
        gehalten_ = AlbumExklusivOeffnen(tabelle_, dbe, dateien, mitIndex, belegt_) == kDatenbankOffen;
    } catch (const std::exception&) {
        gehalten_ = false;
    }
}

bool TAlbumExklusiv::Frei(const TAlbumDateien& dateien, QString& belegt)
{
    return ExklusivFrei(dateien.Dbf(), belegt);
}

// A command that left without Beenden (it raised) has its own error told;
// the open album is opened again all the same, silently.
TAlbumExklusiv::~TAlbumExklusiv() { Beenden(); }

TWiederOeffnung TAlbumExklusiv::Beenden() noexcept
{
    if (beendet_)
        return ende_;
    beendet_ = true;
    if (angefangen_) {
        try {
            tabelle_->Close();
        } catch (...) {
            // The table's handle is given back by the engine all the same.
        }
    }
    if (wiederOeffnen_ || nurAnsichten_)
        ende_ = album_.WiederOeffnen();
    return ende_;
}

TDbe* TOffenesAlbum::ZielWechseln(const TAlbumDateien& album)
{
    ZielSchliessen();
    try {
        ZielOeffnen(album);
    } catch (const EAbort&) {
        return nullptr;
    }
    return ziel_.Tabelle()->Active() ? ziel_.Dbe() : nullptr;
}

bool TOffenesAlbum::ZielAufDemAlbum() const
{
    const TdkTable* t = ziel_.Tabelle();
    return t->DatabaseName().compare(bilder_.Ordner(), Qt::CaseInsensitive) == 0 &&
           t->TableName().compare(bilder_.Name(), Qt::CaseInsensitive) == 0;
}

void TOffenesAlbum::NebenAnsichtenSchliessen()
{
    bilder2_.Tabelle()->Close();
    ziel_.Tabelle()->Close();
}

void TOffenesAlbum::ZielSchliessen()
{
    ziel_.Tabelle()->Close();
    ziel_.Fts()->Close();
}

int TOffenesAlbum::NeuOeffnen()
{
    EingabeSichern();
    if (bilder_.Tabelle()->Active())
        SortierungMerken();
    bilder_.Tabelle()->Close();
    return Oeffnen();
}

// ---------------------------------------------------------------------------
// Opening the album
// ---------------------------------------------------------------------------

int TOffenesAlbum::Oeffnen() { return OeffnenLauf(true, true); }

int TOffenesAlbum::Oeffnen(const TAlbumDateien& album)
{
    const TAlbumDateien vorher = bilder_.Dateien();
    const bool warOffen = IstOffen();
    bilder_.DateienSetzen(album);
    const int ergebnis = Oeffnen();
    // An album that did not open (busy, no album) leaves the one open
    // before as the open album: the views, the settings written at the end
    // and the next open name that one, not the album that failed. When the
    // failed open had closed its table, that album is opened again.
    if (ergebnis == 0 && warOffen && !IstGeoeffnet(album.Ordner(), album.Name())) {
        bilder_.DateienSetzen(vorher);
        if (!IstOffen())
            Oeffnen();
    }
    return ergebnis;
}

int TOffenesAlbum::OeffnenLauf(bool wiederholen, bool picklistenFragen)
{
    TdkTable* const tabelle = bilder_.Tabelle();
    TDbe* const dbe = bilder_.Dbe();
    EingabeSichern();
    ansicht_.GridLayoutSichern();

    bool neuErzeugt = false;
    if (!FileExists(bilder_.Dateien().Dbf())) {
        if (bilder_.Name().toUpper() != kStandardAlbum) {
            if (ManagerOeffnen() == 0)
                return 0;
            if (manager_.Tabelle()->Active() && manager_.Dbe()->RecCount() >= 2) {
                umgebung_.AnderesAlbumWaehlen();
                umgebung_.PicklistenNeuLesen();
                return 1;
            }
        }
        if (MessageDlg(QStringLiteral("Fotoalbum (") + bilder_.Dateien().Dbf() +
                           QStringLiteral(") nicht gefunden, jetzt erstellen ?"),
                       mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) {
            umgebung_.AnderesAlbumWaehlen();
            umgebung_.PicklistenNeuLesen();
            return 1;
        }
        // An album that could not be made was reported with its cause, and
        // is not opened: no second message about a table that is not there.
        const bool erzeugt = Erzeugen(bilder_.Ordner(), bilder_.Name()) == 1;
        // The pick lists go beside an album that was made, never where no
        // album could be made (a medium that must not be written).
        if (erzeugt && FileExists(bilder_.Dateien().Dbf()))
            umgebung_.PicklistenUebernehmen(false);
        umgebung_.PicklistenNeuLesen();
        if (!erzeugt)
            return 0;
        neuErzeugt = true;
    }

    const int geprueft = Pruefen();
    if (geprueft == kAlbumBelegt)
        return 0;  // the check told the user; nothing was touched
    if (geprueft == 0) {
        ShowMessage(QStringLiteral("Ungültiges Fotoalbum (Bilderdatenbank)!"));
        return 0;
    }
    if (tabelle->Active() && wiederholen) {
        // An open over the open table keeps its order; in the natural order
        // it takes the saved one.
        if (dbe->IndexOrd() > 0)
            SortierungMerken();
        else
            sortierungWieder_.reset();
        dbe->SetOrder(0);
    }
    // A new album asked for its pick lists already, and so did the run
    // before a rebuild.
    if (!neuErzeugt && picklistenFragen)
        umgebung_.PicklistenUebernehmen(true);
    umgebung_.PicklistenNeuLesen();

    QString belegt;
    const auto oeffnen = [this, tabelle, &belegt] {
        tabelle->SetIndexName(QString());
        try {
            return bilder_.Oeffnen(bilder_.Dateien(), false, &belegt, bilder_.NurLesen());
        } catch (const std::exception&) {
            dienste_.FehlerKontextSetzen();
            throw Exception(TArbeitsbereich::kFehlerOeffnenDefekt);
        }
    };
    bool offen = oeffnen();
    if (!offen && belegt.isEmpty() && !bilder_.NurLesen() && FileExists(bilder_.Dateien().Cdx())) {
        // An index that keeps the table from opening is set aside and built
        // anew below: it holds nothing the table does not. Only an open that
        // failed on an unreadable file gets here, never one that found the
        // album busy, and the file is moved only while no other program can
        // use it.
        if (bilder_.IndexBeiseiteLegen(pruefung_, belegt))
            offen = oeffnen();
    }
    if (!offen && !belegt.isEmpty()) {
        // Another program uses the album: its files stay as they are.
        Screen->SetCursor(crDefault);
        ShowMessage(belegt);
        return 0;
    }
    // An index the engine could not read while another program uses the
    // album stays as it is (that program works with it), and the engine
    // opens the table without it, for reading only. The album is then used
    // as a write-protected one: shown read-only, nothing built.
    bool indexUnlesbar = false;
    if (offen && !bilder_.NurLesen() && FileExists(bilder_.Dateien().Cdx()) && dbe->TagName(1).isEmpty()) {
        tabelle->Close();
        indexUnlesbar = bilder_.AnderswoBenutzt(pruefung_);
        if (indexUnlesbar) {
            bilder_.NurLesenSetzen(true);
            // Taller than the write-protected notice: the text runs to five
            // lines, and the button goes below them.
            dienste_.Hinweis(QStringLiteral("Hinweismeldung"),
                             QStringLiteral("Die Indexdatei ") + bilder_.Dateien().Cdx() +
                                 QStringLiteral(" ist nicht lesbar und kann nicht neu aufgebaut werden, solange ein "
                                                "anderes Programm das Fotoalbum benutzt. Das Fotoalbum wird im \"Nur "
                                                "lesen Modus\" geöffnet !"),
                             170);
        }
        offen = oeffnen();
    }
    if (!offen) {
        ShowMessage(QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums (") + bilder_.Dateien().Dbf() +
                    QStringLiteral(") schief gegangen! Öffnen Sie nur originale Lumadex-Datenbanken!"));
        return 0;
    }
    SortiertabelleSetzen();

    ansicht_.AlbumNameZeigen(bilder_.Dateien().Dbf());

    // The index is derived data: a missing, unreadable (the engine set it
    // aside) or incomplete .CDX is built anew. One rebuild per opening: when
    // the index still cannot be made, the album stays open without it.
    const bool cdxFehlt = !FileExists(bilder_.Dateien().Cdx());
    if (cdxFehlt || !bilder_.HatAlleTags(kAlbumTags)) {
        if (indexUnlesbar) {
            // The user was told above.
        } else if (!wiederholen || bilder_.NurLesen()) {
            ShowMessage(QStringLiteral("Die Indexdatei ") + bilder_.Dateien().Cdx() +
                        QStringLiteral(" konnte nicht aufgebaut werden, das Fotoalbum wird ohne Index geöffnet!"));
        } else {
            TControlsDisabler aus(tabelle);
            // The target view of this program gives way (it is opened on
            // demand): the index is built while the album is held alone.
            if (TabelleAuf(ziel_.Tabelle(), bilder_.Ordner(), bilder_.Name()))
                ZielSchliessen();
            QString inBenutzung;
            try {
                bilder_.IndexNeuAufbauen(kAlbumTags, &inBenutzung);
            } catch (const std::exception&) {
                dienste_.FehlerKontextSetzen();
                throw Exception(TArbeitsbereich::kFehlerOeffnenDefekt);
            }
            // Another program uses the album (the user was told): it opens
            // with the index as it is, to be completed when it is free.
            if (!inBenutzung.isEmpty() && !tabelle->Active())
                return 0;
            if (inBenutzung.isEmpty()) {
                // The rerun restores the kept or the saved order, not the
                // last tag built.
                if (tabelle->Active())
                    dbe->SetOrder(0);
                const int ergebnis = OeffnenLauf(false, false);
                Screen->SetCursor(crDefault);
                return ergebnis;
            }
        }
    }

    if (tabelle->Active()) {
        int order = bilder_.Sortierung();
        // The order kept for this album, found by its tag's name; a tag the
        // index no longer has leaves the saved order.
        if (const auto wieder = std::exchange(sortierungWieder_, std::nullopt);
            wieder && wieder->Dbf.compare(bilder_.Dateien().Dbf(), Qt::CaseInsensitive) == 0) {
            const int tag = wieder->Tag.isEmpty() ? 0 : dbe->TagArea(wieder->Tag);
            if (wieder->Tag.isEmpty() || tag > 0)
                order = tag;
        }
        dbe->SetOrder(order);
        // An order whose tag cannot be read (left half-written by a writer
        // that stopped, and the album is read-only) is not taken: the
        // album shows its entries unsorted and says why.
        if (!dbe->OrderError().isEmpty())
            dienste_.Hinweis(QStringLiteral("Hinweismeldung"),
                             QStringLiteral("Die Indexdatei ") + bilder_.Dateien().Cdx() +
                                 QStringLiteral(" kann nicht benutzt werden (") + dbe->OrderError() +
                                 QStringLiteral("). Das Fotoalbum wird unsortiert angezeigt !"),
                             170);
        tabelle->Refresh();
        bilder_.SortierungSetzen(dbe->IndexOrd());
        // The status names the order the rows now stand in.
        const QString tag = dbe->TagName(bilder_.Sortierung());
        ansicht_.SortierungZeigen(bilder_.Sortierung() > 0 && !tag.isEmpty() ? QStringLiteral("Sortierung=") + tag
                                                                              : QStringLiteral("Unsortiert"));
    }
    TagsLesen();
    umgebung_.AlbumGewechselt();
    dbeEnv_->SetSoftSeek(false);
    dbeEnv_->SetExact(true);
    dbeEnv_->SetLockTimeout(5);
    ansicht_.GridLayoutZuruecklesen();

    if (ManagerOeffnen() != 0 && manager_.Tabelle()->Active() &&
        !dienste_.Ini().INIReadBool(QStringLiteral("Einstellungen Hauptprogramm"), QStringLiteral("ErstStart"), true)) {
        if (DatensatzSuchen(manager_.Dbe(), QStringLiteral("PFAD"), bilder_.Dateien().Dbf()) == 0) {
            if (TAlbumManagerDialog* dialog = umgebung_.AlbumManager())
                dialog->GeoeffneteDBFinDBFVerwaltungEintragen(1);
            else
                ImManagerEintragen(bilder_.Dateien().Dbf(), 1, 0);
        } else if (manager_.Dbe()->GetTrimString(QStringLiteral("MITDESC")).isEmpty()) {
            // The row's figures were still being gathered when the program
            // ended: they are gathered again.
            zahlenNachtrag_->Beginnen(bilder_.Dateien());
        }
    }

    ansicht_.VorschaubildZeigen();
    ansicht_.SatzAnzahlVormerken();
    ansicht_.AlbumGeoeffnet(tabelle->TableName());
    return 1;
}

void TOffenesAlbum::SortierungMerken()
{
    TDbe* const dbe = bilder_.Dbe();
    const int order = dbe->IndexOrd();
    sortierungWieder_ = TSortierungWieder{bilder_.Dateien().Dbf(), order > 0 ? dbe->TagName(order) : QString()};
}

int TOffenesAlbum::ZweiteAnsichtOeffnen()
{
    bool offen = false;
    QString belegt;
    try {
        offen = bilder2_.Oeffnen(bilder_.Dateien(), false, &belegt, bilder_.NurLesen());
    } catch (const std::exception&) {
        dienste_.FehlerKontextSetzen();
        throw Exception(TArbeitsbereich::kFehlerOeffnen);
    }
    if (!offen && !belegt.isEmpty()) {
        ShowMessage(belegt);
        return 0;
    }
    if (!offen) {
        ShowMessage(QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums schief gegangen! Öffnen Sie nur "
                                   "originale Lumadex-Datenbanken!"));
        return 0;
    }
    return 1;
}

int TOffenesAlbum::Offen()
{
    if (bilder_.Tabelle()->Active())
        return 1;
    dienste_.Hinweis(QStringLiteral("Hinweis"), QStringLiteral("Es ist kein Fotoalbum geöffnet !"), 130);
    ansicht_.SatzAnzahlTextZeigen(QStringLiteral("0 von 0 Einträge angezeigt"));
    ansicht_.AlbumNameZeigen(QString());
    return 0;
}

// ---------------------------------------------------------------------------
// The target album
// ---------------------------------------------------------------------------

void TOffenesAlbum::ZielOeffnen() { ZielOeffnenLauf(true); }

void TOffenesAlbum::ZielOeffnen(const TAlbumDateien& album)
{
    ziel_.DateienSetzen(album);
    ZielOeffnen();
}

void TOffenesAlbum::ZielOeffnenLauf(bool wiederholen)
{
    TdkTable* const tabelle = ziel_.Tabelle();
    TDbe* const dbe = ziel_.Dbe();
    if (ziel_.Ordner().trimmed().isEmpty() && ziel_.Name().trimmed().isEmpty()) {
        dienste_.Protokoll(QStringLiteral("Info"),
                           QStringLiteral("TMainForm.Bilder3DBFOeffnen, übergebene Dateiname und Pfad sind beide leer !"));
        Screen->SetCursor(crDefault);
        ShowMessage(QStringLiteral("Fataler Fehler, der übergebene Dateiname und Pfad sind beide leer, überprüfen Sie "
                                   "ggfs. die Fotoalben !"));
        throw EAbort(QString());
    }
    if (!FileExists(ziel_.Dateien().Dbf())) {
        if (MessageDlg(ziel_.Dateien().Dbf() + QStringLiteral(" nicht gefunden, jetzt erstellen ?"), mtConfirmation,
                       TMsgDlgButtons{mbYes, mbNo}) != mrYes)
            return;
        // (A target that could not be made was reported with its cause.)
        if (Erzeugen(ziel_.Ordner(), ziel_.Name()) != 1)
            return;
    }
    int gemerkteOrder = 0;
    if (tabelle->Active())
        gemerkteOrder = dbe->SetOrder(0);
    tabelle->SetIndexName(QString());
    QString belegt;
    if (!ziel_.OeffnenOderFehler(ziel_.Dateien(), false, TArbeitsbereich::kFehlerOeffnen, &belegt)) {
        ShowMessage(!belegt.isEmpty() ? belegt
                                      : QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums (3. Arbeitsbereich) "
                                                       "schief gegangen! Öffnen Sie nur originale "
                                                       "Lumadex-Datenbanken!"));
        return;
    }
    SortiertabelleSetzen();

    // A write-protected target (an album on a CD) is used without index:
    // nothing could be built there.
    if (!FileExists(ziel_.Dateien().Cdx()) && !AlbumSchreibgeschuetzt(ziel_.Ordner(), ziel_.Name())) {
        if (!wiederholen) {
            ShowMessage(QStringLiteral("Die Indexdatei ") + ziel_.Dateien().Cdx() +
                        QStringLiteral(" konnte nicht aufgebaut werden, das Fotoalbum wird ohne Index geöffnet!"));
        } else {
            TControlsDisabler aus(tabelle);
            QString inBenutzung;
            ziel_.IndexNeuAufbauen(kZielAlbumTags, &inBenutzung);
            // Another program uses the target (the user was told): nothing
            // was built, and the album stays as it is.
            if (!inBenutzung.isEmpty()) {
                Screen->SetCursor(crDefault);
                return;
            }
            if (umgebung_.AlleMeldungen())
                dienste_.Hinweis(QStringLiteral("Abschlußmeldung"), QStringLiteral("Bilder-Indexdatei neu aufgebaut !"),
                                 100);
            ZielOeffnenLauf(false);
            Screen->SetCursor(crDefault);
            return;
        }
    }
    if (gemerkteOrder == 0 && tabelle->Active()) {
        dbe->SetOrder(ziel_.Sortierung());
    } else {
        dbe->SetOrder(gemerkteOrder);
        ziel_.SortierungSetzen(gemerkteOrder);
    }
    if (tabelle->Active())
        tabelle->Refresh();
}

// ---------------------------------------------------------------------------
// Full-text indexes
// ---------------------------------------------------------------------------

void TOffenesAlbum::VolltextOeffnen()
{
    if (!bilder_.Tabelle()->Active())
        return;
    ziel_.Fts()->Close();
    bilder_.Fts()->Close();
    bilder_.FtsPuffer().clear();
    const FtsFileStamp vorher = TVolltextPruefung::Stempel(bilder_.Dateien().Ia());
    // A search text found in an index built anew no longer applies.
    if (bilder_.FtsOeffnen(QStringLiteral("OeffneBilderFTS, ")))
        umgebung_.VolltextNeu();
    ansicht_.SatzAnzahlZeigen();
    // Damage that leaves the pages sound is found before a search answers
    // with hits missing.
    if (bilder_.Fts()->Handle() > 0)
        Volltextpruefung().Starten(*bilder_.Fts(), bilder_.Dateien().Ia(), vorher);
}

void TOffenesAlbum::VolltextpruefungAnhalten()
{
    if (!volltextPruefung_)
        return;
    volltextPruefung_->Nachtragen();
    // (Kept: the index closes after this, and its stamp is kept then.)
    volltextPruefung_->Anhalten();
}

bool TOffenesAlbum::PruefungenBeenden(const TAlbumDateien& album, QString& abgebrochen)
{
    if (!volltextPruefung_)
        return true;
    const QString ia = album.Ia();
    const std::string datei = TFts::NativePath(ia).toLocal8Bit().toStdString();
    const bool beendet = volltextPruefung_->Beenden(ia, [&](std::chrono::milliseconds gewartet, bool vorbei) {
        return WieDieDbfEngineWarten(datei, gewartet, vorbei, true);
    });
    if (!beendet)
        abgebrochen = QStringLiteral("Das Warten auf die Prüfung der Volltextdatenbank %1 wurde mit ESC abgebrochen. "
                                     "Es wurde nichts geändert.")
                          .arg(ia);
    return beendet;
}

void TOffenesAlbum::VolltextStempelMerken() noexcept
{
    if (volltextPruefung_)
        volltextPruefung_->Nachtragen();
}

TVolltextPruefung& TOffenesAlbum::Volltextpruefung()
{
    if (!volltextPruefung_)
        volltextPruefung_ = std::make_unique<TVolltextPruefung>(dienste_.Ini());
    return *volltextPruefung_;
}

void TOffenesAlbum::ZielVolltextOeffnen(bool neu)
{
    bilder_.Fts()->Close();
    ziel_.Fts()->Close();
    ziel_.FtsPuffer().clear();
    ziel_.Dbe()->SetOrder(0);
    if (!ziel_.FtsOeffnen(QStringLiteral("OeffneBilder3FTS, "), neu))
        return;
    umgebung_.VolltextNeu();
    const int anzahl = ziel_.Fts()->NumRecs();
    if (anzahl > 1)
        ShowMessage(QString::number(anzahl) + QStringLiteral(" Schlüssel für Volltextsuche in ") +
                    ziel_.Dateien().IaName() + QStringLiteral(" eingeführt."));
}

// A key the full-text index refused: logged where it happened, with the
// counts that tell index and table apart, and shown.
void TOffenesAlbum::VolltextFehlerMelden(const QString& stelle, int antwort, const QString& zaehler)
{
    const QString text = QStringLiteral("Fehler beim Hinzufügen eines neuen Schlüssels für Volltextsuche : ") +
                         QString::number(antwort);
    dienste_.Protokoll(QStringLiteral("Fehler"), stelle + QStringLiteral(", ") + text);
    dienste_.Protokoll(QStringLiteral("Fehler"), stelle + QStringLiteral(", ") + zaehler);
    ShowMessage(text);
}

void TOffenesAlbum::VolltextVormerken()
{
    TdkTable* const t = bilder_.Tabelle();
    // What an earlier save left (one whose post failed) is put first.
    speichern_.reset();
    if (!t->Active())
        return;
    speichern_ = std::make_unique<TVolltextPflege>(bilder_, QStringLiteral("TableBilderAfterPost()"), false);
    // A new record is appended as the table's next one (should another
    // program append first, its own number is marked after the save).
    if (t->State() == dsInsert)
        speichern_->VorDemAnhaengen(1);
    else
        speichern_->Vormerken(bilder_.Dbe()->RecNo());
}

void TOffenesAlbum::VolltextEintragen()
{
    if (!speichern_)
        speichern_ = std::make_unique<TVolltextPflege>(bilder_, QStringLiteral("TableBilderAfterPost()"), false);
    const std::unique_ptr<TVolltextPflege> pflege = std::move(speichern_);
    pflege->Geschrieben(bilder_.Dbe()->RecNo());
    const int antwort = pflege->Eintragen();
    // No usable index (-18), or none open at all: nothing is indexed and
    // nothing reported; the rebuild command makes it again.
    if (antwort == kFtsErrUnusable)
        return;
    if (antwort == kFtsErrBusy) {
        VolltextSpaeter(QStringLiteral("TableBilderAfterPost()"), bilder_);
        return;
    }
    if (antwort < 0)
        VolltextFehlerMelden(QStringLiteral("TableBilderAfterPost()"), antwort,
                             QStringLiteral("FTSBilder.NumRecs=") + QString::number(bilder_.Fts()->NumRecs()) +
                                 QStringLiteral(", DbeBilder.RecCount=") + QString::number(bilder_.Dbe()->RecCount()) +
                                 QStringLiteral(", FTSBilder3.NumRecs=") + QString::number(ziel_.Fts()->NumRecs()));
}

// Another program keeps the index (it builds it anew) past the wait, or the
// user stopped the wait: the entry was marked beside the index
// (TArbeitsbereich::FtsSchreiben) and is put by the next write, the end of
// that build or the next open. Logged only, so a run of entries asks
// nothing per entry.
void TOffenesAlbum::VolltextSpaeter(const QString& stelle, TArbeitsbereich& bereich)
{
    dienste_.Protokoll(QStringLiteral("Info"),
                       stelle + QStringLiteral(", der Volltexteintrag von Satz %1 wird später nachgetragen: ")
                                    .arg(bereich.Dbe()->RecNo()) +
                           TFts::Grund(kFtsErrBusy));
}

void TOffenesAlbum::VolltextNeuAufbauen()
{
    if (!bilder_.Tabelle()->Active())
        return;
    ziel_.Fts()->Close();
    // The index is made from the records by number, in place of the old
    // entries as one change (FtsAufbauen); the view's order, filter and
    // scope stay as they are. A build that fails raises EVolltextAufbau and
    // leaves the old entries.
    bilder_.FtsAufbauen(QStringLiteral("OeffneBilderFTS, "));
    umgebung_.VolltextNeu();
    ansicht_.SatzAnzahlZeigen();
}

// ---------------------------------------------------------------------------
// The album manager table
// ---------------------------------------------------------------------------

int TOffenesAlbum::ManagerErzeugen(const QString& ordner, const QString& name)
{
    return manager_.Erzeugen(TAlbumDateien(ordner, name), kManagerFelder) ? 1 : 0;
}

int TOffenesAlbum::ManagerOeffnen()
{
    TdkTable* const tabelle = manager_.Tabelle();
    const QString ordner = umgebung_.ManagerOrdner();
    // The table already open with its index stays as it is: opening it again
    // would put it on its first row, away from the row the album manager
    // shows (and opens from) while an album opens.
    if (tabelle->Active() && FileExists(TAlbumDateien(ordner, manager_.Name()).Cdx()) &&
        (IncludeTrailingBackslash(tabelle->DatabaseName()) + tabelle->TableName())
                .compare(IncludeTrailingBackslash(ordner) + manager_.Name(), Qt::CaseInsensitive) == 0) {
        ManagerFelderEinrichten();
        return 1;
    }
    TControlsDisabler aus(tabelle);
    tabelle->SetIndexName(QString());
    if (!FileExists(ordner + manager_.Name())) {
        if (MessageDlg(QStringLiteral("Datenbank für Fotoalben-Manager (") + ordner + manager_.Name() +
                           QStringLiteral(") nicht gefunden, jetzt erstellen ?"),
                       mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
            dienste_.Protokoll(QStringLiteral("Info"),
                               QStringLiteral("BilderDBFsOeffnen(), erzeuge jetzt neue BilderManagerdatenbank"));
            ManagerErzeugen(ordner, manager_.Name());
        } else {
            if (MessageDlg(QStringLiteral("Datenbank wo anders suchen ?"), mtConfirmation,
                           TMsgDlgButtons{mbYes, mbNo}) != mrYes)
                return 0;
            QString gewaehlt;
            // A cancelled choice ends here instead of asking again and again.
            if (!umgebung_.ManagerTabelleWaehlen(ordner, manager_.Name(), gewaehlt))
                return 0;
            umgebung_.ManagerOrdnerSetzen(IncludeTrailingBackslash(ExtractFilePath(gewaehlt)));
            return ManagerOeffnen();
        }
    }
    const TAlbumDateien manager(ordner, manager_.Name());
    if (!manager_.OeffnenOderFehler(manager, false, TArbeitsbereich::kFehlerOeffnen)) {
        ShowMessage(QStringLiteral("Irgendwas ist beim Öffnen der Datenbank schief gegangen! Öffnen Sie nur "
                                   "originale Lumadex-Datenbanken!"));
        return 0;
    }
    if (!FileExists(manager.Cdx())) {
        Screen->SetCursor(crHourGlass);
        tabelle->Close();
        if (!manager_.Oeffnen(manager, true)) {
            Screen->SetCursor(crDefault);
            ShowMessage(QStringLiteral("Fehler beim Öffnen der ") + ordner + manager_.Name());
        }
        if (tabelle->Active())
            manager_.TagsErzeugen(kManagerTags, 3, QStringLiteral("Datenbankverwaltung wird indiziert, bitte warten...."));
        tabelle->Close();
        if (umgebung_.AlleMeldungen())
            dienste_.Hinweis(QStringLiteral("Abschlußmeldung"), QStringLiteral("Datenbanken-Indexdatei neu aufgebaut !"),
                             100);
        if (!manager_.Oeffnen(manager, false)) {
            Screen->SetCursor(crDefault);
            ShowMessage(QStringLiteral("Fehler beim Öffnen der ") + ordner + manager_.Name());
        }
        Screen->SetCursor(crDefault);
    }
    ManagerFelderEinrichten();
    return 1;
}

void TOffenesAlbum::ManagerFelderEinrichten()
{
    TdkTable* const tabelle = manager_.Tabelle();
    if (!tabelle->Active())
        return;
    // Captions of the manager grid; a field without one is hidden, BytesDBF
    // shows its own name.
    static const char* const kSichtbar[][2] = {{"SHORTDESC", "Beschreibung (239 Zeichen)"},
                                               {"OWNER", "Besitzer"},
                                               {"BYTESDBF", "BytesDBF"},
                                               {"PFAD", "Kompletter Pfad inkl. Dateiname"},
                                               {"LABEL", "Datenträger-Name"},
                                               {"LABELKENNU", "Numerische Datenträger-Kennung"},
                                               {"TYPE", "Datenbanktype"},
                                               {"MARKIERT", "Markiert"},
                                               {"ZUGRIFF", "Ist Datenbank im Zugriff"}};
    for (int i = 0; i < tabelle->FieldCount(); ++i) {
        TField* f = tabelle->Fields(i);
        const QString name = f->FieldName.toUpper();
        bool sichtbar = false;
        for (const auto& s : kSichtbar)
            if (name == QLatin1String(s[0])) {
                f->SetDisplayLabel(QString::fromUtf8(s[1]));
                sichtbar = true;
            }
        f->SetVisible(sichtbar);
        bool nurLesen = false;
        for (const char* n : kGeschuetzteFelder)
            nurLesen |= name == QLatin1String(n);
        f->SetReadOnly(nurLesen);
        // Grouped by thousands; the last digit is always shown, so that a
        // count or size of nothing reads "0" and not an empty box.
        if (auto* zahl = dynamic_cast<TNumericField*>(f)) {
            if (name.startsWith(QLatin1String("BYTES")))
                zahl->DisplayFormat = QStringLiteral("###,###,###,##0");
            else if (name == QLatin1String("MITDESC") || name == QLatin1String("OHNEDESC"))
                zahl->DisplayFormat = QStringLiteral("###,##0");
        }
    }
}

bool TOffenesAlbum::ManagerBereit() { return ManagerOeffnen() != 0 && manager_.Tabelle()->Active(); }

bool TOffenesAlbum::ImManager(const QString& pfad)
{
    return DatensatzSuchen(manager_.Dbe(), QStringLiteral("PFAD"), pfad) != 0;
}

QStringList TOffenesAlbum::ManagerAlben(bool nurMarkierte)
{
    QStringList alben;
    if (!manager_.Tabelle()->Active())
        return alben;
    TDbe* const dbe = manager_.Dbe();
    const uint32_t satz = dbe->RecNo();
    const int order = dbe->SetOrder(0);
    for (uint32_t r = 1; r <= dbe->RecCount(); ++r) {
        dbe->Go(r);
        if (dbe->Deleted() || (nurMarkierte && !dbe->GetLogical(QStringLiteral("MARKIERT"))))
            continue;
        alben << dbe->GetTrimString(QStringLiteral("PFAD"));
    }
    dbe->SetOrder(order);
    if (satz >= 1 && satz <= dbe->RecCount())
        dbe->Go(satz);
    return alben;
}

void TOffenesAlbum::VorManagerZeileLoeschen(TDataSet* zeile)
{
    const QString pfad = zeile->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed();
    const QString beschreibung = zeile->FieldByName(QStringLiteral("SHORTDESC"))->AsString().trimmed();
    const TAlbumDateien album = TAlbumDateien::AusPfad(pfad);
    if (MessageDlg(QStringLiteral("Wollen Sie die zum Fotoalbum (") + beschreibung +
                       QStringLiteral(") gehörende Datenbank (") + album.Name() + QStringLiteral(") auch löschen ?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    // An album another program uses keeps its files and its row; the user
    // is told so before being asked to close the open album for nothing.
    QString belegt;
    if (!TAlbumExklusiv::Frei(album, belegt)) {
        ShowMessage(belegt);
        throw EAbort(QString());
    }
    if (IstGeoeffnet(album.Ordner(), album.Name())) {
        if (MessageDlg(QStringLiteral("Fotoalbum ist geöffnet und kann daher nicht gelöscht werden, jetzt schließen und "
                                      "dann löschen?"),
                       mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) {
            ShowMessage(QStringLiteral("Fotoalbum ist geöffnet und kann daher nicht gelöscht werden, Vorgang "
                                       "abgebrochen!"));
            throw EAbort(QString());
        }
    }
    // The files go only while this program holds the album alone: another
    // program that uses it would go on writing into files nobody can find
    // again. Then the row stays, as the album does.
    const QString fehler = QStringLiteral("Fehler beim exclusiven Öffnen der ") + album.Dbf() + QStringLiteral(" !");
    std::optional<TAlbumExklusiv> halt;
    if (FileExists(album.Dbf())) {
        halt.emplace(*this, album, pruefung_.Tabelle(), pruefung_.Dbe(), false);
        if (!*halt) {
            // The open album closed for the hold is opened again; what that
            // found follows the refusal in its message.
            const TWiederOeffnung wieder = halt->Beenden();
            Screen->SetCursor(crDefault);
            ShowMessage(wieder.Still() ? halt->Meldung(fehler) : halt->Meldung(fehler) + QLatin1Char(' ') + wieder.Satz());
            throw EAbort(QString());
        }
    }
    // The album's own files only (a dot inside the name stays:
    // "Urlaub.2006.DBF" is not "Urlaub.*"): table, memo, index and full-text
    // files, removed while the album is held.
    bool ok = true;
    try {
        for (const QString& datei : album.TabellenDateien())
            ok = DateiLoeschen(album.Ordner(), ExtractFileName(datei)) && ok;
    } catch (const std::exception&) {
        ok = false;
        // reported below like a failed deletion
    }
    // An album whose table stayed is opened again when it was the open one:
    // what that found is told in the one message.
    const TWiederOeffnung wieder = halt ? halt->Beenden() : TWiederOeffnung();
    halt.reset();
    QStringList meldung;
    if (!ok)
        meldung << QStringLiteral("Beim löschen von ") + ChangeFileExt(album.Dbf(), QStringLiteral(".*")) +
                       QStringLiteral(" ist irgendwas schief gegangen!");
    if (!wieder.Still())
        meldung << wieder.Satz();
    if (!meldung.isEmpty())
        ShowMessage(meldung.join(QLatin1Char(' ')));
}

void TOffenesAlbum::NachManagerZeileLoeschen()
{
    const TAlbumDateien manager(umgebung_.ManagerOrdner(), manager_.Name());
    manager_.Tabelle()->Close();
    if (manager_.Oeffnen(manager, true))
        manager_.Dbe()->Pack();
    manager_.Tabelle()->Close();
    manager_.Oeffnen(manager, false);
    if (manager_.Tabelle()->Active() && manager_.Dbe()->RecCount() == 0)
        if (TAlbumManagerDialog* dialog = umgebung_.AlbumManager())
            dialog->ManagerLeer();
}

bool TOffenesAlbum::ManagerZahlenLaufen() const { return zahlenNachtrag_->Laeuft(); }

bool TOffenesAlbum::ManagerZahlenEintragen(const TAlbumDateien& album, const TEintragsZahlen& zahlen)
{
    TdkTable* const tabelle = manager_.Tabelle();
    TDbe* const dbe = manager_.Dbe();
    // Without the table the row stays as it is: its empty figures are
    // gathered again when the album is opened next.
    if (!tabelle->Active())
        return true;
    // The user edits a row (in the manager): its edit is not taken over.
    if (tabelle->State() != dsBrowse)
        return false;
    const uint32_t gemerkt = dbe->RecNo();
    bool geschrieben = true;
    if (DatensatzSuchen(dbe, QStringLiteral("PFAD"), album.Dbf()) == 1) {
        try {
            tabelle->Edit();
            EintragsZahlenSetzen(tabelle, zahlen);
            tabelle->Post();
            dbe->PostIfEditing();
        } catch (const std::exception& e) {
            tabelle->Cancel();
            dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("Die Zeile von ") + album.Dbf() +
                                                             QStringLiteral(" im Fotoalben-Manager: ") +
                                                             QString::fromUtf8(e.what()));
            geschrieben = false;
        }
    }
    if (gemerkt >= 1 && gemerkt <= dbe->RecCount())
        dbe->Go(gemerkt);
    return geschrieben;
}

void TOffenesAlbum::ImManagerEintragen(const QString& FullPath, int NewEntry, int ByFileName)
{
    if (ManagerOeffnen() == 0)
        return;
    TdkTable* const tabelle = manager_.Tabelle();
    TDbe* const dbe = manager_.Dbe();
    if (!tabelle->Active()) {
        ShowMessage(QStringLiteral("Datenbank des Fotoalben-Managers ist nicht geöffnet!"));
        return;
    }
    // Only a new row must not exist yet; a refresh works on the current row.
    if (NewEntry != 0 && DatensatzSuchen(dbe, QStringLiteral("PFAD"), FullPath) == 1) {
        ShowMessage(QStringLiteral("Fotoalbum ") + FullPath + QStringLiteral(" ist schon eingetragen !"));
        return;
    }
    QString ordner = ExtractFilePath(FullPath);
    QString name = ExtractFileName(FullPath);
    uint32_t zeile = 0;
    if (NewEntry == 0 && ByFileName != 0) {
        if (DatensatzSuchen(dbe, QStringLiteral("PFAD"), name) == 1)
            zeile = dbe->RecNo();
    } else if (NewEntry == 0) {
        const QString pfad = dbe->GetTrimString(QStringLiteral("PFAD"));
        ordner = ExtractFilePath(pfad);
        name = ExtractFileName(pfad);
    }
    const TAlbumDateien dateien(ordner, name);
    const QString pfad = dateien.Dbf();

    // Sizes of the file set; a missing file shows -1 and adds nothing.
    const int64_t bytesDBF = qktFileSize(pfad);
    const int64_t bytesCDX = qktFileSize(dateien.Cdx());
    const int64_t bytesFPT = qktFileSize(dateien.Fpt());
    const int64_t bytesIA = qktFileSize(dateien.Ia());
    int64_t bytesSum = 0;
    for (int64_t b : {bytesDBF, bytesCDX, bytesFPT, bytesIA})
        bytesSum += b > 0 ? b : 0;

    // The number of entries and of the marked ones, from the album's index:
    // deleted ones, which the album hides, do not count.
    uint32_t saetze = 0, markierte = 0;
    bool gezaehlt = false;
    // The entries with and without a description and the sum of their
    // sizes, from the index as well where it has the tags; an album without
    // them has its records read, with a progress window that moves and Esc
    // to stop. For the album the window has just opened they are gathered
    // after the window has shown it (that gathering asks the index first):
    // its first open waits for no more of the index than its count.
    const bool spaeter = NewEntry != 0 && IstGeoeffnet(ordner, name);
    TEintragsZahlen zahlen;
    bool alleZahlen = false;
    if (pruefung_.OeffnenOderFehler(dateien, false, TArbeitsbereich::kFehlerOeffnen)) {
        QString grund;
        const auto bereich = static_cast<uint16_t>(pruefung_.Tabelle()->Handle());
        if (spaeter) {
            gezaehlt = IndexZahlen(bereich, saetze, markierte, grund);
        } else {
            TZeilenZahlen z;
            TZaehlAnzeige anzeige(name);
            const TZahlenHerkunft herkunft = ZeilenZahlenLesen(bereich, z, grund, std::ref(anzeige));
            gezaehlt = alleZahlen = herkunft == TZahlenHerkunft::Index || herkunft == TZahlenHerkunft::Saetze;
            if (herkunft == TZahlenHerkunft::Abgebrochen)
                grund = QStringLiteral("Esc gedrückt");
            saetze = z.eintraege;
            markierte = z.markierte;
            zahlen = z.zahlen;
        }
        pruefung_.Tabelle()->Close();
        if (!gezaehlt)
            dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("Die Einträge von ") + pfad +
                                                             QStringLiteral(" konnten nicht gezählt werden: ") + grund);
    } else {
        ShowMessage(QStringLiteral("Irgendwas ist beim Öffnen des Fotoalbums schief gegangen! Öffnen Sie nur "
                                   "originale Lumadex-Datenbanken!"));
    }
    if (!spaeter)
        ziel_.DateienSetzen(TAlbumDateien(ordner, name));

    QString kennung;
    TDateTime dateiDatum = 0;
    try {
        kennung = qktGetVolumeId(ordner.left(3));
        dateiDatum = FileDateTime(pfad);
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("Fehler bei Erzeugung interner Datensatzparameter!"));
    }
    const auto labelErfragen = [] {
        return InputBox(QStringLiteral("Eingabedialogfenster"),
                        QStringLiteral("Geben sie einen Namen für den Datenträger ein"), QString());
    };
    QString label;
    const QString wurzel = ordner.left(1) + QStringLiteral(":\\");
    if (LaufwerksTyp(wurzel) == QLatin1String("HD")) {
        label = qktGetVolumeLabel(wurzel);
        if (label.isEmpty())
            label = labelErfragen();
    } else {
        // Removable media are named once per volume id in the program's ini.
        label = dienste_.Ini().INIReadString(kDatentraeger, kennung, QString());
        if (label.isEmpty()) {
            label = labelErfragen();
            dienste_.Ini().INIWriteString(kDatentraeger, kennung, label);
        }
    }

    if (DatensatzSuchen(dbe, QStringLiteral("PFAD"), pfad) == 1 && NewEntry != 0) {
        ShowMessage(QStringLiteral("Fotoalbum ") + pfad + QStringLiteral(" ist schon eingetragen !"));
        return;
    }
    QString beschreibung;
    if (NewEntry != 0) {
        beschreibung = InputBox(QStringLiteral("Eingabedialogfenster"),
                                QStringLiteral("Geben Sie eine kurze Beschreibung ein"), QStringLiteral("Neues Fotoalbum"));
        tabelle->Append();
    } else {
        if (ByFileName != 0 && zeile != 0)
            dbe->Go(zeile);
        tabelle->Edit();
    }
    TDataSet* t = tabelle;
    FelderSchuetzen(t, false);
    t->FieldByName(QStringLiteral("PFAD"))->SetAsString(pfad);
    if (t->FieldByName(QStringLiteral("SHORTDESC"))->AsString().trimmed().isEmpty())
        t->FieldByName(QStringLiteral("SHORTDESC"))->SetAsString(beschreibung);
    t->FieldByName(QStringLiteral("BYTESDBF"))->SetAsFloat(static_cast<double>(bytesDBF));
    t->FieldByName(QStringLiteral("BYTESCDX"))->SetAsFloat(static_cast<double>(bytesCDX));
    t->FieldByName(QStringLiteral("BYTESFPT"))->SetAsFloat(static_cast<double>(bytesFPT));
    t->FieldByName(QStringLiteral("BYTESIA"))->SetAsFloat(static_cast<double>(bytesIA));
    t->FieldByName(QStringLiteral("BYTESSUM"))->SetAsFloat(static_cast<double>(bytesSum));
    t->FieldByName(QStringLiteral("ZUGRIFF"))->SetAsBoolean(true);
    t->FieldByName(QStringLiteral("LABEL"))->SetAsString(label);
    t->FieldByName(QStringLiteral("LABELKENNU"))->SetAsString(kennung);
    if (dateiDatum > 0)
        t->FieldByName(QStringLiteral("LASTFDATE"))->SetAsDateTime(std::floor(dateiDatum));
    if (gezaehlt) {
        t->FieldByName(QStringLiteral("SAETZE"))->SetAsFloat(saetze);
        t->FieldByName(QStringLiteral("MARKIERTE"))->SetAsInteger(static_cast<int>(markierte));
    }
    if (alleZahlen)
        EintragsZahlenSetzen(t, zahlen);
    t->Post();
    dbe->PostIfEditing();
    FelderSchuetzen(t, true);
    if (spaeter)
        zahlenNachtrag_->Beginnen(dateien);

    if (!FileExists(bilder_.Dateien().Dbf()) && ByFileName == 0 &&
        MessageDlg(QStringLiteral("Möchten Sie das neue Fotoalbum jetzt öffnen ?"), mtConfirmation,
                   TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
        bilder_.DateienSetzen(TAlbumDateien(IncludeTrailingBackslash(ordner), name));
    }
}

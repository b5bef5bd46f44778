// Every command that writes many entries, run once per repetition at real
// size through the main window as a user runs it: an album of 10 000
// entries with thumbnails (pictures in four folders, "Viele1\Viel_00001.jpg"
// ...), each command over all the entries it takes, its questions answered
// as a user would. After each run, outside the time: every prompt was one
// the command is known to show (a failure message, or any other, fails the
// benchmark), the counts the command's messages give agree with the files,
// the entries arrived whole, and every tag of the album and of the target
// agrees with the same tag built anew from the table (bench/grosse_alben.h).
// A fault ends the program with a non-zero status.
//
// LUMADEX_BENCH_EINTRAEGE sets the number of entries (default 10 000);
// LUMADEX_BENCH_ABFRAGEN lists every prompt of each run on stderr.

#include "bench_antworten.h"
#include "bench_ordner.h"
#include "grosse_alben.h"

#include "album/arbeitsbereich.h"
#include "album/offenes_album.h"
#include "controls/wizard.h"
#include "datagrid/dk_table.h"
#include "dialogs/album_manager.h"
#include "dialogs/ascii_dialogs.h"
#include "dialogs/ascii_export.h"
#include "dialogs/bilder_kopieren.h"
#include "dialogs/bilder_loeschen.h"
#include "dialogs/cdr_form.h"
#include "mainwindow/main_form.h"
#include "platform/core/safe_file.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "shared/utility_files.h"
#include "platform/ui/buttons.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/std_ctrls.h"
#include "storage/database_bridge.h"
#include "storage/tdbe.h"
#include "storage/album_dateien.h"
#include "storage/tfts.h"
#include "platform/fts/fts.h"
#include "shared/short_name.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ga = grosse_alben;

int gEintraege = 10000;
fs::path gDir;
bool gFehlgeschlagen = false;

QString Win(const fs::path& p) { return *LinuxToWin(QString::fromStdString(p.string())); }

// The benchmark fails with `text`, also in the program's exit status.
void Fehler(benchmark::State& state, const std::string& name, const std::string& text)
{
    gFehlgeschlagen = true;
    std::fprintf(stderr, "FEHLER %s: %s\n", name.c_str(), text.c_str());
    state.SkipWithError(text.c_str());
}

// The records an album must hold after a command.
struct TSoll {
    fs::path Dbf;
    uint32_t Alle = 0;
    uint32_t Lebend = 0;
    bool Volltext = true;  // one full-text entry per record
};

// The main window over the album "album\BILDER.DBF" of gDir, made once as
// a template of gEintraege entries; each run starts from a fresh copy.
class TGross {
public:
    std::unique_ptr<TMainForm> form;
    fs::path ordner = gDir / "album";
    fs::path album = ordner / "BILDER.DBF";
    fs::path vorlage = gDir / "vorlage";
    fs::path ziele = gDir / "ziel";
    fs::path export_ = gDir / "export";
    fs::path bilder = gDir / "Bilder";
    std::vector<ga::TEintrag> vorlagenEintraege;

    TGross()
    {
        for (const fs::path& p : {ordner, vorlage, ziele, export_, gDir / "tmp"})
            fs::create_directories(p);
        Pflicht(ga::BilderMalen(bilder, gEintraege));
        // What the setting up shows is answered with its first button and
        // told on stderr.
        TBenchAntworten einrichten;
        einrichten.Nachsichtig();
        InstallDatabaseBridge();
        form = std::make_unique<TMainForm>(nullptr);
        TProgrammOptionenStand* o = form->ProgrammOptionen();
        o->CheckBoxProtokollieren = false;
        o->CheckBoxAlleMeldungen = true;  // the closing messages give the counts
        o->CheckBoxBearbeitungszeitAnzeigen = false;
        o->CheckBoxBerabeitungsMeldung = false;
        o->CheckBoxVorschauBilderAlsBlobSpeichern = true;
        o->EditDatenbankenVerzeichnis = Win(gDir) + "\\";
        o->EditTempDir = Win(gDir / "tmp") + "\\";
        form->BereichBilder().DateienSetzen(TAlbumDateien(Win(ordner) + "\\", "BILDER.DBF"));
        form->ErzeugeBilderDatenbankenVerwaltung(Win(gDir) + "\\", "LXMan.DBF");
        if (form->BilderDBFsOeffnen() != 1)
            Abbruch("Der Fotoalben-Manager öffnet nicht.");
        form->ErzeugeBilderDatenbank(Win(ordner) + "\\", "BILDER.DBF");
        Pflicht(ga::EintraegeSchreiben(album, bilder, gEintraege));
        {
            // The first open builds the tags; the album is the manager's
            // one row (for the merge and the CD-R).
            TBenchAntworten a;
            a.Nachsichtig();
            a.Wert(TPromptKind::Input, "Viele Bilder", "kurze Beschreibung");
            if (form->BilderDBFOeffnen() != 1)
                Abbruch("Das Fotoalbum öffnet nicht: " + a.Texte().join(" | ").toStdString());
            form->OeffneBilderFTS();
            form->BilderDBFinDBFVerwaltungEintragen(Win(album), 1, 0);
            if (form->DbeBilderDatenbanken->RecCount() != 1)
                Abbruch("Das Fotoalbum steht nicht im Fotoalben-Manager: " + a.Texte().join(" | ").toStdString());
            FensterZeigen();
            // The export the ASCII import reads.
            TBilderAsciiExport x(form->DbeBilder, Win(export_) + "\\");
            if (!x.SchreibeText())
                Abbruch("Der ASCII-Export schlug fehl: " + a.Texte().join(" | ").toStdString());
        }
        GeaendertSchreiben();
        form->Album().AllesSchliessen();
        for (const fs::path& p : ga::AlbumDateien(album))
            fs::copy_file(p, vorlage / p.filename(), fs::copy_options::overwrite_existing);
        std::string fehler;
        vorlagenEintraege = ga::EintraegeLesen(album, fehler);
        Pflicht(fehler);
        const ga::TTagVergleich v = ga::TagsVergleichen(album, gDir / "pruef");
        Pflicht(v.Fehler);
        std::fprintf(stderr, "Vorlage: %zu Sätze, %zu Tags mit %zu Schlüsseln wie neu aufgebaut\n",
                     vorlagenEintraege.size(), v.Tags, v.Schluessel);
        for (const QString& t : einrichten.Texte())
            std::fprintf(stderr, "  beim Einrichten: %s\n", t.toUtf8().constData());
    }
    // The export with a description changed in every entry's line ("Neu "
    // in front), beside the export's memo files: what an import of it
    // writes is each entry's line.
    void GeaendertSchreiben()
    {
        QFile ein(QString::fromStdString((export_ / "Bilder.TXT").string()));
        QFile aus(QString::fromStdString((export_ / "Geaendert.TXT").string()));
        if (!ein.open(QIODevice::ReadOnly) || !aus.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Abbruch("Die Importdatei mit geänderten Beschreibungen kann nicht geschrieben werden.");
        const QByteArray marke = QByteArray(";*GEL\xD6SCHT*;\r");
        QByteArray text;
        for (const QByteArray& zeile : ein.readAll().split('\n')) {
            if (zeile.isEmpty())
                continue;
            text += (zeile.endsWith(marke) ? zeile : "Neu " + zeile) + '\n';
        }
        if (aus.write(text) != text.size())
            Abbruch("Die Importdatei mit geänderten Beschreibungen kann nicht geschrieben werden.");
    }

    ~TGross()
    {
        form.reset();
        UninstallDatabaseBridge();
    }

    // The album as the template left it, open as at a start of the program
    // (its second view and full-text index too), the target folder empty.
    void Frisch()
    {
        TBenchAntworten a;
        a.Nachsichtig();
        form->Album().AllesSchliessen();
        for (const fs::path& p : ga::AlbumDateien(album))
            fs::remove(p);
        for (const auto& e : fs::directory_iterator(vorlage))
            fs::copy_file(e.path(), ordner / e.path().filename());
        fs::remove_all(ziele);
        fs::create_directories(ziele);
        form->Album().WiederOeffnen();
        if (!form->TableBilder->Active())
            Abbruch("Das Fotoalbum öffnet nicht wieder.");
        form->TableBilder->First();
        for (const QString& t : a.Texte())
            std::fprintf(stderr, "  beim Öffnen: %s\n", t.toUtf8().constData());
    }

    // Everything closed, then the albums checked from outside: the records,
    // every tag against its rebuild, the full-text entries. Empty when all
    // is well.
    std::string Pruefen(const std::vector<TSoll>& alben)
    {
        {
            TBenchAntworten a;
            form->Album().AllesSchliessen();
            if (!a.Fehler().isEmpty())
                return "Beim Schließen: " + a.Fehler().join(" | ").toStdString();
        }
        for (const TSoll& s : alben) {
            const std::string name = s.Dbf.filename().string();
            const ga::TSaetze saetze = ga::SaetzeZaehlen(s.Dbf);
            if (!saetze.Fehler.empty())
                return saetze.Fehler;
            if (saetze.Alle != s.Alle || saetze.Lebend != s.Lebend)
                return name + ": " + std::to_string(saetze.Alle) + " Sätze, " + std::to_string(saetze.Lebend) +
                       " nicht gelöscht; erwartet " + std::to_string(s.Alle) + " und " + std::to_string(s.Lebend);
            const ga::TTagVergleich v = ga::TagsVergleichen(s.Dbf, gDir / "pruef");
            if (!v.Fehler.empty())
                return v.Fehler;
            if (s.Volltext) {
                const int volltext = ga::VolltextEintraege(ga::Nebendatei(s.Dbf, "IA"));
                if (volltext != int(saetze.Alle))
                    return name + ": " + std::to_string(volltext) + " Einträge im Volltextindex, " +
                           std::to_string(saetze.Alle) + " Sätze";
            }
        }
        return {};
    }

    uint32_t VorlageAlle() const { return uint32_t(vorlagenEintraege.size()); }
    uint32_t VorlageLebend() const
    {
        uint32_t n = 0;
        for (const ga::TEintrag& e : vorlagenEintraege)
            n += e.Geloescht ? 0 : 1;
        return n;
    }

    static void Pflicht(const std::string& fehler)
    {
        if (!fehler.empty())
            Abbruch(fehler);
    }
    [[noreturn]] static void Abbruch(const std::string& text)
    {
        std::fprintf(stderr, "FEHLER beim Einrichten: %s\n", text.c_str());
        std::error_code ec;
        std::filesystem::remove_all(gDir, ec);
        std::exit(2);
    }

private:
    // The window as a user has it, on the album's grid page.
    void FensterZeigen()
    {
        form->SetBounds(0, 0, 1200, 800);
        {
            TBenchAntworten a;
            a.Antwort("Programm-Link", mrNo);
            form->Show();
        }
        form->Timer2->SetEnabled(false);
        form->Timer3->SetEnabled(false);
        form->PageControlBilder->SetActivePage(form->TabSheetBilderDatenbank);
    }
};

std::unique_ptr<TGross> gGross;

TGross& G()
{
    if (!gGross)
        gGross = std::make_unique<TGross>();
    return *gGross;
}

// The figure of `muster` (its first capture) in the prompts, -1 when none.
long Zahl(const TBenchAntworten& a, const QString& muster)
{
    const QRegularExpression re(muster);
    for (const QString& t : a.Texte())
        if (const QRegularExpressionMatch m = re.match(t); m.hasMatch())
            return m.captured(1).toLong();
    return -1;
}

// The run's prompts: none unexpected, no needed one missing. With
// LUMADEX_BENCH_ABFRAGEN set they are listed on stderr.
std::string Abfragen(const TBenchAntworten& a)
{
    if (std::getenv("LUMADEX_BENCH_ABFRAGEN"))
        for (const QString& t : a.Texte())
            std::fprintf(stderr, "  %s\n", t.toUtf8().constData());
    const QStringList fehler = a.Fehler();
    if (fehler.isEmpty())
        return {};
    return (fehler.join(" | ") + " || Alle Abfragen: " + a.Texte().join(" | ")).toStdString();
}

// The copy of the shown entries into a new album (ends with a pack of the
// target and a question to register it): the answers.
void KopierAntworten(TBenchAntworten& a, const QString& zielDatei)
{
    a.Wert(TPromptKind::OpenFile, Win(gGross->ziele / zielDatei.toStdString()))
        .Antwort(zielDatei + " nicht gefunden, jetzt erstellen ?", mrYes, true)
        .Antwort("Bilder-Indexdatei neu aufgebaut !", mrOk)
        .Antwort("Fertig mit dem Packen", mrOk)
        .Antwort("Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?", mrNo, true);
}

// The target of a copy of every shown entry: the album and the target hold
// the template's entries (the target only the live ones), whole, and their
// tags agree with a rebuild.
std::string KopiePruefen(TGross& g, const fs::path& ziel, bool mitVorschau = true)
{
    std::string fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()},
                                    {ziel, g.VorlageLebend(), g.VorlageLebend()}});
    if (!fehler.empty())
        return fehler;
    const auto eintraege = ga::EintraegeLesen(ziel, fehler);
    if (!fehler.empty())
        return fehler;
    return ga::KopieGleich(g.vorlagenEintraege, eintraege, mitVorschau);
}

// The end of a run's check: a fault fails the benchmark, else the time
// runs on.
void Ergebnis(benchmark::State& state, const std::string& name, const std::string& fehler)
{
    if (!fehler.empty())
        Fehler(state, name, fehler);
    else
        state.ResumeTiming();
}

// ---------------------------------------------------------------------------

void BM_InNeuesFotoalbumKopieren(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = g.ziele / "KOPIE.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // In the order the entries were added, folder after folder: the
        // paths rise from one copy to the next, as users had them.
        g.form->Unsortiert2Click(nullptr);
        TBenchAntworten a;
        KopierAntworten(a, "KOPIE.DBF");
        state.ResumeTiming();
        g.form->KopiereSaetzeInNeuesFotoalbum();
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty())
            fehler = KopiePruefen(g, ziel);
        Ergebnis(state, "InNeuesFotoalbumKopieren", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

void BM_GefundeneBilderKopieren(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = g.ziele / "GEFUNDEN.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // In the order the entries were added, folder after folder: the
        // paths rise from one copy to the next, as users had them.
        g.form->Unsortiert2Click(nullptr);
        g.form->ProgrammOptionen()->SetBool("GefundeneBilderKopieren", true);
        TBenchAntworten a;
        a.Antwort("Gefundene Bilder in neues Fotoalbum kopieren ?", mrYes, true);
        KopierAntworten(a, "GEFUNDEN.DBF");
        g.form->edSearch->SetText("viel");
        state.ResumeTiming();
        g.form->ButFiltClick(nullptr);
        state.PauseTiming();
        g.form->ProgrammOptionen()->SetBool("GefundeneBilderKopieren", false);
        std::string fehler = Abfragen(a);
        if (fehler.empty())
            fehler = KopiePruefen(g, ziel);
        Ergebnis(state, "GefundeneBilderKopieren", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

void BM_KopierDialogNurEintraege(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = g.ziele / "F8ZIEL.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // In the order the entries were added, folder after folder: the
        // paths rise from one copy to the next, as users had them.
        g.form->Unsortiert2Click(nullptr);
        int kopiert = -1;
        TBenchAntworten a;
        a.Formular<TBilderKopierenForm>([&](TBilderKopierenForm& f) {
             f.RadioButtonAlleSaetzeKopierenVerschieben->SetChecked(true);
             f.RadioButtonKopieren->SetChecked(true);
             f.SetzeCaptions(1);
             f.RadioButtonNurDatensaetzeKopieren->SetChecked(true);
             f.WasGeaendert();
             f.CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(false);
             f.EditZielDir->SetText(Win(g.ziele));
             f.EditZielDBFName->SetText("F8ZIEL.DBF");
             f.BitBtnKopierenVerschieben->Click();
             kopiert = f.EintraegeKopiert;
         })
            .Antwort("F8ZIEL.DBF nicht gefunden, jetzt erstellen ?", mrYes, true)
            .Antwort("Bilder-Indexdatei neu aufgebaut !", mrOk)
            .Antwort("Fertig mit dem Packen", mrOk)
            .Antwort("Ziel-Fotoalbum in den Fotoalbum-Manager eintragen ?", mrNo, true)
            .Antwort("Verarbeitung abgeschlossen", mrOk, true);
        state.ResumeTiming();
        g.form->BilderKopierenClick(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty() && kopiert != int(g.VorlageLebend()))
            fehler = "Der Dialog zählt " + std::to_string(kopiert) + " kopierte Einträge.";
        if (fehler.empty())
            fehler = KopiePruefen(g, ziel);
        Ergebnis(state, "KopierDialogNurEintraege", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

// A plain copy of `quelle` to `nach` through `puffer` (a floor's copy: no
// temporary name, no check), with an fsync of the copy before its close
// when `syncen`; false when any step failed.
bool SchlichtKopieren(const fs::path& quelle, const fs::path& nach, std::vector<char>& puffer, bool syncen = false)
{
    const int in = ::open(quelle.c_str(), O_RDONLY);
    const int out = ::open(nach.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ssize_t gelesen = 0;
    bool ok = in >= 0 && out >= 0;
    while (ok && (gelesen = ::read(in, puffer.data(), puffer.size())) > 0)
        ok = ::write(out, puffer.data(), size_t(gelesen)) == gelesen;
    ok = ok && gelesen == 0 && (!syncen || ::fsync(out) == 0);
    if (in >= 0)
        ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    return ok;
}

bool GleicheBytes(const fs::path& a, const fs::path& b);
void FensterGezeichnet();

// The pictures of the template, each with its size, by its Linux path.
const std::map<std::string, uintmax_t>& BildGroessen(TGross& g)
{
    static std::map<std::string, uintmax_t> groessen;
    if (groessen.empty())
        for (const ga::TEintrag& e : g.vorlagenEintraege)
            if (!e.Geloescht)
                if (const auto linux = WinToLinux(QString::fromStdString(e.Pfad)))
                    groessen[linux->toStdString()] = fs::file_size(linux->toStdString());
    return groessen;
}

// After a rename of the shown pictures (`eintraege`, the album's records
// now): with `pruefen`, each live entry names a numbered file of its
// picture's folder ("00012.JPG") with its picture's size, each deleted one
// is as it was. Then every picture gets its template name back (also
// after a failure: the next run starts from the template). Empty when all
// is well.
std::string NamenZurueck(TGross& g, const std::vector<ga::TEintrag>& eintraege, bool pruefen)
{
    const auto& groessen = BildGroessen(g);
    std::string fehler;
    const QRegularExpression nummeriert(QStringLiteral("^\\d{5,}\\.JPG$"));
    for (size_t i = 0; i < g.vorlagenEintraege.size() && i < eintraege.size(); ++i) {
        const ga::TEintrag& soll = g.vorlagenEintraege[i];
        const ga::TEintrag& ist = eintraege[i];
        if (soll.Geloescht || ist.Pfad == soll.Pfad) {
            if (pruefen && fehler.empty() && (!soll.Geloescht || ist.Pfad != soll.Pfad))
                fehler = "Satz " + std::to_string(i + 1) + " (" + ist.Pfad + ") wurde nicht umbenannt";
            continue;
        }
        const auto neu = WinToLinux(QString::fromStdString(ist.Pfad));
        // (The template's name is not there now: its path from the new one's
        // folder, without a look for it in another letter case.)
        const std::optional<QString> alt =
            neu ? std::optional<QString>(QString::fromStdString(
                      (fs::path(neu->toStdString()).parent_path() / soll.Pfad.substr(soll.Pfad.rfind('\\') + 1))
                          .string()))
                : std::nullopt;
        const QString name = QString::fromStdString(ist.Pfad).section(QLatin1Char('\\'), -1);
        if (pruefen && fehler.empty() &&
            (!alt || !neu ||
             QString::fromStdString(ist.Pfad).section(QLatin1Char('\\'), 0, -2).compare(
                 QString::fromStdString(soll.Pfad).section(QLatin1Char('\\'), 0, -2), Qt::CaseInsensitive) != 0 ||
             !nummeriert.match(name).hasMatch() || !fs::exists(neu->toStdString()) ||
             fs::file_size(neu->toStdString()) != groessen.at(alt->toStdString())))
            fehler = "Satz " + std::to_string(i + 1) + " nennt " + ist.Pfad;
        if (alt && neu && ::rename(neu->toUtf8().constData(), alt->toUtf8().constData()) != 0 && fehler.empty())
            fehler = "Das Bild " + neu->toStdString() + " bekommt seinen Namen nicht zurück";
    }
    for (const auto& [pfad, groesse] : groessen)
        if (!fs::exists(pfad))
            TGross::Abbruch("Das Bild " + pfad + " fehlt nach dem Umbenennen: " + fehler);
    return fehler;
}

// The F8 copy of all shown entries with their pictures ("Bilder und
// Einträge kopieren") into a new album in an empty folder, in the order the
// entries were added: 10 000 pictures and 10 000 entries with their
// thumbnails and notes. Checked: each entry of the target is the template's
// live entry of its place, pointing at its picture in the target folder,
// which holds that picture's bytes; the tags of both albums against a
// rebuild; the full-text count.
// `namensgleiche`: every third picture's name is taken in the target folder
// already (a picture of another album there), and each clash is settled by
// the automatic rename, as after "Ja" with "Automatisch umbennen" and
// "gilt für alle".
void KopierDialogBilderUndEintraege(benchmark::State& state, bool namensgleiche)
{
    TGross& g = G();
    const fs::path ordner = g.ziele / "f8bilder";
    const fs::path ziel = ordner / "F8BILD.DBF";
    int umbenannt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        fs::create_directories(ordner);
        std::set<std::string> belegt;
        if (namensgleiche) {
            for (int n = 3; n <= gEintraege; n += 3) {
                const fs::path bild = ga::BildDatei(g.bilder, n, gEintraege);
                fs::copy_file(bild, ordner / bild.filename());
                belegt.insert(bild.filename().string());
            }
            KopierClash.FuerAlle = KopierClash.JaGegeben = KopierClash.AutoRename = true;
        }
        g.form->Unsortiert2Click(nullptr);
        int bilder = -1, eintraege = -1;
        TBenchAntworten a;
        a.Formular<TBilderKopierenForm>([&](TBilderKopierenForm& f) {
             f.RadioButtonAlleSaetzeKopierenVerschieben->SetChecked(true);
             f.RadioButtonKopieren->SetChecked(true);
             f.SetzeCaptions(1);
             f.RadioButtonBilderUndDatensaetzeKopieren->SetChecked(true);
             f.WasGeaendert();
             f.CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(false);
             f.EditZielDir->SetText(Win(ordner));
             f.EditZielDBFName->SetText("F8BILD.DBF");
             f.BitBtnKopierenVerschieben->Click();
             bilder = f.BilderKopiert;
             eintraege = f.EintraegeKopiert;
         })
            .Antwort("F8BILD.DBF nicht gefunden, jetzt erstellen ?", mrYes, true)
            .Antwort("Bilder-Indexdatei neu aufgebaut !", mrOk)
            .Antwort("Fertig mit dem Packen", mrOk)
            .Antwort("Ziel-Fotoalbum in den Fotoalbum-Manager eintragen ?", mrNo, true)
            .Antwort("Verarbeitung abgeschlossen", mrOk, true);
        state.ResumeTiming();
        g.form->BilderKopierenClick(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty() && (bilder != int(g.VorlageLebend()) || eintraege != int(g.VorlageLebend())))
            fehler = "Der Dialog zählt " + std::to_string(bilder) + " kopierte Bilder und " +
                     std::to_string(eintraege) + " kopierte Einträge.";
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()},
                                {ziel, g.VorlageLebend(), g.VorlageLebend()}});
        if (fehler.empty()) {
            const auto kopien = ga::EintraegeLesen(ziel, fehler);
            size_t k = 0;
            for (size_t i = 0; fehler.empty() && i < g.vorlagenEintraege.size(); ++i) {
                const ga::TEintrag& soll = g.vorlagenEintraege[i];
                if (soll.Geloescht)
                    continue;
                const ga::TEintrag& ist = kopien.at(k++);
                const std::string name = soll.Pfad.substr(soll.Pfad.rfind('\\') + 1);
                const auto linux = WinToLinux(QString::fromStdString(ist.Pfad));
                const auto quelle = WinToLinux(QString::fromStdString(soll.Pfad));
                // A clashing name got "_" and a number.
                const bool neuerName = belegt.count(name) != 0;
                if (neuerName)
                    ++umbenannt;
                if (ist.Kurz != soll.Kurz || ist.Notiz != soll.Notiz || ist.Vorschau != soll.Vorschau ||
                    (!neuerName &&
                     QString::fromStdString(ist.Pfad).compare(Win(ordner / name), Qt::CaseInsensitive) != 0) ||
                    (neuerName && !QString::fromStdString(ist.Pfad).contains(
                                      QString::fromStdString(name.substr(0, name.find('.')) + "_"), Qt::CaseInsensitive)) ||
                    !linux || !quelle || !GleicheBytes(linux->toStdString(), quelle->toStdString()))
                    fehler = "Satz " + std::to_string(k) + " des Ziels (" + ist.Kurz + ") zeigt auf " + ist.Pfad;
            }
        }
        Ergebnis(state, namensgleiche ? "KopierDialogNamensgleiche" : "KopierDialogBilderUndEintraege", fehler);
        fs::remove_all(ordner);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
    if (namensgleiche)
        state.counters["Umbenannt"] = benchmark::Counter(umbenannt, benchmark::Counter::kAvgIterations);
}

void BM_KopierDialogBilderUndEintraege(benchmark::State& state) { KopierDialogBilderUndEintraege(state, false); }

// The same onto a folder where every third name is taken: each of those
// pictures is renamed automatically (about 3 300 of 10 000).
void BM_KopierDialogNamensgleiche(benchmark::State& state) { KopierDialogBilderUndEintraege(state, true); }

// The floor of BM_KopierDialogBilderUndEintraege: the same pictures' bytes
// copied into an empty folder with plain writes and one sync of the file
// system, then the target album written through the engine: made by the
// program with its tags (as the copy makes it), each live entry's record
// appended with its new path and its memos in one commit, its full-text
// entries put in one change.
void BM_KopierBilderUndAlbumBoden(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ordner = g.ziele / "boden";
    const fs::path ziel = ordner / "BODEN.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        fs::create_directories(ordner);
        // The live entries' records by number, their pictures' paths.
        std::vector<std::pair<uint32_t, fs::path>> eintraege;
        {
            const uint16_t vorher = dbe_Select(uint16_t(g.form->TableBilder->Handle()));
            for (uint32_t n = 1; n <= dbe_RecCount(); ++n)
                if (dbe_Go(n) == 1 && !dbe_Deleted())
                    eintraege.emplace_back(n, WinToLinux(QString::fromUtf8(dbe_GetTrimString("PFAD")))
                                                  .value_or(QString())
                                                  .toStdString());
            dbe_Select(vorher);
        }
        std::string fehler;
        std::vector<char> puffer(1 << 16);
        state.ResumeTiming();
        const int ordnerFd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY);
        for (const auto& [n, quelle] : eintraege) {
            if (!SchlichtKopieren(quelle, ordner / quelle.filename(), puffer)) {
                fehler = quelle.string() + " konnte nicht kopiert werden";
                break;
            }
        }
        if (fehler.empty() && (ordnerFd < 0 || ::syncfs(ordnerFd) != 0))
            fehler = "Die Bilder in " + ordner.string() + " ließen sich nicht schreiben";
        if (ordnerFd >= 0)
            ::close(ordnerFd);
        // The target album, made as the copy makes it, then its records.
        TArbeitsbereich& zielBereich = g.form->Album().Ziel();
        {
            TBenchAntworten a;
            a.Antwort("BODEN.DBF nicht gefunden, jetzt erstellen ?", mrYes, true)
                .Antwort("Bilder-Indexdatei neu aufgebaut !", mrOk);
            g.form->Album().ZielOeffnen(TAlbumDateien(Win(ordner) + "\\", "BODEN.DBF"));
            if (fehler.empty() && !zielBereich.Tabelle()->Active())
                fehler = "Das Zielalbum öffnet nicht: " + a.Texte().join(" | ").toStdString();
        }
        const uint16_t quellBereich = uint16_t(g.form->TableBilder->Handle());
        const uint16_t vorher = dbe_Select(quellBereich);
        const int order = dbe_SetOrder(0);
        const uint16_t zielNr = uint16_t(zielBereich.Tabelle()->Handle());
        std::vector<char> satz(size_t(dbe_RecSize()) + 1);
        std::vector<FtsEntry> texte;
        for (const auto& [n, quelle] : eintraege) {
            if (!fehler.empty())
                break;
            dbe_Select(quellBereich);
            if (dbe_Go(n) != 1 || dbe_GetRecord(satz.data()) != 1) {
                fehler = std::string("Lesen: ") + dbe_LastError();
                break;
            }
            const std::string notiz = ga::Memo("NOTIZ"), vorschau = ga::Memo("VORSCHAU");
            const QByteArray pfad = Win(ordner / quelle.filename()).toLatin1();
            dbe_Select(zielNr);
            if (dbe_AppendBlank() != 1 || dbe_PutRecord(satz.data()) != 1 ||
                dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.constData()) != 1 ||
                (!notiz.empty() && dbe_ReplaceBlob("NOTIZ", notiz.data(), uint32_t(notiz.size()), 0) != 1) ||
                (!vorschau.empty() && dbe_ReplaceBlob("VORSCHAU", vorschau.data(), uint32_t(vorschau.size()), 1) != 1))
                fehler = std::string("Schreiben: ") + dbe_LastError();
            std::vector<char> text(size_t(dbe_RecSize()) + 1);
            if (fehler.empty() && dbe_GetRecord(text.data()) == 1)
                texte.push_back({int(dbe_RecNo()), std::string(text.data(), size_t(dbe_RecSize()))});
        }
        dbe_Select(zielNr);
        if (fehler.empty() && dbe_Commit() != 1)
            fehler = std::string("Commit: ") + dbe_LastError();
        dbe_Select(quellBereich);
        dbe_SetOrder(order);
        dbe_Select(vorher);
        if (fehler.empty()) {
            // Built in one transaction of the target's own file.
            const QByteArray ia = QFile::encodeName(WinToLinux(zielBereich.Dateien().Ia()).value_or(QString()));
            const int handle = FtsCreate(ia.constData(), 0, 0, 0, 0);
            for (const FtsEntry& e : texte)
                if (handle <= 0 || FtsAdd(handle, e.text) != e.recNo) {
                    fehler = "Der Volltextindex des Ziels ließ sich nicht schreiben";
                    break;
                }
            if (handle > 0 && FtsClose(handle) != 0 && fehler.empty())
                fehler = "Der Volltextindex des Ziels ließ sich nicht schreiben";
        }
        state.PauseTiming();
        g.form->Album().ZielSchliessen();
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()},
                                {ziel, g.VorlageLebend(), g.VorlageLebend()}});
        Ergebnis(state, "KopierBilderUndAlbumBoden", fehler);
        fs::remove_all(ordner);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

// "Angezeigte Bilder umbenennen", numbered, over all 10 000 entries shown
// in the order they were added (2 500 pictures in each of four folders).
// Checked: every live entry names a numbered file of its folder that holds
// its picture's bytes, the deleted ones are as they were; the tags against
// a rebuild. The pictures get their names back afterwards.
void BM_AngezeigteUmbenennen(benchmark::State& state)
{
    TGross& g = G();
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        g.form->Unsortiert2Click(nullptr);
        g.form->Einstellungen().Setzen("DateTimeFileName", false);
        TBenchAntworten a;
        a.Antwort("umbenannt, fortfahren?", mrYes, true).Antwort("Es wurden die angezeigten Bilder umbenannt!", mrOk, true);
        BildGroessen(g);
        FensterGezeichnet();
        state.ResumeTiming();
        g.form->AngezeigteBilderumbenennen1Click(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        const auto eintraege = ga::EintraegeLesen(g.album, fehler);
        fehler += NamenZurueck(g, eintraege, true);
        Ergebnis(state, "AngezeigteUmbenennen", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

// Its floor: the same pictures renamed with rename(2) to the names the
// command gives them, and their records written through the engine (the
// new path and short name of each, as the command writes them), one
// commit, then their full-text entries put in one change of the album's
// index (each write of an entry keeps its full-text entry).
void BM_UmbenennenBoden(benchmark::State& state)
{
    TGross& g = G();
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // Each live entry's record, its picture and its new name: the
        // numbers count on in each folder from its highest.
        struct TUmbenennung {
            uint32_t satz;
            std::string alt, neu;
            QByteArray pfad, kurz;
        };
        std::vector<TUmbenennung> liste;
        std::map<fs::path, int> naechste;
        for (size_t i = 0; i < g.vorlagenEintraege.size(); ++i) {
            const ga::TEintrag& e = g.vorlagenEintraege[i];
            if (e.Geloescht)
                continue;
            const fs::path alt = WinToLinux(QString::fromStdString(e.Pfad)).value_or(QString()).toStdString();
            int& n = naechste[alt.parent_path()];
            if (n == 0)
                for (const auto& d : fs::directory_iterator(alt.parent_path()))
                    n = std::max(n, std::atoi(d.path().stem().string().substr(5).c_str()));
            char name[32];
            std::snprintf(name, sizeof name, "%05d.JPG", ++n);
            const QString neu = Win(alt.parent_path() / name);
            liste.push_back({uint32_t(i + 1), alt.string(), (alt.parent_path() / name).string(), neu.toLatin1(),
                             StringToCRC32(neu).toLatin1()});
        }
        std::string fehler;
        BildGroessen(g);
        state.ResumeTiming();
        const uint16_t vorher = dbe_Select(uint16_t(g.form->TableBilder->Handle()));
        const int order = dbe_SetOrder(0);
        for (const TUmbenennung& u : liste) {
            if (::rename(u.alt.c_str(), u.neu.c_str()) != 0 || dbe_Go(u.satz) != 1 ||
                dbe_Replace("PFAD", DBE_REPL_TEXT, u.pfad.constData()) != 1 ||
                dbe_Replace("SHORTNAME", DBE_REPL_TEXT, u.kurz.constData()) != 1) {
                fehler = u.alt + ": " + dbe_LastError();
                break;
            }
        }
        if (fehler.empty() && dbe_Commit() != 1)
            fehler = std::string("Commit: ") + dbe_LastError();
        std::vector<FtsEntry> texte;
        std::vector<char> satz(size_t(dbe_RecSize()) + 1);
        for (const TUmbenennung& u : liste) {
            if (!fehler.empty() || dbe_Go(u.satz) != 1 || dbe_GetRecord(satz.data()) != 1)
                break;
            texte.push_back({int(u.satz), std::string(satz.data(), satz.size() - 1)});
        }
        dbe_SetOrder(order);
        dbe_Select(vorher);
        if (fehler.empty() && FtsPutMany(g.form->Album().Bilder().Fts()->Handle(), texte) != 0)
            fehler = "Die Volltexteinträge ließen sich nicht schreiben";
        state.PauseTiming();
        g.form->TableBilder->Refresh();
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        const auto eintraege = ga::EintraegeLesen(g.album, fehler);
        fehler += NamenZurueck(g, eintraege, false);
        Ergebnis(state, "UmbenennenBoden", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

// The ASCII import of `datei` (the album's own export, or that export with
// changed descriptions) through the main window's command and dialog,
// timed: the album fresh, in the order the entries were added, on its first
// entry or (`amEnde`) its last; `a` answers the prompts.
void ImportLaufen(benchmark::State& state, TGross& g, bool amEnde, std::optional<TBenchAntworten>& a,
                  const char* datei = "Bilder.TXT")
{
    g.Frisch();
    g.form->Unsortiert2Click(nullptr);
    if (amEnde)
        g.form->TableBilder->Last();
    else
        g.form->TableBilder->First();
    a.emplace();
    a->Antwort("QuellPfad für die Importdateien", mrNo, true)
        .Formular<TBilderDBFImportForm>([](TBilderDBFImportForm& f) {
            f.BitBtnImportStart()->Click();
            f.ModalResult = mrOk;
        })
        .Wert(TPromptKind::OpenFile, Win(g.export_ / datei))
        .Antwort("Fortfahren?", mrYes, true)
        .Antwort("DatenImport abgeschlossen !", mrOk, true);
    state.ResumeTiming();
    g.form->ASCIIImport1Click(nullptr);
    state.PauseTiming();
}

// True when the two files hold the same bytes.
bool GleicheBytes(const fs::path& a, const fs::path& b)
{
    QFile fa(QString::fromStdString(a.string())), fb(QString::fromStdString(b.string()));
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll();
}

// The question's figures (the file's lines, the entries overwritten, those
// appended, the deleted records' lines passed over) against those given;
// empty when they agree.
std::string FrageZahlen(const TBenchAntworten& a, long zeilen, long ueberschrieben, long angefuegt, long uebergangen)
{
    const long z = Zahl(a, "Die Importdatei hat (\\d+) Zeilen");
    const long u = Zahl(a, "(\\d+) Einträge (?:ab Satz Nr\\. \\d+ )?werden überschrieben");
    const long n = Zahl(a, "(\\d+) werden angefügt");
    const long g = Zahl(a, "(\\d+) Zeilen gelöschter Einträge werden übergangen");
    if (z == zeilen && u == ueberschrieben && n == angefuegt && g == uebergangen)
        return {};
    return "Die Frage nennt " + std::to_string(z) + " Zeilen, " + std::to_string(u) + " überschriebene, " +
           std::to_string(n) + " angefügte Einträge und " + std::to_string(g) + " übergangene Zeilen: " +
           a.Mit("Fortfahren?").join(" ").toStdString();
}

// The export with every entry's description changed, imported onto the
// album's last entry: each line goes into the entry of its picture (path
// and medium), whatever entry is current, so every entry is written and
// nothing is appended; the deleted records' lines are passed over.
void BM_AsciiImport(benchmark::State& state)
{
    TGross& g = G();
    const uint32_t geloescht = g.VorlageAlle() - g.VorlageLebend();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<TBenchAntworten> a;
        ImportLaufen(state, g, true, a, "Geaendert.TXT");
        std::string fehler = Abfragen(*a);
        if (fehler.empty())
            fehler = FrageZahlen(*a, long(g.VorlageAlle()), long(g.VorlageLebend()), 0, long(geloescht));
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        if (fehler.empty()) {
            // Each entry its own line: the new description, its path, note
            // and thumbnail as they were; a deleted record as it was.
            const auto eintraege = ga::EintraegeLesen(g.album, fehler);
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i) {
                const ga::TEintrag& ist = eintraege[i];
                const ga::TEintrag& soll = g.vorlagenEintraege.at(i);
                const std::string kurz = soll.Geloescht ? soll.Kurz : "Neu " + soll.Kurz;
                if (ist.Geloescht != soll.Geloescht || ist.Kurz != kurz || ist.Pfad != soll.Pfad ||
                    ist.Notiz != soll.Notiz || ist.Vorschau != soll.Vorschau)
                    fehler = "Satz " + std::to_string(i + 1) + " hält " + ist.Kurz +
                             (ist.Geloescht ? " (gelöscht)" : "") + ", erwartet " + kurz +
                             (soll.Geloescht ? " (gelöscht)" : "");
            }
        }
        Ergebnis(state, "AsciiImport", fehler);
    }
    state.counters["Eintraege"] = g.VorlageAlle();
}

// The round trip: the album's own export imported from its first entry. The
// album afterwards is the album before: its table, memo and index files are
// the template's bytes, no deleted entry is live again.
void BM_AsciiRundreise(benchmark::State& state)
{
    TGross& g = G();
    const uint32_t geloescht = g.VorlageAlle() - g.VorlageLebend();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<TBenchAntworten> a;
        ImportLaufen(state, g, false, a);
        std::string fehler = Abfragen(*a);
        if (fehler.empty())
            fehler = FrageZahlen(*a, long(g.VorlageAlle()), long(g.VorlageLebend()), 0, long(geloescht));
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        if (fehler.empty()) {
            const auto eintraege = ga::EintraegeLesen(g.album, fehler);
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i) {
                const ga::TEintrag& ist = eintraege[i];
                const ga::TEintrag& soll = g.vorlagenEintraege.at(i);
                if (ist.Geloescht != soll.Geloescht || ist.Kurz != soll.Kurz || ist.Pfad != soll.Pfad ||
                    ist.Notiz != soll.Notiz || ist.Vorschau != soll.Vorschau)
                    fehler = "Satz " + std::to_string(i + 1) + " hält " + ist.Kurz +
                             (ist.Geloescht ? " (gelöscht)" : "") + ", erwartet " + soll.Kurz +
                             (soll.Geloescht ? " (gelöscht)" : "");
            }
        }
        for (const char* endung : {"DBF", "FPT", "CDX"}) {
            if (!fehler.empty())
                break;
            const fs::path ist = ga::Nebendatei(g.album, endung);
            if (!GleicheBytes(ist, g.vorlage / ist.filename()))
                fehler = ist.filename().string() + " ist nach der Rundreise nicht mehr die Datei davor.";
        }
        Ergebnis(state, "AsciiRundreise", fehler);
    }
    state.counters["Eintraege"] = g.VorlageAlle();
}

void BM_Zusammenfuehren(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = g.ziele / "MERGE.DBF";
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // The album is the manager's one row, marked for the merge.
        TdkTable* manager = g.form->TableBilderDatenbanken;
        g.form->DbeBilderDatenbanken->SetOrder(0);
        g.form->DbeBilderDatenbanken->Go(1);
        manager->Edit();
        manager->FieldByName("MARKIERT")->SetAsBoolean(true);
        manager->Post();
        TBenchAntworten a;
        a.Formular<TBilderDBFManagerForm>([](TBilderDBFManagerForm& m) {
             m.BitBtnMerge->Click();
             m.ModalResult = mrCancel;
         })
            .Antwort("fügt alle markierten Fotoalben an ein anderes", mrYes, true)
            .Wert(TPromptKind::OpenFile, Win(ziel))
            .Antwort("MERGE.DBF nicht gefunden, jetzt erstellen ?", mrYes, true)
            .Antwort("Bilder-Indexdatei neu aufgebaut !", mrOk)
            .Antwort("Neues Fotoalbum jetzt öffnen", mrNo, true);
        state.ResumeTiming();
        g.form->AndereBilderdatenbankoeffnen1Click(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty())
            fehler = KopiePruefen(g, ziel);
        Ergebnis(state, "Zusammenfuehren", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

// The CD-R copy through the wizard, without the program: the entries with
// the user's mark (n % 3 != 0, 6 667 of 10 000) or, with `alle`, all
// entries, each with its picture.
void CdrKopie(benchmark::State& state, bool alle, bool ueberAlte = false)
{
    TGross& g = G();
    const fs::path cdr = gDir / "cdr";
    const fs::path ziel = cdr / "Data" / "Database" / "BILDER" / "BILDER.DBF";
    const char* const name = ueberAlte ? "CdrKopieAlleUeberAlte" : alle ? "CdrKopieAlle" : "CdrKopie";
    uint32_t gewaehlt = 0;
    for (int n = 1; n <= gEintraege; ++n)
        gewaehlt += alle || n % 3 ? 1 : 0;
    // The longest stretch of the run in which no event went through (the
    // wizard was not repainted, Esc not seen): a timer ticks every 10 ms
    // while the copy runs, the gaps between its ticks are measured, and
    // where the run stood then is kept.
    double laengsteLuecke = 0;
    std::string lueckeBei;
    TCDRForm* laufend = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        fs::remove_all(cdr);
        fs::create_directories(cdr);
        // The wizard's choices for this run, and its start.
        const auto waehlen = [&](TCDRForm& c) {
            c.Assistent1->NextClick();
            c.EditCDRDir->SetText(Win(cdr) + "\\");
            c.CheckBoxAlleSaetze->SetChecked(alle);
            c.CheckBoxBenutzerMarkierteSaetze->SetChecked(!alle);
            c.CheckBoxNurMarkierteDatenbanken->SetChecked(false);
            c.CheckBoxMitLumadex->SetChecked(false);
            c.Assistent1->NextClick();
        };
        if (ueberAlte) {
            // The tree of an earlier run, which this run deletes first.
            TBenchAntworten vorlauf;
            vorlauf.Nachsichtig();
            vorlauf.Formular<TCDRForm>(waehlen)
                .Formular<TBilderDBFManagerForm>([](TBilderDBFManagerForm& m) { m.ModalResult = mrCancel; });
            g.form->CDRZusammenstellen2Click(nullptr);
            g.Frisch();
        }
        QTimer takt;
        takt.setInterval(10);
        QElapsedTimer seitTakt;
        QString standVorher;
        QObject::connect(&takt, &QTimer::timeout, [&] {
            const double luecke = double(seitTakt.nsecsElapsed()) / 1e6;
            seitTakt.start();
            const QString stand = laufend ? laufend->LabelStand->Caption().simplified() : QString();
            if (luecke > laengsteLuecke) {
                laengsteLuecke = luecke;
                lueckeBei = (standVorher + " -> " + stand).toStdString();
            }
            standVorher = stand;
        });
        TBenchAntworten a;
        a.Formular<TCDRForm>([&](TCDRForm& c) {
             laufend = &c;
             seitTakt.start();
             takt.start();
             waehlen(c);
         })
            .Formular<TBilderDBFManagerForm>([](TBilderDBFManagerForm& m) { m.ModalResult = mrCancel; })
            .Antwort("Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?", mrYes, true)
            .Antwort("Vorher das gesamte CDR-Zielverzeichnis löschen ?", ueberAlte ? mrYes : mrNo, true)
            .Antwort("Schlüssel für Volltextsuche in BILDER.IA eingeführt.", mrOk, true)
            // The pack of the medium's album tells of itself in the closing
            // message, before where the tree is: one box, answered by this
            // rule (a rule of the pack's own text before it took the box).
            .Antwort("als Root (Wurzelverzeichnis) !", mrOk, true)
            .Antwort("Soll der CDR-Dialog jetzt geschlossen werden ?", mrYes, true);
        state.ResumeTiming();
        g.form->CDRZusammenstellen2Click(nullptr);
        state.PauseTiming();
        takt.stop();
        laufend = nullptr;
        std::string fehler = Abfragen(a);
        const long volltext = Zahl(a, "(\\d+) Schlüssel für Volltextsuche in BILDER.IA");
        if (fehler.empty() && volltext != long(gewaehlt))
            fehler = "Die Meldung nennt " + std::to_string(volltext) + " Volltexteinträge, erwartet " +
                     std::to_string(gewaehlt);
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}, {ziel, gewaehlt, gewaehlt}});
        if (fehler.empty()) {
            size_t bilder = 0;
            for (const auto& e : fs::directory_iterator(cdr / "Data" / "Pics" / "BILDER"))
                bilder += e.is_regular_file() ? 1 : 0;
            if (bilder != gewaehlt)
                fehler = std::to_string(bilder) + " Bilder auf der CD-R, erwartet " + std::to_string(gewaehlt);
        }
        if (fehler.empty()) {
            // Each entry on the medium is a chosen one of the album and
            // points at its picture in the tree, from the medium's root,
            // which holds the bytes of the entry's picture.
            const auto eintraege = ga::EintraegeLesen(ziel, fehler);
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i) {
                const ga::TEintrag& e = eintraege[i];
                const auto linux = WinToLinux(Win(cdr) + QString::fromStdString(e.Pfad));
                const int n = std::stoi(e.Kurz.substr(5));
                if ((!alle && n % 3 == 0) || !linux || !QFileInfo(*linux).isFile() ||
                    QFileInfo(*linux).size() != QFileInfo(QString::fromStdString(
                                                    ga::BildDatei(g.bilder, n, gEintraege).string()))
                                                    .size())
                    fehler = "Satz " + std::to_string(i + 1) + " der CD-R (" + e.Kurz + ") zeigt auf " + e.Pfad;
            }
        }
        Ergebnis(state, name, fehler);
    }
    state.counters["Eintraege"] = gewaehlt;
    state.counters["LaengsteLuecke_ms"] = laengsteLuecke;
    std::fprintf(stderr, "%s: die längste Lücke ohne Ereignisse (%.0f ms) lag bei: %s\n", name, laengsteLuecke,
                 lueckeBei.c_str());
}

void BM_CdrKopie(benchmark::State& state) { CdrKopie(state, false); }

// All 10 000 entries and their pictures.
void BM_CdrKopieAlle(benchmark::State& state) { CdrKopie(state, true); }

// The same over the tree of an earlier run of it, deleted first (the
// answer Yes to "Vorher das gesamte CDR-Zielverzeichnis löschen ?").
void BM_CdrKopieAlleUeberAlte(benchmark::State& state) { CdrKopie(state, true, true); }

// The file work of the CD-R copy alone: the same pictures (those of the
// entries with the user's mark) copied one by one into an empty folder, each
// written, synced and closed before the next.
void BM_CdrBilderEinzelnKopiert(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = gDir / "einzeln";
    uint32_t kopiert = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(ziel);
        fs::create_directories(ziel);
        kopiert = 0;
        std::string fehler;
        std::vector<char> puffer(1 << 16);
        state.ResumeTiming();
        for (int n = 1; n <= gEintraege && fehler.empty(); ++n) {
            if (n % 3 == 0)
                continue;
            const fs::path quelle = ga::BildDatei(g.bilder, n, gEintraege);
            if (!SchlichtKopieren(quelle, ziel / quelle.filename(), puffer, true))
                fehler = quelle.string() + " konnte nicht kopiert werden";
            ++kopiert;
        }
        state.PauseTiming();
        Ergebnis(state, "CdrBilderEinzelnKopiert", fehler);
    }
    fs::remove_all(ziel);
    state.counters["Eintraege"] = kopiert;
}

// The floor of BM_CdrKopieAlle's picture work: the same bytes (the pictures
// of all entries) copied into an empty folder with plain writes, then one
// sync of the file system, as the copy must have them on disk before the
// medium's album is written.
void BM_CdrBilderEinSync(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = gDir / "einsync";
    uint32_t kopiert = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(ziel);
        fs::create_directories(ziel);
        kopiert = 0;
        std::string fehler;
        std::vector<char> puffer(1 << 16);
        state.ResumeTiming();
        const int ordner = ::open(ziel.c_str(), O_RDONLY | O_DIRECTORY);
        for (int n = 1; n <= gEintraege && fehler.empty(); ++n) {
            const fs::path quelle = ga::BildDatei(g.bilder, n, gEintraege);
            if (!SchlichtKopieren(quelle, ziel / quelle.filename(), puffer))
                fehler = quelle.string() + " konnte nicht kopiert werden";
            ++kopiert;
        }
        if (fehler.empty() && (ordner < 0 || ::syncfs(ordner) != 0))
            fehler = "Die Bilder in " + ziel.string() + " ließen sich nicht schreiben";
        if (ordner >= 0)
            ::close(ordner);
        state.PauseTiming();
        Ergebnis(state, "CdrBilderEinSync", fehler);
    }
    fs::remove_all(ziel);
    state.counters["Eintraege"] = kopiert;
}

// The floor of BM_CdrKopieAlle's whole work: the pictures' bytes copied as
// in BM_CdrBilderEinSync, and the medium's album made as the copy makes
// it, by the engine alone: the album's table, memo and index files copied
// with plain writes, every live entry's path rewritten into the tree, the
// table packed (the deleted entries go, the tags are built anew), its
// full-text index built in one transaction; then one sync of the file
// system for all of it.
void BM_CdrBilderUndAlbumBoden(benchmark::State& state)
{
    TGross& g = G();
    const fs::path ziel = gDir / "cdrboden";
    const fs::path bilder = ziel / "Pics";
    const fs::path datenbank = ziel / "Database";
    uint32_t kopiert = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        fs::remove_all(ziel);
        fs::create_directories(bilder);
        fs::create_directories(datenbank);
        kopiert = 0;
        std::string fehler;
        std::vector<char> puffer(1 << 16);
        const auto kopieren = [&](const fs::path& quelle, const fs::path& nach) {
            if (!SchlichtKopieren(quelle, nach, puffer) && fehler.empty())
                fehler = quelle.string() + " konnte nicht kopiert werden";
        };
        state.ResumeTiming();
        const int ordner = ::open(ziel.c_str(), O_RDONLY | O_DIRECTORY);
        for (int n = 1; n <= gEintraege && fehler.empty(); ++n) {
            const fs::path quelle = ga::BildDatei(g.bilder, n, gEintraege);
            kopieren(quelle, bilder / quelle.filename());
            ++kopiert;
        }
        for (const fs::path& p : ga::AlbumDateien(g.album))
            if (p.extension() != ".IA" && p.extension() != ".ia")
                kopieren(p, datenbank / p.filename());
        const fs::path dbf = datenbank / g.album.filename();
        const uint16_t vorher = dbe_WorkArea(nullptr);
        if (fehler.empty() && dbe_Use(dbf.c_str(), "CDRBODEN", DBE_EXCLUSIVE, DBE_TYPE_FOX) == 0)
            fehler = std::string("Öffnen: ") + dbe_LastError();
        if (fehler.empty()) {
            dbe_SetOrder(0);
            for (uint32_t r = 1; r <= dbe_RecCount() && fehler.empty(); ++r) {
                if (dbe_Go(r) != 1) {
                    fehler = std::string("Lesen: ") + dbe_LastError();
                    break;
                }
                if (dbe_Deleted())
                    continue;
                const std::string pfad = dbe_GetTrimString("PFAD");
                const std::string neu = "\\PICS\\BILDER\\" + QString::fromStdString(pfad.substr(pfad.rfind('\\') + 1))
                                                               .toUpper()
                                                               .toStdString();
                if (dbe_Replace("PFAD", DBE_REPL_TEXT, neu.c_str()) != 1)
                    fehler = std::string("Schreiben: ") + dbe_LastError();
            }
            if (fehler.empty() && (dbe_Commit() != 1 || dbe_Pack() != 1))
                fehler = std::string("Packen: ") + dbe_LastError();
            const std::string ia = (datenbank / g.album.stem()).string() + ".IA";
            const int fts = fehler.empty() ? FtsCreate(ia.c_str(), 0, 0, 0, 0) : -1;
            std::vector<char> satz(size_t(dbe_RecSize()) + 1);
            for (uint32_t r = 1; fts > 0 && r <= dbe_RecCount() && fehler.empty(); ++r)
                if (dbe_Go(r) != 1 || dbe_GetRecord(satz.data()) != 1 ||
                    FtsAdd(fts, std::string_view(satz.data(), satz.size() - 1)) != int(r))
                    fehler = "Der Volltextindex ließ sich nicht aufbauen";
            if (fehler.empty() && (fts <= 0 || FtsClose(fts) != 0))
                fehler = "Der Volltextindex ließ sich nicht schreiben";
            dbe_Close();
        }
        dbe_Select(vorher);
        if (fehler.empty() && (ordner < 0 || ::syncfs(ordner) != 0))
            fehler = "Der Baum in " + ziel.string() + " ließ sich nicht schreiben";
        if (ordner >= 0)
            ::close(ordner);
        state.PauseTiming();
        if (fehler.empty()) {
            const ga::TSaetze saetze = ga::SaetzeZaehlen(dbf);
            fehler = saetze.Fehler;
            if (fehler.empty() && (saetze.Alle != g.VorlageLebend() || saetze.Lebend != g.VorlageLebend()))
                fehler = "Das Album der CD-R hält " + std::to_string(saetze.Alle) + " Sätze";
        }
        Ergebnis(state, "CdrBilderUndAlbumBoden", fehler);
    }
    fs::remove_all(ziel);
    state.counters["Eintraege"] = kopiert;
}

// The safe writes of the same 10 000 pictures' bytes into an empty folder,
// made durable in the three ways the safe write offers: each file synced
// before it takes its name (TCommitSync::InCommit, the folder after each),
// or all put in place unsynced and then synced together (TSyncBatch): one
// sync of the file system, or each file after the last was written, then
// the folder (as on network and FUSE file systems).
void SichereKopien(benchmark::State& state, const char* name, bool gemeinsam, TSyncBatch::TWay weg)
{
    TGross& g = G();
    const fs::path ziel = gDir / "sicher";
    uint32_t kopiert = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(ziel);
        fs::create_directories(ziel);
        kopiert = 0;
        std::string fehler;
        std::vector<char> puffer(1 << 16);
        state.ResumeTiming();
        std::optional<TSyncBatch> batch;
        if (gemeinsam)
            batch.emplace(QString::fromStdString(ziel.string()), TSafeFileHook(), weg);
        for (int n = 1; n <= gEintraege && fehler.empty(); ++n) {
            const fs::path quelle = ga::BildDatei(g.bilder, n, gEintraege);
            const QString zielDatei = QString::fromStdString((ziel / quelle.filename()).string());
            const int in = ::open(quelle.c_str(), O_RDONLY);
            TSafeFile out(zielDatei);
            ssize_t gelesen = 0;
            bool ok = in >= 0 && out.Open();
            while (ok && (gelesen = ::read(in, puffer.data(), puffer.size())) > 0)
                ok = out.Write(puffer.data(), size_t(gelesen));
            ok = ok && gelesen == 0 &&
                 out.Commit(true, gemeinsam ? TSafeFile::TCommitSync::ByCaller : TSafeFile::TCommitSync::InCommit);
            if (in >= 0)
                ::close(in);
            if (!ok)
                fehler = quelle.string() + " konnte nicht kopiert werden";
            if (ok && batch)
                batch->Add(zielDatei);
            ++kopiert;
        }
        if (fehler.empty() && batch && !batch->Sync())
            fehler = "Die Bilder in " + ziel.string() + " ließen sich nicht schreiben";
        state.PauseTiming();
        Ergebnis(state, name, fehler);
    }
    fs::remove_all(ziel);
    state.counters["Eintraege"] = kopiert;
}

void BM_SichereKopienEinzelnGesynct(benchmark::State& state)
{
    SichereKopien(state, "SichereKopienEinzelnGesynct", false, TSyncBatch::TWay::Auto);
}
void BM_SichereKopienEinSyncfs(benchmark::State& state)
{
    SichereKopien(state, "SichereKopienEinSyncfs", true, TSyncBatch::TWay::Auto);
}
void BM_SichereKopienJedeDateiDanach(benchmark::State& state)
{
    SichereKopien(state, "SichereKopienJedeDateiDanach", true, TSyncBatch::TWay::EachFile);
}

void BM_Packen(benchmark::State& state)
{
    TGross& g = G();
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // Every 7th entry deleted beforehand.
        uint32_t geloescht = 0;
        {
            const uint16_t vorher = dbe_Select(uint16_t(g.form->TableBilder->Handle()));
            for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
                dbe_Go(n);
                if (!dbe_Deleted() && n % 7 == 0 && dbe_Delete() == 1)
                    ++geloescht;
            }
            dbe_Commit();
            dbe_Select(vorher);
            g.form->TableBilder->Refresh();
        }
        TBenchAntworten a;
        a.Antwort("Fotoalbum wirklich packen?", mrYes, true).Antwort("Fertig !", mrOk, true);
        state.ResumeTiming();
        g.form->BilderDBFpacken1Click(nullptr);
        state.PauseTiming();
        const uint32_t bleiben = g.VorlageLebend() - geloescht;
        std::string fehler = Abfragen(a);
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, bleiben, bleiben}});
        Ergebnis(state, "Packen", fehler);
    }
    state.counters["Eintraege"] = g.VorlageAlle();
}

void BM_KurzbeschreibungErsetzen(benchmark::State& state)
{
    TGross& g = G();
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        const std::string wert = g.form->TableBilder->FieldByName("SHORTDESC")->AsString().trimmed().toStdString();
        TBenchAntworten a;
        a.Antwort("Es wurden alle", mrOk);
        state.ResumeTiming();
        g.form->Handler("KurzeBeschreibungErsetzen1Click")(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        if (fehler.empty()) {
            const auto eintraege = ga::EintraegeLesen(g.album, fehler);
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i)
                if (!eintraege[i].Geloescht && eintraege[i].Kurz != wert)
                    fehler = "Satz " + std::to_string(i + 1) + " hält " + eintraege[i].Kurz + ", erwartet " + wert;
        }
        Ergebnis(state, "KurzbeschreibungErsetzen", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

void BM_LoeschDialog(benchmark::State& state)
{
    TGross& g = G();
    uint32_t markiert = 0;
    for (int n = 1; n <= gEintraege; ++n)
        markiert += n % 3 ? 1 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // The grid shows the entries with the user's mark.
        g.form->BilderFilterAufMarkierte1Click(nullptr);
        int geloescht = -1;
        TBenchAntworten a;
        a.Formular<TBilderLoeschenForm>([&](TBilderLoeschenForm& f) {
             f.RadioButtonAlleSaetzeLoeschen->SetChecked(true);
             f.CheckBoxBilderMitloeschen->SetChecked(false);
             f.CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(false);
             f.BitBtnDelete->Click();
             geloescht = f.Geloescht;
         })
            .Antwort("Einträge gelöscht", mrOk);
        state.ResumeTiming();
        g.form->BilderLoeschenClick(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        if (fehler.empty() && geloescht != int(markiert))
            fehler = "Der Dialog zählt " + std::to_string(geloescht) + " gelöschte Einträge, erwartet " +
                     std::to_string(markiert);
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend() - markiert}});
        if (fehler.empty()) {
            // Exactly the marked entries are gone.
            const auto eintraege = ga::EintraegeLesen(g.album, fehler);
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i) {
                const ga::TEintrag& vor = g.vorlagenEintraege[i];
                const bool warMarkiert = !vor.Geloescht && std::stoi(vor.Kurz.substr(5)) % 3 != 0;
                if (eintraege[i].Geloescht != (vor.Geloescht || warMarkiert))
                    fehler = "Satz " + std::to_string(i + 1) + " (" + vor.Kurz + ") ist " +
                             (eintraege[i].Geloescht ? "gelöscht" : "nicht gelöscht");
            }
        }
        Ergebnis(state, "LoeschDialog", fehler);
    }
    state.counters["Eintraege"] = markiert;
}

// The album's live entries in pairs that name the same picture twice: the
// i-th live entry of the second half gets the size and the file name of the
// i-th of the first half (each keeps its own folder), as an album that took
// in the same pictures twice holds them. Gives the number of pairs; outside
// the time.
uint32_t DoppelteAnlegen(TGross& g)
{
    const uint16_t vorher = dbe_Select(uint16_t(g.form->TableBilder->Handle()));
    const int order = dbe_SetOrder(0);
    std::vector<uint32_t> lebend;
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n)
        if (dbe_Go(n) == 1 && !dbe_Deleted())
            lebend.push_back(n);
    const size_t paare = lebend.size() / 2;
    for (size_t i = 0; i < 2 * paare; ++i) {
        const size_t k = i % paare;
        if (dbe_Go(lebend[i]) != 1)
            TGross::Abbruch(std::string("Doppelte: ") + dbe_LastError());
        std::string pfad = dbe_GetTrimString("PFAD");
        char name[32];
        std::snprintf(name, sizeof name, "Doppel_%05zu.jpg", k + 1);
        pfad = pfad.substr(0, pfad.rfind('\\') + 1) + name;
        const double bytes = 500000.0 + double(k);
        if (dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.c_str()) != 1 ||
            dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes) != 1)
            TGross::Abbruch(std::string("Doppelte: ") + dbe_LastError());
    }
    if (dbe_Commit() != 1)
        TGross::Abbruch(std::string("Doppelte: ") + dbe_LastError());
    dbe_SetOrder(order);
    dbe_Select(vorher);
    g.form->TableBilder->Refresh();
    return uint32_t(paare);
}

// What the setting up left for the window to paint is painted before the
// time runs: a user starts a command from a window that shows its album,
// and the first events a command lets through would paint it for the setup.
void FensterGezeichnet()
{
    Application->ProcessMessages();
}

// The album as the template left it, with its entries in pairs, the window
// painted; the number of pairs.
uint32_t FrischMitDoppelten(TGross& g)
{
    g.Frisch();
    const uint32_t paare = DoppelteAnlegen(g);
    FensterGezeichnet();
    return paare;
}

// "Doppelte Bilder ermitteln", only the surplus shown (the second entry of
// each pair): its closing message names the pairs, the grid shows them.
std::string DoppelteSuchen(TGross& g, uint32_t paare)
{
    TBenchAntworten a;
    a.Antwort("auf gleiche Größe UND gleichen Dateinamen verglichen, fortfahren?", mrYes, true)
        .Antwort("Sollen nur die überschüssigen Bilder gefiltert werden", mrYes, true)
        .Antwort("doppelte Bilder gefunden!", mrOk, true);
    g.form->DoppelteBilder1Click(nullptr);
    std::string fehler = Abfragen(a);
    const long gefunden = Zahl(a, "(\\d+) doppelte Bilder gefunden!");
    if (fehler.empty() && gefunden != long(paare))
        fehler = "Die Meldung nennt " + std::to_string(gefunden) + " doppelte Bilder, erwartet " + std::to_string(paare);
    if (fehler.empty() && g.form->DbeBilder->QueryRecCount() != paare)
        fehler = "Das Fotoalbum zeigt " + std::to_string(g.form->DbeBilder->QueryRecCount()) + " Einträge, erwartet " +
                 std::to_string(paare);
    return fehler;
}

void BM_DoppelteBilder(benchmark::State& state)
{
    TGross& g = G();
    uint32_t paare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        paare = FrischMitDoppelten(g);
        state.ResumeTiming();
        std::string fehler = DoppelteSuchen(g, paare);
        state.PauseTiming();
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        Ergebnis(state, "DoppelteBilder", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
    state.counters["Gruppen"] = paare;
}

// The file work of the duplicates search alone: every record read by number
// through the engine, its size and path taken and grouped, as the search
// does before it shows the groups.
void BM_DoppelteNurLesen(benchmark::State& state)
{
    TGross& g = G();
    size_t gruppen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FrischMitDoppelten(g);
        state.ResumeTiming();
        const uint16_t vorher = dbe_Select(uint16_t(g.form->TableBilder->Handle()));
        const int order = dbe_SetOrder(0);
        std::map<double, std::vector<std::pair<uint32_t, std::string>>> nachGroesse;
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            if (dbe_Go(n) != 1)
                TGross::Abbruch(std::string("Lesen: ") + dbe_LastError());
            if (dbe_Deleted())
                continue;
            const double bytes = std::atof(dbe_GetString("BYTES"));
            std::string pfad = dbe_GetTrimString("PFAD");
            nachGroesse[bytes].emplace_back(n, pfad.substr(pfad.rfind('\\') + 1));
        }
        dbe_SetOrder(order);
        dbe_Select(vorher);
        gruppen = nachGroesse.size();
        benchmark::DoNotOptimize(gruppen);
    }
    state.counters["Gruppen"] = double(gruppen);
}

// The engine work of the delete dialog after the duplicates search alone:
// the second entry of each pair deleted by record number, one commit.
void BM_DoppelteNurLoeschen(benchmark::State& state)
{
    TGross& g = G();
    uint32_t paare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        paare = FrischMitDoppelten(g);
        const uint16_t vorher = dbe_Select(uint16_t(g.form->TableBilder->Handle()));
        const int order = dbe_SetOrder(0);
        std::vector<uint32_t> zweite;
        uint32_t lebend = 0;
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n)
            if (dbe_Go(n) == 1 && !dbe_Deleted() && ++lebend > paare && lebend <= 2 * paare)
                zweite.push_back(n);
        state.ResumeTiming();
        for (const uint32_t n : zweite)
            if (dbe_Go(n) != 1 || dbe_Delete() != 1)
                TGross::Abbruch(std::string("Löschen: ") + dbe_LastError());
        if (dbe_Commit() != 1)
            TGross::Abbruch(std::string("Löschen: ") + dbe_LastError());
        state.PauseTiming();
        dbe_SetOrder(order);
        dbe_Select(vorher);
        g.form->TableBilder->Refresh();
        Ergebnis(state, "DoppelteNurLoeschen", g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend() - paare}}));
    }
    state.counters["Eintraege"] = paare;
}

// F9 "Alle angezeigten Einträge löschen" (entries only) over the surplus a
// duplicates search shows: exactly the second entry of each pair goes.
void BM_LoeschDialogNachDoppelten(benchmark::State& state)
{
    TGross& g = G();
    uint32_t paare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        paare = FrischMitDoppelten(g);
        std::string fehler = DoppelteSuchen(g, paare);
        int geloescht = -1;
        TBenchAntworten a;
        a.Formular<TBilderLoeschenForm>([&](TBilderLoeschenForm& f) {
             f.RadioButtonAlleSaetzeLoeschen->SetChecked(true);
             f.CheckBoxBilderMitloeschen->SetChecked(false);
             f.CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(false);
             f.BitBtnDelete->Click();
             geloescht = f.Geloescht;
         })
            .Antwort("Einträge gelöscht", mrOk);
        FensterGezeichnet();
        if (fehler.empty()) {
            state.ResumeTiming();
            g.form->BilderLoeschenClick(nullptr);
            state.PauseTiming();
            fehler = Abfragen(a);
        }
        if (fehler.empty() && geloescht != int(paare))
            fehler = "Der Dialog zählt " + std::to_string(geloescht) + " gelöschte Einträge, erwartet " +
                     std::to_string(paare);
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend() - paare}});
        if (fehler.empty()) {
            // The first entry of each pair stays, the second is gone.
            const auto eintraege = ga::EintraegeLesen(g.album, fehler);
            uint32_t lebend = 0;
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i) {
                if (g.vorlagenEintraege[i].Geloescht)
                    continue;
                const bool zweiter = ++lebend > paare && lebend <= 2 * paare;
                if (eintraege[i].Geloescht != zweiter)
                    fehler = "Satz " + std::to_string(i + 1) + " ist " +
                             (eintraege[i].Geloescht ? "gelöscht" : "nicht gelöscht");
            }
        }
        Ergebnis(state, "LoeschDialogNachDoppelten", fehler);
    }
    state.counters["Eintraege"] = paare;
}

void BM_GroessenNeuErmitteln(benchmark::State& state)
{
    TGross& g = G();
    for (auto _ : state) {
        state.PauseTiming();
        g.Frisch();
        // In the order of the sizes, as the user had it.
        g.form->DBGridBilderTitleButtonClick(nullptr, "BYTES");
        TBenchAntworten a;
        a.Antwort("eingetragenen Bildergrößen neu ermittelt und eingetragen, fortfahren?", mrYes, true)
            .Antwort("Datenträgerkennungen", mrNo, true)
            .Antwort("Bildergrößen (in Bytes) geändert", mrOk, true);
        state.ResumeTiming();
        g.form->GroessedereingetragenenBilderneuermitteln1Click(nullptr);
        state.PauseTiming();
        std::string fehler = Abfragen(a);
        const long fehlt = Zahl(a, "(\\d+) eingetragene Bilder nicht gefunden");
        const long geaendert = Zahl(a, "bei (\\d+) Einträgen hatten sich");
        if (fehler.empty() && (fehlt != 0 || geaendert != long(g.VorlageLebend())))
            fehler = "Die Meldung nennt " + std::to_string(fehlt) + " fehlende und " + std::to_string(geaendert) +
                     " geänderte Einträge";
        if (fehler.empty())
            fehler = g.Pruefen({{g.album, g.VorlageAlle(), g.VorlageLebend()}});
        if (fehler.empty()) {
            const auto eintraege = ga::EintraegeLesen(g.album, fehler);
            for (size_t i = 0; fehler.empty() && i < eintraege.size(); ++i) {
                const ga::TEintrag& e = eintraege[i];
                if (e.Geloescht)
                    continue;
                const auto linux = WinToLinux(QString::fromStdString(e.Pfad));
                const double groesse = linux ? double(fs::file_size(linux->toStdString())) : -1;
                if (e.Bytes != groesse)
                    fehler = "Satz " + std::to_string(i + 1) + " hält " + std::to_string(e.Bytes) + " Bytes, die Datei " +
                             std::to_string(groesse);
            }
        }
        Ergebnis(state, "GroessenNeuErmitteln", fehler);
    }
    state.counters["Eintraege"] = g.VorlageLebend();
}

// ---------------------------------------------------------------------------
// What two of the commands spend their time on, per file, in the first
// picture folder (a quarter of the pictures): the size of a picture as the
// sizes command reads it (qktFileSize) against a stat of the same file, and
// the Linux path of a file not there yet as a picture copy into a full
// folder resolves it (WinToLinux, the CD-R copy) against that of a file
// that is there.

constexpr int kDateiProben = 200;

std::vector<fs::path> Proben()
{
    std::vector<fs::path> proben;
    for (int n = 1; n <= std::min(kDateiProben, gEintraege); ++n)
        proben.push_back(ga::BildDatei(G().bilder, n, gEintraege));
    return proben;
}

void BM_DateigroesseWieDieGroessenErmittlung(benchmark::State& state)
{
    QStringList pfade;
    for (const fs::path& p : Proben())
        pfade << Win(p);
    for (auto _ : state)
        for (const QString& p : pfade)
            benchmark::DoNotOptimize(qktFileSize(p));
    state.SetItemsProcessed(state.iterations() * pfade.size());
}

void BM_DateigroesseStat(benchmark::State& state)
{
    QStringList pfade;
    for (const fs::path& p : Proben())
        pfade << Win(p);
    for (auto _ : state)
        for (const QString& p : pfade)
            benchmark::DoNotOptimize(QFileInfo(*WinToLinux(p)).size());
    state.SetItemsProcessed(state.iterations() * pfade.size());
}

void BM_PfadEinerNeuenDateiImVollenOrdner(benchmark::State& state)
{
    QStringList pfade;
    for (const fs::path& p : Proben())
        pfade << Win(p.parent_path() / ("Neu_" + p.filename().string()));
    for (auto _ : state)
        for (const QString& p : pfade)
            benchmark::DoNotOptimize(WinToLinux(p));
    state.SetItemsProcessed(state.iterations() * pfade.size());
}

void BM_PfadEinerVorhandenenDatei(benchmark::State& state)
{
    QStringList pfade;
    for (const fs::path& p : Proben())
        pfade << Win(p);
    for (auto _ : state)
        for (const QString& p : pfade)
            benchmark::DoNotOptimize(WinToLinux(p));
    state.SetItemsProcessed(state.iterations() * pfade.size());
}

}  // namespace

BENCHMARK(BM_DateigroesseWieDieGroessenErmittlung)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DateigroesseStat)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PfadEinerNeuenDateiImVollenOrdner)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PfadEinerVorhandenenDatei)->Unit(benchmark::kMicrosecond)->UseRealTime();

#define GROSS(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()
GROSS(BM_InNeuesFotoalbumKopieren);
GROSS(BM_GefundeneBilderKopieren);
GROSS(BM_KopierDialogNurEintraege);
GROSS(BM_KopierDialogBilderUndEintraege);
GROSS(BM_KopierDialogNamensgleiche);
GROSS(BM_KopierBilderUndAlbumBoden);
GROSS(BM_AngezeigteUmbenennen);
GROSS(BM_UmbenennenBoden);
GROSS(BM_AsciiImport);
GROSS(BM_AsciiRundreise);
GROSS(BM_Zusammenfuehren);
GROSS(BM_CdrKopie);
GROSS(BM_CdrKopieAlle);
GROSS(BM_CdrKopieAlleUeberAlte);
GROSS(BM_CdrBilderEinzelnKopiert);
GROSS(BM_CdrBilderEinSync);
GROSS(BM_CdrBilderUndAlbumBoden);
GROSS(BM_SichereKopienEinzelnGesynct);
GROSS(BM_SichereKopienEinSyncfs);
GROSS(BM_SichereKopienJedeDateiDanach);
GROSS(BM_Packen);
GROSS(BM_KurzbeschreibungErsetzen);
GROSS(BM_LoeschDialog);
GROSS(BM_DoppelteBilder);
GROSS(BM_DoppelteNurLesen);
GROSS(BM_DoppelteNurLoeschen);
GROSS(BM_LoeschDialogNachDoppelten);
GROSS(BM_GroessenNeuErmitteln);

int main(int argc, char** argv)
{
    if (const char* n = std::getenv("LUMADEX_BENCH_EINTRAEGE"))
        gEintraege = std::max(1, std::atoi(n));
    gDir = BenchOrdnerAnlegen("grosse_alben");
    int status = 0;
    {
        QApplication app(argc, argv);
        BenchInitialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        gGross.reset();
        status = gFehlgeschlagen ? 1 : 0;
    }
    std::filesystem::remove_all(gDir);
    if (status)
        std::fprintf(stderr, "Mindestens ein Lauf ist fehlgeschlagen.\n");
    return status;
}

#pragma once
// An album opened as the open album's work area for the ASCII import: the
// grid's table (deleted entries are no rows), its engine companion and its
// full-text index, the program's services recorded; and the user's answers
// to the import's prompts.

#include "album_layout.h"
#include "offenes_album_fixture.h"

#include "platform/ui/prompt_service.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

// Answers every prompt (`antwort`, Yes unless set, to the import's
// question, after `beiFrage` ran) and keeps the texts of the others.
class TImportAntworten : public TPromptService {
public:
    TImportAntworten() { vorher_ = SetPromptService(this); }
    ~TImportAntworten() override { SetPromptService(vorher_); }
    int Show(const TPrompt& p, QString*) override
    {
        if (!p.Text.contains("Fortfahren?")) {
            Texte << p.Text;
            return mrOk;
        }
        ++Fragen;
        Frage = p.Text;
        if (beiFrage)
            beiFrage();
        return antwort;
    }
    TModalResult ShowModal(TCustomForm&) override { return mrCancel; }
    std::string Text() const { return Texte.join(" | ").toStdString(); }
    QStringList Texte;
    int Fragen = 0;
    QString Frage;  // the last question
    std::function<void()> beiFrage;
    int antwort = mrYes;

private:
    TPromptService* vorher_;
};

struct TImportAlbum {
    explicit TImportAlbum(const std::filesystem::path& ordner) : dienste(ordner)
    {
        teile.tabelle.GeloeschteVerbergen = true;
    }
    // Opens `name` in `ordner` (Windows form, ending with "\") shared, with
    // its full-text index (built when it is missing).
    void Oeffnen(const QString& ordner, const QString& name)
    {
        teile.bereich.DateienSetzen(TAlbumDateien(ordner, name));
        ASSERT_TRUE(teile.bereich.Oeffnen(false));
        teile.bereich.FtsOeffnen(QStringLiteral("Test, "));
    }
    TArbeitsbereich& Bereich() { return teile.bereich; }
    TDbe& Dbe() { return *teile.dbe; }
    TFts& Fts() { return *teile.fts; }

    TDiensteProtokoll dienste;
    TBereichTeile teile{dienste, true, true};
};

// The records of a DBF file as they stand in it, read from the bytes by the
// file format alone (header length, record length, record count); the
// file must end with the last of them (or the end-of-file byte after it).
inline std::vector<QByteArray> RohSaetze(const std::filesystem::path& dbf)
{
    QFile f(QString::fromStdString(dbf.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << dbf;
    const QByteArray bytes = f.readAll();
    std::vector<QByteArray> saetze;
    if (bytes.size() < 32)
        return saetze;
    const auto u = [&](int at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | uchar(bytes.at(at + i));
        return v;
    };
    const uint32_t anzahl = u(4, 4), kopf = u(8, 2), laenge = u(10, 2);
    for (uint32_t n = 0; n < anzahl; ++n)
        saetze.push_back(bytes.mid(qsizetype(kopf + n * laenge), laenge));
    EXPECT_EQ(qsizetype(kopf + anzahl * laenge), bytes.size() - (bytes.endsWith('\x1A') ? 1 : 0)) << dbf;
    return saetze;
}

// The import's question for a file whose lines go to the entries of their
// pictures; `erster`: the first target, "<record> \"<description>\"";
// `felder`: the fields that name the picture.
inline QString FrageNachBild(int zeilen, int ueber, int an, int geloescht, const char* erster,
                             const char* felder = "PFAD und LABELKENNU")
{
    return QStringLiteral("Die Importdatei hat %1 Zeilen: %2 Einträge werden überschrieben, %3 werden angefügt, %4 "
                          "Zeilen gelöschter Einträge werden übergangen. Jede Zeile geht an den angezeigten Eintrag "
                          "ihres Bildes (%6), Zeile 1 an Satz Nr. %5. Fortfahren?")
        .arg(zeilen)
        .arg(ueber)
        .arg(an)
        .arg(geloescht)
        .arg(QString::fromUtf8(erster), QString::fromUtf8(felder));
}

// The question of an import whose list names no picture.
inline QString FrageOhneBild(int zeilen, int ueber, int geloescht, const char* erster)
{
    return QStringLiteral("Die Importdatei hat %1 Zeilen: %2 Einträge werden überschrieben, 0 werden angefügt, %3 "
                          "Zeilen gelöschter Einträge werden übergangen. Die Zeilen nennen ihr Bild nicht (PFAD, DATEI "
                          "oder SHORTNAME): jede geht an den angezeigten Eintrag, dessen Werte sie hat, eine geänderte "
                          "an den Eintrag, dessen Platz die Zeilen um sie belegen, Zeile 1 an Satz Nr. %4. Fortfahren?")
        .arg(zeilen)
        .arg(ueber)
        .arg(geloescht)
        .arg(QString::fromUtf8(erster));
}

// Every field of an album but `ohne`, in table order, as the export and
// import dialogs list them.
inline QStringList AlleFelderAusser(std::initializer_list<const char*> ohne)
{
    QStringList felder;
    for (const lxtest::AlbumLayoutField& f : lxtest::kAlbumLayout) {
        const QString name = QString::fromLatin1(f.name).toUpper().left(10);
        if (std::none_of(ohne.begin(), ohne.end(), [&](const char* o) { return name == QLatin1String(o); }))
            felder << name;
    }
    return felder;
}

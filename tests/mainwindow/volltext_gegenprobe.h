#pragma once
// The check of the open album's full-text index against its records: for a
// word, the entries the full-text filter shows, and the records a search of
// the index finds, are exactly the records (not deleted) whose text holds
// the word, read by number from the table itself.

#include "antwort_protokoll.h"
#include "main_form_fixture.h"

#include "mainwindow/bilder_filter.h"
#include "platform/fts/fts_text.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/std_ctrls.h"

#include <set>
#include <string>
#include <vector>

namespace lxtest::volltext {

using TSaetze = std::set<uint32_t>;

// Answers the filter's questions: never combined with the filter before;
// every message with OK, its text kept.
class TFilterAntworten : public TAntwortProtokoll {
public:
    TFilterAntworten() : TAntwortProtokoll(mrNo) {}
};

// The records of the album file (not deleted) whose text holds `wort`, as
// the index takes a record's text: its whole image, folded.
inline TSaetze SaetzeMitWort(const std::string& dbf, const char* wort)
{
    TSaetze saetze;
    const uint16_t vorher = dbe_WorkArea(nullptr);
    const uint16_t area = dbe_Use(dbf.c_str(), "GEGENPROBE", DBE_SHARED | DBE_READONLY, DBE_TYPE_FOX);
    EXPECT_NE(area, 0) << dbe_LastError();
    if (area == 0)
        return saetze;
    const std::vector<std::string> woerter = fts::QueryWords(wort);
    std::vector<char> bild(size_t(dbe_RecSize()) + 1, '\0');
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
        EXPECT_EQ(dbe_Go(n), 1);
        if (dbe_Deleted())
            continue;
        dbe_GetRecord(bild.data());
        if (fts::MatchesAll(fts::FoldText(std::string_view(bild.data(), bild.size() - 1)), woerter))
            saetze.insert(n);
    }
    dbe_Close();
    dbe_Select(vorher);
    return saetze;
}

// The records a search of the open album's index finds for `wort` (deleted
// records left out: they are no entries).
inline TSaetze Suche(TMainForm& form, const std::string& dbf, const char* wort)
{
    TSaetze treffer;
    if (form.FtsBilder->SetQuery(wort) > 0)
        for (int r = form.FtsBilder->NextRec(); r > 0; r = form.FtsBilder->NextRec())
            treffer.insert(uint32_t(r));
    const uint16_t vorher = dbe_WorkArea(nullptr);
    const uint16_t area = dbe_Use(dbf.c_str(), "GEGENPROBE", DBE_SHARED | DBE_READONLY, DBE_TYPE_FOX);
    if (area != 0) {
        std::erase_if(treffer, [](uint32_t r) { return dbe_Go(r) == 1 && dbe_Deleted(); });
        dbe_Close();
    }
    dbe_Select(vorher);
    return treffer;
}

// The entries the full-text filter of the main window shows for `wort`
// (none when it finds none), its texts kept in `antworten`; the filter is
// taken away afterwards.
inline TSaetze Filter(TMainForm& form, const char* wort, TFilterAntworten& antworten)
{
    TSaetze gezeigt;
    form.edSearch->SetText(QString::fromUtf8(wort));
    form.ButFiltClick(nullptr);
    if (!antworten.Enthaelt("Text nicht gefunden!")) {
        TDataSet* t = form.TableBilder;
        for (t->First(); !t->Eof(); t->Next())
            gezeigt.insert(uint32_t(t->RecNo()));
    }
    EXPECT_FALSE(antworten.Enthaelt("Volltextsuche ist nicht möglich")) << wort;
    form.BilderOhneFilter1Click(nullptr);
    return gezeigt;
}

inline TSaetze Filter(TMainForm& form, const char* wort)
{
    TFilterAntworten antworten;
    return Filter(form, wort, antworten);
}

// The entries "Nächster" reaches for `wort`, pressed until it says that it
// finds no more (or that it cannot search), its texts kept in `antworten`.
inline TSaetze Naechste(TMainForm& form, const char* wort, TFilterAntworten& antworten)
{
    TSaetze erreicht;
    form.edSearch->SetText(QString::fromUtf8(wort));
    const size_t gesagt = antworten.Texte.size();
    for (uint32_t n = 0; n <= form.DbeBilder->RecCount() && antworten.Texte.size() == gesagt; ++n) {
        form.ButNextClick(nullptr);
        if (antworten.Texte.size() == gesagt)
            erreicht.insert(form.DbeBilder->RecNo());
    }
    EXPECT_TRUE(antworten.Enthaelt("Text nicht gefunden!")) << wort << ": \"Nächster\" did not come to an end";
    form.BilderOhneFilter1Click(nullptr);
    return erreicht;
}

// Filter and search for each word equal the records that hold it.
inline void Gegenprobe(TMainForm& form, const std::string& dbf, const std::vector<const char*>& woerter)
{
    for (const char* wort : woerter) {
        SCOPED_TRACE(wort);
        const TSaetze richtig = SaetzeMitWort(dbf, wort);
        EXPECT_EQ(Filter(form, wort), richtig) << "the full-text filter for \"" << wort << "\"";
        EXPECT_EQ(Suche(form, dbf, wort), richtig) << "the full-text search for \"" << wort << "\"";
    }
}

}  // namespace lxtest::volltext

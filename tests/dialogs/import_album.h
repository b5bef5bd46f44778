#pragma once
// An album opened as the open album's work area for the ASCII import: the
// grid's table (deleted entries are no rows), its engine companion and its
// full-text index, the program's services recorded.

#include "offenes_album_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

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

#pragma once
// What the ASCII export and import tests share: the album they export
// (three entries with umlauts, separators in a value, a multi-line note) and
// the folder the export writes to, and a file written with given bytes.

#include "album_fixture.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

inline void WriteBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class AsciiAlbumTest : public AlbumTest {
protected:
    std::vector<TTestEintrag> Entries()
    {
        return {
            {"C:\\Bilder\\Urlaub.jpg", "1", "Grüße aus Köln <&>", "Notiz mit Umlauten: äöüß\r\nzweite Zeile", "1234567890"},
            {"C:\\Bilder\\Strand.jpg", "1", "Sonne; Meer", "", "1234567890"},
            {"D:\\Fotos\\Berg.bmp", "2", "Berg", "kurz", "-98765"},
        };
    }
    QString Out() { return WinDir("export"); }
};

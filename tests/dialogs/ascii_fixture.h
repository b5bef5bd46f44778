#pragma once
// What the ASCII export and import tests share: the album they export
// (three entries with umlauts, separators in a value, a multi-line note) and
// the folder the export writes to, and a file written with given bytes.

#include "album_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

inline void WriteBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each record of an album by number as its `felder` (trimmed texts) and
// its note, joined with "|".
inline std::vector<QString> SatzTexte(TDbe& dbe, const QStringList& felder)
{
    std::vector<QString> saetze;
    for (uint32_t n = 1; n <= dbe.RecCount(); ++n) {
        dbe.Go(n);
        char* notiz = dbe.GetMemo("NOTIZ");
        const QString text = notiz ? QString::fromLatin1(notiz, int(dbe.GetBlobLength("NOTIZ"))) : QString();
        dbe.MemDealloc(notiz);
        QString satz;
        for (const QString& f : felder)
            satz += dbe.GetTrimString(f) + u'|';
        saetze.push_back(satz + text);
    }
    return saetze;
}

// Turns the files of an export in `ordner` (Linux form) into what an
// earlier export left, which gave every record of one name the same memo
// file: each file a line names ("<name>-<k>.MEM") is taken out of its line;
// an entry's note goes over "<name>.MEM" (the later entry's over the earlier
// one's, as that export wrote them in line order), a deleted record's is not
// there (that export wrote it only where no entry had its name). Gives the
// number of lines changed.
inline int AlsFruehererExport(const QString& ordner)
{
    const QString text = ordner + "/Bilder.TXT";
    QFile t(text);
    EXPECT_TRUE(t.open(QIODevice::ReadOnly)) << text.toStdString();
    QList<QByteArray> zeilen = t.readAll().split('\n');
    t.close();
    const QRegularExpression genannt(QStringLiteral("(?:^|;)([^;]*)-[0-9]+\\.MEM;"));
    int geaendert = 0;
    for (QByteArray& z : zeilen) {
        const QRegularExpressionMatch m = genannt.match(QString::fromLatin1(z));
        if (!m.hasMatch())
            continue;
        const QString datei = m.captured(0).mid(m.captured(0).startsWith(u';') ? 1 : 0).chopped(1);
        const QString eigene = m.captured(1) + QStringLiteral(".MEM");
        z.replace((datei + u';').toLatin1(), ";");
        if (z.contains("*GEL\xD6SCHT*;")) {
            EXPECT_TRUE(QFile::remove(ordner + u'/' + datei)) << datei.toStdString();
        } else {
            QFile::remove(ordner + u'/' + eigene);
            EXPECT_TRUE(QFile::rename(ordner + u'/' + datei, ordner + u'/' + eigene)) << datei.toStdString();
        }
        ++geaendert;
    }
    WriteBytes(text, zeilen.join('\n'));
    return geaendert;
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

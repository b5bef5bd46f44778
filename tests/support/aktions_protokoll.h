#pragma once
// The action log (LXLog.DBF) read from outside, straight from the table's
// bytes: the AKTION text of each entry, in the order written. The log keeps
// at most 99 characters of a text (the width the format gives the field's
// text), so a test compares with a text as the log keeps it
// (WieProtokolliert): a whole line stays comparable however long the
// temporary folder in its paths is (TMPDIR in a home folder).

#include "platform/core/win1252.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace lxtest {

// The characters of a text the action log keeps.
constexpr qsizetype kProtokollTextLaenge = 99;

// A text as the log keeps it (for texts Windows-1252 holds).
inline QString WieProtokolliert(const QString& text)
{
    return text.left(kProtokollTextLaenge);
}

// The AKTION texts of the log's entries, blanks at the end cut off; empty
// when the file is missing or holds no such field.
inline QStringList ProtokollTexte(const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    const auto byteAt = [&b](qsizetype at) { return qsizetype(uchar(b.at(at))); };
    const auto zahl = [&](qsizetype at, int bytes) {
        qsizetype n = 0;
        for (int i = bytes - 1; i >= 0; --i)
            n = n << 8 | byteAt(at + i);
        return n;
    };
    if (b.size() < 32)
        return {};
    const qsizetype anzahl = zahl(4, 4), kopf = zahl(8, 2), satzLaenge = zahl(10, 2);
    // The field descriptors, 32 bytes each, end with a carriage return; a
    // record starts with its deletion mark.
    qsizetype feldAnfang = -1, feldLaenge = 0;
    for (qsizetype at = 32, versatz = 1; at + 32 <= std::min(kopf, b.size()) && b.at(at) != '\r'; at += 32) {
        const qsizetype laenge = byteAt(at + 16);
        if (QByteArray(b.constData() + at, 11).split('\0').first() == "AKTION") {
            feldAnfang = versatz;
            feldLaenge = laenge;
        }
        versatz += laenge;
    }
    QStringList texte;
    if (feldAnfang < 0)
        return texte;
    for (qsizetype n = 0; n < anzahl; ++n) {
        const qsizetype at = kopf + n * satzLaenge + feldAnfang;
        if (at + feldLaenge > b.size())
            break;
        QString text = Win1252Decode(QByteArrayView(b.constData() + at, feldLaenge));
        while (text.endsWith(u' '))
            text.chop(1);
        texte << text;
    }
    return texte;
}

// True when an entry of the log begins with `anfang` as the log keeps it:
// with a text longer than the log keeps, the entry is that text's kept part.
inline bool EintragBeginntMit(const QStringList& texte, const QString& anfang)
{
    const QString gehalten = WieProtokolliert(anfang);
    return std::any_of(texte.begin(), texte.end(), [&](const QString& t) { return t.startsWith(gehalten); });
}

}  // namespace lxtest

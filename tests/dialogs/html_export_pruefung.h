#pragma once
// The outside check of an exported HTML gallery (html_check.py beside this
// file): every page decodes and declares its encoding, parses with every
// element closed in order, and every link and picture reference names a
// file of the folder.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace lxtest {

// This file's folder in the checkout: the compiler names it relative to the
// build folder, which lies two levels above the test program.
inline QString HtmlTestOrdner()
{
    const QString file = QStringLiteral(__FILE__);
    if (QFileInfo(file).isAbsolute())
        return QFileInfo(file).absolutePath();
    return QFileInfo(QCoreApplication::applicationDirPath() + "/../../" + file).absolutePath();
}

// Runs the outside check on the folder; returns its report, empty when sound.
inline QString HtmlAussenPruefung(const QString& folder)
{
    QProcess p;
    p.start("python3", {HtmlTestOrdner() + "/html_check.py", folder});
    EXPECT_TRUE(p.waitForFinished(-1));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode() == 0 ? QString() : out;
}

}  // namespace lxtest

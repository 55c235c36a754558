// What the tests of Help Topics share: the help pages as the build stages them, put into a
// temporary program tree, and a stand-in "xdg-open" first on the search path that writes down what
// it was asked to open, so that no browser starts.
#pragma once

#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Copies the staged help pages (QRVK_STAGED_HELP) into the tree's Program/help/; false when the
// build has staged none.
inline bool MfInstallStagedHelp(const TempProgramTree& tree)
{
    const QDir staged(QString::fromLocal8Bit(qgetenv("QRVK_STAGED_HELP")));
    const QStringList pages = staged.entryList(QDir::Files);
    if (qgetenv("QRVK_STAGED_HELP").isEmpty() || !pages.contains("index.html")) {
        return false;
    }
    const QString target = tree.Location("Program").ToQString() + "help/";
    EXPECT_TRUE(QDir().mkpath(target));
    for (const QString& page : pages) {
        EXPECT_TRUE(QFile::copy(staged.filePath(page), target + page)) << page.toStdString();
    }
    return true;
}

class StandInOpener
{
public:
    StandInOpener() : m_oldPath(qgetenv("PATH"))
    {
        EXPECT_TRUE(m_bin.isValid());
        QFile opener(m_bin.filePath("xdg-open"));
        EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(
            ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record() + "'\n").toUtf8());
        opener.close();
        ::chmod(QFile::encodeName(opener.fileName()).constData(), 0755);
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_oldPath);
    }
    ~StandInOpener() { qputenv("PATH", m_oldPath); }
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;

    // The arguments of every start so far, one a line, after waiting up to timeoutMs for a first.
    QStringList Opened(int timeoutMs) const
    {
        MfWaitFor([&] { return QFile(record()).size() > 0; }, timeoutMs);
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString record() const { return m_bin.filePath("opened"); }

    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

// What the intake folder's open and close events tell of each file: held open, written in place and
// closed, published by a rename within the folder, or unknown because the watch did not see its whole
// life.
#include "mainapp/threads/QRVKMAWriterWatch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using WatchedState = QRVKMAWriterWatch::State;

void writeFile(const QString& path, const char* text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(WriterWatch, TellsOpenWrittenPublishedAndUnknownFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = folder.path() + "/";
    QTemporaryDir elsewhere;
    writeFile(in + "before.tif", "there before the watch");
    writeFile(elsewhere.path() + "/moved-in.tif", "from another folder");
    QRVKMAWriterWatch watch(CString::FromQString(folder.path()));

    EXPECT_EQ(watch.mfState("before.tif"), WatchedState::Unknown);
    EXPECT_EQ(watch.mfState("never.tif"), WatchedState::Unknown);

    QFile held(in + "held.tif");
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write("part");
    held.flush();
    EXPECT_EQ(watch.mfState("held.tif"), WatchedState::Open);
    // A reader opening and closing it changes nothing.
    {
        QFile reader(in + "held.tif");
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    }
    EXPECT_EQ(watch.mfState("held.tif"), WatchedState::Open);
    held.close();
    EXPECT_EQ(watch.mfState("held.tif"), WatchedState::WrittenHere);

    // Written under a temporary name and renamed when complete, as the FTP server does.
    writeFile(in + "upload.tif.tmp", "whole");
    ASSERT_EQ(std::rename((in + "upload.tif.tmp").toLocal8Bit().constData(),
                          (in + "upload.tif").toLocal8Bit().constData()),
              0);
    EXPECT_EQ(watch.mfState("upload.tif"), WatchedState::Published);
    EXPECT_EQ(watch.mfState("upload.tif.tmp"), WatchedState::Unknown);
    // Opened again to append: written in place from now on.
    {
        QFile append(in + "upload.tif");
        ASSERT_TRUE(append.open(QIODevice::Append));
        EXPECT_EQ(watch.mfState("upload.tif"), WatchedState::Open);
        append.write(" and more");
    }
    EXPECT_EQ(watch.mfState("upload.tif"), WatchedState::WrittenHere);

    ASSERT_EQ(std::rename((elsewhere.path() + "/moved-in.tif").toLocal8Bit().constData(),
                          (in + "moved-in.tif").toLocal8Bit().constData()),
              0);
    EXPECT_EQ(watch.mfState("moved-in.tif"), WatchedState::Unknown);
    ASSERT_TRUE(QFile::remove(in + "held.tif"));
    EXPECT_EQ(watch.mfState("held.tif"), WatchedState::Unknown);
}

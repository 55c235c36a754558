// Helpers shared by the image library's tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <tiffio.h>

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool isBlack(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 64;
}

inline bool isWhite(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) > 192;
}

inline QByteArray local(const QString& path)
{
    return path.toLocal8Bit();
}

// The JPEG quality choices of the dialogs, in the tree's system file: BEST=2, GOOD=20, SMALL=80.
inline void writeJpegQualities(const QString& programFolder)
{
    QFile system(programFolder + "system.ini");
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("[JpegCompressions]\nBEST=2\nGOOD=20\nSMALL=80\n");
}

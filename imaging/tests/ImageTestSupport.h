// Helpers shared by the image library's tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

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

// Pages of printed text for the tests of text recognition: black lines on white, drawn with the
// DejaVu fonts every test machine has, large enough for any engine to read them exactly.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

// Grey 8-bit page of width x height pixels at dpi with the lines one under another from the top.
// A height of 0 makes the page just tall enough for the lines.
QImage MfTextPage(const QStringList& lines, int width = 1400, int height = 0, int dpi = 300);
// The image as a packed bitmap (information header, colour table, rows), as a BMP file holds it
// after its 14-byte file header.
QByteArray MfPackedDib(const QImage& image);
// The words of a recognised text, for comparing texts whatever their blanks and line ends.
QStringList MfWordsOf(const QString& text);

// Printing the picture view into a PDF QPrinter, one paper per page, and reading the last paper
// back with pdftoppm, as the print tests and the desktop test do.
#pragma once

#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"
#include "platform/mfc/CDC.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

// The resolution printed pages are rendered at by default.
constexpr int kRenderDpi = 40;

enum class Paper { Portrait, Landscape, Square };

struct Printed
{
    QImage page;       // the rendered PDF page
    QRectF printed;    // where the image page lies on it, in rendered pixels
};

// Prints pages of the view onto one paper each and renders the last one at dpi.
inline Printed printAndRender(CQRVKOXGVImageView& view, const QString& file, Paper paper, std::vector<int> pages,
                              int dpi = kRenderDpi)
{
    Printed result;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    if (paper == Paper::Square) {
        printer.setPageSize(QPageSize(QSizeF(200, 200), QPageSize::Millimeter));
    } else {
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(paper == Paper::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    {
        QPainter painter(&printer);
        const QRect device = painter.viewport();
        CDC dc(&painter, true, CRect(0, 0, device.width(), device.height()));
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                printer.newPage();
            }
            view.DoPreparePrintDC(&dc, pages[i]);
            view.DoPrint(&dc, pages[i]);
        }
    }
    EXPECT_FALSE(QStandardPaths::findExecutable("pdftoppm").isEmpty()) << "poppler-utils is not installed";
    QProcess render;
    const QString stem = file + "-render";
    const QString last = QString::number(pages.size());
    render.start("pdftoppm", {"-r", QString::number(dpi), "-f", last, "-l", last, "-png", "-singlefile",
                              file, stem});
    EXPECT_TRUE(render.waitForFinished(60000));
    result.page = QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
    return result;
}

// Where a page of w x h (page pixels) lies on the paper image, fitted, centred and turned as printing
// places it.
inline QRectF placement(const QImage& paper, int w, int h)
{
    const double horz = paper.width();
    const double vert = paper.height();
    const bool turned = (horz < vert && w > h) || (horz > vert && w < h);
    const double pw = turned ? h : w;
    const double ph = turned ? w : h;
    const double r = std::min(horz / pw, vert / ph);
    return QRectF((horz - r * pw) / 2, (vert - r * ph) / 2, r * pw, r * ph);
}

// Small builders shared by the figure tests.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "figures/QRVKIDDrawfigure.h"

#include <QImage>

#include <memory>

inline std::unique_ptr<QRVKIDDrawfigure> MakeFigure(int kind, CRect rect, COLORREF color = 0, int width = 1,
                                                    const char* file = nullptr)
{
    return std::unique_ptr<QRVKIDDrawfigure>(
        QRVKIDDrawfigure::MfCreateDrawTool(kind, &rect, color, width, file));
}

// An owning list that takes the figures in order.
template <class... Figures> std::unique_ptr<MCObCollection> MakeList(Figures*... figures)
{
    auto list = std::make_unique<MCObCollection>();
    (list->mfAdd(figures), ...);
    return list;
}

inline QImage WhitePage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// The number of pixels in column x (or row y) that are not white.
inline int InkInColumn(const QImage& image, int x)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        n += image.pixel(x, y) != qRgb(255, 255, 255);
    }
    return n;
}
inline int InkInRow(const QImage& image, int y)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x) {
        n += image.pixel(x, y) != qRgb(255, 255, 255);
    }
    return n;
}

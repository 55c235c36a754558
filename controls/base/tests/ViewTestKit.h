// What the item views' tests share: fonts of a known text height, a control shown with an exact
// client area, and a paint on demand.
#pragma once

#include "controls/base/CQRVKOXShareViewCtlBase.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

// A font whose text height (ascent and descent, rounded) is height pixels; the calling test fails
// when no installed face has one.
inline QFont MfFontOfTextHeight(int height)
{
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        for (int pixels = 4; pixels < 4 * height; ++pixels) {
            QFont font(QString::fromLatin1(family));
            font.setPixelSize(pixels);
            if (qRound(QFontMetricsF(font).height()) == height) {
                return font;
            }
        }
    }
    ADD_FAILURE() << "no font of text height " << height;
    return QFont();
}

// Shows the control and sizes it so that its client area is exactly width x height, the vertical
// bar (shown or not) taken into account.
inline void MfShowWithClientSize(CQRVKOXShareViewCtlBase& view, int width, int height)
{
    view.resize(width, height);
    view.show();
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        view.mfRecalcLayout();
        QCoreApplication::processEvents();
        const QSize now = view.viewport()->size();
        view.resize(view.size() + QSize(width - now.width(), height - now.height()));
        QCoreApplication::processEvents();
    }
}

// Lets posted events run, then paints what is invalid at once.
inline void MfPaintNow(QWidget& viewport)
{
    QCoreApplication::processEvents();
    viewport.repaint();
}

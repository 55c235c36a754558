// What the item views' tests share: fonts of a known text height, a control shown with an exact
// client area, a paint on demand, and the files a host files from a drop.
#pragma once

#include "controls/base/CQRVKOXShareViewCtlBase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMimeData>
#include <QUrl>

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

// What a folder view's host does with files dropped on one of its folders: each file is moved into
// the folder, or copied for a copy effect (1). False when one could not be.
inline bool MfFileDroppedInto(const QMimeData& data, int32_t effect, const QString& folder)
{
    bool all = data.hasUrls();
    for (const QUrl& url : data.urls()) {
        const QString from = url.toLocalFile();
        const QString to = folder + "/" + QFileInfo(from).fileName();
        all = (effect == DROPEFFECT_COPY ? QFile::copy(from, to) : QFile::rename(from, to)) && all;
    }
    return all;
}

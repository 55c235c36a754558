// What the picture view's tests share: real image files written with the imaging libraries (a fax
// page of 204 x 98 dpi, a three-page TIFF whose pages differ in size, square-pixel pages), a shown
// control of a known client size, figures, and a printer that writes a PDF checked with pdftoppm.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/imagekit/ImageKitCodes.h"
#include "tests/support/ImageFixtures.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The fax page: 1728 x 1100 pixels at 204 x 98 dpi, G4; shown 1728 x 2289 (1100 × 204 ÷ 98).
constexpr int kFaxWidth = 1728;
constexpr int kFaxHeight = 1100;
constexpr int kFaxShownHeight = 2289;

class PictureViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    CString faxPage()
    {
        const QString file = path("fax.tif");
        TiffPageLayout page;
        page.width = kFaxWidth;
        page.height = kFaxHeight;
        page.compression = 4; // G4
        page.xdpi = 204;
        page.ydpi = 98;
        EXPECT_TRUE(MfWriteTestTiff(file, {page}));
        return CString::FromQString(file);
    }
    // Three 1-bit pages of 64 x 48, 80 x 60 and 96 x 72 pixels.
    CString threePages()
    {
        const QString file = path("three.tif");
        std::vector<TiffPageLayout> pages(3);
        for (int i = 0; i < 3; ++i) {
            pages[i].width = 64 + 16 * i;
            pages[i].height = 48 + 12 * i;
        }
        EXPECT_TRUE(MfWriteTestTiff(file, pages));
        return CString::FromQString(file);
    }
    // One page of width x height at square resolution (bits 1, 8 or 24).
    CString squarePage(int width, int height, int bits = 1, const char* name = "page.tif")
    {
        const QString file = path(name);
        TiffPageLayout page;
        page.width = width;
        page.height = height;
        page.bits = bits;
        page.compression = bits == 1 ? 4 : 1;
        EXPECT_TRUE(MfWriteTestTiff(file, {page}));
        return CString::FromQString(file);
    }

    // Shows the control with exactly this client (viewport) size.
    void show(CQRVKOXGVImageView& view, int clientWidth, int clientHeight)
    {
        view.resize(clientWidth, clientHeight);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
        // Scroll bars take their room out of the client; give it back once they settled.
        for (int round = 0; round < 3; ++round) {
            const QSize client = view.viewport()->size();
            if (client == QSize(clientWidth, clientHeight)) {
                break;
            }
            view.resize(view.width() + clientWidth - client.width(), view.height() + clientHeight - client.height());
            settle();
        }
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // What the viewport shows now.
    static QImage shown(CQRVKOXGVImageView& view)
    {
        settle();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A figure of the kind over rect (page coordinates): lines from the top-left to the bottom-right.
    static std::unique_ptr<QRVKIDDrawfigure> figure(int kind, CRect rect, COLORREF color = 0x0000FF, int width = 1)
    {
        return std::unique_ptr<QRVKIDDrawfigure>(QRVKIDDrawfigure::MfCreateDrawTool(kind, &rect, color, width, ""));
    }
    static std::unique_ptr<MCObCollection> figures(std::initializer_list<CRect> rects, int kind = 0)
    {
        auto list = std::make_unique<MCObCollection>();
        for (const CRect& r : rects) {
            list->mfAdd(figure(kind, r).release());
        }
        return list;
    }
    static QRVKIDDrawfigure* at(CQRVKOXGVImageView& view, int index)
    {
        return static_cast<QRVKIDDrawfigure*>((*view.mfGetFigures())[index]);
    }
    // The selected flags of the control's figures in order, as a text of 0 and 1.
    static std::string selection(CQRVKOXGVImageView& view)
    {
        std::string flags;
        for (int i = 0; i < view.mfGetFigures()->mfGetEntry(); ++i) {
            flags += at(view, i)->mfGetSelectcon() ? '1' : '0';
        }
        return flags;
    }

    // The mouse on the control's client area (the viewport receives the mouse).
    static void press(CQRVKOXGVImageView& view, CPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, keys, QPoint(p.x, p.y));
    }
    // A move with the left button held (hover: none).
    static void move(CQRVKOXGVImageView& view, CPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier,
                     Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(p.x, p.y), view.viewport()->mapToGlobal(QPointF(p.x, p.y)),
                          Qt::NoButton, buttons, keys);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    static void release(CQRVKOXGVImageView& view, CPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, keys, QPoint(p.x, p.y));
        settle();
    }
    static void click(CQRVKOXGVImageView& view, CPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        press(view, p, keys);
        release(view, p, keys);
    }
    static void drag(CQRVKOXGVImageView& view, CPoint from, CPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        press(view, from, keys);
        move(view, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), keys);
        move(view, to, keys);
        release(view, to, keys);
    }
    // A client point of a page point in the view as it is shown now.
    static CPoint client(CQRVKOXGVImageView& view, CPoint page)
    {
        const double zoom = view.GetZoom();
        const CPoint origin = view.mfGetImageOrigin();
        const CPoint scroll = view.mfGetScrollPosition();
        return CPoint(static_cast<int>(page.x * zoom) + origin.x - scroll.x,
                      static_cast<int>(page.y * zoom) + origin.y - scroll.y);
    }

    QTemporaryDir m_dir;
};

// The page on screen: stretch to square pixels, fit modes and their scroll bars, scrolling, the
// wheel, the scaled copy's depth, pages, and files that cannot be shown.
#include "controls/QRVKOXGV/tests/PictureViewFixture.h"

#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ColorRef.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QWheelEvent>

namespace {

bool isBlack(QRgb c)
{
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool isWhite(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// The first row from the top, in column x, where black ends (the test pattern's black quarter).
int blackEndsAt(const QImage& image, int x, int fromY)
{
    int y = fromY;
    while (y < image.height() && isBlack(image.pixel(x, y))) {
        ++y;
    }
    return y;
}

// A scanned letter as a 1-bit A4 page at 300 dpi: lines of word blocks and scattered dots, so
// every shrunk pixel mixes black and white differently.
QImage scannedLetter()
{
    QImage page(2480, 3508, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QRandomGenerator rng(72);
    for (int y = 300; y < 3200; y += 47) {
        for (int x = 250; x < 2100;) {
            const int w = 30 + static_cast<int>(rng.bounded(170));
            for (int row = y; row < y + 27; ++row) {
                for (int col = x; col < std::min(x + w, 2230); ++col) {
                    page.setPixel(col, row, 1);
                }
            }
            x += w + 17 + static_cast<int>(rng.bounded(20));
        }
    }
    for (int i = 0; i < 20000; ++i) {
        page.setPixel(static_cast<int>(rng.bounded(2480)), static_cast<int>(rng.bounded(3508)), 1);
    }
    return page;
}

// The bare decode: the file widened to 24 bits, made grey by Qt and resampled by the image layer.
QImage bareDecode(const CString& file, CSize size)
{
    struct_LEAD_Bitmap bitmap;
    EXPECT_EQ(ImageKit::Load(file.GetString(), bitmap, 24, nullptr), SUCCESS);
    bitmap.image = bitmap.image.convertToFormat(QImage::Format_Grayscale8);
    bitmap.BitsPerPixel = 8;
    EXPECT_EQ(ImageKit::Resize(bitmap, size.cx, size.cy), SUCCESS);
    return bitmap.image;
}

} // namespace

TEST_F(PictureViewTest, AG4PageShowsTheBareDecodesPixelsAtEveryZoom)
{
    struct_LEAD_Bitmap letter;
    letter.image = scannedLetter();
    letter.BitsPerPixel = 1;
    letter.XResolution = 300;
    letter.YResolution = 300;
    const CString a4 = CString::FromQString(path("letter.tif"));
    ASSERT_EQ(ImageKit::Save(a4.GetString(), letter, FILE_TIF_G4, 0, 0), SUCCESS);
    ASSERT_TRUE(MfRunChecker("tiffinfo", {a4.ToQString()}).contains("CCITT Group 4"));
    const CString fax = faxPage();

    const struct
    {
        const char* what;
        CString file;
        int32_t fit;
        double zoom;
    } cases[] = {
        {"A4 fitted to the page", a4, QRVKOXGV_FIT_PAGE, 0},
        {"A4 fitted to the width", a4, QRVKOXGV_FIT_WIDTH, 0},
        {"A4 at 0.3", a4, QRVKOXGV_FIT_NONE, 0.3},
        {"A4 at 0.5 (a shrink by exactly two)", a4, QRVKOXGV_FIT_NONE, 0.5},
        {"A4 at 0.75 (less than half: smooth resample)", a4, QRVKOXGV_FIT_NONE, 0.75},
        {"A4 at 1.5", a4, QRVKOXGV_FIT_NONE, 1.5},
        {"fax fitted to the page (stretched to square pixels)", fax, QRVKOXGV_FIT_PAGE, 0},
        {"fax fitted to the width", fax, QRVKOXGV_FIT_WIDTH, 0},
    };
    for (const auto& c : cases) {
        CQRVKOXGVImageView view;
        view.SetZoomFit(c.fit);
        if (c.fit == QRVKOXGV_FIT_NONE) {
            view.SetZoom(c.zoom);
        }
        view.SetFileName(c.file);
        show(view, 600, 800);
        const QImage screen = shown(view);
        const QRVKIMImage* zoomed = view.mfGetZoomImageObject();
        ASSERT_NE(zoomed, nullptr) << c.what;
        const CSize size = view.mfGetZoomImageSize();
        EXPECT_EQ(zoomed->m_Bitmap.BitsPerPixel, 8) << c.what;
        const QImage bare = bareDecode(c.file, size);
        ASSERT_EQ(zoomed->m_Bitmap.image.size(), bare.size()) << c.what;
        EXPECT_TRUE(zoomed->m_Bitmap.image == bare) << c.what;

        // On the screen: the same greys inside the page's one-pixel frame, where it is in view.
        const CPoint origin = view.mfGetImageOrigin();
        const CPoint scroll = view.mfGetScrollPosition();
        int differing = 0;
        int compared = 0;
        for (int y = 1; y + 1 < bare.height(); ++y) {
            const int sy = origin.y - scroll.y + y;
            if (sy < 0 || sy >= screen.height()) {
                continue;
            }
            for (int x = 1; x + 1 < bare.width(); ++x) {
                const int sx = origin.x - scroll.x + x;
                if (sx < 0 || sx >= screen.width()) {
                    continue;
                }
                const int grey = bare.constScanLine(y)[x];
                ++compared;
                differing += screen.pixel(sx, sy) != qRgb(grey, grey, grey);
            }
        }
        EXPECT_GT(compared, 100000) << c.what;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

TEST_F(PictureViewTest, AFaxPageIsShownStretchedToSquarePixels)
{
    CQRVKOXGVImageView view;
    view.SetBackColor(0x00808080);
    view.SetZoomFit(QRVKOXGV_FIT_PAGE);
    view.SetFileName(faxPage());
    show(view, 400, 600);

    CQRVKOXDisplayDC display;
    EXPECT_EQ(view.mfGetPageSize(display.get()), CSize(kFaxWidth, kFaxShownHeight));
    // Fitted by the width: 400 / 1728; the page is 529 rows high, centred in 600.
    const double zoom = 400.0 / kFaxWidth;
    EXPECT_DOUBLE_EQ(view.GetZoom(), zoom);
    const int shownHeight = static_cast<int>(kFaxShownHeight * zoom);
    EXPECT_EQ(view.mfGetZoomImageSize(), CSize(400, shownHeight));
    const int top = (600 - shownHeight) / 2;
    EXPECT_EQ(view.mfGetImageOrigin(), CPoint(0, top));

    const QImage image = shown(view);
    EXPECT_EQ(MfQColorToColorRef(image.pixelColor(200, top / 2)), 0x00808080u) << "the surround";
    // The black quarter covers half of the stretched height (unstretched it would be a quarter of it).
    const int end = blackEndsAt(image, 100, top + 2);
    EXPECT_NEAR(end - top, shownHeight / 2, 2);
    EXPECT_TRUE(isWhite(image.pixel(100, top + shownHeight * 3 / 4)));
    // The frame: one black pixel on the page's edge.
    EXPECT_TRUE(isBlack(image.pixel(300, top)));
    EXPECT_TRUE(isBlack(image.pixel(300, top + shownHeight - 1)));
}

TEST_F(PictureViewTest, FitModesSetTheZoomAndTheScrollBarsTheyShow)
{
    // A 1728 x 2289 page in a client of 600 x 400 (the client the mode leaves to the page).
    struct Case
    {
        int32_t fit;
        double zoom;
        bool horizontalBar;
        bool verticalBar;
    };
    const Case cases[] = {
        {QRVKOXGV_FIT_NONE, 1.0, true, true},
        {QRVKOXGV_FIT_WIDTH, 600.0 / kFaxWidth, false, true},
        {QRVKOXGV_FIT_PAGE, 400.0 / kFaxShownHeight, false, false},
        // A mode the control does not know gives a zoom of 0: no scaled copy, nothing drawn.
        {3, 0.0, false, false},
    };
    const CString file = faxPage();
    for (const Case& c : cases) {
        CQRVKOXGVImageView view;
        view.SetFileName(file);
        view.SetZoomFit(c.fit);
        show(view, 600, 400);
        view.horizontalScrollBar()->setValue(30);
        view.verticalScrollBar()->setValue(40);
        shown(view);
        EXPECT_DOUBLE_EQ(view.GetZoom(), c.zoom) << c.fit;
        EXPECT_EQ(view.horizontalScrollBar()->isVisible(), c.horizontalBar) << c.fit;
        EXPECT_EQ(view.verticalScrollBar()->isVisible(), c.verticalBar) << c.fit;
        if (!c.horizontalBar) {
            EXPECT_EQ(view.horizontalScrollBar()->value(), 0) << c.fit;
        }
        if (c.fit == QRVKOXGV_FIT_PAGE) {
            EXPECT_EQ(view.verticalScrollBar()->value(), 0) << c.fit;
        }
        EXPECT_EQ(view.mfGetZoomImageObject() != nullptr, c.zoom > 0) << c.fit;
    }
}

TEST_F(PictureViewTest, FittingNeverEnlargesAPageAndCentresIt)
{
    CQRVKOXGVImageView view;
    view.SetFileName(squarePage(200, 100));
    for (const int32_t fit : {QRVKOXGV_FIT_WIDTH, QRVKOXGV_FIT_PAGE}) {
        view.SetZoomFit(fit);
        show(view, 600, 400);
        shown(view);
        EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0) << fit;
        EXPECT_EQ(view.mfGetImageOrigin(), CPoint(200, 150)) << fit;
    }
    // A short page leaves the vertical bar nothing to scroll: page = client, maximum = client − 1.
    view.SetZoomFit(QRVKOXGV_FIT_NONE);
    shown(view);
    EXPECT_EQ(view.verticalScrollBar()->pageStep(), view.viewport()->height());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST_F(PictureViewTest, ZoomFitZeroSetsTheZoomBackToOne)
{
    CQRVKOXGVImageView view;
    view.SetFileName(faxPage());
    view.SetZoomFit(QRVKOXGV_FIT_PAGE);
    show(view, 300, 300);
    shown(view);
    ASSERT_LT(view.GetZoom(), 0.2);
    view.SetZoomFit(QRVKOXGV_FIT_NONE);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
    shown(view);
    EXPECT_EQ(view.mfGetZoomImageSize(), CSize(kFaxWidth, kFaxShownHeight));
    // A zoom put in a fit mode lasts until the next paint refits.
    view.SetZoomFit(QRVKOXGV_FIT_PAGE);
    view.SetZoom(0.5);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 0.5);
    shown(view);
    EXPECT_LT(view.GetZoom(), 0.2);
}

TEST_F(PictureViewTest, ScrollingClampsAtBothEndsAndMovesTheShownPage)
{
    CQRVKOXGVImageView view;
    view.SetFileName(faxPage());
    show(view, 500, 400);
    QScrollBar* vertical = view.verticalScrollBar();
    // The Windows range 0..2289 with a page of 400: its limit is 1890.
    EXPECT_EQ(vertical->maximum(), kFaxShownHeight - 400 + 1);
    EXPECT_EQ(vertical->singleStep(), 10);
    vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(vertical->value(), 0);
    vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(vertical->value(), kFaxShownHeight - 400 + 1);

    // Scrolled to the bottom, the page's lower half (white) is in view; at the top its black quarter.
    EXPECT_TRUE(isWhite(shown(view).pixel(100, 100)));
    vertical->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(isBlack(shown(view).pixel(100, 100)));
}

TEST_F(PictureViewTest, TheWheelScrollsTenPixelsPerNotchAndAtLeastOneLine)
{
    const struct
    {
        int delta;
        int lines;
    } cases[] = {{-60, 1}, {-120, 1}, {-360, 3}, {-500, 4}, {120, -1}};
    const CString file = faxPage();
    for (const auto& c : cases) {
        CQRVKOXGVImageView view;
        view.SetFileName(file);
        show(view, 500, 400);
        view.verticalScrollBar()->setValue(100);
        QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, c.delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
        // The line scrolls are posted to the control, not made during the wheel event.
        EXPECT_EQ(view.verticalScrollBar()->value(), 100) << c.delta;
        QCoreApplication::sendPostedEvents(&view);
        EXPECT_EQ(view.verticalScrollBar()->value(), 100 + 10 * c.lines) << c.delta;
    }
}

TEST_F(PictureViewTest, AOneBitPageTurnsGreyOnlyWhenTheZoomIsNotOne)
{
    const struct
    {
        double zoom;
        int bits;
    } cases[] = {{1.0, 1}, {0.5, 8}, {0.25, 8}, {2.0, 8}};
    const CString file = squarePage(400, 300);
    for (const auto& c : cases) {
        CQRVKOXGVImageView view;
        view.SetFileName(file);
        view.SetZoom(c.zoom);
        show(view, 300, 200);
        shown(view);
        ASSERT_NE(view.mfGetZoomImageObject(), nullptr) << c.zoom;
        EXPECT_EQ(view.mfGetZoomImageObject()->m_Bitmap.BitsPerPixel, c.bits) << c.zoom;
        EXPECT_EQ(view.mfGetZoomImageSize(),
                  CSize(static_cast<int>(400 * c.zoom), static_cast<int>(300 * c.zoom)));
    }
}

TEST_F(PictureViewTest, PagesOfAMultiPageFileAreShownOneAtATime)
{
    CQRVKOXGVImageView view;
    EXPECT_EQ(view.GetImagePage(), 0);
    EXPECT_EQ(view.GetImageMaxPage(), 0);
    EXPECT_EQ(view.GetPrintPage(nullptr), 0);
    view.SetFileName(threePages());
    show(view, 200, 200);
    EXPECT_EQ(view.GetImageMaxPage(), 3);
    EXPECT_EQ(view.GetPrintPage(nullptr), 3);
    EXPECT_EQ(view.GetImagePage(), 1);
    for (const int page : {2, 3, 1}) {
        view.SetImagePage(page);
        EXPECT_EQ(view.GetImagePage(), page);
        // The page change resamples at once.
        EXPECT_EQ(view.mfGetZoomImageSize(), CSize(64 + 16 * (page - 1), 48 + 12 * (page - 1)));
    }
    // A page past the end fails in the image library and comes back with its message; the page stays.
    for (const int page : {4, 0}) {
        try {
            view.SetImagePage(page);
            ADD_FAILURE() << "page " << page << " was taken";
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_wCode, 100);
            EXPECT_EQ(e.m_strDescription, QRVKIMImage::MfGetErrorMessage(ERROR_PAGE_NOT_FOUND));
        }
        EXPECT_EQ(view.GetImagePage(), 1);
    }
}

TEST_F(PictureViewTest, TheSameFileNameDoesNothingAndAnEmptyOneShowsNothing)
{
    CQRVKOXGVImageView view;
    const CString file = squarePage(120, 80);
    view.SetFileName(file);
    show(view, 200, 200);
    shown(view);
    QRVKIMImage* image = view.mfGetImageObject();
    QRVKIMImage* scaled = view.mfGetZoomImageObject();
    ASSERT_NE(scaled, nullptr);
    view.SetFileName(file);
    EXPECT_EQ(view.mfGetImageObject(), image);
    EXPECT_EQ(view.mfGetZoomImageObject(), scaled);

    view.SetBackColor(0x00336699);
    view.SetFileName(CString());
    EXPECT_EQ(view.mfGetImageObject(), nullptr);
    const QImage blank = shown(view);
    EXPECT_EQ(view.mfGetImageObject(), nullptr);
    EXPECT_EQ(MfQColorToColorRef(blank.pixelColor(100, 100)), 0x00336699u);
}

TEST_F(PictureViewTest, AFileThatCannotBeReadIsReportedOnceAndShowsNothing)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"damaged.tif", QByteArray("II*\0\x08\0\0\0\xff\xff", 10)},
        {"empty.tif", QByteArray()},
        {"text.jpg", QByteArray("not a picture at all")},
    };
    for (const auto& f : files) {
        const QString file = path(f.name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        TestPrompter().Clear();
        CQRVKOXGVImageView view;
        view.SetBackColor(0x00FFFFFF);
        view.SetFileName(CString::FromQString(file));
        show(view, 200, 200);
        const QImage image = shown(view);
        shown(view);
        const QStringList texts = TestPrompter().ShownTexts();
        ASSERT_EQ(texts.size(), 1) << f.name;
        EXPECT_TRUE(texts[0].endsWith("(" + file + ")")) << texts[0].toStdString();
        EXPECT_EQ(view.GetImageMaxPage(), 0) << f.name;
        EXPECT_EQ(MfQColorToColorRef(image.pixelColor(100, 100)), 0x00FFFFFFu) << f.name;
    }
    // A missing file too.
    TestPrompter().Clear();
    CQRVKOXGVImageView view;
    view.SetFileName(CString::FromQString(path("missing.tif")));
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1);
}

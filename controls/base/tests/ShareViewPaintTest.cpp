#include "controls/base/tests/TestItemView.h"

#include "platform/mfc/CDC.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A shown control whose client area is 150 x 120: three columns and three rows of 50 x 40 cells.
class PaintedView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.addItems(30);
        view.showWithClientSize(150, 120);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The paint of a new bitmap, after the sizing's paints.
        view.drawn.clear();
        view.mfDropOffscreen();
        paint();
    }
    void paint()
    {
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
    std::vector<double> drawnSorted()
    {
        std::vector<double> drawn = view.drawn;
        std::sort(drawn.begin(), drawn.end());
        return drawn;
    }
    // The colour of the off-screen bitmap in the middle of a client cell (column, row).
    COLORREF bitmapAt(int column, int row) const
    {
        return MfQColorToColorRef(view.mfGetOffscreen().pixelColor(column * 50 + 25, row * 40 + 20));
    }
    TestItemView view;
};

} // namespace

TEST_F(PaintedView, AOneRowScrollAsksOnlyForTheExposedRowAndKeepsTheRestFromTheBitmap)
{
    ASSERT_EQ(view.viewport()->size(), QSize(150, 120));
    EXPECT_EQ(drawnSorted(), (std::vector<double>{100, 101, 102, 103, 104, 105, 106, 107, 108}));

    view.drawn.clear();
    view.mfOnVScroll(SB_LINEDOWN, 0);
    paint();
    EXPECT_EQ(drawnSorted(), (std::vector<double>{109, 110, 111}));
    // The bitmap shows rows 1 to 3 now, as a full repaint would.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(bitmapAt(column, row), TestItemView::colourOf(103 + row * 3 + column))
                << column << "," << row;
        }
    }

    view.drawn.clear();
    view.mfRedrawItem(1, 107.0);
    paint();
    EXPECT_EQ(view.drawn, std::vector<double>{107});

    // Nothing dirty, nothing scrolled: a paint copies the bitmap and asks for nothing.
    view.drawn.clear();
    view.viewport()->repaint(QRect(0, 0, 10, 10));
    EXPECT_TRUE(view.drawn.empty());
}

TEST_F(PaintedView, TheScrollBarAndTheWheelScrollByCellsThroughTheModel)
{
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view.mfGetScrollPos(1), 40);
    EXPECT_EQ(bar->value(), 40);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view.mfGetScrollPos(1), 400 - 120);
    EXPECT_EQ(bar->value(), 280);

    QWheelEvent up(QPointF(10, 10), view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &up);
    // The wheel's line is posted, as a message to itself.
    EXPECT_EQ(view.mfGetScrollPos(1), 280);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.mfGetScrollPos(1), 240);
}

TEST_F(PaintedView, ClicksAndARubberBandSelectThroughTheWindowsEvents)
{
    view.showWithClientSize(175, 120);
    paint();
    QWidget* client = view.viewport();
    // The grid of three columns is centred: 12 pixels free at the left.
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, QPoint(12 + 75, 60));
    EXPECT_TRUE(view.mfIsSelected(1, 104.0));
    EXPECT_EQ(view.changes, 1);
    QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, QPoint(12 + 125, 20));
    EXPECT_EQ(view.mfGetSelectedCount(), 2);

    // From the free margin across the first column's cells of two rows.
    QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10), 500);
    ASSERT_TRUE(view.mfGetRubberBand().has_value());
    QTest::mouseMove(client, QPoint(40, 70));
    EXPECT_EQ(view.mfGetRubberBand(), CRect(5, 10, 40, 70));
    view.viewport()->repaint();
    QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, QPoint(40, 70));
    EXPECT_FALSE(view.mfGetRubberBand().has_value());
    EXPECT_TRUE(view.mfIsSelected(1, 100.0));
    EXPECT_TRUE(view.mfIsSelected(1, 103.0));
    EXPECT_EQ(view.mfGetSelectedCount(), 2);

    // A press on the margin without moving clears the selection.
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, QPoint(5, 100), 500);
    EXPECT_EQ(view.mfGetSelectedCount(), 0);
}

TEST_F(PaintedView, APressThatMovesFarEnoughBeginsTheHostsDrag)
{
    view.canCopy = true;
    QWidget* client = view.viewport();
    QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(view.mfIsPressPending());
    QTest::mouseMove(client, QPoint(22, 21));
    EXPECT_TRUE(view.drags.empty());
    QTest::mouseMove(client, QPoint(20 + QApplication::startDragDistance() + 2, 20));
    EXPECT_EQ(view.drags, std::vector<int32_t>{1});
    EXPECT_FALSE(view.mfIsPressPending());
    QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
}

TEST_F(PaintedView, TheToolTipNamesTheItemUnderTheMouse)
{
    QWidget* client = view.viewport();
    QTest::mouseMove(client, QPoint(75, 60));
    EXPECT_EQ(view.mfGetTipText(), "Item 104");
    EXPECT_EQ(view.mfGetTipRect(), CRect(50, 40, 100, 80));
    const int asked = view.nameQuestions;
    QTest::mouseMove(client, QPoint(76, 61));
    // The host is asked on every move over an item.
    EXPECT_EQ(view.nameQuestions, asked + 1);
    view.names = [](const VIEWITEM&) { return CString(); };
    QTest::mouseMove(client, QPoint(77, 62));
    EXPECT_EQ(view.mfGetTipText(), "");
}

// ---- printing ----------------------------------------------------------------------------------

namespace {

// A page of a printer: a painter on an image with the device size as the printer's.
struct FakePrinterPage
{
    explicit FakePrinterPage(CSize size)
        : image(size.ToQSize(), QImage::Format_RGB32), painter(&image),
          dc(&painter, true, CRect(0, 0, size.cx, size.cy))
    {
        image.fill(Qt::white);
    }
    QImage image;
    QPainter painter;
    CDC dc;
};

} // namespace

TEST(ShareViewPrinting, TenRowsAtFourPerPagePrintAsThreePagesTheLastWithRowsNineAndTen)
{
    TestItemView view(CSize(100, 50));
    view.addItems(10);
    view.showWithClientSize(100, 200);
    view.mfRecalcLayout();

    struct Case
    {
        CSize device;
        int rowsPerPage;
        int pages;
        std::vector<std::vector<double>> printed;
    };
    const Case cases[] = {
        // 10 device pixels per screen pixel: a row is 500 high, four on a 2000 page.
        {CSize(1000, 2000), 4, 3, {{100, 101, 102, 103}, {104, 105, 106, 107}, {108, 109}}},
        {CSize(1000, 5000), 10, 1, {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}}},
        // A row taller than the page shrinks to fill it: one row a page.
        {CSize(1000, 400), 1, 10, {{100}, {101}, {102}, {103}, {104}, {105}, {106}, {107}, {108}, {109}}},
    };
    for (const Case& c : cases) {
        FakePrinterPage probe(c.device);
        EXPECT_EQ(view.mfGetRowsPerPage(&probe.dc), c.rowsPerPage) << c.device.cy;
        ASSERT_EQ(view.mfGetPrintPageCount(&probe.dc), c.pages) << c.device.cy;
        for (int page = 1; page <= c.pages; ++page) {
            FakePrinterPage sheet(c.device);
            view.drawn.clear();
            view.mfPreparePrintDC(&sheet.dc, page);
            view.mfPrintPage(&sheet.dc, page);
            EXPECT_EQ(view.drawn, c.printed[static_cast<size_t>(page - 1)])
                << c.device.cy << " page " << page;
        }
    }
    // The last page of the first case: rows 9 and 10 fill its top half, the rest stays white.
    FakePrinterPage last(CSize(1000, 2000));
    view.mfPreparePrintDC(&last.dc, 3);
    view.mfPrintPage(&last.dc, 3);
    last.painter.end();
    EXPECT_EQ(MfQColorToColorRef(last.image.pixelColor(500, 250)), TestItemView::colourOf(108));
    EXPECT_EQ(MfQColorToColorRef(last.image.pixelColor(500, 750)), TestItemView::colourOf(109));
    EXPECT_EQ(last.image.pixelColor(500, 1500), QColor(Qt::white));
}

TEST(ShareViewPrinting, APdfPrinterGetsOnePagePerPrintPage)
{
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) {
        GTEST_SKIP() << "pdfinfo is not installed";
    }
    TestItemView view(CSize(100, 50));
    view.addItems(10);
    view.showWithClientSize(100, 200);
    view.mfRecalcLayout();

    QTemporaryDir dir;
    const QString file = dir.filePath("items.pdf");
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    CDC dc(&painter, true, CRect(0, 0, page.width(), page.height()));
    const int pages = view.mfGetPrintPageCount(&dc);
    for (int n = 1; n <= pages; ++n) {
        if (n > 1) {
            writer.newPage();
        }
        view.mfPreparePrintDC(&dc, n);
        view.mfPrintPage(&dc, n);
    }
    painter.end();

    QProcess info;
    info.start("pdfinfo", {file});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))))
        << out.toStdString();
    // A4 at 150 dpi: two rows of 620 device pixels a page, so five pages; the last holds row 10 at
    // its top and nothing below.
    EXPECT_EQ(pages, 5);
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
        return;
    }
    QProcess render;
    render.start("pdftoppm",
                 {"-r", "30", "-f", "5", "-l", "5", "-png", "-singlefile", file, dir.filePath("last")});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage last(dir.filePath("last.png"));
    ASSERT_FALSE(last.isNull());
    const QColor top = last.pixelColor(last.width() / 2, last.height() / 8);
    EXPECT_EQ(MfQColorToColorRef(top) & 0xF0F0F0, TestItemView::colourOf(108) & 0xF0F0F0);
    EXPECT_EQ(last.pixelColor(last.width() / 2, last.height() * 3 / 4), QColor(Qt::white));
}

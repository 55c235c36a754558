// The picture view on a real X server, as a user meets it: an A4 letter scanned at 300 dpi (one bit,
// G4), shown fitted to the window and at 100 %, with a line, a rectangle and a stamp drawn over it
// with the mouse and the rectangle selected with its handles; checked in the pixels the X server
// shows; then printed onto A4 upright and across, read back with pdftoppm. With QRVK_SHOT_DIR set,
// each state is also saved there as a PNG. And figures dragged with the mouse through the X
// server's drag and drop, within one control and into another.
#include "controls/QRVKOXGV/tests/PicturePrinting.h"
#include "controls/QRVKOXGV/tests/PictureViewFixture.h"

#include "addons/dragdrop/QRVKDDDataSource.h"
#include "figures/QRVKIDDrawRect.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/ColorRef.h"
#include "tests/support/DesktopScreen.h"

#include <QTimer>
#include <QWindow>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

namespace {

constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;
constexpr int kStampWidth = 420;
constexpr int kStampHeight = 120;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kBlue = 0x00FF0000;

// A letter as a scanner gives it: a heading, an address block, paragraphs and a table, in black on
// white, one bit per pixel, G4 at 300 dpi.
bool writeScannedLetter(const QString& path)
{
    QImage page(kA4Width, kA4Height, QImage::Format_RGB888);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setPen(Qt::black);
        QFont heading(QStringLiteral("DejaVu Sans"));
        heading.setPixelSize(90);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(250, 400, QStringLiteral("Invoice 2026-0412"));
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(42);
        painter.setFont(body);
        const char* address[] = {"Northfield Office Supplies", "14 Mill Lane", "Harrowgate HG2 7QL"};
        for (int i = 0; i < 3; ++i) {
            painter.drawText(250, 560 + 60 * i, QString::fromLatin1(address[i]));
        }
        const QString line = QStringLiteral(
            "We thank you for your order and invoice the following items, delivered on 3 December.");
        for (int i = 0; i < 14; ++i) {
            painter.drawText(250, 900 + 62 * i, line.left(40 + (i * 7) % 46));
        }
        painter.setPen(QPen(Qt::black, 4));
        for (int row = 0; row <= 8; ++row) {
            painter.drawLine(250, 1900 + 90 * row, 2230, 1900 + 90 * row);
        }
        for (const int x : {250, 1400, 1800, 2230}) {
            painter.drawLine(x, 1900, x, 1900 + 90 * 8);
        }
        for (int row = 0; row < 8; ++row) {
            painter.drawText(280, 1960 + 90 * row, QStringLiteral("Archive box, size %1").arg(row + 1));
            painter.drawText(1430, 1960 + 90 * row, QString::number(10 + row * 3));
            painter.drawText(1830, 1960 + 90 * row, QStringLiteral("%1.50").arg(4 + row));
        }
        painter.drawText(1830, 2800, QStringLiteral("Total 348.00"));
    }
    struct_LEAD_Bitmap bitmap;
    bitmap.image = page;
    bitmap.BitsPerPixel = 24;
    bitmap.XResolution = 300;
    bitmap.YResolution = 300;
    ImageKit::ChangeBits(bitmap, 1);
    return ImageKit::Save(path.toLocal8Bit().constData(), bitmap, FILE_TIF_G4, 0, 0) == 1;
}

// The stamp: a red "APPROVED" in a red frame on white (white is the stamp's transparent colour).
bool writeStamp(const QString& path)
{
    QImage stamp(kStampWidth, kStampHeight, QImage::Format_RGB888);
    stamp.fill(Qt::white);
    QPainter painter(&stamp);
    painter.setPen(QPen(QColor(200, 0, 0), 8));
    painter.drawRect(6, 6, kStampWidth - 12, kStampHeight - 12);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, kStampWidth, kStampHeight), Qt::AlignCenter, QStringLiteral("APPROVED"));
    painter.end();
    return MfWriteTestPng(path, stamp);
}

bool isRed(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

// A thin blue line rendered small is blue blended with the white paper.
bool isBluish(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < qBlue(c) - 50 && qGreen(c) < qBlue(c) - 50;
}

class PictureDesktopTest : public PictureViewTest
{
protected:
    void SetUp() override
    {
        PictureViewTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (xvfb-run)";
        ASSERT_TRUE(writeScannedLetter(path("letter.tif")));
        ASSERT_TRUE(writeStamp(path("stamp.png")));
    }
    // What the X server shows of the control's client area.
    QImage screen()
    {
        for (int i = 0; i < 5; ++i) {
            settle();
            QTest::qWait(20);
        }
        return MfScreenOf(view.viewport());
    }
    // Draws with the template from page point a to page point b, the way a user drags.
    void drawWith(QRVKIDDrawfigure& tool, CPoint a, CPoint b)
    {
        view.SetDrawTool(&tool);
        const CPoint from = client(view, a);
        const CPoint to = client(view, b);
        press(view, from);
        for (int step = 1; step <= 8; ++step) {
            move(view, CPoint(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8));
        }
        release(view, to);
    }
    // How many pixels of the 7 x 7 handle square round the client point are inverted: white turns
    // black and the blue frame yellow, so none keeps its blue.
    static int inverted(const QImage& shot, CPoint p)
    {
        int count = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                count += qBlue(shot.pixel(p.x + dx, p.y + dy)) < 80;
            }
        }
        return count;
    }
    // Whether some pixel within two of the client point passes the test.
    static bool near(const QImage& shot, CPoint p, bool (*test)(QRgb))
    {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint q(p.x + dx, p.y + dy);
                if (shot.rect().contains(q) && test(shot.pixel(q))) {
                    return true;
                }
            }
        }
        return false;
    }

    CQRVKOXGVImageView view;
};

} // namespace

TEST_F(PictureDesktopTest, AScannedLetterWithFiguresDrawnOverItAtFitToWindowAndAtFullSize)
{
    view.setWindowTitle(QStringLiteral("Picture view"));
    view.SetBackColor(0x00707070);
    view.SetFileName(CString::FromQString(path("letter.tif")));
    view.SetZoomFit(QRVKOXGV_FIT_PAGE);
    show(view, 620, 800);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    screen();
    const double fit = view.GetZoom();
    EXPECT_NEAR(fit, 800.0 / kA4Height, 0.001);

    // A red line under the heading, a blue frame round the total, the stamp beside it.
    std::unique_ptr<QRVKIDDrawfigure> pen(figure(QRVKID_KIND_LINE, CRect(0, 0, 1, 1), kRed, 12));
    drawWith(*pen, CPoint(250, 440), CPoint(1100, 440));
    QRVKIDDrawRect frame(0);
    frame.mfSetColor(kBlue);
    frame.mfSetLineWidth(3);
    drawWith(frame, CPoint(1780, 2720), CPoint(2300, 2860));
    const CRect box(0, 0, 10, 10);
    std::unique_ptr<QRVKIDDrawfigure> stamp(
        QRVKIDDrawfigure::MfCreateDrawTool(QRVKID_KIND_STAMP, &box, 0, 1, path("stamp.png").toUtf8().constData()));
    view.SetDrawTool(stamp.get());
    click(view, client(view, CPoint(1500, 3000)));
    ASSERT_EQ(view.mfGetFigures()->mfGetEntry(), 3);
    EXPECT_EQ(at(view, 0)->mfGetStartPoint().y, at(view, 0)->mfGetEndPoint().y) << "drawn along a row";

    // The rectangle selected with a click on its edge: eight handles.
    view.SetSelectTool(QRVKOXGV_TOOL_SELECT);
    const CRect drawn = at(view, 1)->mfGetRect();
    click(view, client(view, CPoint(drawn.right, (drawn.top + drawn.bottom) / 2)));
    ASSERT_EQ(selection(view), "010");

    const QImage fitted = screen();
    MfSaveShot(fitted, "picture-view-fit-to-window.png");
    // The page is centred on the back colour with its black frame; the text shows as grey strokes.
    const CPoint origin = view.mfGetImageOrigin();
    EXPECT_GT(origin.x, 20);
    EXPECT_EQ(MfQColorToColorRef(fitted.pixelColor(origin.x / 2, 400)), 0x00707070u);
    EXPECT_EQ(qRed(fitted.pixel(origin.x, 400)), 0) << "the frame";
    int inked = 0;
    for (int x = client(view, CPoint(250, 0)).x; x < client(view, CPoint(1100, 0)).x; ++x) {
        inked += qRed(fitted.pixel(x, client(view, CPoint(0, 370)).y)) < 200;
    }
    EXPECT_GT(inked, 20) << "the heading";
    EXPECT_TRUE(near(fitted, client(view, CPoint(700, 440)), isRed));
    EXPECT_TRUE(near(fitted, client(view, CPoint(2040, drawn.top)), isBlue));
    EXPECT_TRUE(near(fitted, client(view, CPoint(1500 + kStampWidth / 2, 3000 + 8)), isRed)) << "the stamp";
    // A handle inverts a 7 x 7 square round the rectangle's corner, over the page's white.
    EXPECT_EQ(inverted(fitted, client(view, CPoint(drawn.left, drawn.top))), 49) << "the top-left handle";
    const CPoint beside = client(view, CPoint(drawn.left, drawn.top));
    EXPECT_LT(inverted(fitted, CPoint(beside.x + 14, beside.y)), 10) << "the edge beside it";

    // At 100 %: the same figures where the page shows them, the selection still with its handles.
    view.SetZoomFit(QRVKOXGV_FIT_NONE);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
    screen();
    view.horizontalScrollBar()->setValue(1350);
    view.verticalScrollBar()->setValue(2450);
    const QImage full = screen();
    MfSaveShot(full, "picture-view-100-percent.png");
    EXPECT_EQ(view.mfGetImageOrigin(), CPoint(0, 0));
    EXPECT_TRUE(near(full, client(view, CPoint(drawn.left + 40, drawn.top)), isBlue));
    EXPECT_TRUE(near(full, client(view, CPoint(1500 + 8, 3000 + 60)), isRed)) << "the stamp's frame";
    EXPECT_TRUE(near(full, client(view, CPoint(1500 + 10, 3000 + 10)), isRed)) << "drawn at full size";
    EXPECT_FALSE(near(full, client(view, CPoint(1500 + 30, 3000 + 30)), isRed)) << "white is the stamp's clear";
    EXPECT_EQ(inverted(full, client(view, CPoint(drawn.left, (drawn.top + drawn.bottom) / 2))), 49)
        << "the left handle";
    // The whole control: the page with both scroll bars.
    MfSaveShot(MfScreenOf(&view), "picture-view-100-percent-window.png");
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());

    // Printed, the page fills the paper's width upright and is turned a quarter right across it; the
    // figures are printed where they lie on the page.
    const QRect line(250, 440, 850, 1);
    for (const Paper paper : {Paper::Portrait, Paper::Landscape}) {
        const bool across = paper == Paper::Landscape;
        const Printed p = printAndRender(view, path(across ? "across.pdf" : "upright.pdf"), paper, {1}, 60);
        ASSERT_FALSE(p.page.isNull());
        MfSaveShot(p.page, across ? "picture-view-printed-across.png" : "picture-view-printed-upright.png");
        const QRectF placed = placement(p.page, kA4Width, kA4Height);
        const auto onPaper = [&](QPoint page) {
            const double fx = across ? 1.0 - double(page.y()) / kA4Height : double(page.x()) / kA4Width;
            const double fy = across ? double(page.x()) / kA4Width : double(page.y()) / kA4Height;
            return CPoint(static_cast<int>(placed.left() + fx * placed.width()),
                          static_cast<int>(placed.top() + fy * placed.height()));
        };
        EXPECT_TRUE(near(p.page, onPaper(line.center()), isRed)) << (across ? "across" : "upright");
        EXPECT_TRUE(near(p.page, onPaper(QPoint(drawn.left + 100, drawn.top)), isBluish))
            << (across ? "across" : "upright");
        EXPECT_FALSE(near(p.page, onPaper(QPoint(drawn.left + 100, drawn.top + 60)), isBluish));
        EXPECT_TRUE(near(p.page, onPaper(QPoint(1500 + kStampWidth / 2, 3000 + 8)), isRed)) << "the stamp";
    }
    EXPECT_EQ(view.GetImagePage(), 1);
}

TEST_F(PictureDesktopTest, AMouseDragMovesWithinTheControlCopiesWithCtrlAndCopiesToAnotherControl)
{
    // Two windows side by side; the drag runs the platform's drag loop, which the moves and the
    // release below, sent to the window the mouse is over, carry to its end.
    CQRVKOXGVImageView& left = view;
    CQRVKOXGVImageView right;
    left.SetFileName(squarePage(400, 300, 24, "left.tif"));
    right.SetFileName(squarePage(400, 300, 24, "right.tif"));
    show(left, 400, 300);
    show(right, 400, 300);
    left.window()->move(0, 0);
    right.window()->move(600, 0);
    settle();
    const auto dragTo = [&](CQRVKOXGVImageView& target, CPoint to, Qt::KeyboardModifiers keys) {
        const QPoint from(100, 80); // on the frame's top edge
        QTimer::singleShot(50, [&target, to, keys] {
            QWindow* window = target.window()->windowHandle();
            const QPoint local = target.viewport()->mapTo(target.window(), QPoint(to.x, to.y));
            QTest::mouseMove(window, local - QPoint(5, 5));
            QTest::mouseMove(window, local);
            QTest::mouseRelease(window, Qt::LeftButton, keys, local);
        });
        press(left, CPoint(from.x(), from.y()), keys);
        move(left, CPoint(from.x() + 20, from.y() + 20), keys);
        settle();
    };
    const struct
    {
        const char* what;
        bool toRight;
        Qt::KeyboardModifiers keys;
        int leftCount;
        int rightCount;
    } cases[] = {
        {"move", false, Qt::NoModifier, 1, 0},
        {"copy with Ctrl", false, Qt::ControlModifier, 2, 0},
        {"to another control", true, Qt::NoModifier, 1, 1},
    };
    for (const auto& c : cases) {
        auto box = std::make_unique<MCObCollection>();
        auto frame = std::make_unique<QRVKIDDrawRect>(0);
        frame->mfSetRect(CRect(60, 80, 160, 140));
        frame->mfSetLineWidth(3);
        box->mfAdd(frame.release());
        left.SetDrawItems(box.get());
        right.SetDrawItems(std::make_unique<MCObCollection>().get());
        at(left, 0)->mfSetSelectcon(1);
        dragTo(c.toRight ? right : left, CPoint(250, 200), c.keys);
        ASSERT_EQ(left.mfGetFigures()->mfGetEntry(), c.leftCount) << c.what;
        ASSERT_EQ(right.mfGetFigures()->mfGetEntry(), c.rightCount) << c.what;
        // The figure lands where the mouse let it go: the press point moved by the drag.
        CQRVKOXGVImageView& target = c.toRight ? right : left;
        QRVKIDDrawfigure* landed = at(target, target.mfGetFigures()->mfGetEntry() - 1);
        const CRect expected = c.toRight ? CRect(250, 200, 350, 260) : CRect(60 + 150, 80 + 120, 160 + 150, 140 + 120);
        EXPECT_EQ(landed->mfGetRect(), expected) << c.what;
        if (c.leftCount == 2) {
            EXPECT_EQ(at(left, 0)->mfGetRect(), CRect(60, 80, 160, 140)) << "the original stays";
        }
        EXPECT_EQ(QRVKDDDataSource::mm_NowDragOwner, nullptr);
    }
}

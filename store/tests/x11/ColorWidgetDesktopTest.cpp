// The colour widgets on a real X server, as a user of the search dialog's marker rows meets them: a
// colour button enabled, pressed and disabled, and the palette opened below its drop-down button,
// chosen from with the mouse, and dismissed by a click into another window. Checked in the pixels
// the X server shows; with QRVK_SHOT_DIR set, each state is also saved there as a PNG.
#include "platform/mfc/ColorRef.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDIColorButton.h"
#include "store/QRVKDIColorPalette.h"
#include "tests/support/DesktopScreen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr UINT kPaletteMessage = WM_APP + 41;
constexpr COLORREF kRed = RGB(255, 0, 0);

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}

QImage screenOf(QWidget* widget)
{
    settle();
    return MfScreenOf(widget);
}

// How many pixels of the image have the colour.
int pixelsOf(const QImage& image, const QColor& color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) == color;
        }
    }
    return n;
}

// One marker row: a colour button and the drop-down button that opens the palette below it; a
// choice sets the button's colour through the palette's table, as the dialog does.
class MarkerRow : public QWidget
{
public:
    MarkerRow()
    {
        auto* layout = new QHBoxLayout(this);
        color = new QRVKDIColorButton(255, 0, 0);
        color->setFixedSize(40, 24);
        color->setFocusPolicy(Qt::NoFocus);
        disabled = new QRVKDIColorButton(255, 0, 0);
        disabled->setFixedSize(40, 24);
        disabled->setEnabled(false);
        dropDown = new QToolButton;
        dropDown->setArrowType(Qt::DownArrow);
        dropDown->setFixedSize(16, 24);
        layout->addWidget(color);
        layout->addWidget(dropDown);
        layout->addWidget(disabled);
        QObject::connect(dropDown, &QToolButton::clicked, this, [this] {
            const QPoint below = dropDown->geometry().bottomLeft() + QPoint(0, 1);
            palette = new QRVKDIColorPalette(this, below.x(), below.y(), kPaletteMessage);
            palette->mfPaletCreate();
        });
    }

    QRVKDIColorButton* color;
    QRVKDIColorButton* disabled;
    QToolButton* dropDown;
    QPointer<QRVKDIColorPalette> palette;
    std::vector<std::pair<UINT, int32_t>> notices;

protected:
    bool event(QEvent* e) override
    {
        if (const auto* notice = PostedMessage<QRVKDIColorPaletteNotice>::From(e, kPaletteMessage)) {
            notices.emplace_back(notice->wParam, notice->lParam);
            if (notice->lParam == 1) {
                color->mfSetColor(QRVKDIColorPalette::MfGetPaletteColor(static_cast<int>(notice->wParam)));
            }
            return true;
        }
        return QWidget::event(e);
    }
};

class ColorWidgetDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_row.move(60, 60);
        ASSERT_TRUE(MfShowActive(m_row));
        settle();
    }

    QRVKDIColorPalette* OpenPalette()
    {
        QTest::mouseClick(m_row.dropDown, Qt::LeftButton);
        settle();
        EXPECT_FALSE(m_row.palette.isNull());
        if (m_row.palette) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_row.palette));
            settle();
        }
        return m_row.palette;
    }

    MarkerRow m_row;
};

TEST_F(ColorWidgetDesktop, AnEnabledButtonIsItsColourAllOverPressedOrNotADisabledOneTheButtonFace)
{
    const QColor red = MfColorRefToQColor(kRed);
    const QColor face = m_row.disabled->palette().color(QPalette::Active, QPalette::Button);
    ASSERT_NE(face, red);

    const QImage enabled = screenOf(m_row.color);
    MfSaveShot(enabled, "color-button-enabled.png");
    EXPECT_EQ(pixelsOf(enabled, red), 40 * 24);

    QTest::mousePress(m_row.color, Qt::LeftButton);
    const QImage pressed = screenOf(m_row.color);
    QTest::mouseRelease(m_row.color, Qt::LeftButton);
    MfSaveShot(pressed, "color-button-pressed.png");
    EXPECT_EQ(pixelsOf(pressed, red), 40 * 24);

    const QImage disabled = screenOf(m_row.disabled);
    MfSaveShot(disabled, "color-button-disabled.png");
    EXPECT_EQ(pixelsOf(disabled, face), 40 * 24);
    EXPECT_EQ(pixelsOf(disabled, red), 0);
}

TEST_F(ColorWidgetDesktop, APaletteBelowTheDropDownSetsTheChosenColour)
{
    QRVKDIColorPalette* palette = OpenPalette();
    ASSERT_NE(palette, nullptr);
    const QPoint dropDownBottom = m_row.dropDown->mapToGlobal(QPoint(0, m_row.dropDown->height()));
    EXPECT_EQ(palette->geometry().topLeft(), dropDownBottom);
    const QImage shown = screenOf(palette);
    MfSaveShot(shown, "color-palette.png");
    EXPECT_EQ(MfQColorToColorRef(shown.pixelColor(1 + 24, 1 + 41)), QRVKDIColorPalette::MfGetPaletteColor(6));

    // Second column, third row: purple.
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(1 + 24, 1 + 41));
    settle();
    const std::vector<std::pair<UINT, int32_t>> chosen = {{6, 1}, {0, 0}};
    EXPECT_EQ(m_row.notices, chosen);
    EXPECT_TRUE(m_row.palette.isNull());
    const QImage button = screenOf(m_row.color);
    MfSaveShot(button, "color-button-purple.png");
    EXPECT_EQ(pixelsOf(button, MfColorRefToQColor(0x800080)), 40 * 24);
}

TEST_F(ColorWidgetDesktop, AClickIntoAnotherWindowClosesThePaletteAndKeepsTheColour)
{
    QWidget other;
    other.resize(120, 80);
    other.move(400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    m_row.activateWindow();
    settle();

    QRVKDIColorPalette* palette = OpenPalette();
    ASSERT_NE(palette, nullptr);
    // The palette holds the pointer grab, so the X server hands it the click on the other window,
    // at that window's place.
    const QPoint onOther = palette->mapFromGlobal(other.mapToGlobal(QPoint(60, 40)));
    ASSERT_FALSE(palette->rect().contains(onOther));
    QTest::mouseClick(palette, Qt::LeftButton, {}, onOther);
    settle();
    const std::vector<std::pair<UINT, int32_t>> closed = {{0, 0}};
    EXPECT_EQ(m_row.notices, closed);
    EXPECT_TRUE(m_row.palette.isNull());
    EXPECT_EQ(m_row.color->mfGetColor(), kRed);
}

} // namespace

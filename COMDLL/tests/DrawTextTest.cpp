#include "COMDLL/MCString.h"
#include "platform/mfc/CDC.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The bounding box of every non-white pixel of a 120 x 120 canvas drawn on in a 20-pixel font;
// an empty rectangle when nothing was drawn.
CRect ink(const std::function<void(CDC&)>& draw)
{
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    {
        CDC dc(&painter, false, CRect(0, 0, 120, 120));
        draw(dc);
    }
    painter.end();
    CRect box(1000, 1000, -1000, -1000);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) {
                box = CRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                            std::max(box.bottom, y + 1));
            }
        }
    }
    return box.IsRectEmpty() ? CRect() : box;
}

bool inside(const CRect& inner, const CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

TEST(DrawText, StaysInsideTheRectangleWhoseRightAndBottomAreExclusive)
{
    const CRect target(10, 10, 30, 30);
    const CRect drawn =
        ink([&](CDC& dc) { MCString("WWWWWW").mfDrawText(&dc, target, DT_LEFT | DT_SINGLELINE, false); });
    ASSERT_FALSE(drawn.IsRectEmpty());
    EXPECT_TRUE(inside(drawn, target))
        << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
    EXPECT_EQ(drawn.right, 30) << "clipped text reaches the last column inside, not the edge";

    const CRect unclipped = ink([&](CDC& dc) {
        MCString("WWWWWW").mfDrawText(&dc, target, DT_LEFT | DT_SINGLELINE | DT_NOCLIP, false);
    });
    EXPECT_GT(unclipped.right, 30);

    const CRect right = ink([&](CDC& dc) {
        MCString("i").mfDrawText(&dc, CRect(10, 10, 110, 40), DT_RIGHT | DT_SINGLELINE | DT_VCENTER, false);
    });
    EXPECT_GT(right.left, 90);
    EXPECT_LE(right.right, 110);
}

TEST(DrawText, VerticalTextStandsOneCharacterUnderTheOther)
{
    const MCString text("日本語");
    const CRect drawn = ink([&](CDC& dc) { text.mfDrawText(&dc, CRect(10, 0, 60, 120), DT_CENTER, true); });
    ASSERT_FALSE(drawn.IsRectEmpty());
    EXPECT_GT(drawn.Height(), 2 * drawn.Width());

    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    painter.setFont(font);
    CDC dc(&painter, false, CRect(0, 0, 10, 10));
    // DejaVu Sans at 20 pixels: lines 24 pixels high, "Wi li" 42 wide. A vertical text is one line
    // per character, each as wide as the measuring character "あ" (whose width depends on the
    // Japanese font installed), whatever the characters are.
    const int hiragana = MCString("あ").mfGetDrawSize(&dc, false).cx;
    ASSERT_GT(hiragana, 0);
    const struct
    {
        const char* text;
        bool vertical;
        CSize size;
    } cases[] = {
        {"Wi li", false, CSize(42, 24)},
        {"日本語", true, CSize(hiragana, 72)},
        {"W", true, CSize(hiragana, 24)},
        {"WWWW", true, CSize(hiragana, 96)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MCString(c.text).mfGetDrawSize(&dc, c.vertical), c.size) << c.text;
    }
}

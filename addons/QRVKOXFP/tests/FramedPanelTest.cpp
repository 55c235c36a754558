// The framed panel as the property dialogs use it: made by class id, its texts and frame set by name,
// dispatch id or call.
#include "addons/QRVKOXFP/IQRVKOXFP.h"
#include "platform/com/ComControls.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Whether the image has a pixel other than white inside the rectangle.
bool inked(const QImage& image, const QRect& area)
{
    // QRect's bottom and right are the last pixels inside it, so the loops include them and a 1 x
    // 1 area tests exactly one pixel.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) != Qt::white) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Writes each line by a different route, by id, by name and by direct call, and reads them back by
// id or call to show that all routes reach the same texts.
TEST(FramedPanelTest, ShowsItsThreeTextsAndRefusesOtherLines)
{
    TempProgramTree tree;
    MfInstallPlugin(tree, "QRVKOXFP.so");
    QWidget host;
    IQRVKOXFP* panel = MfCreateControl<IQRVKOXFP>(PROGID_QRVKOXFP, &host);
    panel->GetWidget()->resize(240, 90);

    std::vector<Variant> value{Variant::FromBstr("invoice 7.pdf")};
    panel->Invoke(DISPID_QRVKOXFP_Text1, DISPATCH_PROPERTYPUT, value);
    value = {Variant::FromBstr("12/16/26")};
    // The property is registered as Text2, so this lookup also covers names in another case.
    panel->Invoke(panel->GetIDOfName("TEXT2"), DISPATCH_PROPERTYPUT, value);
    panel->SetText(3, "1,234");
    std::vector<Variant> none;
    EXPECT_EQ(panel->Invoke(DISPID_QRVKOXFP_Text1, DISPATCH_PROPERTYGET, none).bstrVal(),
              CString("invoice 7.pdf"));
    EXPECT_EQ(panel->GetText(2), CString("12/16/26"));
    EXPECT_EQ(panel->Invoke(DISPID_QRVKOXFP_Text3, DISPATCH_PROPERTYGET, none).bstrVal(), CString("1,234"));
    EXPECT_THROW(panel->SetText(4, "x"), CInvalidArgException);
    EXPECT_EQ(panel->GetFrameWidth(), 10000);

    // Each line is drawn on its own row.
    const QImage shown = panel->GetWidget()->grab().toImage();
    // The 3 is half of kTextMargin and the 6 below is kTextMargin itself; both must follow the
    // panel's layout if it changes.
    const int row = panel->GetWidget()->fontMetrics().height() + 3;
    for (int line = 0; line < 3; ++line) {
        // Starting 6 pixels in and ending at x 205 keeps the frame's left, top and right lines out
        // of the area, so only text can count as ink.
        EXPECT_TRUE(inked(shown, QRect(6, 6 + line * row, 200, row - 3))) << "line " << line + 1;
    }
    // The second row must turn blank, which also shows that the third line does not move up into
    // it.
    panel->SetText(2, "");
    EXPECT_FALSE(inked(panel->GetWidget()->grab().toImage(), QRect(6, 6 + row, 200, row - 3)));
}

TEST(FramedPanelTest, TheFrameEndsAtItsLargestSizeOrAtThePanelsEdge)
{
    TempProgramTree tree;
    MfInstallPlugin(tree, "QRVKOXFP.so");
    QWidget host;
    IQRVKOXFP* panel = MfCreateControl<IQRVKOXFP>(CLSID_QRVKOXFP, &host);
    panel->GetWidget()->resize(100, 80);
    // With the default size the frame's right line lies on the panel's last column, x 99.
    EXPECT_TRUE(inked(panel->GetWidget()->grab().toImage(), QRect(99, 40, 1, 1)));
    std::vector<Variant> value{Variant::FromI4(50)};
    panel->Invoke(DISPID_QRVKOXFP_FrameWidth, DISPATCH_PROPERTYPUT, value);
    // A frame of 50 x 30 has its right line at x 49 and its bottom line at y 29.
    panel->SetFrameHeight(30);
    const QImage shown = panel->GetWidget()->grab().toImage();
    EXPECT_TRUE(inked(shown, QRect(49, 10, 1, 1)));
    EXPECT_TRUE(inked(shown, QRect(20, 29, 1, 1)));
    // The panel's own edges must be blank again: the frame has shrunk, not gained a second
    // outline.
    EXPECT_FALSE(inked(shown, QRect(99, 40, 1, 1)));
    EXPECT_FALSE(inked(shown, QRect(20, 79, 1, 1)));
}

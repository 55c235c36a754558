// The sizing bar as the property dialogs use it: made by class id, given its two windows, dragged.
#include "addons/QRVKOXRF/IQRVKOXRF.h"
#include "platform/com/ComControls.h"
#include "platform/com/Variant.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/MouseDrag.h"
#include "tests/support/TempProgramTree.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

class MoveCounter : public IQRVKOXRFEvents
{
public:
    void OnMove() override { ++moves; }
    int moves = 0;
};

// A 200 x 300 parent: the upper window from 10 to 100, the 4-pixel bar, the lower window from 104 to
// 290.
class SizingBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MfInstallPlugin(m_tree, "QRVKOXRF.so");
        m_parent.resize(200, 300);
        m_upper = new QWidget(&m_parent);
        m_lower = new QWidget(&m_parent);
        m_bar = MfCreateControl<IQRVKOXRF>(CLSID_QRVKOXRF, &m_parent);
        place();
        m_bar->SetUpperWindow(MfGetWindowHandle(m_upper));
        m_bar->SetLowerWindow(MfGetWindowHandle(m_lower));
        m_bar->SetEventSink(&m_events);
    }

    void place()
    {
        m_upper->setGeometry(0, 10, 200, 90);
        m_lower->setGeometry(0, 104, 200, 186);
        m_bar->GetWidget()->setGeometry(0, 100, 200, 4);
    }

    // Presses at the bar's middle, moves by dy with the button held, and releases.
    void drag(int dy) { MfDragMouse(m_bar->GetWidget(), QPointF(50, 2), QPointF(50, 2 + dy)); }

    TempProgramTree m_tree;
    QWidget m_parent;
    QWidget* m_upper = nullptr;
    QWidget* m_lower = nullptr;
    IQRVKOXRF* m_bar = nullptr;
    MoveCounter m_events;
};

} // namespace

TEST_F(SizingBarTest, DraggingSizesBothWindowsToTheBarAndReportsTheMove)
{
    struct Case
    {
        int dy;
        int minSpace;
        int barTop;
    };
    // Down, up, and beyond either window's least height (or the window itself).
    const Case cases[] = {{40, 0, 140},  {-30, 0, 70},   {-500, 0, 10},
                          {500, 0, 286}, {-500, 25, 35}, {500, 25, 261}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy << " least " << c.minSpace);
        place();
        m_bar->SetMinSpace(c.minSpace);
        drag(c.dy);
        const QRect bar = m_bar->GetWidget()->geometry();
        EXPECT_EQ(bar.top(), c.barTop);
        EXPECT_EQ(bar.height(), 4);
        EXPECT_EQ(m_upper->geometry().top(), 10);
        EXPECT_EQ(m_upper->geometry().bottom() + 1, bar.top());
        EXPECT_EQ(m_lower->geometry().top(), bar.bottom() + 1);
        EXPECT_EQ(m_lower->geometry().bottom(), 289) << "the lower window keeps its bottom";
        EXPECT_EQ(m_events.moves, 1);
        m_events.moves = 0;
    }
}

TEST_F(SizingBarTest, ABarThatCannotMoveReportsNothing)
{
    // Disabled (the viewer's picture dialog), or squeezed between windows at their least height.
    m_bar->GetWidget()->setEnabled(false);
    drag(40);
    EXPECT_EQ(m_bar->GetWidget()->y(), 100);
    EXPECT_EQ(m_upper->height(), 90);
    EXPECT_EQ(m_events.moves, 0);

    m_bar->GetWidget()->setEnabled(true);
    m_bar->SetMinSpace(150);
    drag(40);
    EXPECT_EQ(m_bar->GetWidget()->y(), 100);
    EXPECT_EQ(m_lower->height(), 186);
    EXPECT_EQ(m_events.moves, 0);
}

TEST_F(SizingBarTest, WindowsGivenByDispatchIdAndGoneWindowsAreLeftAlone)
{
    m_bar->SetUpperWindow(0);
    m_bar->SetLowerWindow(0);
    std::vector<Variant> none;
    std::vector<Variant> value{Variant::FromI4(int32_t(MfGetWindowHandle(m_upper)))};
    m_bar->Invoke(DISPID_QRVKOXRF_UpperWindow, DISPATCH_PROPERTYPUT, value);
    EXPECT_EQ(m_bar->GetUpperWindow(), MfGetWindowHandle(m_upper));
    EXPECT_EQ(m_bar->Invoke(m_bar->GetIDOfName("lowerwindow"), DISPATCH_PROPERTYGET, none).lVal(), 0);
    value = {Variant::FromI4(12)};
    m_bar->Invoke(DISPID_QRVKOXRF_MinSpace, DISPATCH_PROPERTYPUT, value);
    EXPECT_EQ(m_bar->GetMinSpace(), 12);

    // Without a lower window the bar stays inside its parent; a window that has gone is not touched.
    drag(500);
    EXPECT_EQ(m_bar->GetWidget()->geometry().bottom(), 299);
    EXPECT_EQ(m_lower->geometry(), QRect(0, 104, 200, 186));
    delete m_upper;
    drag(-500);
    EXPECT_EQ(m_bar->GetWidget()->y(), 0);
    EXPECT_EQ(m_events.moves, 2);
}

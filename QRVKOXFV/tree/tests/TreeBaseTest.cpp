// The generic tree control: the notifications' clicked flag, keys during a label edit, the right
// button, and what a drag over the tree answers.
#include "QRVKOXFV/tree/QRVKTVTreeBase.h"

#include "platform/mfc/COleDataObject.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// A tree of three named items without folders; it accepts every drop and counts its key events.
class PlainTree : public QRVKTVTreeBase
{
public:
    // The texts go into the map, not into the items: each item is inserted with a null text, and
    // the tree asks mfOnGetDispInfo for it when it needs one. The names must therefore be in the
    // map before the window is shown and painted.
    PlainTree()
    {
        resize(300, 300);
        for (const char* name : {"one", "two", "three"}) {
            items.push_back(mfItems().mfInsertItem(nullptr, TVI_LAST, nullptr, 0, 0, false, false));
            names[items.back()] = name;
        }
        // Row rectangles are known only once the view is laid out, so the window is shown and its
        // pending events run before a test asks centre() for a mouse position.
        show();
        QApplication::processEvents();
    }
    // Answers through the pointer in the notification. An item without a name gets an empty text,
    // because the map's operator[] adds the missing entry; the unnamed rows of the drag test rely
    // on this.
    int mfOnGetDispInfo(QRVKTVNotify& n) override
    {
        *n.text = names[n.item];
        return 0;
    }
    // Leaves the effect as it came in, so the effects the tests see are those the base class
    // worked out from the keys.
    bool mfCanDrop(HTREEITEM, COleDataObject*, uint32_t, int32_t*) override { return true; }
    void mfFireKeyDown(int16_t& key, int16_t) override { keys.push_back(key); }
    void mfOnContextMenu(CPoint screen) override { menus.push_back(screen); }
    // Notes the effect before the base class handles the drop, so a test sees the value as it
    // arrived while the drop still takes its normal course.
    bool mfOnDrop(COleDataObject* data, int32_t effect, CPoint point) override
    {
        drops.push_back(effect);
        return QRVKTVTreeBase::mfOnDrop(data, effect, point);
    }
    // Qt delivers drag moves only during a drag of the window system: the tests call the handler.
    using QRVKTVTreeBase::dragMoveEvent;
    using QRVKTVTreeBase::dropEvent;
    std::vector<int32_t> drops;

    std::vector<HTREEITEM> items;
    std::map<HTREEITEM, CString> names;
    std::vector<int16_t> keys;
    std::vector<CPoint> menus;
};

// Row counts in the order of insertion from 0. The point is in viewport coordinates, which is what
// the mouse and drag events sent to the viewport expect.
QPoint centre(PlainTree& tree, int row)
{
    return tree.visualRect(tree.mfItems().mfIndexOf(tree.items[static_cast<size_t>(row)])).center();
}

} // namespace

// Each case first raises the flag with a Click and then sends one other notification, so a 0 can
// only come from that second one. For example, Click gives 1 and ItemExpanding takes it to 0,
// while SelChanged after a Click leaves it at 1.
TEST(TreeBase, ClickedFlagFollowsTheNotifications)
{
    PlainTree tree;
    struct Case
    {
        QRVKTVCode after;
        int flag;
    };
    const std::vector<Case> cases = {
        {QRVKTVCode::ItemExpanding, 0}, {QRVKTVCode::GetDispInfo, 0},    {QRVKTVCode::DblClk, 0},
        {QRVKTVCode::KeyDown, 0},       {QRVKTVCode::DeleteItem, 0},     {QRVKTVCode::SelChanged, 1},
        {QRVKTVCode::SelChanging, 1},   {QRVKTVCode::BeginLabelEdit, 1}, {QRVKTVCode::EndLabelEdit, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.after));
        QRVKTVNotify click{QRVKTVCode::Click, tree.items[0]};
        tree.mfNotify(click);
        ASSERT_EQ(tree.mfGetClickedFlag(), 1);
        QRVKTVNotify next{c.after, tree.items[1]};
        CString text;
        // The GetDispInfo case reaches mfOnGetDispInfo, which writes through this pointer, so it
        // must point at a real string.
        next.text = &text;
        tree.mfNotify(next);
        EXPECT_EQ(tree.mfGetClickedFlag(), c.flag);
    }
    // A real click on an item sets it too.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(tree, 2));
    EXPECT_EQ(tree.mfGetClickedFlag(), 1);
}

TEST(TreeBase, ArrowKeysMoveTheCaretExceptDuringAnEdit)
{
    PlainTree tree;
    tree.setFocus();
    tree.mfSelectCaret(tree.items[0]);
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.mfGetCaret(), tree.items[1]);
    EXPECT_EQ(tree.keys, std::vector<int16_t>{VK_DOWN});

    ASSERT_TRUE(tree.mfEditLabel(tree.items[1]));
    QLineEdit* editor = tree.mfGetEditControl();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(tree.mfIsEditing());
    EXPECT_EQ(editor->text(), "two");
    // The keys then work on "two" from a known place: Right moves the cursor from 0 to 1, Down
    // changes nothing in a single-line box, and Delete removes the "w", which leaves "to".
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(tree.mfGetCaret(), tree.items[1]) << "the caret stays while the edit box has the keys";
    EXPECT_EQ(editor->text(), "to");
    // The one entry is the Down key sent before the edit. The three keys typed into the edit box
    // add none.
    EXPECT_EQ(tree.keys.size(), 1u);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(tree.mfIsEditing());
}

// A press moves the caret to the row under the mouse and keeps the former caret for
// mfGetCaretAtRightClick. The menu is looked for only after the release, and its point must be in
// screen coordinates, not in those of the viewport.
TEST(TreeBase, RightClickMovesTheCaretAndRemembersTheOldOne)
{
    PlainTree tree;
    tree.mfSelectCaret(tree.items[0]);
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, centre(tree, 2));
    EXPECT_EQ(tree.mfGetCaret(), tree.items[2]);
    EXPECT_EQ(tree.mfGetCaretAtRightClick(), tree.items[0]);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, centre(tree, 2));
    ASSERT_EQ(tree.menus.size(), 1u);
    const QPoint screen = tree.viewport()->mapToGlobal(centre(tree, 2));
    EXPECT_EQ(tree.menus[0].x, screen.x());
    EXPECT_EQ(tree.menus[0].y, screen.y());

    // On empty space the caret stays.
    const QPoint empty(10, tree.viewport()->height() - 5);
    // A press on no item still renews the remembered caret: it was the first item after the press
    // above and becomes the third, which is the caret now.
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, empty);
    EXPECT_EQ(tree.mfGetCaret(), tree.items[2]);
    EXPECT_EQ(tree.mfGetCaretAtRightClick(), tree.items[2]);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, empty);
}

TEST(TreeBase, DragEffectsFollowTheKeysAndEmptySpaceClearsTheHighlight)
{
    PlainTree tree;
    QMimeData mime;
    mime.setText("x");
    struct Case
    {
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
    };
    const std::vector<Case> cases = {
        {Qt::NoModifier, Qt::MoveAction},
        {Qt::ShiftModifier, Qt::MoveAction},
        {Qt::ControlModifier, Qt::CopyAction},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
    };
    for (const Case& c : cases) {
        // All three actions are allowed here, so the answer depends on the keys alone: none or
        // Shift moves, Ctrl copies, and both together link.
        QDragMoveEvent move(centre(tree, 1), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                            Qt::LeftButton, c.keys);
        tree.dragMoveEvent(&move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), c.action) << c.keys;
    }
    // Set by hand, so that the null highlight below can only be the work of the move over empty
    // space.
    tree.mfSetDropHighlight(tree.items[1]);
    QDragMoveEvent empty(QPoint(10, tree.viewport()->height() - 5), Qt::CopyAction | Qt::MoveAction, &mime,
                         Qt::LeftButton, Qt::NoModifier);
    tree.dragMoveEvent(&empty);
    EXPECT_FALSE(empty.isAccepted());
    EXPECT_EQ(tree.mfGetDropHighlight(), nullptr);

    // A drag held at the top edge scrolls one line per call.
    for (int i = 0; i < 40; ++i) {
        // With 40 more rows the content is taller than the 300 pixel window. Without them the
        // scroll bar would have no range and could not be set to 10.
        tree.mfItems().mfInsertItem(nullptr, TVI_LAST, nullptr, 0, 0, false, false);
    }
    QApplication::processEvents();
    tree.verticalScrollBar()->setValue(10);
    COleDataObject data;
    data.Attach(&mime);
    // One pixel below the top edge scrolls up, from 10 to 9. The call further down, one pixel
    // above the bottom edge, brings it back to 10.
    EXPECT_EQ(tree.mfOnDragScroll(0, CPoint(20, 1)), 0);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 9);
    tree.mfOnDragScroll(0, CPoint(20, tree.viewport()->height() - 1));
    EXPECT_EQ(tree.verticalScrollBar()->value(), 10);
}

// The order matters: the drag move must come before the drop, since the drop takes over the effect
// the tree answered there and not the action the drop event proposes.
TEST(TreeBase, ADropTakesTheEffectTheLastDragOverAnswered)
{
    PlainTree tree;
    QMimeData mime;
    mime.setText("x");
    // A drop event proposes what the source prefers (copy, when it allows copy and move) whatever
    // the drag over answered; the drop is the drag over's.
    const struct
    {
        Qt::KeyboardModifiers keys;
        int32_t effect;
    } cases[] = {
        {Qt::NoModifier, DROPEFFECT_MOVE},
        {Qt::ShiftModifier, DROPEFFECT_MOVE},
        {Qt::ControlModifier, DROPEFFECT_COPY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keys));
        // The list is emptied for each case, so that its size of 1 below stands for this drop
        // alone.
        tree.drops.clear();
        QDragMoveEvent move(centre(tree, 1), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, c.keys);
        tree.dragMoveEvent(&move);
        QDropEvent drop(QPointF(centre(tree, 1)), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        c.keys);
        // Checks the premise of the test. With no keys the event proposes a copy although the drag
        // over answered a move, so that case can pass only if the tree overrides the proposal.
        ASSERT_EQ(drop.dropAction(), c.keys & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction);
        tree.dropEvent(&drop);
        ASSERT_EQ(tree.drops.size(), 1u);
        // Just the copy, move and link bits are compared; another bit in the effect, such as the
        // scroll one, does not count.
        EXPECT_EQ(tree.drops[0] & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK), c.effect);
        // The tree must also write the effect back into the event, because the source learns from
        // the event's action whether its data was moved or copied.
        EXPECT_EQ(drop.dropAction(), c.effect == DROPEFFECT_MOVE ? Qt::MoveAction : Qt::CopyAction);
    }
}

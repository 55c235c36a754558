/*
 * Drives a shown item view through drags, drops and label edits, and checks what the host is told
 * and what is drawn. The fixture puts 30 items into a 150 x 120 client, so three columns and three
 * rows of 50 x 40 cells show, and the item under a point can be worked out. The drop tests let
 * pasteAnswer play the host, feed drag moves and read back the effect, highlight, outline or
 * scroll position. The edit tests open an editor, type into it, end it by key or focus change, and
 * compare the recorded end calls, renames and messages.
 */
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "controls/base/CQRVKOXLabelEdit.h"
#include "controls/base/tests/TestItemView.h"
#include "platform/mfc/CException.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

ScriptedPrompter& TestPrompter();

namespace {

class ShownView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        view.addItems(30);
        view.showWithClientSize(150, 120);
        ASSERT_EQ(view.viewport()->size(), QSize(150, 120));
        // Keyboard focus needs an active window; without the wait the editor might get none, and
        // ending it by a focus loss could not be tested.
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
    // The drag owner is static and the outline test points it at this view; left set, it would
    // dangle into the next test.
    void TearDown() override { QRVKDDDataSource::mm_NowDragOwner = nullptr; }
    TestItemView view;
};

} // namespace

// ---- drop target -------------------------------------------------------------------------------

TEST_F(ShownView, TheHostsAnswerDecidesTheEffectAndTheHighlight)
{
    // The return value of answer accepts or refuses, and the reference carries the effect in and
    // out. A refusal wins over an effect it wrote, and an acceptance with effect 0 shows no
    // highlight either. An acceptance that leaves the effect alone returns the preset key state,
    // MK_LBUTTON | MK_CONTROL, which is 1 + 8 = 9.
    struct Case
    {
        const char* what;
        std::function<bool(int32_t&)> answer;
        int32_t effect;
        bool highlighted;
    };
    const Case cases[] = {
        {"refused", [](int32_t&) { return false; }, 0, false},
        {"refused with an effect",
         [](int32_t& e) {
             e = 1;
             return false;
         },
         0, false},
        {"accepted, effect untouched", [](int32_t&) { return true; }, MK_LBUTTON | MK_CONTROL, true},
        {"accepted with no effect",
         [](int32_t& e) {
             e = 0;
             return true;
         },
         0, false},
        {"accepted as a move",
         [](int32_t& e) {
             e = 2;
             return true;
         },
         2, true},
    };
    QMimeData data;
    for (const Case& c : cases) {
        // An earlier accepted point leaves its highlight, which the answer now decides about.
        view.pasteAnswer = [](int32_t& e) {
            e = 1;
            return true;
        };
        ASSERT_EQ(view.OnDragOver(&data, MK_LBUTTON, CPoint(75, 60)), 1);
        view.pasteQuestions.clear();
        view.pasteAnswer = c.answer;
        EXPECT_EQ(view.OnDragOver(&data, MK_LBUTTON | MK_CONTROL, CPoint(75, 100)), c.effect) << c.what;
        // The host is asked with the effect preset to the key state.
        EXPECT_EQ(view.pasteQuestions, std::vector<int32_t>{MK_LBUTTON | MK_CONTROL}) << c.what;
        EXPECT_EQ(!view.mfGetDropItem().IsNone(), c.highlighted) << c.what;
        if (c.highlighted) {
            // Point (75, 100) lies in column 75 / 50 = 1 and row 100 / 40 = 2, index 2 * 3 + 1 =
            // 7, hence id 107. A highlight left on item 104 by the earlier move would fail here.
            EXPECT_TRUE(view.mfGetDropItem().SameIdentity(1, 107.0)) << c.what;
        }
    }
    view.OnDragLeave();
    EXPECT_TRUE(view.mfGetDropItem().IsNone());
    EXPECT_TRUE(view.OnDrop(&data, 1, CPoint(75, 60)));
    EXPECT_EQ(view.drops, std::vector<int32_t>{1});
}

TEST_F(ShownView, TheDropHighlightIsPaintedOnTheScreenOnlyNeverIntoTheBitmap)
{
    view.pasteAnswer = [](int32_t& e) {
        e = 1;
        return true;
    };
    QMimeData data;
    view.OnDragOver(&data, MK_LBUTTON, CPoint(75, 60));
    const QImage screen = view.viewport()->grab().toImage();
    const QColor plain = MfColorRefToQColor(TestItemView::colourOf(104));
    int whitened = 0;
    // Ten pixels are counted in the middle line of item 104's cell. The highlight whitens some and
    // leaves others, so 3 to 8 must be white: none would mean no highlight, all ten a solid fill.
    for (int x = 60; x < 70; ++x) {
        whitened += screen.pixelColor(x, 60) == QColor(Qt::white) ? 1 : 0;
    }
    EXPECT_GT(whitened, 2);
    EXPECT_LT(whitened, 9);
    // A highlight in the bitmap would come back with each later copy to the screen.
    EXPECT_EQ(view.mfGetOffscreen().pixelColor(65, 60), plain);
}

TEST_F(ShownView, DragOutlinesFollowTheMouseOfTheControlsOwnDragAndGoWhenItLeaves)
{
    view.mfSelectItem(1, 100.0, true, false);
    QMimeData data;
    // Another control's drag draws nothing here.
    view.mfBeginDragFeedback(10, 10);
    view.OnDragOver(&data, MK_LBUTTON, CPoint(30, 30));
    view.OnDragOver(&data, MK_LBUTTON, CPoint(35, 30));
    EXPECT_FALSE(view.mfIsFeedbackShown());

    QRVKDDDataSource::mm_NowDragOwner = &view;
    QRVKDDDataSource::mm_DragStartPoint = CPoint(10, 10);
    view.mfBeginDragFeedback(10, 10);
    view.OnDragOver(&data, MK_LBUTTON, CPoint(30, 30));
    EXPECT_TRUE(view.mfIsFeedbackShown());
    view.OnDragOver(&data, MK_LBUTTON, CPoint(40, 50));
    ASSERT_TRUE(view.mfIsFeedbackShown());
    // The outline of item 100's cell (0,0)-(50,40) moved by (30, 40), in exclusive-or grey.
    const QImage screen = view.viewport()->grab().toImage();
    // The outline moved from (0, 0) to (30, 40), so x = 30 is its left edge, and y = 45 lies in
    // row 1, over item 103, whose colour is combined with the grey below.
    const QColor under = screen.pixelColor(30, 45);
    const QColor expected = QColor::fromRgb(MfColorRefToQColor(TestItemView::colourOf(103)).rgb() ^ 0x808080);
    EXPECT_EQ(under.rgb() & 0xFFFFFF, expected.rgb() & 0xFFFFFF);
    view.OnDragLeave();
    EXPECT_FALSE(view.mfIsFeedbackShown());
}

TEST_F(ShownView, ADragRestingAtTheBottomEdgeScrollsALineEachIntervalUntilItMovesAway)
{
    // Time passes only through mfAdvance, which makes the number of scrolled lines exact.
    QRVKOXManualClock clock;
    view.mfSetClock(&clock);
    QMimeData data;
    const auto move = [&](QPoint at) {
        QDragMoveEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    // The platform sends the moves to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(75, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // y = 119 is the last pixel line of the client. The move scrolls one line of 40 at once, and
    // 150 on the clock adds three more: 40 + 3 * 40 = 160.
    move(QPoint(75, 119));
    EXPECT_EQ(view.mfGetScrollPos(1), 40);
    clock.mfAdvance(150);
    EXPECT_EQ(view.mfGetScrollPos(1), 160);
    // Away from the edge the ticker has to be stopped, not just idle: 500 more scroll nothing and
    // none is left running.
    move(QPoint(75, 60));
    clock.mfAdvance(500);
    EXPECT_EQ(view.mfGetScrollPos(1), 160);
    EXPECT_EQ(clock.mfRunningTickers(), 0);
    move(QPoint(75, 0));
    EXPECT_EQ(view.mfGetScrollPos(1), 120);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(clock.mfRunningTickers(), 0);
    // The clock is local and the view lives on in the fixture, so the pointer is taken back before
    // the clock is destroyed.
    view.mfSetClock(nullptr);
}

// ---- the label editor --------------------------------------------------------------------------

namespace {

QLineEdit* openEditor(TestItemView& view, double id2)
{
    view.mfDoLabelEdit(1, id2);
    QCoreApplication::processEvents();
    return view.mfGetEditor();
}

// Types the text over the selected text, character by character as keys with their text.
void type(QLineEdit* editor, const QString& text)
{
    // With everything selected, the first key replaces the old text instead of adding to it.
    editor->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}

} // namespace

TEST_F(ShownView, TheEditorEndsByEnterEscapeOrFocusLossAndOnlyAChangedNameIsReported)
{
    // committed and reportedText are what the end call receives, renamed is what comes through as
    // a new name. Escape still reports the typed text, only with committed false, and Enter on an
    // unchanged name counts as not committed. Blanks at either end, the wide U+3000 included, are
    // cut from the reported name.
    struct Case
    {
        const char* what;
        QString typed;
        std::function<void(QLineEdit*)> end;
        bool committed;
        CString reportedText;
        std::vector<std::pair<double, CString>> renamed;
    };
    const auto enter = [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); };
    const auto escape = [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Escape); };
    TestItemView* other = &view;
    const auto clickElsewhere = [other](QLineEdit*) { other->setFocus(Qt::MouseFocusReason); };
    const Case cases[] = {
        {"unchanged Enter", "Item 104", enter, false, "Item 104", {}},
        {"unchanged Escape", "Item 104", escape, false, "Item 104", {}},
        {"changed Escape", "renamed", escape, false, "renamed", {}},
        {"changed Enter", "renamed", enter, true, "renamed", {{104, "renamed"}}},
        {"focus loss", "renamed", clickElsewhere, true, "renamed", {{104, "renamed"}}},
        {"blanks around", "  renamed\u3000", enter, true, "renamed", {{104, "renamed"}}},
    };
    for (const Case& c : cases) {
        view.endCalls.clear();
        view.renamed.clear();
        QLineEdit* editor = openEditor(view, 104.0);
        ASSERT_TRUE(editor) << c.what;
        EXPECT_EQ(editor->text(), "Item 104");
        EXPECT_TRUE(editor->hasFocus()) << c.what;
        EXPECT_TRUE(view.mfGetEditItem().SameIdentity(1, 104.0));
        type(editor, c.typed);
        c.end(editor);
        QCoreApplication::processEvents();
        ASSERT_EQ(view.endCalls.size(), 1u) << c.what;
        EXPECT_EQ(view.endCalls[0].first, c.committed) << c.what;
        EXPECT_EQ(view.endCalls[0].second, c.reportedText) << c.what;
        EXPECT_EQ(view.renamed, c.renamed) << c.what;
        EXPECT_EQ(view.mfGetEditor(), nullptr) << c.what;
        EXPECT_TRUE(view.mfGetEditItem().IsNone()) << c.what;
        EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << c.what;
    }
}

TEST_F(ShownView, ABlankNameIsRefusedWithTheControlsMessageAndKeepsTheOldName)
{
    for (const QString& blank : {QString("   "), QString("\u3000"), QString(" \u3000 ")}) {
        // Shown texts add up until cleared, and the comparison below expects this round's message
        // alone.
        TestPrompter().Clear();
        view.renamed.clear();
        QLineEdit* editor = openEditor(view, 101.0);
        ASSERT_TRUE(editor);
        type(editor, blank);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(view.renamed.empty());
        EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"\"Name\" cannot be the blank."});
    }
}

TEST_F(ShownView, TheEditorGrowsWithTheTextInsideTheClientAreaAndNeverShrinks)
{
    const QRect client = view.viewport()->rect();
    // Item 104 in the middle column, 105 in the one at the right edge.
    for (const double id2 : {104.0, 105.0}) {
        SCOPED_TRACE(id2);
        QLineEdit* editor = openEditor(view, id2);
        ASSERT_TRUE(editor);
        // From this width the editor widens with the typing, moving left as well, until it spans
        // the client from 0 to 150. Taking 30 of the 63 characters away again must leave that
        // width.
        const int start = editor->width();
        EXPECT_GT(start, QFontMetrics(editor->font()).horizontalAdvance(editor->text()));
        EXPECT_TRUE(client.contains(editor->geometry())) << "from the start";
        type(editor, "A much longer name than the cell or the whole view has room for");
        const int grown = editor->width();
        EXPECT_GT(grown, start);
        EXPECT_EQ(editor->geometry().left(), 0) << "moved left as far as the client area goes";
        EXPECT_EQ(grown, client.width()) << "no wider than the client area: the text scrolls";
        editor->repaint(); // the paint scrolls the text to the caret
        EXPECT_TRUE(
            editor->rect().contains(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()))
            << "the caret can be seen";
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(editor, Qt::Key_Backspace);
        }
        EXPECT_EQ(editor->width(), grown);
        EXPECT_TRUE(client.contains(editor->geometry()));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

TEST_F(ShownView, ANewEditReplacesAnOpenOneWithoutAReport)
{
    // This edit is given up with its text changed, yet endCalls stays empty; the one call counted
    // later comes from the Escape on item 102.
    QLineEdit* first = openEditor(view, 101.0);
    ASSERT_TRUE(first);
    type(first, "changed");
    QLineEdit* second = openEditor(view, 102.0);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(view.endCalls.empty());
    EXPECT_TRUE(view.mfGetEditItem().SameIdentity(1, 102.0));
    QTest::keyClick(second, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.endCalls.size(), 1u);
    // An item out of view is scrolled into it first.
    QLineEdit* far = openEditor(view, 127.0);
    ASSERT_TRUE(far);
    // Item 127 is in row 9, from 360 to 400, so the view ends at 400 - 120 = 280.
    EXPECT_EQ(view.mfGetScrollPos(1), 280);
    EXPECT_TRUE(view.viewport()->rect().contains(far->geometry().topLeft()));
    QTest::keyClick(far, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // An item half in view at the bottom comes up until all of it shows, editor included.
    view.mfOnVScroll(SB_THUMBTRACK, 20);
    QLineEdit* half = openEditor(view, 109.0);
    ASSERT_TRUE(half);
    // Item 109 is in row 3, from 120 to 160. Position 20 showed only its upper 20 pixels; 160 -
    // 120 = 40 shows all of it, at 80 to 120 in the client.
    EXPECT_EQ(view.mfGetScrollPos(1), 40);
    EXPECT_LE(half->geometry().top(), 120 - 40);
    QTest::keyClick(half, Qt::Key_Escape);
}

namespace {

// A control whose dispatch interface lacks the member the editor reports to.
class NoMembers : public IDispatch
{
public:
    // The counts are fixed because the object lives on the test's stack, and no Release may delete
    // it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

} // namespace

TEST_F(ShownView, AControlWithoutTheEndMemberGetsNoSupportProperty)
{
    NoMembers control;
    auto* editor = new CQRVKOXLabelEdit(view.viewport());
    editor->mfStart(&control, view.viewport(), 5, 5, "name", view.font());
    // Caught by hand rather than with EXPECT_THROW, since the exception's code and description are
    // compared too.
    try {
        editor->mfEnd(true);
        ADD_FAILURE() << "the end raised nothing";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 100);
        EXPECT_EQ(e.m_strDescription, "NO SUPPORT PROPERTY");
    }
    // Once ended it stays ended: a later focus loss reports nothing more.
    EXPECT_TRUE(editor->mfIsEnded());
    view.setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    delete editor;

    // Through the keys, the catch ladder shows it.
    auto* keyed = new CQRVKOXLabelEdit(view.viewport());
    keyed->mfStart(&control, view.viewport(), 5, 5, "name", view.font());
    QTest::keyClick(keyed, Qt::Key_Return);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"NO SUPPORT PROPERTY"});
    delete keyed;
}

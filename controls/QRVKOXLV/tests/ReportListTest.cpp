// The report list as its hosts meet it: the columns' texts from the host's answers, the rows it asks
// for, renames, column clicks, insertion, hit tests, selection lists, drags and drops.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"
#include "controls/QRVKOXLV/CQRVKOXLVListView.h"
#include "controls/base/CQRVKOXShareViewModel.h"
#include "controls/base/QRVKOXDispatchTable.h"
#include "controls/base/tests/ViewTestKit.h"
#include "platform/mfc/CException.h"
#include "platform/win/ShellFileDrop.h"
#include "tests/support/DragEvents.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

// Collects the message texts shown to the user. They add up until Clear is called, so a test that
// compares the whole list has to clear it first.
ScriptedPrompter& TestPrompter();

namespace {

// A scripted host: a test sets the answers in the public fields, acts on the list, then compares
// the recorded calls. Each handler records what it received before it answers, so refused requests
// are recorded as well.
class DocumentHost : public IQRVKOXLVEvents
{
public:
    void GetItemAttr(int32_t, double id2, int32_t showImage, Variant& name, int32_t& imageCount,
                     COleDateTime& date, double& size, Variant& tag, Variant& keyword,
                     VARIANT_BOOL& marker) override
    {
        // Duplicates and call order are kept, so comparing this vector's size with that of a set
        // made from it shows whether a row was asked twice.
        asked.push_back(id2);
        showImages.insert(showImage);
        // Judged before the lines below overwrite the arguments. After a run the set is {true}
        // when each call came preset; a single bad call adds false and stays visible.
        presets.insert(name.IsEmpty() && tag.IsEmpty() && keyword.IsEmpty() && imageCount == 0 && size == 0 &&
                       marker == VARIANT_FALSE);
        const auto named = names.find(id2);
        // Without an entry in names, id2 1 gives "/home/user/Papers/Scan 1.tif". The answer is a
        // full path, so the name column has something to cut down to the file name.
        name = Variant::FromBstr(
            named != names.end() ? named->second : CString::Formatted("/home/user/Papers/Scan %.f.tif", id2));
        // One more than the id, so the row of id2 2 shows 3 and a count cannot be mistaken for the
        // row's own number.
        imageCount = static_cast<int32_t>(id2) + 1;
        date = COleDateTime(2026, 3, 14, 10, 30, 0);
        // The count test comes first because sizes[id2] alone would insert a 0 for an unknown id
        // and answer that instead of 2048.
        size = sizes.count(id2) ? sizes[id2] : 2048;
        tag = Variant::FromBstr("Tax");
        keyword = Variant::FromBstr("Invoice");
        // Even ids are marked and odd ones are not, so rows 0 and 1 cover both texts of the
        // column.
        marker = static_cast<int>(id2) % 2 == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    }
    void EndOfLabelEdit(int32_t, double id2, int32_t showImage, const CString& newval,
                        VARIANT_BOOL& bOk) override
    {
        renamed.push_back({id2, newval});
        showImages.insert(showImage);
        bOk = acceptRename;
    }
    void ColumnClick(int32_t column, const Variant& param) override { clicks.push_back({column, param}); }
    void IsCopyData(VARIANT_BOOL& bOk) override { bOk = canCopy; }
    void IsDeleteData(VARIANT_BOOL& bOk) override { bOk = canDelete; }
    void BeginDrag(int32_t effect) override { drags.push_back(effect); }
    void IsPasteData(const QMimeData*, int32_t, int32_t& drEffect, int32_t, int32_t,
                     VARIANT_BOOL& bOk) override
    {
        // The incoming values are stored before the answers replace them, which lets a test check
        // what the control had preset.
        pastePresets.push_back({drEffect, bOk});
        drEffect = pasteEffect;
        bOk = pasteOk;
    }
    void OnDrop(const QMimeData* data, int32_t effect, int32_t x, int32_t y, VARIANT_BOOL& bOk) override
    {
        drops.push_back(effect);
        // A drop is accepted by default; onDrop gets the same reference and may turn the answer
        // round.
        bOk = VARIANT_TRUE;
        if (onDrop) {
            onDrop(*data, effect, x, y, bOk);
        }
    }

    std::map<double, CString> names;
    std::map<double, double> sizes;
    std::vector<double> asked;
    std::set<int32_t> showImages;
    std::set<bool> presets;
    std::vector<std::pair<double, CString>> renamed;
    VARIANT_BOOL acceptRename = VARIANT_TRUE;
    std::vector<std::pair<int32_t, Variant>> clicks;
    VARIANT_BOOL canCopy = VARIANT_FALSE;
    VARIANT_BOOL canDelete = VARIANT_FALSE;
    std::vector<int32_t> drags;
    std::vector<std::pair<int32_t, VARIANT_BOOL>> pastePresets;
    int32_t pasteEffect = 0;
    VARIANT_BOOL pasteOk = VARIANT_FALSE;
    std::vector<int32_t> drops;
    std::function<void(const QMimeData& data, int32_t effect, int32_t x, int32_t y, VARIANT_BOOL& ok)> onDrop;
};

// Gives each test a fresh list already connected to a fresh host, with helpers to fill it, put it
// on screen and read a cell.
class ReportList : public ::testing::Test
{
protected:
    void SetUp() override { list.SetEventSink(&host); }
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            // id2 equals the row index as long as nothing is inserted, deleted or replaced, so the
            // ids in host.asked can be read as row numbers.
            list.AddItem(3, i);
        }
    }
    void show(int width = 700, int height = 300)
    {
        list.resize(width, height);
        list.show();
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Lets paints that are still pending run now, so their questions to the host do not fall
        // into a later measurement.
        QCoreApplication::processEvents();
    }
    QString cell(int row, int column) const
    {
        // Goes through the model as a view does. A row out of view answers an invalid value, which
        // turns into an empty string here, so call show() first.
        return list.mfGetList()->model()->index(row, column).data().toString();
    }
    // Declared before the list and therefore destroyed after it: the list keeps a pointer to this
    // host for its whole life.
    DocumentHost host;
    CQRVKOXLVImageList list;
};

} // namespace

// Compares rows 0 to 2 with the answers DocumentHost computes for ids 0 to 2, then checks the
// presets and the alignment.
TEST_F(ReportList, EachColumnShowsTheHostsAnswerAsTheColumnFormatsIt)
{
    host.names[0] = "/home/user/Papers/2026/Receipt March.pdf";
    addRows(3);
    show();
    const QHeaderView* header = list.mfGetList()->header();
    const QStringList titles{"Name", "Num", "Date", "Size", "Tag", "Keyword", "Marker"};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(list.mfGetList()->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
    }
    // The widths are expected in multiples of the letter M in the list's own font. The tolerance
    // allows one pixel per letter: 20 for the 20 letters of the first column, 5 for the second.
    const int m = QFontMetrics(list.mfGetList()->font()).horizontalAdvance(QLatin1Char('M'));
    EXPECT_NEAR(header->sectionSize(0), 20 * m, 20);
    EXPECT_NEAR(header->sectionSize(1), 5 * m, 5);

    EXPECT_EQ(cell(0, 0), "Receipt March.pdf");
    EXPECT_EQ(cell(1, 0), "Scan 1.tif");
    EXPECT_EQ(cell(2, 1), "3");
    EXPECT_EQ(cell(0, 2), QLocale().toString(QDate(2026, 3, 14), QLocale::ShortFormat));
    // No size is set for id2 0, so the host answers 2048 bytes, and 2048 / 1024 is 2.
    EXPECT_EQ(cell(0, 3), "2KB");
    EXPECT_EQ(cell(0, 4), "Tax");
    EXPECT_EQ(cell(0, 5), "Invoice");
    EXPECT_EQ(cell(0, 6), "Yes");
    EXPECT_EQ(cell(1, 6), "No");
    EXPECT_EQ(host.showImages, std::set<int32_t>{-1});
    EXPECT_EQ(host.presets, std::set<bool>{true});
    // The mask drops the vertical flags, so a cell that is also centred vertically still compares
    // equal to the plain horizontal flag.
    const auto alignment = [&](int column) {
        return list.mfGetList()
                   ->model()
                   ->index(0, column)
                   .data(Qt::TextAlignmentRole)
                   .value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(1), Qt::AlignRight);
    EXPECT_EQ(alignment(3), Qt::AlignRight);
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
}

TEST_F(ReportList, SizesShowAsKilobytesRoundedUpWithThousandsSeparators)
{
    // The pairs sit on the edges of the rounding: 1024 is exactly 1, one byte more already gives
    // 2, and 0 stays 0 instead of becoming 1. 1073741824 / 1024 is 1048576, which needs two
    // separators.
    const std::pair<double, const char*> cases[] = {
        {0, "0KB"},    {1, "1KB"},           {1024, "1KB"},
        {1025, "2KB"}, {1048576, "1,024KB"}, {1073741824, "1,048,576KB"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The formatting is called on a row record made by hand, so this test needs neither rows,
        // a window nor an answer from the host.
        QRVKOXLVRowTexts row;
        row.size = cases[i].first;
        EXPECT_EQ(list.mfColumnText(row, 3), cases[i].second) << cases[i].first;
    }
}

TEST_F(ReportList, OfAThousandRowsOnlyThoseInViewAreAskedOncePerPaint)
{
    addRows(1000);
    show(700, 300);
    const int rowHeight = list.mfGetList()->mfRowHeight();
    // Rounded up, since a row cut off at the bottom is painted too: a viewport of 255 pixels with
    // rows of 20 gives (255 + 19) / 20 = 13 rows.
    const int inView = (list.mfGetList()->viewport()->height() + rowHeight - 1) / rowHeight;
    host.asked.clear();
    // repaint() paints before it returns, unlike update(), so host.asked is complete on the next
    // line. Showing the list has asked as well, hence the clear just before.
    list.mfGetList()->viewport()->repaint();
    std::set<double> asked(host.asked.begin(), host.asked.end());
    EXPECT_EQ(host.asked.size(), asked.size()) << "one question per row and paint";
    EXPECT_EQ(static_cast<int>(asked.size()), inView);
    // The set is sorted, so its last element is the highest id asked. With 13 rows in view from
    // the top, that is 12.
    EXPECT_EQ(*asked.rbegin(), inView - 1.0);

    list.EnsureVisible(3, 700);
    QCoreApplication::processEvents();
    host.asked.clear();
    list.mfGetList()->viewport()->repaint();
    asked = std::set<double>(host.asked.begin(), host.asked.end());
    // Once scrolled, the view can cut a row at the top and another at the bottom, which makes one
    // row more than when it starts at row 0.
    EXPECT_LE(static_cast<int>(asked.size()), inView + 1);
    EXPECT_TRUE(asked.count(700));
    // The lowest id asked must lie near row 700; an id from the top would mean that rows scrolled
    // out of view are still being asked.
    EXPECT_GT(*asked.begin(), 600);
    // A row out of view gets nothing, even when asked for directly.
    host.asked.clear();
    EXPECT_FALSE(list.mfGetList()->model()->index(5, 0).data().isValid());
    EXPECT_TRUE(host.asked.empty());
}

// Renames first through the model's setData, which returns whether the new name stands, then
// through the list's own editor.
TEST_F(ReportList, ARenameIsHandedToTheHostTrimmedUnlessBlankOrUnchanged)
{
    host.names[1] = "/home/user/Papers/Receipt.pdf";
    addRows(3);
    show();
    struct Case
    {
        const char* what;
        const char* typed;
        VARIANT_BOOL hostAnswer;
        bool stands;
        // The text the host must receive, or null when the control has to settle the edit without
        // asking the host.
        const char* handed;
    };
    // The two middle outcomes differ: an unchanged name never reaches the host, while a refused
    // one does and is dropped on its answer. The blanks around " Receipt.pdf " show that trimming
    // comes before the comparison.
    const Case cases[] = {
        {"blank", "   ", VARIANT_TRUE, false, nullptr},
        {"the same name", " Receipt.pdf ", VARIANT_TRUE, false, nullptr},
        {"refused by the host", "Bill.pdf", VARIANT_FALSE, false, "Bill.pdf"},
        {"renamed", "  Bill March.pdf ", VARIANT_TRUE, true, "Bill March.pdf"},
    };
    QAbstractItemModel* model = list.mfGetList()->model();
    for (const Case& c : cases) {
        host.renamed.clear();
        host.acceptRename = c.hostAnswer;
        TestPrompter().Clear();
        EXPECT_EQ(model->setData(model->index(1, 0), QString::fromUtf8(c.typed)), c.stands) << c.what;
        ASSERT_EQ(host.renamed.size(), c.handed ? 1u : 0u) << c.what;
        if (c.handed) {
            EXPECT_EQ(host.renamed[0].second, c.handed) << c.what;
        }
        // Only a blank name brings up a message. The unchanged and the refused name end silently.
        const bool blank = std::string(c.what) == "blank";
        EXPECT_EQ(TestPrompter().ShownTexts(), blank ? QStringList{"Name can't empty"} : QStringList())
            << c.what;
    }
    EXPECT_EQ(host.showImages.count(-1), 1u);

    // The list's own editor starts with the file name and an Escape hands nothing over.
    host.renamed.clear();
    list.DoLabelEdit(3, 1);
    QCoreApplication::processEvents();
    auto* editor = list.mfGetList()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Still the old name although the last case was accepted: the host here records a rename but
    // leaves its names map alone, and the list asks the host for the text.
    EXPECT_EQ(editor->text(), "Receipt.pdf");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.renamed.empty());
    // No row has this identity. The call has to return without raising anything.
    list.DoLabelEdit(3, 99);
}

// Makes the name column three times as wide as the list, so an editor sized by its text or its
// column would run past the visible edge.
TEST_F(ReportList, TheNameEditorStaysInsideTheListWhenTheNameColumnReachesPastIt)
{
    host.names[1] = "/home/user/Papers/A receipt with a name longer than the list is wide.pdf";
    addRows(3);
    show(300, 200);
    CQRVKOXLVListView* view = list.mfGetList();
    view->header()->resizeSection(0, 900);
    list.DoLabelEdit(3, 1);
    QCoreApplication::processEvents();
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    const QRect client = view->viewport()->rect();
    EXPECT_LE(editor->geometry().right(), client.right());
    EXPECT_GE(editor->geometry().left(), client.left());
    // Moves the caret to the end without selecting. The name is wider than the box, so the caret
    // is visible only if the text scrolls inside it.
    editor->end(false);
    EXPECT_TRUE(editor->rect().contains(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()))
        << "the caret at the name's end can be seen";
    // Ends the edit before the fixture takes the list down.
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(ReportList, AColumnClickFlipsTheDirectionOfTheColumnClickedLast)
{
    show();
    // Pairs of clicked column and expected parameter. A new list behaves as if column 0 had been
    // clicked once, so the first click there gives 0 and the next 1. Changing to column 3 starts
    // at 1, then flips to 0 and 1; going back to column 0 starts at 1 again, because only the last
    // column is remembered.
    const std::pair<int, int32_t> clicks[] = {{0, 0}, {0, 1}, {3, 1}, {3, 0}, {3, 1}, {0, 1}, {6, 1}};
    for (const auto& click : clicks) {
        list.mfOnColumnClick(click.first);
    }
    ASSERT_EQ(host.clicks.size(), std::size(clicks));
    for (size_t i = 0; i < std::size(clicks); ++i) {
        EXPECT_EQ(host.clicks[i].first, clicks[i].first) << i;
        EXPECT_EQ(host.clicks[i].second, Variant::FromI4(clicks[i].second)) << i;
    }
    // A click on the header itself reports the same way.
    host.clicks.clear();
    QHeaderView* header = list.mfGetList()->header();
    // Column 6 was clicked last, so column 2 counts as new and reports 1. The 5 pixels put the
    // click inside the section instead of on its left border.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionPosition(2) + 5, header->height() / 2));
    ASSERT_EQ(host.clicks.size(), 1u);
    EXPECT_EQ(host.clicks[0].first, 2);
    EXPECT_EQ(host.clicks[0].second, Variant::FromI4(1));
}

// Follows one set of five rows through insertion, selection, hit tests, replacement and deletion;
// each part relies on the order the earlier ones left.
TEST_F(ReportList, InsertionHitTestsAndTheSelectedsList)
{
    addRows(3);
    // No row is (9, 9.0), so this one goes to the top. The next call names the existing row (3, 1)
    // and lands between it and (3, 2), which gives the id2 order 50, 0, 1, 51, 2.
    list.AddItemAfter(70000, 50, 1, 1, 9, 9.0);
    list.AddItemAfter(4, 51, 1, 1, 3, 1.0);
    MCArrayTOBJECT records(std::make_unique<MCBigMemory>(0), 0, 10);
    list.SelectAll(VARIANT_TRUE);
    list.GetSelectedsList(&records);
    ASSERT_EQ(records.mfGetEntry(), 5);
    // The record keeps id1 in 16 bits, so 70000 arrives as 70000 - 65536 = 4464. The records
    // follow the row order.
    const std::pair<uint16_t, double> expected[] = {{4464, 50}, {3, 0}, {3, 1}, {4, 51}, {3, 2}};
    for (int i = 0; i < 5; ++i) {
        TOBJECT record;
        record.wSpaceId = expected[i].first;
        record.dKey = expected[i].second;
        const TOBJECT got = records[i];
        // Compares all bytes of the record, so the members not set here have to match those of a
        // fresh TOBJECT too.
        EXPECT_EQ(std::memcmp(&got, &record, sizeof(TOBJECT)), 0) << i;
    }

    show();
    int32_t id1 = 0;
    double id2 = 0;
    EXPECT_EQ(list.SelectAll(VARIANT_FALSE), VARIANT_TRUE);
    EXPECT_EQ(list.HitTest(-1, -1, id1, id2), VARIANT_FALSE);
    // The answer is VARIANT_TRUE for a selected and even for an absent row, so it does not tell
    // whether the row exists. The count of 2 below shows that the repeated and the absent one
    // added nothing.
    EXPECT_EQ(list.SelectItem(3, 2, VARIANT_TRUE), VARIANT_TRUE);
    EXPECT_EQ(list.SelectItem(3, 2, VARIANT_TRUE), VARIANT_TRUE) << "already selected";
    EXPECT_EQ(list.SelectItem(9, 9, VARIANT_TRUE), VARIANT_TRUE) << "absent";
    EXPECT_EQ(list.SelectItem(4, 51, VARIANT_TRUE), VARIANT_TRUE);
    EXPECT_EQ(list.GetSelectedCount(), 2);
    EXPECT_EQ(list.GetIsSelected(3, 2), VARIANT_TRUE);
    EXPECT_EQ(list.GetIsSelected(9, 9), VARIANT_FALSE);
    // (3, 2) was selected first but stands below (4, 51). The row order decides, not the order of
    // selection.
    ASSERT_EQ(list.HitTest(-1, -1, id1, id2), VARIANT_TRUE);
    EXPECT_EQ(id2, 51.0) << "the first selected row";

    CQRVKOXLVListView* view = list.mfGetList();
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // HitTest takes coordinates of the whole list, while visualRect answers in those of the
    // viewport, which starts below the header. Without the mapping the point would lie too high by
    // the header's height.
    const QPoint inList = view->viewport()->mapTo(view, second.center());
    ASSERT_EQ(list.HitTest(inList.x(), inList.y(), id1, id2), VARIANT_TRUE);
    EXPECT_EQ(id2, 0.0);
    EXPECT_EQ(list.HitTest(inList.x(), view->height() - 3, id1, id2), VARIANT_FALSE) << "below the rows";
    EXPECT_EQ(list.HitTest(inList.x(), 2, id1, id2), VARIANT_FALSE) << "on the header";

    // The replacement keeps its place at index 1, and the row deleted next stands below it, so the
    // same point now finds (8, 80). Deleting the absent (9, 9) changes nothing: 5 rows less 1
    // leaves 4.
    list.ReplaceItem(3, 0, 8, 80);
    list.DeleteItem(3, 1);
    list.DeleteItem(9, 9);
    EXPECT_EQ(list.HitTest(inList.x(), inList.y(), id1, id2), VARIANT_TRUE);
    EXPECT_EQ(std::make_pair(id1, id2), std::make_pair(8, 80.0));
    EXPECT_EQ(view->model()->rowCount(), 4);
}

// Calls the drag handlers directly, without a real mouse drag, and checks what the host is asked
// and which row is highlighted as the drop target.
TEST_F(ReportList, DragsAndDropsAskTheHost)
{
    addRows(4);
    show();
    struct DragCase
    {
        bool selected;
        VARIANT_BOOL copy, move;
        std::vector<int32_t> drags;
    };
    // Without a selection no drag starts, whatever the host allows. A refused copy stops it even
    // when deleting is allowed; copy alone offers 1, and copy with delete offers 3.
    const DragCase drags[] = {
        {false, VARIANT_TRUE, VARIANT_TRUE, {}},
        {true, VARIANT_FALSE, VARIANT_TRUE, {}},
        {true, VARIANT_TRUE, VARIANT_FALSE, {1}},
        {true, VARIANT_TRUE, VARIANT_TRUE, {3}},
    };
    for (const DragCase& c : drags) {
        host.drags.clear();
        // Set in each round, because the selection of the round before would otherwise still
        // stand.
        list.SelectAll(c.selected ? VARIANT_TRUE : VARIANT_FALSE);
        host.canCopy = c.copy;
        host.canDelete = c.move;
        list.mfOnBeginDrag();
        EXPECT_EQ(host.drags, c.drags);
    }

    CQRVKOXLVListView* view = list.mfGetList();
    const QPoint over = view->viewport()->mapTo(view, view->visualRect(view->model()->index(2, 0)).center());
    QMimeData data;
    host.pasteOk = VARIANT_TRUE;
    host.pasteEffect = 2;
    // The handler returns the effect the host left in drEffect, here 2, and marks the row under
    // the point.
    EXPECT_EQ(list.mfOnDragOver(&data, MK_LBUTTON, CPoint(over.x(), over.y())), 2);
    EXPECT_EQ(list.mfGetDropRow(), 2);
    ASSERT_EQ(host.pastePresets.size(), 1u);
    EXPECT_EQ(host.pastePresets[0], std::make_pair(int32_t(0), VARIANT_FALSE));
    // A refusal answers no effect and keeps the highlight where it was.
    host.pasteOk = VARIANT_FALSE;
    EXPECT_EQ(list.mfOnDragOver(&data, MK_LBUTTON, CPoint(over.x(), 2)), 0);
    EXPECT_EQ(list.mfGetDropRow(), 2);
    // pasteOk is still VARIANT_FALSE from the refusal above, yet the drop succeeds: the host's
    // answer to OnDrop settles it. The drop also removes the highlight.
    EXPECT_TRUE(list.mfOnDrop(&data, 1, CPoint(over.x(), over.y())));
    EXPECT_EQ(list.mfGetDropRow(), -1);
    EXPECT_EQ(host.drops, std::vector<int32_t>{1});
    host.pasteOk = VARIANT_TRUE;
    // Sets the highlight again, since the drop has already cleared it and the leave would
    // otherwise have nothing to remove.
    list.mfOnDragOver(&data, MK_LBUTTON, CPoint(over.x(), over.y()));
    list.mfOnDragLeave();
    EXPECT_EQ(list.mfGetDropRow(), -1);
}

// Runs a whole drag with real files, once as a move and once as a copy, and follows the file from
// the source folder into that of the target row.
TEST_F(ReportList, DroppedFilesReachTheFolderOfTheRowUnderTheMouse)
{
    addRows(4); // each row a folder named by its id
    show();
    CQRVKOXLVListView* view = list.mfGetList();
    // Left in viewport coordinates, because the drag events below are sent to the viewport itself.
    const QPoint over = view->visualRect(view->model()->index(2, 0)).center();
    for (const int32_t effect : {DROPEFFECT_MOVE, DROPEFFECT_COPY}) {
        SCOPED_TRACE(effect == DROPEFFECT_MOVE ? "a move" : "a copy");
        // Created anew in each round and removed at its end, so the copy round starts with the
        // source file in place again.
        QTemporaryDir disk;
        for (const char* folder : {"source", "1", "2"}) {
            ASSERT_TRUE(QDir().mkpath(disk.filePath(folder)));
        }
        QFile page(disk.filePath("source/scan.tif"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("page");
        page.close();
        host.pasteOk = VARIANT_TRUE;
        host.pasteEffect = effect;
        double droppedOn = -1;
        host.onDrop = [&](const QMimeData& data, int32_t dropEffect, int32_t x, int32_t y, VARIANT_BOOL& ok) {
            int32_t id1 = 0;
            // HitTest gets x and y exactly as OnDrop received them, so this works only if the list
            // reports drops in the coordinates HitTest takes. It also has to run first, since it
            // fills in droppedOn, which names the folder.
            ok = list.HitTest(x, y, id1, droppedOn) &&
                         MfFileDroppedInto(data, dropEffect, disk.filePath(QString::number(droppedOn)))
                     ? VARIANT_TRUE
                     : VARIANT_FALSE;
        };
        QMimeData files;
        MfSetFileDropData(files, {CString::FromQString(disk.filePath("source/scan.tif"))}, DROPEFFECT_NONE);
        const Qt::DropAction action = effect == DROPEFFECT_MOVE ? Qt::MoveAction : Qt::CopyAction;
        // Hovering is tried on its own first, because the highlight can be seen only before the
        // drop ends it.
        EXPECT_EQ(MfDragOver(view->viewport(), over, files), action);
        EXPECT_EQ(list.mfGetDropRow(), 2) << "the row under the mouse is the drop target";
        EXPECT_EQ(MfDragAndDrop(view->viewport(), over, files), action);
        EXPECT_EQ(droppedOn, 2);
        EXPECT_TRUE(QFileInfo::exists(disk.filePath("2/scan.tif")));
        // One check for both rounds: the source file must be gone after a move and still be there
        // after a copy.
        EXPECT_EQ(QFileInfo::exists(disk.filePath("source/scan.tif")), effect == DROPEFFECT_COPY);
        EXPECT_EQ(list.mfGetDropRow(), -1) << "the highlight ends with the drop";
    }
}

// Uses the control purely through IDispatch, with arguments in the order of the typed members.
TEST_F(ReportList, HostsReachTheMembersByDispatchId)
{
    IDispatch& control = static_cast<IQRVKOXLV&>(list);
    std::vector<Variant> add{Variant::FromI4(2), Variant::FromR8(5)};
    control.Invoke(DISPID_QRVKOXLV_AddItem, DISPATCH_METHOD, add);
    std::vector<Variant> select{Variant::FromI4(2), Variant::FromR8(5), Variant::FromBool(true)};
    EXPECT_EQ(control.Invoke(DISPID_QRVKOXLV_SelectItem, DISPATCH_METHOD, select), Variant::FromBool(true));
    std::vector<Variant> none;
    // The lower-case name still finds SelectedCount, so the lookup ignores case. The answer is 1
    // for the row selected just above.
    EXPECT_EQ(control.Invoke(control.GetIDOfName("selectedcount"), DISPATCH_PROPERTYGET, none),
              Variant::FromI4(1));
    // The last two places are empty on entry and receive the by-reference results; hit[3] then
    // holds the id2 of the selected row.
    std::vector<Variant> hit{Variant::FromI4(-1), Variant::FromI4(-1), Variant(), Variant()};
    EXPECT_EQ(control.Invoke(DISPID_QRVKOXLV_HitTest, DISPATCH_METHOD, hit), Variant::FromBool(true));
    EXPECT_EQ(hit[3], Variant::FromR8(5));
    std::vector<Variant> count{Variant::FromI4(4)};
    // SelectedCount can be read but not set, so putting a value raises an error instead of being
    // ignored.
    EXPECT_THROW(control.Invoke(DISPID_QRVKOXLV_SelectedCount, DISPATCH_PROPERTYPUT, count), CComError);
    std::vector<Variant> noList{Variant()};
    // Written out instead of using EXPECT_THROW because the exception's code is checked as well.
    try {
        control.Invoke(DISPID_QRVKOXLV_GetSelectedsList, DISPATCH_METHOD, noList);
        ADD_FAILURE() << "a missing record array was taken";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 100);
    }
}

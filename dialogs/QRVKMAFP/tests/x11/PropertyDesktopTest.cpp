// The property dialogs on a real X server, filled from a folder of real documents with stored
// thumbnails: how their parts lie and follow the sizing bar, as a user sees them.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyWithVC.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPKeywordDlg.h"
#include "dialogs/QRVKMAFP/tests/PropertyFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/MouseDrag.h"
#include "tests/support/WaitFor.h"

#include <QAction>
#include <QBuffer>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace {

// Builds a folder with two real JPEG scans, their stored thumbnails and a combination of both, so
// the dialogs have pictures to draw. The static helpers check the layout, show a pane in a host
// and drag its sizing bar.
class PropertyDesktopTest : public PropertyFixture
{
protected:
    void SetUp() override
    {
        PropertyFixture::SetUp();
        m_space = mfMakeFolder("Office 2026");
        const QString folder = m_folders[0] + "/";
        // The pictures are written before the documents are made, because mfMakeDocument fills in
        // a dummy file of 1234 bytes where none exists.
        ASSERT_TRUE(MfWriteTestJpeg(folder + "scan 0012.jpg", MfTestScenery(600, 800, 200), 85));
        ASSERT_TRUE(MfWriteTestJpeg(folder + "scan 0013.jpg", MfTestScenery(600, 800, 40), 85));
        m_first = mfMakeDocument(m_space, "scan 0012.jpg", {"Insurance", "Car", "2026"},
                                 "Policy renewal, due 31 January.\nCall the agent first.");
        m_second = mfMakeDocument(m_space, "scan 0013.jpg", {"Insurance"}, "Claim form");
        storeThumbnail(*m_first);
        storeThumbnail(*m_second);
        mfMakeMasterKeywords({"Insurance", "Car", "2026", "Bank", "Taxes", "Receipts"});
        m_combination = std::make_unique<QRVKDI_T_FileVC>(m_space);
        // The combination receives released clones, so m_first and m_second stay with the fixture.
        // The second scan is added first.
        m_combination->mfAddT_File(static_cast<QRVKDI_T_File*>(m_second->mfClone().release()));
        m_combination->mfAddT_File(static_cast<QRVKDI_T_File*>(m_first->mfClone().release()));
    }

    // The thumbnail a thumbnail thread would store: a JPEG of the picture at 128 pixels.
    void storeThumbnail(QRVKDI_T_File& file)
    {
        const QImage picture(file.mfGetFullPath().ToQString());
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // The aspect ratio is kept, so 128 is the longer side: a picture of 600 by 800 becomes 96
        // by 128.
        picture.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
        QRVKDI_T_Blob blob(m_space);
        // The attribute is derived from the file and the size, so it must be asked for with the
        // same 128 the picture was scaled to.
        blob.m_strAttr = file.mfGetThumbnailAttr(128);
        // The blob needs its memory before the copy, sized to the encoded JPEG and not to the
        // picture.
        blob.m_memBlob.mfAlloc(static_cast<int32_t>(jpeg.size()));
        std::memcpy(blob.m_memBlob.mfGetPtr(), jpeg.constData(), static_cast<size_t>(jpeg.size()));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_space);
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        file.mfDoSetThumbnailSQL(&blob);
        trans.mfCommitTrans();
        // The link cache was read before the thumbnail existed; reading it again after the commit
        // lets the record in memory find it.
        file.mfLoadLinkDatas(1);
    }

    // The parts of the pane lie where a user looks for them: comment above the bar, the file's
    // information left of the keyword frame, and the label, list and buttons inside that frame.
    static void expectPaneLayout(QWidget& pane, int top)
    {
        // geometry() is relative to the parent widget, so these comparisons need all parts to be
        // direct children of the pane. The list and buttons lie over the frame as its siblings,
        // not inside it as children.
        const QRect comment = pane.findChild<QWidget*>("5000")->geometry();
        const QRect bar = pane.findChild<QWidget*>("5001")->geometry();
        const QRect info = pane.findChild<QWidget*>("5002")->geometry();
        const QRect frame = pane.findChild<QWidget*>("5004")->geometry();
        const QRect list = pane.findChild<QWidget*>("5003")->geometry();
        const QRect label = pane.findChild<QWidget*>("5013")->geometry();
        const QRect add = pane.findChild<QWidget*>("5005")->geometry();
        const QRect remove = pane.findChild<QWidget*>("5006")->geometry();
        EXPECT_EQ(comment.top(), top);
        EXPECT_EQ(comment.width(), pane.width());
        // QRect::bottom() is the last row inside the rectangle, hence the +1 for parts that touch.
        // A comment 110 high at top 0 ends at row 109, and the bar starts at 110.
        EXPECT_EQ(comment.bottom() + 1, bar.top());
        EXPECT_EQ(bar.bottom() + 1, frame.top());
        EXPECT_EQ(frame.right(), pane.width() - 1);
        EXPECT_EQ(frame.bottom(), pane.height() - 1);
        EXPECT_EQ(info.left(), 0);
        // No +1 here: the information and the frame share one column, so their borders overlap.
        EXPECT_EQ(info.right(), frame.left());
        EXPECT_EQ(info.top(), frame.top());
        EXPECT_TRUE(frame.contains(label) && frame.contains(list) && frame.contains(add) &&
                    frame.contains(remove));
        EXPECT_LT(label.bottom(), list.top());
        // Fifteen free rows lie between list and buttons, and five free columns between the two
        // buttons.
        EXPECT_EQ(list.bottom() + 15 + 1, add.top());
        EXPECT_EQ(add.right() + 5 + 1, remove.left());
        // In a pane 460 wide the frame's right column is 459, so Remove must end at 454.
        EXPECT_EQ(remove.right() + 5, frame.right());
    }

    // The pane made in host, both of that size, showing file, as the X server shows them.
    static ::testing::AssertionResult showIn(QWidget& host, CQRVKMAFPFilePropertyBase& pane,
                                             QRVKDI_T_File* file, QSize size)
    {
        // The pane gets its size and file before the host is shown, so the first picture on screen
        // is already complete. The result is held back until the screen has settled, and the
        // caller asserts it.
        host.resize(size);
        pane.mfCreate(&host, 0, nullptr);
        pane.setGeometry(QRect(QPoint(), size));
        pane.mfSetT_File(file);
        ::testing::AssertionResult shown = MfShowActive(host);
        MfSettleScreen();
        return shown;
    }

    static void dragBar(QWidget& pane, int dy)
    {
        // The points are in the bar's own coordinates: the grab is at its second row, and a
        // positive dy drags downwards.
        MfDragMouse(pane.findChild<QWidget*>("5001"), QPointF(100, 1), QPointF(100, 1 + dy));
    }

    WORD m_space = 0;
    std::unique_ptr<QRVKDI_T_File> m_first;
    std::unique_ptr<QRVKDI_T_File> m_second;
    std::unique_ptr<QRVKDI_T_FileVC> m_combination;
};

} // namespace

TEST_F(PropertyDesktopTest, ThePaneInItsHostFollowsTheSizingBar)
{
    // The host is declared before the pane so that the pane is destroyed first. In the reverse
    // order the host would delete its child, an object on the stack.
    QWidget host;
    host.setWindowTitle("scan 0012.jpg - property view");
    QRVKDINotifyOf<CQRVKMAFPFilePropertyBase> pane;
    ASSERT_TRUE(showIn(host, pane, m_first.get(), QSize(460, 340)));
    expectPaneLayout(pane, 0);
    MfSaveShot(MfScreenOf(&host), "property-pane.png");

    // Removing the last selected keyword by keyboard leaves the focus on Add, not on a dead button.
    auto* remove = pane.findChild<QPushButton*>("5006");
    MfSelectKeyword(pane, "Car");
    ASSERT_TRUE(remove->isEnabled());
    remove->setFocus();
    MfSettleScreen();
    QTest::keyClick(remove, Qt::Key_Space);
    // The file starts with three keywords; two are left once the change has come back to the list.
    EXPECT_TRUE(MfWaitFor([&] { return pane.mfGetKeywordsShown()->mfGetEntry() == 2; }));
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(pane.findChild<QPushButton*>("5005")->hasFocus());

    const int commentHeight = pane.findChild<QWidget*>("5000")->height();
    dragBar(pane, 60);
    MfSettleScreen();
    // The bar follows the mouse pixel for pixel, so a drag of 60 makes the comment exactly 60
    // higher.
    EXPECT_EQ(pane.findChild<QWidget*>("5000")->height(), commentHeight + 60);
    expectPaneLayout(pane, 0);
    MfSaveShot(MfScreenOf(&host), "property-pane-bar-moved.png");

    // Dragged down to the end, the buttons still fit in the keyword frame, and the list gives way.
    dragBar(pane, 1000);
    MfSettleScreen();
    const QRect frame = pane.findChild<QWidget*>("5004")->geometry();
    for (const char* button : {"5005", "5006"}) {
        EXPECT_TRUE(pane.findChild<QWidget*>(button)->isVisible());
        EXPECT_TRUE(frame.contains(pane.findChild<QWidget*>(button)->geometry()));
    }
    // The list may shrink to nothing, as the space that remains goes to the buttons.
    EXPECT_EQ(pane.findChild<QWidget*>("5003")->height(), 0);
    MfSaveShot(MfScreenOf(&host), "property-pane-bar-lowest.png");
}

TEST_F(PropertyDesktopTest, TheMemberDialogShowsTheMembersAboveThePane)
{
    QRVKDINotifyOf<CQRVKMAFPFilePropertyWithVC> dialog;
    // The folder paths are a temporary that is gone after this statement, so the dialog must not
    // use the pointer later.
    dialog.mfInitDialog(m_combination.get(), 1, mfFolderPaths().get());
    ASSERT_TRUE(MfShowActive(dialog));
    MfSettleScreen();
    const QRect strip = dialog.findChild<QWidget*>("5007")->geometry();
    EXPECT_EQ(strip.top(), 0);
    EXPECT_EQ(strip.width(), dialog.width());
    // The strip's last row is bottom(), so +2 leaves one free row between the strip and the
    // comment.
    expectPaneLayout(dialog, strip.bottom() + 2);
    const QImage shown = MfScreenOf(&dialog);
    MfSaveShot(shown, "property-members.png");
    // The stored thumbnails are drawn: the strip holds colours no icon has.
    int coloured = 0;
    // Every second pixel in both directions is sampled, about a quarter of the strip. More than
    // 200 samples with a saturation above 80, on a scale to 255, count as proof of pictures.
    for (int y = 0; y < strip.height(); y += 2) {
        for (int x = 0; x < strip.width(); x += 2) {
            const QColor c = shown.pixelColor(strip.left() + x, strip.top() + y);
            coloured += c.saturation() > 80 ? 1 : 0;
        }
    }
    EXPECT_GT(coloured, 200);
}

TEST_F(PropertyDesktopTest, TheKeywordDialogListsTheMasterKeywords)
{
    QRVKDINotifyOf<CQRVKMAFPKeywordDlg> dialog;
    dialog.mfInitDialog(m_first.get(), 1, mfFolderPaths().get());
    ASSERT_TRUE(MfShowActive(dialog));
    MfSettleScreen();
    const QRect list = dialog.mfGetKeywordList()->GetWidget()->geometry();
    // Both buttons must lie inside the dialog and wholly below the list. The comparison works in
    // the dialog's coordinates.
    for (QPushButton* button : {dialog.mfGetNewButton(), dialog.mfGetOKButton()}) {
        EXPECT_TRUE(dialog.rect().contains(button->geometry()));
        EXPECT_GT(button->geometry().top(), list.bottom());
    }
    MfSaveShot(MfScreenOf(&dialog), "keyword-dialog.png");
    // The state after this call is kept as a picture and not checked by an assertion.
    dialog.OnKeywordNew();
    MfSettleScreen();
    MfSaveShot(MfScreenOf(&dialog), "keyword-dialog-new.png");
}

TEST_F(PropertyDesktopTest, TheKeywordListsKeysAreThePanesInAHostThatBindsThemWindowWide)
{
    // A host with an Edit menu of its own, as the document viewer has: the same keys, window-wide.
    QWidget host;
    int hostRan = 0;
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Copy), QKeySequence(QKeySequence::Paste),
                                     QKeySequence(Qt::Key_Delete)}) {
        auto* action = new QAction(&host);
        action->setShortcut(keys);
        // A window-wide shortcut fires wherever the focus is in the window, unless the focused
        // widget claims the key first. That claim is what the keyword list has to make for all
        // three keys.
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, [&] { ++hostRan; });
        host.addAction(action);
    }
    QRVKDINotifyOf<CQRVKMAFPFilePropertyBase> pane;
    ASSERT_TRUE(showIn(host, pane, m_first.get(), QSize(460, 340)));
    // Asks the database and not the list, so a key counts as working once the link itself has
    // changed.
    const auto keywordsOfFirst = [&] {
        QStringList names =
            mfQuery(CString::FromQString(m_folders[0]),
                    "SELECT K.STR_VIEWNAME FROM T_FILE F, T_LINK L, T_KEYWORD K WHERE "
                    "F.STR_FILENAME = 'scan 0012.jpg' AND L.NUM_LKIND = 1 AND L.DBL_LID = K.DBL_ID "
                    "AND L.DBL_RID = F.DBL_ID ORDER BY 1");
        return names;
    };
    ASSERT_EQ(keywordsOfFirst(), (QStringList{"2026", "Car", "Insurance"}));
    MfSelectKeyword(pane, "Car");
    QWidget* list = pane.mfGetKeywordList()->GetWidget();
    list->setFocus();
    MfSettleScreen();
    // The keys below prove nothing unless the list really has the focus.
    ASSERT_TRUE(list->hasFocus());

    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    {
        // The block lets go of the clipboard object before the paste needs the clipboard.
        QRVKDDDataObject clipboard;
        ASSERT_TRUE(clipboard.mfAttachClipboard());
        EXPECT_EQ(clipboard.mfGetHeader(), QRVKDD_KIND_KEYWORDS);
    }
    // Delete takes "Car" off the file, from three keywords to two. The clipboard still holds it
    // from the copy, so the paste below brings the count back to three.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOfFirst().size() == 2; }));
    EXPECT_EQ(keywordsOfFirst(), (QStringList{"2026", "Insurance"}));
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOfFirst().size() == 3; }));
    EXPECT_EQ(hostRan, 0) << "the host's own commands never ran for the list's keys";

    // In the comment the keys stay the edit's own: Ctrl+C copies the text, Del deletes a letter.
    auto* comment = pane.findChild<QPlainTextEdit*>("5000");
    comment->setFocus();
    comment->selectAll();
    QTest::keyClick(comment, Qt::Key_Delete);
    EXPECT_TRUE(comment->toPlainText().isEmpty());
    // Delete emptied the selected text, and the file's keywords are untouched, although "the same
    // key" removed one a moment ago.
    EXPECT_EQ(keywordsOfFirst().size(), 3);
}

TEST_F(PropertyDesktopTest, InALowPaneTheCommentGivesWayAndTheKeywordListKeepsTwoRows)
{
    // The comment is capped at 110, so the rows for 260 and 600 demand exactly 110 and leave the
    // extra height to the lower part. At 200 it may shrink to 60, and below that to 40.
    const struct
    {
        int height;
        int commentAtLeast;
    } cases[] = {{120, 40}, {165, 40}, {200, 60}, {260, 110}, {600, 110}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        QWidget host;
        QRVKDINotifyOf<CQRVKMAFPFilePropertyBase> pane;
        ASSERT_TRUE(showIn(host, pane, m_first.get(), QSize(500, c.height)));
        expectPaneLayout(pane, 0);
        const int comment = pane.findChild<QWidget*>("5000")->height();
        EXPECT_GE(comment, c.commentAtLeast);
        EXPECT_LE(comment, 110);
        const int list = pane.findChild<QWidget*>("5003")->height();
        // At 120 there is no room for two rows next to the comment's minimum, so the list is not
        // checked there.
        if (c.height >= 165) {
            // Two rows of keywords, a row being a line of the list's font and its frame.
            EXPECT_GE(list, 2 * QFontMetrics(pane.findChild<QWidget*>("5003")->font()).height());
        }
        if (c.height == 165) {
            MfSaveShot(MfScreenOf(&host), "property-pane-low.png");
        }
    }
}

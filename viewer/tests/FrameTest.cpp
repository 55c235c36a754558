// The viewer's window over a combination of three image documents: the member the command line
// asks for is shown, the documents bar lists the members and picks another, a member change that
// would lose unstored markers is refused with the selection put back, and the property row keeps
// its height.
#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/WaitFor.h"
#include "viewer/CMainFrame.h"
#include "viewer/CQRVKDWView.h"
#include "viewer/QRVKDWDocumentsDlg.h"
#include "viewer/QRVKDWPictureDlg.h"
#include "viewer/QRVKDWPropertyDlg.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/tests/ViewerFixture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSplitter>

namespace {

// Drives a real main frame over real files and checks what a user would see or what the database
// holds. The fixture gives three TIFFs their records, writes a list file naming them and creates a
// frame with nothing loaded. A test calls mfLoadDocument first, since the helpers index the
// frame's own collection. Picks go through the bar's control and the documents dialog's handler,
// and the result is read back from the current file, the shown content, the bar's selection and
// the tables.
class FrameTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        QRVKDIDirSpacePtr space;
        MCObCollection files;
        for (const char* name : {"one.tif", "two.tif", "three.tif"}) {
            // The collection is dropped when SetUp ends; the call matters for the record it leaves
            // for the file. The frame later loads its own members from the list file.
            QRVKDWDocumentLoader::MfLoadMembers(tiff(name, 2), space, files);
        }
        // The order of the lines is the order of the members, so member(1) is one.tif and
        // member(3) is three.tif.
        m_list = text(QString(".20260101120000.1") + QRVKDIDirSpace::MMVCFILE_EXT,
                      "one.tif\ntwo.tif\nthree.tif\n");
        m_frame = std::make_unique<QRVKDINotifyOf<CMainFrame>>();
        ASSERT_TRUE(m_frame->mfCreate());
        m_frame->resize(800, 900);
        m_frame->show();
    }
    void TearDown() override { m_frame.reset(); }

    // Counts from 1, as the command line does, while the collection counts from 0. Needs a loaded
    // document with at least n members.
    QRVKDI_T_File* member(int n) { return static_cast<QRVKDI_T_File*>((*m_frame->mfGetFiles())[n - 1]); }
    // Gives an empty string when no picture dialog is up or it holds no file, so a comparison
    // fails instead of the test crashing.
    CString shownName()
    {
        QRVKDWPictureDlg* dialog = m_frame->mfGetView()->mfGetPictureDlg();
        return dialog && dialog->mfGetFile() ? dialog->mfGetFile()->mfGetPureFileName() : CString();
    }
    // Selects the member by its id pair after clearing the selection, then calls the dialog's
    // handler itself. The tests look at the frame as soon as this returns, without running the
    // event loop.
    void pick(int n)
    {
        IQRVKOXIV* bar = m_frame->mfGetDocumentsDlg()->mfGetThumbnailView();
        int32_t id1 = 0;
        double id2 = 0;
        member(n)->mfGetItemId(id1, id2);
        bar->SelectAll(0);
        bar->SelectItem(id1, id2, 1);
        m_frame->mfGetDocumentsDlg()->mfOnChangeSelected();
    }
    // Asks the control and not the frame, so a refused change that left the bar on the wrong
    // member would be noticed.
    bool selected(int n)
    {
        int32_t id1 = 0;
        double id2 = 0;
        member(n)->mfGetItemId(id1, id2);
        return m_frame->mfGetDocumentsDlg()->mfGetThumbnailView()->GetIsSelected(id1, id2);
    }

    int markerCount() const { return std::stoi(column("SELECT COUNT(*) FROM T_MARKER").at(0)); }

    CString m_list;
    // Held through the base class although the object is a QRVKDINotifyOf; the virtual destructor
    // of QWidget makes that deletion right. A test may reset it early, as the reset in TearDown
    // does nothing on an empty pointer.
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace

TEST_F(FrameTest, TheAskedMemberIsShownAndTheBarPicksAnother)
{
    // The second argument is the member number counted from 1, so "2" of three members gives
    // two.tif.
    ASSERT_TRUE(m_frame->mfLoadDocument(m_list, {m_list.ToQString(), "2"}));
    ASSERT_EQ(m_frame->mfGetFiles()->mfGetEntry(), 3);
    EXPECT_EQ(m_frame->mfGetCurrentFile(), member(2));
    EXPECT_EQ(shownName(), CString("two.tif"));
    EXPECT_TRUE(selected(2));
    EXPECT_FALSE(selected(1));
    // The whole path: same-named documents of two folders are told apart.
    EXPECT_EQ(m_frame->windowTitle(), path("two.tif").ToQString() + " - Dossivar Viewer");

    pick(3);
    EXPECT_EQ(m_frame->mfGetCurrentFile(), member(3));
    EXPECT_EQ(shownName(), CString("three.tif"));
    // Picking the current one again changes nothing.
    QRVKDWPictureDlg* shown = m_frame->mfGetView()->mfGetPictureDlg();
    pick(3);
    EXPECT_EQ(m_frame->mfGetView()->mfGetPictureDlg(), shown);
}

TEST_F(FrameTest, AMemberChangeThatWouldLoseMarkersIsRefusedAndTheSelectionGoesBack)
{
    ASSERT_TRUE(m_frame->mfLoadDocument(m_list, {m_list.ToQString(), "1"}));
    QRVKDWPictureDlg* dialog = m_frame->mfGetView()->mfGetPictureDlg();
    ASSERT_NE(dialog, nullptr);
    // An unstored figure on a page whose markers cannot be stored now.
    dialog->resize(700, 560);
    MfDrawLine(*dialog, QPoint(200, 150), QPoint(400, 300));
    // The rename makes the store fail while the table keeps its rows. The line is drawn before it,
    // so a figure is waiting when the pick tries to leave the member.
    MfSql(database(), "ALTER TABLE T_MARKER RENAME TO T_MARKER_AWAY");
    pick(2);
    EXPECT_EQ(m_frame->mfGetCurrentFile(), member(1));
    EXPECT_EQ(shownName(), CString("one.tif"));
    EXPECT_TRUE(selected(1));
    EXPECT_FALSE(selected(2));
    // Putting the selection back must not act as another pick: that would try the store again and
    // show a second text.
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1) << "the failure is shown once";
    EXPECT_TRUE(dialog->mfHasUnsavedMarkers());
}

TEST_F(FrameTest, ThePropertyRowKeepsItsHeight)
{
    // A lone path carries no member number, so the first member is shown.
    ASSERT_TRUE(m_frame->mfLoadDocument(m_list, {m_list.ToQString()}));
    EXPECT_EQ(m_frame->mfGetCurrentFile(), member(1));
    // The window shrinks and then grows, so the row is checked in both directions from the 900 of
    // SetUp. The events are run so that the splitter has its new sizes before they are read.
    for (const int height : {900, 600, 1000}) {
        m_frame->resize(800, height);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_frame->mfGetSplitter()->sizes().value(1), CMainFrame::kPropertyRowHeight) << height;
    }
}

TEST_F(FrameTest, ThePaneFollowsTheCurrentMemberAndClosingStoresTheCommentTyped)
{
    ASSERT_TRUE(m_frame->mfLoadDocument(m_list, {m_list.ToQString(), "1"}));
    CQRVKMAFPFilePropertyBase* pane = m_frame->mfGetPropertyDlg()->mfGetPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->mfGetHeldFile(), nullptr);
    EXPECT_EQ(pane->mfGetHeldFile()->mfGetPureFileName(), CString("one.tif"));
    // The control is found by its object name, which is its id written as a decimal number.
    auto* comment = pane->findChild<QPlainTextEdit*>(QString::number(IDC_QRVKMAFP_TAG));
    ASSERT_NE(comment, nullptr);
    comment->setPlainText("signed on the 3rd");

    // Another member: the comment of the first is stored on the way.
    pick(3);
    // The pane fetched before the pick is still the one in use: it changes the file it holds and
    // is not built anew.
    EXPECT_EQ(pane->mfGetHeldFile()->mfGetPureFileName(), CString("three.tif"));
    EXPECT_EQ(column("SELECT STR_TAG FROM T_TAG"), std::vector<std::string>{"signed on the 3rd"});

    // This text belongs to three.tif and nothing picks another member after it, so closing the
    // frame is what has to store it.
    comment->setPlainText("to be filed");
    m_frame->close();
    m_frame.reset();
    // Two rows show that the second comment did not replace the first. The sort makes the expected
    // order independent of how the rows are kept.
    EXPECT_EQ(column("SELECT STR_TAG FROM T_TAG ORDER BY STR_TAG"),
              (std::vector<std::string>{"signed on the 3rd", "to be filed"}));
}

TEST_F(FrameTest, EachKindShowsInItsOwnContent)
{
    const CString letter = pdf("letter.pdf", 2);
    const CString page = text("note.html", "<html><body><h1>Delivery note</h1><p>Three boxes, signed.</p>"
                                           "<noscript>Scripts are off.</noscript></body></html>");
    const CString scan = path("two.tif");
    // Does nothing unless QRVK_SHOT_DIR names a folder, so an ordinary run writes no pictures.
    const auto shot = [&](const char* name) {
        if (const QByteArray dir = qgetenv("QRVK_SHOT_DIR"); !dir.isEmpty()) {
            m_frame->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
        }
    };
    ASSERT_TRUE(m_frame->mfLoadDocument(letter, {letter.ToQString()}));
    EXPECT_NE(m_frame->mfGetView()->mfGetPdfView(), nullptr);
    EXPECT_EQ(m_frame->mfGetView()->mfGetPictureDlg(), nullptr);
    EXPECT_EQ(m_frame->mfGetView()->mfGetPathShown(), letter);
    QCoreApplication::processEvents();
    shot("viewer-pdf.png");

    ASSERT_TRUE(m_frame->mfLoadDocument(scan, {scan.ToQString(), "1"}));
    QRVKDWPictureDlg* dialog = m_frame->mfGetView()->mfGetPictureDlg();
    ASSERT_NE(dialog, nullptr);
    // One view shows one kind at a time: loading the picture has to take the PDF view away, as
    // loading the web page below takes the picture dialog away.
    EXPECT_EQ(m_frame->mfGetView()->mfGetPdfView(), nullptr);
    MfDrawLine(*dialog, QPoint(120, 80), QPoint(380, 260), 10);
    MfDrawLine(*dialog, QPoint(120, 260), QPoint(380, 80), 13);
    QCoreApplication::processEvents();
    shot("viewer-tiff-markers.png");

    ASSERT_TRUE(m_frame->mfLoadDocument(page, {page.ToQString()}));
    EXPECT_NE(m_frame->mfGetView()->mfGetWebView(), nullptr);
    EXPECT_EQ(m_frame->mfGetView()->mfGetPictureDlg(), nullptr);
    EXPECT_EQ(markerCount(), 2) << "leaving the picture stored its markers";
    // The condition is never true, so this simply runs the wait for its full three seconds and
    // gives the web page time to paint before the shot.
    MfWaitFor([] { return false; }, 3000);
    shot("viewer-web.png");
}

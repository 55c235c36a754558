// The property pane as the viewer hosts it: one document's comment and keywords, written back at
// once and kept current from the change broadcasts.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/QRVKOXFP/IQRVKOXFP.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"
#include "dialogs/QRVKMAFP/tests/PropertyFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "tests/support/WaitFor.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using Pane = QRVKDINotifyOf<CQRVKMAFPFilePropertyBase>;

// The names the pane's keyword list shows, in list order.
QStringList shownKeywords(CQRVKMAFPFilePropertyBase& pane)
{
    // Entries are cast to QRVKDI_T_Keyword without a check, so the shown collection must hold
    // nothing else. Its order is kept, which lets the tests compare the sorting too.
    QStringList names;
    for (MCObIterator it(pane.mfGetKeywordsShown()); pane.mfGetKeywordsShown() && !it.mfIsOver();
         it.mfNext()) {
        names << static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->m_strViewName.ToQString();
    }
    return names;
}

// Controls are looked up by object name, which is their numeric id as text. A name that matches
// nothing gives null, and callers use the result unchecked.
QPlainTextEdit* commentEdit(QWidget& pane)
{
    return pane.findChild<QPlainTextEdit*>("5000");
}

// Two documents share the keyword "Taxes", so a test can tell a change to one file's links from a
// change to the keyword itself. The pane is a child of m_host but owned by m_pane, so it has to be
// destroyed before the host, which would otherwise delete it a second time.
class PropertyPaneTest : public PropertyFixture
{
protected:
    void SetUp() override
    {
        PropertyFixture::SetUp();
        m_space = mfMakeFolder("Docs");
        // The keywords are given out of order on purpose. The list shows "2026", "bank", "Taxes",
        // an order that ignores case; plain byte order would put "Taxes" before "bank".
        m_invoice = mfMakeDocument(m_space, "invoice 7.pdf", {"Taxes", "2026", "bank"}, "paid");
        m_other = mfMakeDocument(m_space, "letter.txt", {"Taxes"}, nullptr);
        m_host.resize(400, 360);
        m_pane = std::make_unique<Pane>();
        m_pane->mfCreate(&m_host, 0, nullptr);
        m_pane->resize(400, 360);
        m_pane->mfSetT_File(m_invoice.get());
    }
    void TearDown() override
    {
        // A pane that goes may still write its comment, so it is destroyed while the base
        // fixture's folder and database are there.
        m_pane.reset();
        PropertyFixture::TearDown();
    }

    // Reads the database rather than the pane, so it shows what was really written. Lines come
    // back sorted, whichever document they belong to.
    QStringList storedComments()
    {
        return mfQuery(CString::FromQString(m_folders[0]), "SELECT STR_TAG FROM T_TAG");
    }

    WORD m_space = 0;
    std::unique_ptr<QRVKDI_T_File> m_invoice;
    std::unique_ptr<QRVKDI_T_File> m_other;
    QWidget m_host;
    std::unique_ptr<Pane> m_pane;
};

} // namespace

TEST_F(PropertyPaneTest, ShowsTheFilesNameSizeKeywordsAndComment)
{
    EXPECT_EQ(m_pane->parentWidget(), &m_host);
    // The information control is reached through its interface. Text 1 is the file name and text 3
    // the size: the fixture's 1234 bytes appear grouped as "1,234".
    auto* info = dynamic_cast<IQRVKOXFP*>(m_pane->findChild<QWidget*>("5002"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetText(1), CString("invoice 7.pdf"));
    EXPECT_FALSE(info->GetText(2).IsEmpty());
    EXPECT_EQ(info->GetText(3), CString("1,234"));
    EXPECT_EQ(shownKeywords(*m_pane), (QStringList{"2026", "bank", "Taxes"}));
    EXPECT_EQ(commentEdit(*m_pane)->toPlainText(), "paid");
    EXPECT_FALSE(m_pane->findChild<QPushButton*>("5006")->isEnabled()) << "nothing selected to remove";

    // A null file is a valid state: name, keywords and comment all become empty, with nothing left
    // over from the invoice.
    m_pane->mfSetT_File(nullptr);
    EXPECT_EQ(info->GetText(1), CString());
    EXPECT_TRUE(shownKeywords(*m_pane).isEmpty());
    EXPECT_EQ(commentEdit(*m_pane)->toPlainText(), "");
}

TEST_F(PropertyPaneTest, ACommentIsWrittenAndBroadcastOnlyWhenMoreThanItsBlanksChanged)
{
    struct Case
    {
        const char* typed;
        QStringList stored;
        int broadcasts;
    };
    // The rows build on each other, since all of them edit the same invoice. The first two leave
    // "paid" stored, the third replaces it with "paid in full", and the fourth empties that, which
    // again counts as one change.
    const Case cases[] = {
        {"  paid \n", {"paid"}, 0},
        {"\tpaid", {"paid"}, 0},
        {"paid in full", {"paid in full"}, 1},
        {"", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new counter for each row starts at zero, so broadcasts of earlier rows and of the
        // switch back to the invoice are not counted.
        QRVKDINotifyOf<BroadcastCounter> counter;
        commentEdit(*m_pane)->setPlainText(c.typed);
        // Changing to another file writes the comment of the one shown.
        m_pane->mfSetT_File(m_other.get());
        // Checked without running the event loop, so the write and its broadcast must both be
        // finished when mfSetT_File returns.
        EXPECT_EQ(counter.updates, c.broadcasts);
        QStringList stored = storedComments();
        // An emptied comment may leave either no row or a row with empty text; dropping empty
        // lines accepts both.
        stored.removeAll("");
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(commentEdit(*m_pane)->toPlainText(), "") << "the other file has no comment";
        m_pane->mfSetT_File(m_invoice.get());
    }
}

TEST_F(PropertyPaneTest, TheCommentTypedIsWrittenWhenThePaneGoes)
{
    commentEdit(*m_pane)->setPlainText("paid 12/01");
    // No other file is set between typing and this reset, so the text can reach the database only
    // through the pane's destruction. TearDown then resets an already empty pointer, which does
    // nothing.
    m_pane.reset();
    EXPECT_EQ(storedComments(), QStringList{"paid 12/01"});
}

// In T_LINK, a row with NUM_LKIND 1 ties a keyword (DBL_LID) to a file (DBL_RID). The query below
// joins over these rows, so "letter.txt" as its one result shows that just the invoice's link
// went.
TEST_F(PropertyPaneTest, RemovesTheSelectedKeywordsFromTheFileOnly)
{
    MfSelectKeyword(*m_pane, "Taxes");
    EXPECT_TRUE(m_pane->findChild<QPushButton*>("5006")->isEnabled());
    m_pane->OnKeywordremove();
    // The handler changes the database, and the list follows later through the event loop, hence
    // the wait.
    EXPECT_TRUE(MfWaitFor([&] { return shownKeywords(*m_pane) == QStringList{"2026", "bank"}; }));
    EXPECT_FALSE(m_pane->findChild<QPushButton*>("5006")->isEnabled());
    // The keyword stays, and so does the other file's link to it.
    EXPECT_EQ(
        mfQuery(CString::FromQString(m_folders[0]),
                "SELECT F.STR_FILENAME FROM T_FILE F, T_LINK L, T_KEYWORD K WHERE K.STR_VIEWNAME = 'Taxes' "
                "AND L.NUM_LKIND = 1 AND L.DBL_LID = K.DBL_ID AND L.DBL_RID = F.DBL_ID"),
        QStringList{"letter.txt"});
}

TEST_F(PropertyPaneTest, PastesKeywordsFromElsewhereButNotFromItsOwnList)
{
    mfMakeMasterKeywords({"Insurance"});
    MCObCollection master;
    QRVKDI_T_Keyword(QRVKDIDirSpace::kMasterDirSpaceId).mfLoadRecords(master, nullptr, nullptr, 0);
    QRVKDDDataSource source(1);
    // The clone is released to the source, while the master collection keeps its own record.
    source.mfAdd(static_cast<QRVKDI_T_Keyword*>(master[0])->mfClone().release());
    source.mfCacheData(QRVKDD_KIND_KEYWORDS);
    const std::unique_ptr<QMimeData> data(source.mfCreateMimeData());

    struct Case
    {
        QWidget* dragOwner;
        VARIANT_BOOL accepted;
    };
    QWidget elsewhere;
    QWidget* ownList = m_pane->mfGetKeywordList()->GetWidget();
    for (const Case& c :
         {Case{ownList, VARIANT_FALSE}, Case{&elsewhere, VARIANT_TRUE}, Case{nullptr, VARIANT_TRUE}}) {
        // The drag owner is static state shared by the whole process. The pane compares it with
        // its own list: a match is refused, while another widget or no owner at all is accepted.
        QRVKDDDataSource::mm_NowDragOwner = c.dragOwner;
        VARIANT_BOOL ok = VARIANT_FALSE;
        int32_t effect = 0;
        m_pane->IsPasteData(data.get(), 0, effect, 5, 5, ok);
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(effect, c.accepted ? 1 : 0);
    }
    // Put back to null, or the stale owner would reach the drop below and later tests.
    QRVKDDDataSource::mm_NowDragOwner = nullptr;

    // Files are no keywords, and a pane without a file takes nothing.
    QRVKDDDataSource files(1);
    files.mfAdd(m_other->mfClone().release());
    files.mfCacheData(QRVKDD_KIND_RECORDS);
    const std::unique_ptr<QMimeData> fileData(files.mfCreateMimeData());
    QRVKDDDataObject fileObject;
    fileObject.mfAttachDataObject(fileData.get());
    EXPECT_FALSE(m_pane->mfIsPasteKeyword(&fileObject));

    VARIANT_BOOL dropped = VARIANT_FALSE;
    m_pane->OnDrop(data.get(), 1, 5, 5, dropped);
    EXPECT_TRUE(MfWaitFor([&] {
        return shownKeywords(*m_pane) == QStringList{"2026", "bank", "Insurance", "Taxes"};
    }));

    Pane empty;
    QRVKDDDataObject object;
    object.mfAttachDataObject(data.get());
    EXPECT_FALSE(empty.mfIsPasteKeyword(&object));
    empty.mfDoPasteKeyword(&object);
    // Five links: the invoice's three, the dropped "Insurance", and the one of letter.txt. The
    // paste into the pane without a file added none.
    EXPECT_EQ(mfQuery(CString::FromQString(m_folders[0]), "SELECT COUNT(*) FROM T_LINK WHERE NUM_LKIND = 1"),
              QStringList{"5"});
}

TEST_F(PropertyPaneTest, FollowsChangesOfItsFileAndIgnoresOtherFiles)
{
    // Left unsaved so that the refresh further down can be seen to spare it.
    commentEdit(*m_pane)->setPlainText("typed, not yet stored");
    // Links a keyword behind the pane's back, in a transaction of its own, and then broadcasts
    // what the commit reports as changed. The broadcast is the pane's one way to hear of it.
    const auto linkElsewhere = [&](QRVKDI_T_File& file, const char* keyword) {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_space);
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        MCObCollection keywords;
        auto* record = new QRVKDI_T_Keyword(m_space);
        record->m_strViewName = keyword;
        keywords.mfAdd(record);
        file.mfDoInsertKeywordsSQL(&keywords);
        const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
        QRVKDINotify(1).mfDoDBUpdate(changes.get());
    };

    linkElsewhere(*m_other, "Other");
    // There is no condition to wait for when nothing should happen, so the event loop runs for a
    // while to let a wrong refresh show up.
    QTest::qWait(100);
    EXPECT_EQ(shownKeywords(*m_pane), (QStringList{"2026", "bank", "Taxes"}));

    linkElsewhere(*m_invoice, "Archive");
    EXPECT_TRUE(MfWaitFor([&] { return shownKeywords(*m_pane).contains("Archive"); }));
    EXPECT_EQ(commentEdit(*m_pane)->toPlainText(), "typed, not yet stored");
}

TEST_F(PropertyPaneTest, ARefreshWaitsForATransactionOfItsConnectionToEnd)
{
    // A change of the file posts the refresh; before it runs, this thread opens a transaction that
    // must still be there, whole, when it commits.
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_space);
    {
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        MCObCollection keywords;
        auto* record = new QRVKDI_T_Keyword(m_space);
        record->m_strViewName = "Archive";
        keywords.mfAdd(record);
        m_invoice->mfDoInsertKeywordsSQL(&keywords);
        QRVKDINotify(1).mfDoDBUpdate(trans.mfCommitTrans().get());
    }
    {
        QRVKDBTrans open(space->mfGetConnection());
        open.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        // The event loop runs while the transaction is open, so the posted refresh gets its chance
        // and has to put itself off.
        QTest::qWait(200);
        EXPECT_EQ(shownKeywords(*m_pane), (QStringList{"2026", "bank", "Taxes"})) << "not refreshed yet";
        QRVKDI_T_Tag tag(m_space);
        tag.m_strTag = "written in the open transaction";
        m_other->mfDoSetTagSQL(&tag);
        // A refresh that had ended or disturbed the transaction on this connection would show
        // here, as a failing commit.
        ASSERT_NO_THROW(open.mfCommitTrans());
    }
    EXPECT_TRUE(MfWaitFor([&] { return shownKeywords(*m_pane).contains("Archive"); }));
    EXPECT_EQ(storedComments(), (QStringList{"paid", "written in the open transaction"}));
}

TEST_F(PropertyPaneTest, EnterAndEscapeStayInTheCommentAndNeverCloseTheDialog)
{
    QRVKDINotifyOf<CQRVKMAFPFilePropertyBase> dialog(IDD_QRVKMAFP_PROPERTY);
    dialog.mfSetT_File(m_invoice.get());
    dialog.show();
    QPlainTextEdit* edit = commentEdit(dialog);
    edit->setFocus();
    // With the cursor at the end, Return and the typed words follow "paid" and give two lines.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "on time");
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(dialog.mfGetKeywordList()->GetWidget(), Qt::Key_Escape);
    QTest::keyClick(dialog.mfGetKeywordList()->GetWidget(), Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    // A QDialog's result is 0 before it closes and also after a reject. The visibility check
    // therefore catches Escape, and this one catches an accept by Enter.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(edit->toPlainText(), "paid\non time");
}

TEST_F(PropertyPaneTest, CopiedKeywordsPasteIntoAnotherFilesPane)
{
    MfSelectKeyword(*m_pane, "bank");
    // The second call adds to the selection; had it replaced the first, "bank" would be missing
    // after the paste.
    MfSelectKeyword(*m_pane, "2026");
    m_pane->OnEditCopy();

    Pane other;
    other.mfCreate(&m_host, 0, nullptr);
    other.mfSetT_File(m_other.get());
    other.OnEditPaste();
    EXPECT_TRUE(MfWaitFor([&] { return shownKeywords(other) == QStringList{"2026", "bank", "Taxes"}; }));
    // The copy leaves the first file as it was.
    EXPECT_EQ(shownKeywords(*m_pane), (QStringList{"2026", "bank", "Taxes"}));
}

// Documents dropped on a managed folder of the tree that no window shows are filed straight into its
// database with their information, and documents copied from the keyword bar carry the keywords.
#include "addons/dragdrop/QRVKDDFormat.h"
#include "mainapp/app/QRVKMAViewBinding.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/bars/tests/BarFixtures.h"
#include "mainapp/filing/tests/FilingFixtures.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "platform/mfc/COleDataObject.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFile>
#include <QMdiArea>
#include <QMimeData>

namespace {

// Every document the fixture files carries this same information, so one text serves for both
// folders. The keywords are handed over as Tax, 2026 but expected as 2026 Tax, so a comparison
// must not rely on the order in which they were given.
const std::string kFiled = "keywords 2026 Tax | tag for the accountant | markers 1@1 2@1 | thumbnail 1";

// Both folders are managed before a test starts, because the checks read the document information
// of the source as well as of the target. A failed assertion in SetUp keeps the test body from
// running.
class ManagedTreeDrop : public BarsTest
{
protected:
    void SetUp() override
    {
        BarsTest::SetUp();
        m_inbox = MakeFolder("Inbox");
        m_archive = MakeFolder("Archive");
        MakeFrame();
        ASSERT_TRUE(Managed()->mfAddControlFolder(m_inbox, 0, false));
        ASSERT_TRUE(Managed()->mfAddControlFolder(m_archive, 0, false));
    }
    // Drops the documents of the inbox with the effect on the archive, as a drag from a folder window
    // would: their records in the system's format, their files in the shell's list.
    void Drop(std::initializer_list<const char*> names, int32_t effect)
    {
        QRVKMADataSource source(1);
        for (const char* name : names) {
            // release() gives up the test's ownership of the record, so it must not be used or
            // freed here afterwards.
            source.mfAdd(
                MfFileDocument(m_inbox.ToQString(), name, {"Tax", "2026"}, "for the accountant").release());
        }
        // The records have to be cached in their format before the mime data is created from the
        // source, or the drag would have no records to offer.
        source.mfCacheData(QRVKDD_KIND_RECORDS);
        // data is attached to a plain pointer, so mime is declared first and thus destroyed after
        // it.
        const std::unique_ptr<QMimeData> mime(source.mfCreateMimeData());
        COleDataObject data;
        data.Attach(mime.get());
        SelectManaged(m_archive);
        CString path = m_archive;
        CComPtr<IDispatch> target = CComPtr<IDispatch>::Adopt(Managed()->mfGetTree()->GetFolderItem(&path));
        // A fatal assertion in a helper returns from the helper only. The calling test goes on,
        // and m_effect then keeps the value of the previous drop.
        ASSERT_TRUE(target);
        // The pointer is converted to CObject before it enters the variant, so that the stored
        // address is that of the base the receiver reads it as.
        Variant dropData = Variant::FromByRef(static_cast<CObject*>(&data));
        // The effect goes both ways: the handler receives the offered one and leaves its own
        // answer in the same variable, which the tests read through m_effect.
        int32_t dropped = effect;
        Managed()->OLEDragDrop(target.get(), dropData, dropped);
        m_effect = dropped;
    }

    CString m_inbox;
    CString m_archive;
    int32_t m_effect = 0;
};

} // namespace

TEST_F(ManagedTreeDrop, CopiedDocumentsAreFiledWithTheirInformation)
{
    Drop({"scan1.tif", "scan2.tif"}, SFDROPEFFECT_COPY);
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    for (const char* name : {"scan1.tif", "scan2.tif"}) {
        EXPECT_TRUE(QFile::exists(m_archive.ToQString() + "/" + name)) << name;
        EXPECT_EQ(MfDocumentInfo(m_archive.ToQString(), name), kFiled) << name;
        EXPECT_EQ(MfDocumentInfo(m_inbox.ToQString(), name), kFiled) << name;
    }
}

TEST_F(ManagedTreeDrop, MovedDocumentsLeaveTheSourceOnlyWhenTheUserAgrees)
{
    // One planned answer matches the one question expected. After No the effect is 0, the archive
    // has no record of scan1.tif and the inbox still has its own.
    TestPrompter().PlanAnswers({IDNO});
    Drop({"scan1.tif"}, SFDROPEFFECT_MOVE);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Do you want to move it?"});
    EXPECT_EQ(m_effect, 0);
    EXPECT_EQ(MfDocumentInfo(m_archive.ToQString(), "scan1.tif"), "none");
    EXPECT_EQ(MfDocumentInfo(m_inbox.ToQString(), "scan1.tif"), kFiled);

    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDYES});
    // A second document is used for the Yes case, so that nothing left by the refused drop of
    // scan1.tif can satisfy these checks. Both the file and its record must have left the inbox.
    Drop({"scan2.tif"}, SFDROPEFFECT_MOVE);
    EXPECT_FALSE(QFile::exists(m_inbox.ToQString() + "/scan2.tif"));
    EXPECT_TRUE(QFile::exists(m_archive.ToQString() + "/scan2.tif"));
    EXPECT_EQ(MfDocumentInfo(m_archive.ToQString(), "scan2.tif"), kFiled);
    EXPECT_EQ(MfDocumentInfo(m_inbox.ToQString(), "scan2.tif"), "none");
}

TEST_F(ManagedTreeDrop, DocumentsDroppedOnAFolderWithAWindowOpenAreFiledThroughThatWindow)
{
    MfInstallPlugin(m_tree, "QRVKOXLV.so");
    // The hooks are shared by the whole process, which is why the end of the test empties them
    // again: a later test must not find a paste that looks for windows.
    MfInstallViewBarHooks();
    QRVKMADocTemplate folders(
        106, [] { return std::make_unique<QRVKMADocument>(); },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return new QRVKDINotifyOf<QRVKMAThumbnailView>(&document, parent);
        });
    CChildFrame* window = folders.OpenDocumentFile(m_archive, *m_frame->mfGetMdiArea());
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<QRVKMAThumbnailView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The window is found by the folder's real path, whatever path names it.
    const QString link = m_scratch.path() + "/Archive link";
    ASSERT_TRUE(QFile::link(m_archive.ToQString(), link));
    EXPECT_EQ(QRVKMAThumbnailView::MfFindFolderView(CString::FromQString(link)), view);
    EXPECT_EQ(QRVKMAThumbnailView::MfFindFolderView(m_inbox), nullptr);
    COleDataObject nothing;
    int32_t effect = SFDROPEFFECT_COPY;
    // The answer -1 means that no window took the paste, which differs from an attempt that
    // failed. The empty data object is enough, since the inbox has no window to read it.
    EXPECT_EQ(MfGetBarHooks().pasteIntoView(m_inbox, &nothing, 1, &effect), -1)
        << "no window: the bar files";

    Drop({"scan1.tif", "scan2.tif"}, SFDROPEFFECT_COPY);

    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    std::vector<std::string> shown;
    for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        shown.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().str());
    }
    // The order in which the view holds its files is not part of the expectation, so the names are
    // sorted before they are compared.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"scan1.tif", "scan2.tif"})) << "the window shows them at once";
    for (const char* name : {"scan1.tif", "scan2.tif"}) {
        EXPECT_EQ(MfDocumentInfo(m_archive.ToQString(), name), kFiled) << name;
    }
    window->mfDestroyFrame();
    MfGetBarHooks().pasteIntoView = {};
    MfGetBarHooks().acquire = {};
}

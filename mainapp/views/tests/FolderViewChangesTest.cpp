// A folder window kept in step: files copied in or deleted outside the program reach every view of
// the folder through the folder watch and the change broadcasts, queued signals are covered by one
// rescan, and the messages of other windows set the caption and suspend and resume the watch.
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "platform/com/CComObject.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <mutex>

namespace {

// A view that counts its rescans.
class CountingView : public QRVKMAThumbnailView
{
public:
    using QRVKMAThumbnailView::QRVKMAThumbnailView;
    // Counts on entry, before the base class does its work, so a rescan that ends early is counted
    // too.
    int mfRescanFolder() override
    {
        ++m_nRescans;
        return QRVKMAThumbnailView::mfRescanFolder();
    }
    // A test sets this back to 0 once the opening has settled, so that it counts its own signals
    // alone.
    int m_nRescans = 0;
};

// A view in which a file arrives at the worst moment of its opening: once the folder has been
// listed, before the view is up.
class ArrivalAfterTheListingView : public QRVKMAThumbnailView
{
public:
    using QRVKMAThumbnailView::QRVKMAThumbnailView;
    // The first start of a thumbnail thread comes right after the opening's listing.
    void mfStartCreateThumbnailThread(MCObCollection* files, const CString& folder) override
    {
        // Threads may be started again later, for the arrived file among others. Without the flag
        // each start would write the file anew, and each write would be another change in the
        // watched folder.
        if (!m_bArrived) {
            m_bArrived = true;
            // The name is joined straight on, so the folder path has to end with a separator. The
            // base class is called afterwards, so the file is on disk before the opening goes on.
            MfWritePage(mfGetFolderPath().ToQString() + "arrived.jpg", Qt::blue);
        }
        QRVKMAThumbnailView::mfStartCreateThumbnailThread(files, folder);
    }
    bool m_bArrived = false;
};

class FolderViewChanges : public ViewFixture
{
protected:
    // Asks the folder's database itself, so a test can tell a change that is merely shown from one
    // that is also stored.
    static int rowsOf(const CString& folder)
    {
        return MfCountInDatabase(folder, "SELECT COUNT(*) FROM T_FILE;");
    }
    // -1 stands for a view without a collection, which keeps it apart from an empty folder's 0.
    static int itemCount(QRVKMAThumbnailView* view)
    {
        return view->mfGetFileCollection() ? view->mfGetFileCollection()->mfGetEntry() : -1;
    }
    // The identity of the record of name in the view, (0, 0) when none.
    static std::pair<int32_t, double> idOf(QRVKMAThumbnailView* view, const char* name)
    {
        // A linear search by file name. The cast is unchecked and holds as long as the collection
        // contains nothing but file records.
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (file->mfGetFileName() == name) {
                int32_t id1 = 0;
                double id2 = 0;
                file->mfGetItemId(id1, id2);
                return {id1, id2};
            }
        }
        // The tests take a first part of 0 as not found, and check for it where a file's arrival
        // is in question.
        return {0, 0};
    }
};

} // namespace

TEST_F(FolderViewChanges, AFileCopiedInAppearsThroughTheWatchAndIsSelectedAndShown)
{
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->mfGetSignal(), nullptr) << "the folder watch";
    // Written after the watch is known to exist. The test calls no rescan itself, so the fourth
    // item has to come through the watch.
    MfWritePage(folder.ToQString() + "copied in.jpg", Qt::red);

    ASSERT_TRUE(MfWaitFor([&] { return itemCount(view) == 4; }, 60000));
    const std::pair<int32_t, double> added = idOf(view, "copied in.jpg");
    // Without this, a record not found would put (0, 0) into the expected selection, and the
    // failure would look like one of selecting.
    ASSERT_NE(added.first, 0);
    const std::vector<std::pair<int32_t, double>> selected{added};
    EXPECT_EQ(MfSelectedItems(view->mfGetThumbnailControl()), selected);
    EXPECT_EQ(MfSelectedItems(view->mfGetListControl()), selected);
    EXPECT_EQ(MfAllItems(view->mfGetListControl()).size(), 4u);
    EXPECT_EQ(rowsOf(folder), 4);
}

TEST_F(FolderViewChanges, AFileArrivingWhileTheFolderOpensIsNotMissed)
{
    const CString folder = MakeFolder(2);
    ArrivalAfterTheListingView* view = Open<ArrivalAfterTheListingView>(folder);
    ASSERT_NE(view, nullptr);
    // Makes sure the file did arrive during the opening; otherwise the wait below would fail for
    // want of a file and not of a signal.
    ASSERT_TRUE(view->m_bArrived);
    ASSERT_NE(view->mfGetSignal(), nullptr) << "the folder watch";
    // Nothing else happens in the folder: only a watch that was up before the listing brings it.
    EXPECT_TRUE(MfWaitFor([&] { return idOf(view, "arrived.jpg").first != 0; }, 60000));
    // Two pages from MakeFolder and the arrived one: the file must be entered once, even if the
    // watch reports it more than once.
    EXPECT_EQ(itemCount(view), 3);
    EXPECT_EQ(rowsOf(folder), 3);
}

TEST_F(FolderViewChanges, OnlyTheViewThatFoundANewFileSelectsItAndTheOtherKeepsItsSelection)
{
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* finder = Open(folder);
    QRVKMAThumbnailView* other = Open(folder);
    ASSERT_TRUE(finder && other);
    ASSERT_NE(finder, other);
    // Their watches are held off so that the rescan is this test's own.
    for (QRVKMAThumbnailView* view : {finder, other}) {
        ASSERT_NE(view->mfGetSignal(), nullptr);
        view->mfGetSignal()->Suspend(1);
    }
    // Gives the other view a selection that the broadcast could disturb; with nothing selected,
    // keeping it would prove little.
    const std::pair<int32_t, double> kept = idOf(other, "page-2.jpg");
    other->mfGetCurrentControl().SelectItem(kept.first, kept.second, VARIANT_TRUE);

    MfWritePage(folder.ToQString() + "page-9.jpg", Qt::blue);
    // 1 is not the number of files found: the other view's rescan further down finds none and
    // gives 1 too. The checks follow without a wait, so the broadcast must have reached the other
    // view by the time this returns.
    ASSERT_EQ(finder->mfRescanFolder(), 1);

    const std::pair<int32_t, double> added = idOf(finder, "page-9.jpg");
    ASSERT_NE(added.first, 0);
    // The other view must know the file under the same identity, not under one of its own making.
    EXPECT_EQ(idOf(other, "page-9.jpg"), added);
    EXPECT_EQ(MfSelectedItems(finder->mfGetThumbnailControl()),
              (std::vector<std::pair<int32_t, double>>{added}));
    EXPECT_EQ(MfSelectedItems(other->mfGetThumbnailControl()),
              (std::vector<std::pair<int32_t, double>>{kept}));
    EXPECT_EQ(MfAllItems(other->mfGetListControl()).size(), 4u);
    // A rescan that finds nothing new changes no selection.
    ASSERT_EQ(other->mfRescanFolder(), 1);
    EXPECT_EQ(MfSelectedItems(other->mfGetThumbnailControl()),
              (std::vector<std::pair<int32_t, double>>{kept}));
}

TEST_F(FolderViewChanges, AFileDeletedOutsideLeavesBothViewsAndTheDatabase)
{
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* first = Open(folder);
    QRVKMAThumbnailView* second = Open(folder);
    ASSERT_TRUE(first && second);
    // Looked up before the removal, since afterwards idOf finds no record and gives (0, 0).
    const std::pair<int32_t, double> gone = idOf(first, "page-2.jpg");
    const std::pair<int32_t, double> staying = idOf(first, "page-3.jpg");
    first->mfGetCurrentControl().SelectItem(staying.first, staying.second, VARIANT_TRUE);
    ASSERT_EQ(rowsOf(folder), 3);

    ASSERT_TRUE(QFile::remove(folder.ToQString() + "page-2.jpg"));
    // Both views are waited for together, so it does not matter whose watch reports the removal
    // first.
    ASSERT_TRUE(MfWaitFor([&] { return itemCount(first) == 2 && itemCount(second) == 2; }, 60000));
    for (QRVKMAThumbnailView* view : {first, second}) {
        for (QRVKMAILVControlBase* control :
             {static_cast<QRVKMAILVControlBase*>(&view->mfGetThumbnailControl()),
              static_cast<QRVKMAILVControlBase*>(&view->mfGetListControl())}) {
            // Asks about an identity the control should no longer hold: the answer is false and
            // not an error, in the thumbnail view and the report list of both windows.
            EXPECT_EQ(control->GetIsSelected(gone.first, gone.second), VARIANT_FALSE);
        }
    }
    // A rescan that only removes leaves the selection of the rest alone.
    EXPECT_EQ(MfSelectedItems(first->mfGetThumbnailControl()),
              (std::vector<std::pair<int32_t, double>>{staying}));
    EXPECT_EQ(MfAllItems(second->mfGetThumbnailControl()).size(), 2u);
    EXPECT_EQ(MfAllItems(second->mfGetListControl()).size(), 2u);
    EXPECT_EQ(rowsOf(folder), 2);
}

TEST_F(FolderViewChanges, SignalsQueuedBeforeARescanAreCoveredByIt)
{
    const CString folder = MakeFolder(2);
    CountingView* view = Open<CountingView>(folder);
    ASSERT_NE(view, nullptr);
    // The order matters: the watch is held off so that it adds no signals, the queue is worked
    // off, and then the counter is cleared. Cleared earlier, it would also count rescans left over
    // from the opening.
    view->mfGetSignal()->Suspend(1);
    QCoreApplication::processEvents();
    view->m_nRescans = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(MfPostMessage(view->mfGetSafeHwnd(), WM_FOLDERSIGNAL, QRVKSFFolderSignalMessage{}));
    }
    // Delivers the three posted messages. The first one rescans and covers the two behind it, so
    // the count is 1 and not 3; processEvents then gives a rescan put off until later the chance
    // to show up.
    QCoreApplication::sendPostedEvents(view);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->m_nRescans, 1);
    // A signal after it brings one more.
    ASSERT_TRUE(MfPostMessage(view->mfGetSafeHwnd(), WM_FOLDERSIGNAL, QRVKSFFolderSignalMessage{}));
    // The covering ends with the rescan: a message posted after it counts as new and takes the
    // counter from 1 to 2.
    QCoreApplication::sendPostedEvents(view);
    EXPECT_EQ(view->m_nRescans, 2);
}

namespace {

// Stands for the change-watch class: records what the views ask of their watches.
struct WatchLog
{
    // Held for each use of suspends. It is not recursive, so a test must let it go before doing
    // anything that makes a watch call Suspend.
    std::mutex mutex;
    // The pointers serve as names for the watches: they are compared and not followed.
    std::vector<std::pair<const IQRVKSFSignal*, int32_t>> suspends; // (watch, flag)
};
WatchLog& watchLog()
{
    // One log for all the watches, since the factory creates them out of the test's reach.
    static WatchLog log;
    return log;
}

class RecordingWatch : public CComObject<IQRVKSFSignal>
{
public:
    // Accepts the target and does not keep it, so this watch sends no signals and starts no
    // rescans.
    HRESULT SetNotifySignal(IDispatch*, int32_t) override { return S_OK; }
    HRESULT get_OwnerFolder(IDispatch**) override { return S_FALSE; }
    // The object is stored as a pointer to the interface, the type mfGetSignal gives, so an entry
    // can be compared with a view's watch directly.
    HRESULT Suspend(int32_t flg) override
    {
        const std::lock_guard lock(watchLog().mutex);
        watchLog().suspends.emplace_back(this, flg);
        return S_OK;
    }
};

class RecordingWatchFactory : public IComClassFactory
{
public:
    IUnknown* CreateObject(const CString& clsid) override
    {
        return clsid == CLSID_QRVKSFSignal ? new RecordingWatch : nullptr;
    }
};

QJsonObject recordingWatchClass()
{
    // The class id comes from the same constant the factory compares with, so the registered class
    // and the one it can create stay the same.
    return QJsonDocument::fromJson(
               QByteArray(R"({"classes":[{"clsid":")") + CLSID_QRVKSFSignal +
               R"(","progid":"QRVKTest.RecordingWatch.1","name":"Recording watch","kind":"object"}]})")
        .object();
}

} // namespace

TEST_F(FolderViewChanges, OtherWindowsSuspendAndResumeTheWatchesOfTheFoldersTheyName)
{
    // Has to stand before the first Open, as the views get their watches while opening; created
    // later, it would leave them with watches that write to no log.
    const ScopedComClasses standIn(recordingWatchClass(), std::make_shared<RecordingWatchFactory>());
    {
        const std::lock_guard lock(watchLog().mutex);
        watchLog().suspends.clear();
    }
    const CString folders[3] = {MakeFolder(1), MakeFolder(1), MakeFolder(1)};
    QRVKMAThumbnailView* views[3] = {};
    const IQRVKSFSignal* watched[3] = {};
    for (int i = 0; i < 3; ++i) {
        views[i] = Open(folders[i]);
        ASSERT_NE(views[i], nullptr);
        watched[i] = views[i]->mfGetSignal();
        ASSERT_NE(watched[i], nullptr);
    }
    // A message names a folder by its id in decimal digits.
    const auto idText = [&](int i) { return QString::number(views[i]->mfGetDirSpace()->mfGetId()); };
    QRVKDINotify sender(1);
    struct Case
    {
        DWORD code;
        QString text;
        std::vector<std::pair<int, int32_t>> expected; // (view, flag)
    };
    // Code 2 suspends with flag 1, code 3 resumes with flag 0, and code 4 leaves the watches
    // alone. The text lists ids, each ended by a colon: the empty part between the two colons of
    // the second case is skipped, and blanks round an id do no harm. The fourth case relies on no
    // opened folder having the id 5 or 7.
    const Case cases[] = {
        {2, idText(2) + ":", {{2, 1}}},
        {2, idText(0) + "::" + idText(2) + ":", {{0, 1}, {2, 1}}},
        {3, " " + idText(0) + " :", {{0, 0}}},
        {2, "5:7:", {}},
        {2, "", {}},
        {4, idText(1) + ":", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        {
            // The block releases the lock before mfDoMessage, which makes the watches call
            // Suspend; that takes the same mutex and would hang.
            const std::lock_guard lock(watchLog().mutex);
            watchLog().suspends.clear();
        }
        sender.mfDoMessage(sender.mfGetNotifyId(), c.code, c.text.toUtf8().constData());
        const std::lock_guard lock(watchLog().mutex);
        std::vector<std::pair<const IQRVKSFSignal*, int32_t>> expected;
        for (const auto& [view, flag] : c.expected) {
            expected.emplace_back(watched[view], flag);
        }
        // The order in which the views get a message is not part of the rule, so both lists are
        // sorted. The comparison still catches a watch called twice or one that was not named.
        std::sort(watchLog().suspends.begin(), watchLog().suspends.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(watchLog().suspends, expected);
    }
    // A view's own message does not suspend its own watch.
    {
        const std::lock_guard lock(watchLog().mutex);
        watchLog().suspends.clear();
    }
    // The code and the form of the text are those that suspend a watch in the cases above; the
    // difference is that the view sends it under its own notify id.
    views[1]->mfDoMessage(views[1]->mfGetNotifyId(), 2, (idText(1) + ":").toUtf8().constData());
    const std::lock_guard lock(watchLog().mutex);
    EXPECT_TRUE(watchLog().suspends.empty());
}

TEST_F(FolderViewChanges, MessageOneSetsTheCaptionOfEveryFolderWindow)
{
    const CString folder = MakeFolder(1);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    QRVKDINotify sender(1);
    sender.mfDoMessage(sender.mfGetNotifyId(), 1, "scan-0001.jpg");
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), "Create thumbnail... [scan-0001.jpg]");
    CString dir;
    view->mfGetDirSpace()->mfGetDir(dir);
    // An empty text, and a null pointer below, both put the folder's own path back between the
    // brackets in place of the file name.
    sender.mfDoMessage(sender.mfGetNotifyId(), 1, "");
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), "Create thumbnail... [" + dir.ToQString() + "]");
    sender.mfDoMessage(sender.mfGetNotifyId(), 1, nullptr);
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), "Create thumbnail... [" + dir.ToQString() + "]");
}

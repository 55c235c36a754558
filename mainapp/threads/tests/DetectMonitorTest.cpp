// The search for managed folders: what is reported, what is never entered, and the known folders
// the bar hands over by copy.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/services/QRVKMASettings.h"
#include "mainapp/threads/QRVKMADetectMonitorThread.h"
#include "platform/win/PostedMessage.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The managed-folder bar's part: the paths it is told of.
class DetectWindow : public QWidget
{
public:
    QStringList paths;

protected:
    // Returning true ends the handling of the posted folder here; other events keep QWidget's
    // behaviour.
    bool event(QEvent* event) override
    {
        if (const auto* found = PostedMessage<QRVKMADetectedFolder>::From(event, WM_DETECTFOLDER)) {
            paths << found->path.ToQString();
            return true;
        }
        return QWidget::event(event);
    }
};

QStringList pathsOf(MCObCollection& list)
{
    QStringList paths;
    for (MCObIterator it(&list); !it.mfIsOver(); it.mfNext()) {
        // The cast is unchecked: the list may hold nothing but MCStringObject items.
        paths << static_cast<MCStringObject*>(it.mfGetObject())->m_str.ToQString();
    }
    return paths;
}

std::unique_ptr<MCObCollection> listOf(const QStringList& paths)
{
    auto list = std::make_unique<MCObCollection>();
    for (const QString& path : paths) {
        auto* item = new MCStringObject;
        item->m_str = CString::FromQString(path);
        list->mfAdd(item);
    }
    return list;
}

// Every test searches a "drive" folder of its own temporary tree. Folders that must lie outside
// the search are made beside it, directly under the tree's root.
class DetectMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = m_tree.Root().ToQString() + "drive";
        QDir().mkpath(m_root);
    }
    // A managed folder: a folder with its settings file.
    void Mark(const QString& folder)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile marker(folder + "/fold" + QRVKDIDirSpace::MMINIFILE_EXT);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    static void SearchDrive(const QString& value)
    {
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::SearchDrive, CString::FromQString(value)));
    }
    // Runs one search directly on the test's thread, without starting the monitor thread, so the
    // result is complete on return. Without a window the handle is 0 and only the returned list
    // tells what was found.
    QStringList Search(const QStringList& known = {}, DetectWindow* window = nullptr)
    {
        const auto list = listOf(known);
        QRVKMADetectMonitorThread detect(list.get(), window ? MfGetWindowHandle(window) : 0, 0);
        MCObCollection found;
        EXPECT_EQ(detect.mfSearchDrives(found), QRVKMADetectMonitorThread::kSearchDone);
        return pathsOf(found);
    }

    TempProgramTree m_tree;
    QString m_root;
};

} // namespace

TEST_F(DetectMonitor, ReportsEachNewManagedFolderOnceAndNothingBelowIt)
{
    Mark(m_root + "/a/b");
    // Lies below a managed folder, so it must not be reported: the search does not go on beneath a
    // find.
    Mark(m_root + "/a/b/c");
    Mark(m_root + "/known");
    Mark(m_root + "/z/deep/er/still");
    QDir().mkpath(m_root + "/empty/x/y");
    // A folder named like the marker is no marker.
    QDir().mkpath(m_root + "/dir/fold" + QRVKDIDirSpace::MMINIFILE_EXT);
    SearchDrive(m_root);
    DetectWindow window;
    // The known folder is given with a trailing slash although the search meets it without one;
    // the two must still count as the same folder.
    const QStringList found = Search({m_root + "/known/"}, &window);
    EXPECT_EQ(found, QStringList({m_root + "/a/b", m_root + "/z/deep/er/still"}));
    // The window is told by posted events, which may be delivered after the search has returned.
    ASSERT_TRUE(MfWaitFor([&] { return window.paths.size() == 2; }));
    EXPECT_EQ(window.paths, found);
}

TEST_F(DetectMonitor, NeverFollowsLinksSoALoopEndsAndLinkedFoldersAreNotFound)
{
    const QString outside = m_tree.Root().ToQString() + "outside";
    Mark(outside + "/managed");
    Mark(m_root + "/real");
    QDir().mkpath(m_root + "/a/b");
    // Two links lead back up the tree, one to the root and one to a parent. If they were followed,
    // "/real" would turn up again as "/a/b/loop/real", and so on without end.
    ASSERT_TRUE(QFile::link(m_root, m_root + "/a/b/loop"));
    ASSERT_TRUE(QFile::link(m_root + "/a", m_root + "/a/b/up"));
    ASSERT_TRUE(QFile::link(outside, m_root + "/out"));
    // The target is itself a managed folder, so this link tests that a linked folder is not
    // reported, while "/out" tests that none is entered.
    ASSERT_TRUE(QFile::link(outside + "/managed", m_root + "/managed-link"));
    SearchDrive(m_root);
    EXPECT_EQ(Search(), QStringList({m_root + "/real"}));

    // A root that is itself a link is not searched either.
    SearchDrive(m_root + "/out");
    EXPECT_TRUE(Search().isEmpty());
}

TEST_F(DetectMonitor, SearchDriveNamesRootsExactly)
{
    Mark(m_root + "/one");
    const QString second = m_tree.Root().ToQString() + "second";
    Mark(second + "/two");
    struct Case
    {
        QString setting;
        QStringList expected;
    };
    // Roots are divided by semicolons, with spaces around them ignored and a trailing slash
    // dropped from the reported path. One root named three times is searched once. A relative
    // name, or a path one character too long or too short, finds nothing instead of falling back
    // to a similar folder.
    const std::vector<Case> cases = {
        {"", {}},
        {m_root, {m_root + "/one"}},
        {m_root + "/", {m_root + "/one"}},
        {" " + m_root + " ;" + second, {m_root + "/one", second + "/two"}},
        {m_root + ";" + m_root + "/;" + m_root, {m_root + "/one"}},
        {m_root + "x", {}},
        {"drive", {}},
        {"/proc;/sys;/dev", {}},
        {m_root.left(m_root.size() - 1), {}},
    };
    for (const Case& c : cases) {
        SearchDrive(c.setting);
        // The setting is printed on failure, since all cases share this line.
        EXPECT_EQ(Search(), c.expected) << c.setting.toStdString();
    }
}

TEST_F(DetectMonitor, KnownFoldersAreExchangedByCopy)
{
    auto known = listOf({m_root + "/a"});
    QRVKMADetectMonitorThread detect(known.get(), 0, 0);
    // Emptying the caller's list after construction shows that the thread took a copy.
    known->mfEmpty();
    EXPECT_EQ(pathsOf(*detect.mfGetKnownFolders()), QStringList({m_root + "/a"}));

    auto given = detect.mfGetKnownFolders();
    // The same in the other direction: what the getter hands out is separate from the thread's own
    // list.
    given->mfEmpty();
    EXPECT_EQ(pathsOf(*detect.mfGetKnownFolders()), QStringList({m_root + "/a"}));

    // A null list is accepted and means that no folder is known.
    detect.mfSetKnownFolders(nullptr);
    EXPECT_TRUE(pathsOf(*detect.mfGetKnownFolders()).isEmpty());
}

TEST_F(DetectMonitor, TheThreadSearchesByItsIntervalAndEndsOnStop)
{
    Mark(m_root + "/found");
    // Two hundred branches of three folders each give every search some 600 folders without a
    // marker to walk through.
    for (int i = 0; i < 200; ++i) {
        QDir().mkpath(m_root + QString::asprintf("/tree/%03d/a/b", i));
    }
    SearchDrive(m_root);
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::ManageFolderAutoDetect, "1"));
    DetectWindow window;
    QRVKMADetectMonitorThread detect(nullptr, MfGetWindowHandle(&window), THREAD_PRIORITY_IDLE);
    ASSERT_TRUE(detect.CreateThread());
    // The bar learns of the folder; until it adds it to its known folders, every search reports it.
    ASSERT_TRUE(MfWaitFor([&] { return window.paths.size() >= 2; }, 60000));
    EXPECT_EQ(window.paths.first(), m_root + "/found");
    // The temporary list is gone after this statement, so the thread cannot go on using the
    // caller's object.
    detect.mfSetKnownFolders(listOf({m_root + "/found"}).get());
    const int reported = window.paths.size();
    // The condition never holds, so this lets the full 2.5 seconds pass, time enough for further
    // searches at the set interval.
    MfWaitFor([] { return false; }, 2500);
    // One more report is allowed, for a search that was already under way with the old list: after
    // 2 reports, 3 still pass and 4 do not.
    EXPECT_LE(window.paths.size(), reported + 1);
    detect.mfStop();
    // The thread has to end before detect and window, which it uses, go out of scope.
    EXPECT_TRUE(detect.WaitForEnd(30000));
}

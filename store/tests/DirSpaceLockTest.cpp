/*
 * Checks how a lock file and an owner file mark a folder as in use, and what the removal calls do
 * with a folder that is marked. The lock held on the file is what counts and not the file's
 * presence, so files left without a lock are stale and may be deleted. Helper processes play the
 * other holders, since several cases need a holder that dies, lets go or runs as another user.
 * Each test sets up its holders first, probes while they hold, then ends them and looks at which
 * files remain.
 */
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/tests/StoreFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

CString lockFileOf(const CString& folder)
{
    return folder + "/" + QRVKDIDirSpaceLockFile::kLockFileName;
}

CString ownerFileOf(const CString& folder)
{
    return folder + "/" + QRVKDIDirSpaceLockFile::kOwnerFileName;
}

std::string contentOf(const CString& path)
{
    std::ifstream in(path.str(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(DirSpaceLocks, AnotherProcessHoldsTheFolderUntilItDies)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    const CString database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    WriteFile(database, "the folder's records");
    SpaceHolder holder(folder);
    EXPECT_TRUE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder));

    // Despite its name the call is more than a question: when nobody holds the folder it also
    // deletes the lock and owner files. With 0 as second argument a held folder gives the answer
    // 0; with 1 it raises.
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(folder, 0), 0);
    EXPECT_TRUE(Exists(lockFileOf(folder))) << "a held lock file is never deleted";
    EXPECT_TRUE(Exists(ownerFileOf(folder)));
    try {
        QRVKDIDirSpace::MfIsRemoveDir(folder, 1);
        ADD_FAILURE() << "a held folder raises with the throw flag";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    }
    // The check for holders has to come before the first deletion, or the database would be gone
    // by the time the exception is raised.
    EXPECT_THROW(QRVKDIDirSpace::MfRemoveDirSpaceFiles(folder, 1), CFileException);
    EXPECT_EQ(contentOf(database), "the folder's records");

    // The holder gets no chance to clean up. The system drops a process's locks when it dies, so
    // the files stay but stop counting.
    holder.KillHard();
    EXPECT_TRUE(Exists(lockFileOf(folder))) << "a killed holder leaves its files behind";
    EXPECT_FALSE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder)) << "but no lock on them";
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(folder, 0), 1);
    EXPECT_FALSE(Exists(lockFileOf(folder)));
    EXPECT_FALSE(Exists(ownerFileOf(folder)));
    EXPECT_TRUE(Exists(database)) << "only lock and owner files go";
}

TEST(DirSpaceLocks, ThisProcessHoldingTheFolderCountsAsHeld)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
    EXPECT_TRUE(space->mfGetLockFile()->mfIsLocked());
    EXPECT_TRUE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder));
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(folder, 0), 0);
    bool heldFromAnotherThread = false;
    // Joined at once, so the result is written before it is read. A lock of this very process must
    // be seen from any of its threads, not just from the one that took it.
    std::thread([&] { heldFromAnotherThread = QRVKDIDirSpaceLockFile::MfIsDirHeld(folder); }).join();
    EXPECT_TRUE(heldFromAnotherThread);
    EXPECT_TRUE(Exists(lockFileOf(folder)));
    // Drops the only reference. This releases the lock, and the same question that gave 0 above
    // now gives 1.
    space.reset();
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(folder, 0), 1);
}

TEST(DirSpaceLocks, TheLastHolderOfAnyProcessRemovesTheFiles)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    SpaceHolder holder(folder);
    QRVKDIDirSpacePtr mine = QRVKDIDirSpace::MfGetDirSpace(folder);
    // The helper lets go first while this process still holds. It must notice the second holder
    // and leave the files; deleting them would leave this process with a lock on a file that no
    // longer has a name.
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_TRUE(Exists(lockFileOf(folder))) << "the helper's release leaves the file this process holds";
    EXPECT_TRUE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder));
    mine.reset();
    EXPECT_FALSE(Exists(lockFileOf(folder)));
    EXPECT_FALSE(Exists(ownerFileOf(folder)));
}

TEST(DirSpaceLocks, TwoUsersShareAFolderAndTheLastOfThemRemovesTheFiles)
{
    // Needs a second user account to run as; where there is none the test is skipped rather than
    // failed.
    if (const QString unavailable = MfOtherUserUnavailable(); !unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    const CString folder = CString::FromQString(MfMakeOtherUserFolder());
    QRVKDIDirSpacePtr mine = QRVKDIDirSpace::MfGetDirSpace(folder);
    {
        HelperProcess theirs("hold-space", {folder.ToQString()},
                             HelperProcess::AsOtherUser{MfMakeOtherUserFolder()});
        // Waits until the helper has the folder before this process lets go. In the other order
        // there would be a moment without a holder, and the reset would already remove the files.
        ASSERT_EQ(theirs.ReadLine().toStdString(), "held");
        mine.reset();
        EXPECT_TRUE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder))
            << "the other user holds the file this one made";
        // The line tells the helper to release and end. Waiting for its exit makes sure that its
        // cleanup is over before the files are looked for.
        theirs.Process().write("\n");
        EXPECT_EQ(theirs.Wait(), 0);
    }
    EXPECT_FALSE(Exists(lockFileOf(folder))) << "the other user could remove what this one made";
    EXPECT_FALSE(Exists(ownerFileOf(folder)));
}

TEST(DirSpaceLocks, HeldSubFolderStopsTheTreeAndStaleFilesGoOnTheWay)
{
    TempFolder tmp;
    const CString root = tmp.Make("Root");
    const CString held = tmp.Make("Root/a/held");
    // Files written by hand carry no lock, which is just how a dead holder leaves them.
    WriteFile(lockFileOf(root), "");
    WriteFile(ownerFileOf(root), "");
    SpaceHolder holder(held);
    // The walk handles a folder before its subfolders. An answer of 0 therefore does not mean that
    // nothing changed: stale files met before the held folder are already gone.
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(root, 0), 0);
    EXPECT_FALSE(Exists(lockFileOf(root))) << "stale, so removed before the walk reached the held one";
    EXPECT_FALSE(Exists(ownerFileOf(root)));
    EXPECT_TRUE(Exists(lockFileOf(held)));
}

TEST(DirSpaceLocks, ATreeWithOnlyStaleLockFilesMayGoAndLosesThem)
{
    TempFolder tmp;
    for (const char* folder : {"Root", "Root/a", "Root/a/b", "Root/.hidden"}) {
        const CString path = tmp.Make(folder);
        WriteFile(lockFileOf(path), "");
        WriteFile(ownerFileOf(path), "");
        WriteFile(path + "/doc.tif");
    }
    // One call clears all four folders, the hidden one included, and touches no document.
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(tmp.Path("Root"), 0), 1);
    for (const char* folder : {"Root", "Root/a", "Root/a/b", "Root/.hidden"}) {
        const CString path = tmp.Path(folder);
        EXPECT_FALSE(Exists(lockFileOf(path))) << folder;
        EXPECT_FALSE(Exists(ownerFileOf(path))) << folder;
        EXPECT_TRUE(Exists(path + "/doc.tif")) << folder;
    }
}

TEST(DirSpaceLocks, AControlFileNameThatIsASymbolicLinkIsNeverFollowed)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    const CString kept = tmp.Make("Elsewhere") + "/kept.txt";
    WriteFile(kept, "keep me");
    const CString wouldBeMade = tmp.Path("Elsewhere/made.txt");
    // The lock name leads to an existing file and the owner name to one that does not exist.
    // Following the first could alter kept.txt; following the second with a creating open would
    // make made.txt.
    ASSERT_EQ(::symlink(kept, lockFileOf(folder)), 0);
    ASSERT_EQ(::symlink(wouldBeMade, ownerFileOf(folder)), 0);
    {
        // Getting the space still succeeds, only without lock and owner file, so callers that need
        // the mark have to ask mfIsLocked. The block ends its life before the checks on what the
        // release did.
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        EXPECT_FALSE(space->mfGetLockFile()->mfIsLocked());
        EXPECT_FALSE(space->mfGetLockFile()->mfHasOwnerFile());
        EXPECT_FALSE(Exists(wouldBeMade)) << "a dangling link made nothing at its target";
    }
    EXPECT_EQ(contentOf(kept), "keep me");
    EXPECT_FALSE(Exists(lockFileOf(folder))) << "the lock file's name goes in any case, as a link";
    EXPECT_FALSE(Exists(wouldBeMade));
}

TEST(DirSpaceLocks, ProbesOfFilesThatAreNotThere)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    EXPECT_FALSE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder));
    EXPECT_FALSE(QRVKDIDirSpaceLockFile::MfIsDirHeld(tmp.Path("Missing")));
    // Removing a file that is not there raises nothing and returns 0.
    EXPECT_EQ(QRVKDIDirSpaceLockFile::MfRemoveControlFile(lockFileOf(folder)), 0);
    EXPECT_FALSE(QRVKDIDirSpaceLockFile::mfIsNetworkPath(folder));
    EXPECT_FALSE(QRVKDIDirSpaceLockFile::mfIsNetworkPath(tmp.Path("Missing/Deeper")));
}

} // namespace

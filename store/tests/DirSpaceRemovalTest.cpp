/*
 * Checks what removing a space's files deletes and what it spares. Folders are filled with one
 * fixed set of names, the call runs, and the names left are compared with a second fixed set. The
 * user's own files must survive, even notes.mdb, whose extension alone looks like a database, and
 * so must the master database.
 */
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/tests/StoreFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using FileNames = std::vector<std::string>;

// These strings have to stay above kAll and kLeft: objects in one source file are initialised from
// top to bottom, and the lists copy them.
const std::string kDb = QRVKDIDirSpace::kDatabaseFileName;
const std::string kMasterDb = QRVKDIDirSpace::kMasterDatabaseFileName;
const std::string kLock = QRVKDIDirSpaceLockFile::kLockFileName;
const std::string kOwner = QRVKDIDirSpaceLockFile::kOwnerFileName;

// Every kind of file a managed folder holds, the store's own and the user's.
const FileNames kAll = {kLock,
                    kOwner,
                    kDb,
                    kDb + "-journal",
                    std::string(".1.2") + QRVKDIDirSpace::MMVCFILE_EXT,
                    std::string("fold") + QRVKDIDirSpace::MMINIFILE_EXT,
                    std::string("old") + QRVKDIDirSpace::kRetiredControlExt,
                    kMasterDb,
                    "scan.tif",
                    ".profile",
                    "notes.mdb"};
// What removal leaves of them: the user's files and the master database.
const FileNames kLeft = {".profile", kMasterDb, "notes.mdb", "scan.tif"};

void fillFolder(const CString& folder)
{
    for (const std::string& name : kAll) {
        WriteFile(folder + "/" + CString(name));
    }
}

// Sorts because the place of the store's names depends on their constants. The second argument
// adds the one subfolder or link a folder holds besides its files; empty adds nothing.
FileNames sorted(FileNames names, const std::string& more = {})
{
    if (!more.empty()) {
        names.push_back(more);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RemoveDirSpaceFiles, DeletesTheControlFilesOfTheFolderOrOfTheWholeTree)
{
    // With 0 only Root is cleaned, and sub and .deeper keep every file. With 1 all three are
    // cleaned, the hidden one included; the folders themselves stay.
    for (const int subFolders : {0, 1}) {
        TempFolder tmp;
        const CString root = tmp.Make("Root");
        const CString sub = tmp.Make("Root/sub");
        const CString hidden = tmp.Make("Root/sub/.deeper");
        for (const CString& folder : {root, sub, hidden}) {
            fillFolder(folder);
        }
        QRVKDIDirSpace::MfRemoveDirSpaceFiles(root, subFolders);
        EXPECT_EQ(NamesIn(root), sorted(kLeft, "sub"));
        EXPECT_EQ(NamesIn(sub), sorted(subFolders ? kLeft : kAll, ".deeper")) << subFolders;
        EXPECT_EQ(NamesIn(hidden), sorted(subFolders ? kLeft : kAll)) << subFolders;
    }
}

TEST(RemoveDirSpaceFiles, ALinkLoopEndsTheWalkAndNothingOutsideTheTreeGoes)
{
    TempFolder tmp;
    const CString root = tmp.Make("Root");
    const CString inner = tmp.Make("Root/a");
    const CString outside = tmp.Make("Outside");
    fillFolder(inner);
    fillFolder(outside);
    // A walk that entered this link would come back to Root and on to a again without end. The
    // second link leads out of the tree to a folder with the same deletable names.
    ASSERT_EQ(::symlink(root, inner + "/loop"), 0);
    ASSERT_EQ(::symlink(outside, root + "/out"), 0);
    ASSERT_EQ(::symlink(outside + "/" + CString(kDb), root + "/linked" + QRVKDIDirSpace::MMDBFILE_EXT), 0);

    // The question walks the tree as well, so it too has to get past the loop. It answers 1 since
    // the lock file in a is stale.
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(root, 0), 1);
    QRVKDIDirSpace::MfRemoveDirSpaceFiles(root, 1);

    EXPECT_EQ(NamesIn(inner), sorted(kLeft, "loop"));
    EXPECT_EQ(NamesIn(root), sorted({"a", "out"})) << "a link named like a database goes as a link";
    EXPECT_EQ(NamesIn(outside), sorted(kAll)) << "the folder behind a link keeps everything";
}

TEST(RemoveDirSpaceFiles, AMissingFolderHasNothingToRemove)
{
    TempFolder tmp;
    EXPECT_NO_THROW(QRVKDIDirSpace::MfRemoveDirSpaceFiles(tmp.Path("Missing"), 1));
    // Even with the flag that makes a held folder raise, a missing folder just gives 1.
    EXPECT_EQ(QRVKDIDirSpace::MfIsRemoveDir(tmp.Path("Missing"), 1), 1);
}

} // namespace

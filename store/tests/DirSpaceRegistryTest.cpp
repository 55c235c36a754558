/*
 * Checks how folder paths become ids and how ids and paths lead to spaces. A path is normalised
 * and its text is kept in the process-wide atom table, so all threads share one id for a folder,
 * while each thread has its own counted space object for it. The last release of a space deletes
 * it and, if nobody else holds the folder, its lock and owner files. The master folder is special:
 * it has a fixed id, and its path is a setting of the process. Tests that change the current
 * folder or the master path put them back, because the tests after them share the process.
 */
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCIdObject.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CException.h"
#include "platform/win/AtomTable.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/tests/StoreFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Fills this process's atom table, then asks for a space of a new folder: exit 0 when that raised
// and left the current folder (args[0]) as it was.
const HelperRegistration fullAtomTable("full-atom-table", [](const QStringList& args) {
    // Each failure has its own exit code: 3 when the folder cannot be entered, 1 when a space was
    // made after all, 4 when files appeared in the current folder.
    if (::chdir(CString::FromQString(args.value(0))) != 0) {
        return 3;
    }
    try {
        // The loop has no end condition of its own; it stops when MfAddAtom raises. The texts are
        // all different because a repeated one would use no new entry.
        for (int i = 0;; ++i) {
            MfAddAtom(CString::Formatted("/filler/%d", i).str());
        }
    } catch (const CInvalidArgException&) {
    }
    try {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace("/a/folder/never/seen");
        return 1;
    } catch (const CInvalidArgException&) {
        return NamesIn(".").empty() ? 0 : 4;
    }
});

CString registryLockFileOf(const CString& folder)
{
    return folder + "/" + QRVKDIDirSpaceLockFile::kLockFileName;
}

CString registryOwnerFileOf(const CString& folder)
{
    return folder + "/" + QRVKDIDirSpaceLockFile::kOwnerFileName;
}

std::vector<DWORD> valuesOf(const MCArrayDWORD& ids)
{
    std::vector<DWORD> values;
    for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
        values.push_back(ids[i]);
    }
    return values;
}

TEST(DirSpaceId, SpellingsOfOneFolderShareAnIdAndCaseVariantsDoNot)
{
    TempFolder tmp;
    const CString root = tmp.Root();
    const CString folder = tmp.Make("Docs");
    const WORD id = QRVKDIDirSpace::MfGetDirSpaceId(folder);
    EXPECT_GE(id, kFirstAtom);
    EXPECT_LE(id, kLastAtom);
    const struct
    {
        CString path;
        bool same;
    } cases[] = {
        {"  " + folder + "  ", true},    {"\t" + folder + "\n", true}, {folder + "/", true},
        {folder + "//", true},           {root + "//Docs", true},      {root + "/./Docs", true},
        {root + "/Other/../Docs", true}, {root + "/docs", false},      {root + "/DOCS", false},
        {root + "/Docs\\", false},       {root + "/Docs/Sub", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QRVKDIDirSpace::MfGetDirSpaceId(c.path) == id, c.same) << "[" << c.path.GetString() << "]";
    }
}

TEST(DirSpaceId, ARelativePathNamesTheFolderUnderTheCurrentOne)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    std::vector<char> saved(4096);
    ASSERT_NE(::getcwd(saved.data(), saved.size()), nullptr);
    ASSERT_EQ(::chdir(tmp.Root()), 0);
    // The current folder matters only during this call. It is restored before the absolute path is
    // asked for, and the ids still agree, so the stored text is the full path.
    const WORD relative = QRVKDIDirSpace::MfGetDirSpaceId("Docs");
    ASSERT_EQ(::chdir(saved.data()), 0);
    EXPECT_EQ(relative, QRVKDIDirSpace::MfGetDirSpaceId(folder));
}

TEST(DirSpace, OneThreadGetsOneSpaceOfAFolderWhicheverWayItAsks)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    // The blanks are trimmed for mfGetDir but the slash stays; normalising is for the id only. The
    // next request finds the same object and replaces this text.
    const QRVKDIDirSpacePtr first = QRVKDIDirSpace::MfGetDirSpace(" " + folder + "/ ");
    CString dir;
    EXPECT_EQ(first->mfGetDir(dir), folder + "/");
    const QRVKDIDirSpacePtr second = QRVKDIDirSpace::MfGetDirSpace(folder);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->mfGetDir(dir), folder) << "the text given last";
    // The pointer returned here is a temporary that lets go at the end of the statement, so the
    // count below is 2, for first and second.
    EXPECT_EQ(QRVKDIDirSpace::MfGetDirSpace(WORD(*first)), first.get());
    EXPECT_EQ(first->mfGetRef(), 2);
}

TEST(DirSpace, EachThreadGetsItsOwnSpaceAndTheLastReleaseDeletesIt)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    QRVKDIDirSpacePtr mine = QRVKDIDirSpace::MfGetDirSpace(folder);
    EXPECT_TRUE(Exists(registryLockFileOf(folder)));
    EXPECT_TRUE(Exists(registryOwnerFileOf(folder)));
    const QRVKDIDirSpace* theirs = nullptr;
    WORD theirId = 0;
    CString theirDir;
    std::thread other([&] {
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(WORD(*mine));
        theirs = space.get();
        theirId = *space;
        space->mfGetDir(theirDir);
    });
    other.join();
    // The other thread's space is already deleted, so only its address is compared. That is
    // meaningful because mine has been alive all along and no other object could have had its
    // address.
    EXPECT_NE(theirs, mine.get());
    EXPECT_EQ(theirId, WORD(*mine));
    EXPECT_EQ(theirDir, QRVKDIDirSpace::MfNormalizeDirPath(folder)) << "made by id: the atom's text";
    EXPECT_TRUE(Exists(registryLockFileOf(folder))) << "the other thread's release leaves this thread's mark";

    QRVKDIDirSpacePtr copy = mine;
    mine.reset();
    EXPECT_TRUE(Exists(registryLockFileOf(folder))) << "a copy holds a reference";
    copy = nullptr;
    EXPECT_FALSE(Exists(registryLockFileOf(folder)));
    EXPECT_FALSE(Exists(registryOwnerFileOf(folder)));
}

TEST(DirSpace, RefusesAnEmptyPathAndAnIdThatNamesNoFolder)
{
    TempFolder tmp;
    std::vector<char> saved(4096);
    ASSERT_NE(::getcwd(saved.data(), saved.size()), nullptr);
    // In an empty folder of its own, a refused path or id that was wrongly taken for the current
    // folder would show up as lock files.
    ASSERT_EQ(::chdir(tmp.Root()), 0);
    EXPECT_THROW(QRVKDIDirSpace::MfGetDirSpace(" \t "), CInvalidArgException);
    EXPECT_THROW(QRVKDIDirSpace::MfGetDirSpace(WORD(0)), CInvalidArgException);
    // Relies on the highest atom being unused in this process, one more reason to fill the table
    // only in a helper.
    EXPECT_THROW(QRVKDIDirSpace::MfGetDirSpace(WORD(kLastAtom)), CInvalidArgException);
    EXPECT_TRUE(NamesIn(".").empty()) << "nothing made in the current folder";
    ASSERT_EQ(::chdir(saved.data()), 0);
}

TEST(DirSpace, AFullAtomTableRaisesInsteadOfUsingTheCurrentFolder)
{
    TempFolder tmp;
    // The atom table belongs to the process, and filling it here would break later tests that need
    // a new id.
    HelperProcess helper("full-atom-table", {tmp.Root().ToQString()});
    EXPECT_EQ(helper.Wait(60000), 0);
}

TEST(DirSpace, FullPathNameDropsTheFolderPartOfTheName)
{
    TempFolder tmp;
    const CString folder = tmp.Make("Docs");
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
    // Only what follows the last slash is kept, so /x/y/b.pdf cannot point outside the space's
    // folder. A backslash does not separate, and that name stays whole.
    for (const auto& [name, expected] : {std::pair{"a.tif", "a.tif"}, std::pair{"/x/y/b.pdf", "b.pdf"},
                                         std::pair{"sub/c", "c"}, std::pair{"back\\slash", "back\\slash"}}) {
        CString path;
        EXPECT_EQ(space->mfGetFullPathName(name, path), folder + "/" + expected) << name;
    }
}

TEST(DirSpaceArray, NamesEachFolderOnceAndPutsTheMasterLast)
{
    TempFolder tmp;
    const CString a = tmp.Make("a");
    const CString b = tmp.Make("b");
    MCObCollection paths;
    // Four texts for two folders: the third is the first with blanks and a slash. The id object
    // added afterwards is no text and yields no entry.
    for (const CString& text : {a, b, " " + a + "/ ", a}) {
        auto* item = new MCStringObject;
        item->m_str = text;
        paths.mfAdd(item);
    }
    paths.mfAdd(new MCIdObject(7.0));
    const DWORD idA = QRVKDIDirSpace::MfGetDirSpaceId(a);
    const DWORD idB = QRVKDIDirSpace::MfGetDirSpaceId(b);
    // The array is ordered by id and not by input order, and which of the two ids is smaller
    // depends on the atoms handed out before.
    const std::vector<DWORD> folders =
        idA < idB ? std::vector<DWORD>{idA, idB} : std::vector<DWORD>{idB, idA};

    MCArrayDWORD ids(std::make_unique<MCBigMemory>(0), 0, 10);
    QRVKDIDirSpace::MfCreateDirSpaceArray(ids, &paths, 0);
    EXPECT_EQ(valuesOf(ids), folders);
    // With 1 as last argument 0xFFFF is added at the end. Each call starts the array afresh, and a
    // null collection counts as an empty one.
    QRVKDIDirSpace::MfCreateDirSpaceArray(ids, &paths, 1);
    EXPECT_EQ(valuesOf(ids), (std::vector<DWORD>{folders[0], folders[1], 0xFFFF}));
    QRVKDIDirSpace::MfCreateDirSpaceArray(ids, nullptr, 1);
    EXPECT_EQ(valuesOf(ids), std::vector<DWORD>{0xFFFF});
    EXPECT_FALSE(Exists(registryLockFileOf(a))) << "ids alone touch no folder";
}

// The master and template folders are the process's; each test here sets and restores them.
class MasterSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedMaster = QRVKDIDirSpace::MfGetMasterPath();
        QRVKDIDirSpace::MfSetMasterPath(m_master);
    }
    void TearDown() override { QRVKDIDirSpace::MfSetMasterPath(m_savedMaster); }

    // Must be declared before m_master, whose initialiser uses it. Both are ready before SetUp
    // runs and live until after TearDown.
    TempFolder m_tmp;
    CString m_master = m_tmp.Make("Env");
    CString m_savedMaster;
};

TEST_F(MasterSpaceTest, StandsForTheMasterFolderAndHasNoSubFolders)
{
    m_tmp.Make("Env/Sub");
    QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
    EXPECT_TRUE(master->mfIsMasterDirSpace());
    CString dir;
    EXPECT_EQ(master->mfGetDir(dir), m_master);
    // The answer is 1 although the test writes no database into the folder.
    EXPECT_EQ(master->mfIsDBExist(), 1);
    MCArrayDWORD subFolders(std::make_unique<MCBigMemory>(0), 0, 10);
    // Env/Sub exists, yet the master space reports no subfolders.
    master->mfFindDir(subFolders);
    EXPECT_EQ(subFolders.mfGetEntry(), 0);
    EXPECT_TRUE(Exists(registryLockFileOf(m_master))) << "its marks are in the master folder";
    master.reset();
    EXPECT_FALSE(Exists(registryLockFileOf(m_master)));
}

TEST_F(MasterSpaceTest, WithoutAMasterFolderItKeepsNoMarksAnywhere)
{
    QRVKDIDirSpace::MfSetMasterPath("");
    std::vector<char> saved(4096);
    ASSERT_NE(::getcwd(saved.data(), saved.size()), nullptr);
    ASSERT_EQ(::chdir(m_tmp.Root()), 0);
    {
        // The space is still made, but it has no lock file object, so callers have to expect null
        // from mfGetLockFile.
        const QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
        EXPECT_EQ(master->mfGetLockFile(), nullptr);
        EXPECT_EQ(master->mfGetOwnerFile(), "");
    }
    // Looked at only after the space is gone, so neither making it nor releasing it left a file
    // here. Env is the fixture's own folder.
    EXPECT_EQ(NamesIn("."), std::vector<std::string>{"Env"});
    ASSERT_EQ(::chdir(saved.data()), 0);
}

} // namespace

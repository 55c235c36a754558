/*
 * Checks which entries of a folder a listing returns, in what order, and with what size, time and
 * attributes. The first test calls the name filter directly. The others run on a temporary folder
 * that the fixture makes anew for each test: they fill it with files, links or subfolders, get the
 * space of that folder and ask it to list. The caller passes in the result array and may reuse it
 * from call to call. The space keeps its own control files in the very folder being listed, so the
 * listing has to leave those out too.
 */
#include "COMDLL/MCMemory.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/tests/StoreFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies the names out byte for byte up to their terminating zero, so a whole listing is compared
// in one step, order included, and a name that is not valid UTF-8 survives.
std::vector<std::string> listedNames(const MCArrayTCHARPATH& records)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < records.mfGetEntry(); ++i) {
        names.emplace_back(records[i].szPath);
    }
    return names;
}

MCArrayTCHARPATH newListing()
{
    return MCArrayTCHARPATH(std::make_unique<MCBigMemory>(0), 0, 100);
}

TEST(NoTargetExt, RefusesControlDatabaseTemporaryAndHiddenFiles)
{
    // Builds a name from one of the store's own extensions, so the cases follow the constants when
    // these change. The upper-case variants show that letter case does not matter to the refusal.
    const auto guid = [](const char* base, const char* ext, bool upper) {
        CString name = CString(base) + ext;
        return upper ? MfMakeUpperHankakuOnly(name) : name;
    };
    const struct
    {
        CString name;
        DWORD attributes;
        int refused;
    } cases[] = {
        {"scan.tif", 0, 0},
        {"README", 0, 0},
        {"report.PDF", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0},
        {"archive.tar.gz", 0, 0},
        {"old.mdb.tif", 0, 0},
        {"/some/folder.mdb/doc.tif", 0, 0},
        {"X.MDB", 0, 1},
        {"x.mdb", 0, 1},
        {"locks.Ldb", 0, 1},
        {"upload.tmp", 0, 1},
        {"UPLOAD.TMP", 0, 1},
        {".bashrc", 0, 1},
        {".scan.tif", 0, 1},
        {"doc.tif", FILE_ATTRIBUTE_HIDDEN, 1},
        {"doc.tif", 0x04, 1},
        {"doc.tif", 0x100, 1},
        {guid("list", QRVKDIDirSpace::MMVCFILE_EXT, false), 0, 1},
        {guid("list", QRVKDIDirSpace::MMVCFILE_EXT, true), 0, 1},
        {guid("db", QRVKDIDirSpace::MMDBFILE_EXT, true), 0, 1},
        {guid("master", QRVKDIDirSpace::MMMASTERDBFILE_EXT, false), 0, 1},
        {guid("fold", QRVKDIDirSpace::MMINIFILE_EXT, true), 0, 1},
        {guid("lock", QRVKDIDirSpace::MMDIRLOCK_EXT, true), 0, 1},
        {guid("old", QRVKDIDirSpace::kRetiredControlExt, false), 0, 1},
        {CString("doc") + QRVKDIDirSpace::MMDBFILE_EXT + "x", 0, 0},
    };
    // The last extension of the last path part decides: old.mdb.tif passes and so does a document
    // inside folder.mdb, but x.mdb does not. An own extension with one more letter after it
    // passes, so it has to match as a whole. The two kinds of reason are independent: doc.tif is
    // refused by its attributes alone, while the read-only and archive bits refuse nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(QRVKDIDirSpace::mfIsNoTargetExt(c.name, c.attributes), c.refused)
            << c.name.GetString() << " " << c.attributes;
    }
}

class FindFileTest : public ::testing::Test
{
protected:
    CString file(const std::string& name) const { return m_folder + "/" + CString(name); }

    // Must stay above m_folder: members are initialised in order of declaration, and the
    // initialiser of m_folder calls Make on this one.
    TempFolder m_tmp;
    CString m_folder = m_tmp.Make("Docs");
};

TEST_F(FindFileTest, ListsDocumentsByTheirExactNamesInNameOrder)
{
    for (const auto& [name, content] : {std::pair{"b.tif", "bb"},
                                        {"A.TIF", "A"},
                                        {"a.tif", "aaa"},
                                        {"c.pdf", "cccc"},
                                        {".hidden.tif", "h"},
                                        {"upload.TMP", "t"},
                                        {"old.mdb", "m"}}) {
        WriteFile(file(name), content);
    }
    WriteFile(file(QRVKDIDirSpace::kDatabaseFileName));
    m_tmp.Make("Docs/d.tif");
    // The links differ only in what they lead to: e.tif to a folder, f.pdf to a file, g.tif to
    // nothing. Only f.pdf is listed, so the target's type counts and not the link's own.
    ASSERT_EQ(::symlink(file("d.tif"), file("e.tif")), 0);
    ASSERT_EQ(::symlink(file("c.pdf"), file("f.pdf")), 0);
    ASSERT_EQ(::symlink(file("nowhere"), file("g.tif")), 0);
    ASSERT_EQ(::mkfifo(file("h.tif"), 0600), 0);
    ::chmod(file("c.pdf"), 0444);

    // Getting the space puts its lock and owner files into m_folder, so the exact comparison below
    // also proves that these are filtered out.
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    MCArrayTCHARPATH listing = newListing();
    space->mfFindFile("*.*", listing, 0, nullptr, nullptr);
    // The order is by byte value, which puts A.TIF before a.tif; the two are separate files and
    // both appear. The index checks below depend on this order.
    ASSERT_EQ(listedNames(listing), (std::vector<std::string>{"A.TIF", "a.tif", "b.tif", "c.pdf", "f.pdf"}))
        << "no folders, links to folders, dangling links, pipes, hidden or control files";
    // b.tif was written with two bytes. Index 4 is f.pdf, which reports the four bytes of c.pdf
    // and not the size of the link.
    EXPECT_EQ(listing[2].dSize, 2.0);
    EXPECT_EQ(listing[4].dSize, 4.0) << "a link to a file lists the file";
    EXPECT_EQ(listing[3].dwAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    struct stat st = {};
    ASSERT_EQ(::stat(file("a.tif"), &st), 0);
    EXPECT_EQ(listing[1].dTime, MfFileTimeToOleDate(st.st_mtim));

    // With 0 as third argument the call replaces what the array held: five entries become three.
    // The pattern ignores case, so *.TIF finds a.tif and b.tif as well.
    space->mfFindFile("*.TIF", listing, 0, nullptr, nullptr);
    EXPECT_EQ(listedNames(listing), (std::vector<std::string>{"A.TIF", "a.tif", "b.tif"}));
    space->mfFindFile("c.pdf", listing, 1, nullptr, nullptr);
    EXPECT_EQ(listedNames(listing), (std::vector<std::string>{"A.TIF", "a.tif", "b.tif", "c.pdf"})) << "appended";
    // A pattern that is empty or has a folder part matches nothing, so a listing cannot leave its
    // folder. The array still holds four entries before the first of these calls, so a count of 0
    // also shows that it is emptied when nothing matches.
    for (const char* outside : {"../*", "Docs/*", "", "/etc/*"}) {
        space->mfFindFile(outside, listing, 0, nullptr, nullptr);
        EXPECT_EQ(listing.mfGetEntry(), 0) << outside;
    }
}

TEST_F(FindFileTest, ANameThatIsNoUtf8IsKeptByteForByte)
{
    // Shift_JIS bytes, as a share written by another system holds them.
    const std::string name = "scan-\x82\xa0\x93\xfa.tif";
    WriteFile(file(name), "page");
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    MCArrayTCHARPATH listing = newListing();
    space->mfFindFile("*.tif", listing, 0, nullptr, nullptr);
    ASSERT_EQ(listedNames(listing), std::vector<std::string>{name});

    // The bytes from the record go to open unchanged; a name converted to Unicode and back would
    // have lost them and would not find the file.
    const CString listed(listing[0].szPath);
    const int fd = ::open(m_folder + "/" + listed, O_RDONLY);
    EXPECT_GE(fd, 0) << "the listed name opens the file";
    ::close(fd);
    EXPECT_EQ(MfDecodeCodeToZenkaku(MfEncodeZenkakuToCode(listed)).str(), name) << "stored form round-trips";
    EXPECT_TRUE(listed.ToQString().contains(QChar::ReplacementCharacter)) << "shown with replacements";
}

// The modification time of path set to a local wall-clock time.
void setLocalTime(const CString& path, int year, int month, int day, int hour, int minute, int second,
                  long nanos)
{
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const struct timespec times[2] = {{std::mktime(&local), nanos}, {std::mktime(&local), nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
}

TEST_F(FindFileTest, DateBoundsTakeWholeLocalDaysUpToTheirLastInstant)
{
    const struct
    {
        const char* name;
        int day, hour, minute, second;
        long nanos;
    } files[] = {
        {"1-before.tif", 14, 23, 59, 59, 999000000},
        {"2-start.tif", 15, 0, 0, 0, 0},
        {"3-noon.tif", 15, 12, 0, 0, 0},
        {"4-last.tif", 15, 23, 59, 59, 500000000},
        {"5-next.tif", 16, 0, 0, 0, 0},
    };
    for (const auto& f : files) {
        WriteFile(file(f.name));
        setLocalTime(file(f.name), 2023, 3, f.day, f.hour, f.minute, f.second, f.nanos);
    }
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    MCArrayTCHARPATH listing = newListing();

    // The lower bound has a later time of day than the upper one, so taken literally the range
    // would be empty. Both are widened to the whole day, and the caller's objects are rewritten,
    // as the checks after the call show.
    COleDateTime from(2023, 3, 15, 17, 30, 0);
    COleDateTime to(2023, 3, 15, 8, 0, 0);
    space->mfFindFile("*", listing, 0, &from, &to);
    // 4-last.tif lies half a second after 23:59:59, the value left in the upper bound, and is
    // still listed; 5-next.tif at midnight is not. The upper limit is therefore the start of the
    // next day, exclusive.
    EXPECT_EQ(listedNames(listing), (std::vector<std::string>{"2-start.tif", "3-noon.tif", "4-last.tif"}));
    EXPECT_EQ(from, COleDateTime(2023, 3, 15, 0, 0, 0));
    EXPECT_EQ(to, COleDateTime(2023, 3, 15, 23, 59, 59));

    // A null bound leaves that side open. 9:00 on the 16th still finds the file of 0:00 because
    // the bound moves back to the start of its day.
    COleDateTime onlyFrom(2023, 3, 16, 9, 0, 0);
    space->mfFindFile("*", listing, 0, &onlyFrom, nullptr);
    EXPECT_EQ(listedNames(listing), std::vector<std::string>{"5-next.tif"});
    COleDateTime onlyTo(2023, 3, 14, 9, 0, 0);
    space->mfFindFile("*", listing, 0, nullptr, &onlyTo);
    EXPECT_EQ(listedNames(listing), std::vector<std::string>{"1-before.tif"});
}

TEST_F(FindFileTest, SubFoldersAreListedByIdWithoutTheirLinksOrTouchingThem)
{
    for (const char* name : {"b", "A", ".hidden"}) {
        m_tmp.Make(std::string("Docs/") + name);
    }
    WriteFile(file("plain.tif"));
    ASSERT_EQ(::symlink(file("b"), file("link")), 0);
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    MCArrayDWORD ids(std::make_unique<MCBigMemory>(0), 0, 10);
    space->mfFindDir(ids);
    ASSERT_EQ(ids.mfGetEntry(), 3);
    // Folder names are in byte order too: the dot, then capitals, then small letters. Unlike
    // hidden files, a hidden folder is included.
    const char* expected[] = {".hidden", "A", "b"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i], QRVKDIDirSpace::MfGetDirSpaceId(file(expected[i]))) << expected[i];
        EXPECT_TRUE(NamesIn(file(expected[i])).empty()) << "no lock files made in " << expected[i];
    }
}

} // namespace

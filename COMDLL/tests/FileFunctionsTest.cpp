/*
 * Checks the file helpers against real files: moving, copying, size and date, existence with
 * wildcards, and deletion. Each test works in its own temporary folder, which goes away with the
 * fixture. Several helpers take a final flag that chooses how a failure is reported: 0 returns 0,
 * and 1 throws CFileException.
 */
#include "COMDLL/MfFile.h"
#include "platform/mfc/CException.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileFunctions : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    CString path(const char* name) const { return CString(m_dir.path().toStdString() + "/" + name); }
    static void write(const CString& file, const std::string& content)
    {
        std::ofstream out(file.str(), std::ios::binary);
        out << content;
    }
    static std::string read(const CString& file)
    {
        std::ifstream in(file.str(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FileFunctions, MoveOntoAnExistingFileFailsAndKeepsBoth)
{
    write(path("a.tif"), "first");
    write(path("b.tif"), "second");
    EXPECT_EQ(MfMoveFile(path("a.tif"), path("b.tif"), 0), 0);
    try {
        MfMoveFile(path("a.tif"), path("b.tif"), 1);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        // The exception carries the system error, the cause derived from it and the target path,
        // not the source path.
        EXPECT_EQ(e.m_lOsError, EEXIST);
        EXPECT_EQ(e.m_cause, CFileException::fileExists);
        EXPECT_EQ(e.m_strFileName, path("b.tif"));
    }
    EXPECT_EQ(read(path("a.tif")), "first");
    EXPECT_EQ(read(path("b.tif")), "second");
    EXPECT_EQ(MfMoveFile(path("a.tif"), path("c.tif"), 1), 1);
    EXPECT_EQ(read(path("c.tif")), "first");
    EXPECT_FALSE(MfIsExistFile(path("a.tif")));
}

TEST_F(FileFunctions, CopyRefusesAnExistingTargetOnlyWhenAsked)
{
    write(path("a"), "alpha");
    write(path("b"), "beta");
    // The third argument refuses an existing target and the fourth selects the exception. With the
    // third at 0, as further down, the target is overwritten.
    EXPECT_EQ(MfCopyFile(path("a"), path("b"), 1, 0), 0);
    EXPECT_THROW(MfCopyFile(path("a"), path("b"), 1, 1), CFileException);
    EXPECT_EQ(read(path("b")), "beta");
    EXPECT_EQ(MfCopyFile(path("a"), path("b"), 0, 1), 1);
    EXPECT_EQ(read(path("b")), "alpha");
    EXPECT_EQ(read(path("a")), "alpha");
    try {
        MfCopyFile(path("missing"), path("c"), 0, 1);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        // The exception names the target here too, although it is the source that does not exist.
        EXPECT_EQ(e.m_strFileName, path("c"));
    }
}

TEST_F(FileFunctions, SizesBeyondFourGigabytesAndDates)
{
    const CString big = path("sparse.bin");
    const int fd = ::open(big.GetString(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending the empty file gives it a size of 2^32 bytes without writing data. That is one
    // more than 32 bits can hold, so a size cut to 32 bits would read as 0.
    ASSERT_EQ(::ftruncate(fd, 4294967296LL), 0);
    ::close(fd);
    // The first entry is the access time, which is left alone; the second sets the modification
    // time that MfGetFileAttr must return.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, big.GetString(), times, 0), 0);

    double size = -1;
    COleDateTime time(5.0);
    EXPECT_EQ(MfGetFileAttr(big, size, time), 1);
    EXPECT_EQ(size, 4294967296.0);
    EXPECT_EQ(time, COleDateTime::FromTime(1700000000));

    // For a missing file both outputs are reset, so the values from the successful call above must
    // not survive.
    EXPECT_EQ(MfGetFileAttr(path("missing"), size, time), 0);
    EXPECT_EQ(size, 0.0);
    EXPECT_EQ(time.m_dt, 0.0);
    EXPECT_EQ(time.GetStatus(), COleDateTime::valid);
}

TEST_F(FileFunctions, ExistenceWithWildcardsAndDeletion)
{
    write(path("README"), "x");
    write(path("scan.TIF"), "x");
    struct Case
    {
        const char* pattern;
        BOOL exists;
    };
    // Patterns with wildcards ignore case, so "*.tif" finds scan.TIF. A plain name must match
    // exactly, so "readme" does not find README.
    const Case cases[] = {
        {"*.*", 1}, {"READ*", 1}, {"*.tif", 1}, {"*.pdf", 0}, {"README", 1}, {"readme", 0}, {"?EADME", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfIsExistFile(path(c.pattern)), c.exists) << c.pattern;
    }
    // A file that is already gone counts as deleted, even with exceptions switched on.
    EXPECT_EQ(MfDeleteFile(path("missing"), 1), 1);
    EXPECT_EQ(MfDeleteFile(path("README"), 1), 1);
    EXPECT_FALSE(MfIsExistFile(path("README")));
    ASSERT_EQ(::mkdir(path("folder").GetString(), 0755), 0);
    // A folder is refused and stays in place, whichever way the failure is reported.
    EXPECT_EQ(MfDeleteFile(path("folder"), 0), 0);
    EXPECT_THROW(MfDeleteFile(path("folder"), 1), CFileException);
    EXPECT_TRUE(MfIsExistFile(path("folder")));
}

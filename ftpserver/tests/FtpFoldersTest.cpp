// Path resolution of the virtual folder tree and the containment check against the real root.
#include "ftpserver/core/QRVKFtpFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// One row: the session's virtual folder, the path as the client sends it, and the virtual path
// that must result. All three are plain strings, so the compiler would not notice swapped columns.
struct NormaliseCase
{
    const char* current;
    const char* client;
    const char* expected;
};

TEST(FtpFolders, ClientPathsNormaliseInsideTheTree)
{
    // Backslashes separate like slashes, and ".." stops at the virtual root: from "/sub",
    // "../../.." climbs once to "/" and stays there. Trailing dots and blanks go from the last
    // part only, so "sub/..." ends as "/sub" while "dots.../x" keeps its dots.
    const NormaliseCase cases[] = {
        {"/", "", "/"},
        {"/", "sub", "/sub"},
        {"/sub", "file.pdf", "/sub/file.pdf"},
        {"/sub", "/other", "/other"},
        {"/sub", "\\other\\x", "/other/x"},
        {"/sub", "..", "/"},
        {"/sub", "../../..", "/"},
        {"/sub", "..\\..\\", "/"},
        {"/", "..\\..\\etc\\passwd", "/etc/passwd"},
        {"/", "/sub/../sub", "/sub"},
        {"/", "./a/./b/.", "/a/b"},
        {"/", "a//b", "/a/b"},
        {"/", "   lead.pdf", "/lead.pdf"},
        {"/", "scan.pdf. . ", "/scan.pdf"},
        {"/", "name with blanks.pdf", "/name with blanks.pdf"},
        {"/", "dots.../x", "/dots.../x"},
        {"/", "sub/...", "/sub"},
        {"/", "sub/..", "/"},
        {"/a/b", "../c", "/a/c"},
        {"/", "it's.pdf", "/it's.pdf"},
        {"/", "日本語/書類.pdf", "/日本語/書類.pdf"},
    };
    for (const NormaliseCase& c : cases) {
        EXPECT_EQ(QRVKFtpFolders::mfNormalise(c.current, c.client), CString(c.expected))
            << "current " << c.current << " client " << c.client;
    }
}

TEST(FtpFolders, RealAndVirtualPathsMapTheRoot)
{
    // The root is given with and without its final slash, because both spellings must map alike
    // and leave no doubled or trailing slash.
    EXPECT_EQ(QRVKFtpFolders::mfRealPath("/srv/ftp/", "/"), CString("/srv/ftp"));
    EXPECT_EQ(QRVKFtpFolders::mfRealPath("/srv/ftp", "/a/b"), CString("/srv/ftp/a/b"));
    EXPECT_EQ(QRVKFtpFolders::mfVirtualPath("/srv/ftp/", "/srv/ftp"), CString("/"));
    EXPECT_EQ(QRVKFtpFolders::mfVirtualPath("/srv/ftp", "/srv/ftp/sub"), CString("/sub"));
    EXPECT_EQ(QRVKFtpFolders::mfVirtualPath("/srv/ftp", ""), CString(""));
    // A sibling whose name begins like the root is not inside it.
    EXPECT_EQ(QRVKFtpFolders::mfVirtualPath("/srv/ftp", "/srv/ftp2"), CString("/srv/ftp2"));
}

TEST(FtpFolders, LinksThatLeaveTheRootAreRefused)
{
    // The real root sits one level below the temporary folder, so that "outside" and "root2" can
    // be its siblings and still be removed with it at the end.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString root = base.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    ASSERT_TRUE(QDir().mkpath(base.path() + "/outside"));
    ASSERT_EQ(
        ::symlink((base.path() + "/outside").toUtf8().constData(), (root + "/escape").toUtf8().constData()),
        0);
    // This link stays within the root and must be accepted, which shows that links are judged by
    // their target and not refused as such.
    ASSERT_EQ(::symlink((root + "/sub").toUtf8().constData(), (root + "/inner").toUtf8().constData()), 0);
    // The folder really exists, so the refusal below comes from its place beside the root and not
    // from a missing parent.
    ASSERT_TRUE(QDir().mkpath(base.path() + "/root2"));
    const CString r = CString::FromQString(root);

    struct Case
    {
        QString path;
        bool inside;
        int error;
    };
    // A file that does not exist yet passes when its folder does, as for a new upload. A missing
    // folder gives ENOENT, while anything that leads outside gives EACCES.
    const Case cases[] = {
        {root, true, 0},
        {root + "/sub", true, 0},
        {root + "/sub/new.pdf", true, 0},
        {root + "/inner", true, 0},
        {root + "/inner/new.pdf", true, 0},
        {root + "/escape", false, EACCES},
        {root + "/escape/sentinel", false, EACCES},
        {root + "/missing/new.pdf", false, ENOENT},
        {base.path() + "/root2/x", false, EACCES},
    };
    for (const Case& c : cases) {
        // Starting from -1 proves that the check sets the error itself, to 0 on success too.
        int error = -1;
        EXPECT_EQ(QRVKFtpFolders::mfIsInsideRoot(r, CString::FromQString(c.path), error), c.inside)
            << c.path.toStdString();
        EXPECT_EQ(error, c.error) << c.path.toStdString();
    }
}

} // namespace

/*
 * Checks path helpers that work on text alone as well as ones that consult the file system. The
 * text tests are tables of inputs and expected results, run through one loop each. The others
 * build real folders, files and symbolic links under a QTemporaryDir, which removes the tree when
 * it goes out of scope. Joining a name from outside comes in two strengths: MfPathAddName judges
 * the name's text, while MfPathAddContained also follows links to see where the result would lie.
 */
#include "COMDLL/MfPath.h"
#include "platform/mfc/CException.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(PathTexts, JoinSplitAndQuote)
{
    struct Case
    {
        CString got;
        const char* expected;
    };
    // A backslash is an ordinary character here, and a slash separates. Removing the last
    // component of "/b.txt" leaves the root, while "b.txt" leaves an empty text. An extension is
    // sought in the last component, so "/a.d/noext" has none despite the dot in its folder.
    // Normalizing drops a ".." above the root, as in "/../a", but keeps a leading one in a
    // relative path: in "../a/./.." the last ".." cancels "a" and ".." remains.
    const Case cases[] = {
        {MfPathAdd("/data", "/sub/x.txt"), "/data/sub/x.txt"},
        {MfPathAdd("/data/", "x.txt"), "/data/x.txt"},
        {MfPathAdd("", "//x.txt"), "x.txt"},
        {MfPathAdd("/data", "a\\b"), "/data/a\\b"},
        {MfPathAdd("/data", "../up"), "/data/../up"},
        {MfPathRemove("/a/b.txt"), "/a"},
        {MfPathRemove("/a/b/"), "/a/b"},
        {MfPathRemove("/b.txt"), "/"},
        {MfPathRemove("b.txt"), ""},
        {MfPathRootReplace("/a/b.txt", "/c/"), "/c/b.txt"},
        {MfPathGetFileName("/a/b.c.txt"), "b.c.txt"},
        {MfPathGetExt("/a.d/b.c.TXT"), ".TXT"},
        {MfPathGetExt("/a.d/noext"), ""},
        {MfPathAddExt("name", "tif"), "name.tif"},
        {MfPathAddExt("name", ".tif"), "name.tif"},
        {MfPathAddExt("name", ""), "name"},
        {MfPathDelQuote("  \"\"/my file\"  "), "/my file"},
        {MfPathDelQuote("\"\"\""), "\""},
        {MfPathAddQuote("/my file", false), "\"/my file\""},
        {MfPathAddQuote("/file", false), "/file"},
        {MfPathAddQuote(" /file", false), " /file"},
        {MfPathAddQuote("\"/file\"", true), "\"/file\""},
        {MfPathAddBackSlash(" /a "), "/a/"},
        {MfPathAddBackSlash("/a/"), "/a/"},
        {MfPathAddBackSlash(""), ""},
        {MfPathRemoveBackSlash("/a///"), "/a"},
        {MfPathRemoveBackSlash("///"), "/"},
        {MfPathNormalize("/a//./b/../c/"), "/a/c"},
        {MfPathNormalize("/../a"), "/a"},
        {MfPathNormalize("../a/./.."), ".."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, CString(c.expected));
    }
}

TEST(PathTexts, EqualityAndSubFoldersCompareWholeComponents)
{
    struct Case
    {
        const char* folder;
        const char* path;
        bool equal;
        bool sub;
        bool subOrSame;
    };
    // "/a" is a text prefix of "/ab" but not its parent folder. Case counts, and both sides are
    // normalized before comparing: "/a/x/.." becomes "/a", so "/a/b" lies below it. The order
    // matters too, since "/a" is not below "/a/b".
    const Case cases[] = {
        {"/a", "/ab", false, false, false},     {"/a", "/a/b", false, true, true},
        {"/a/", "/a", true, false, true},       {"/a", "/A/b", false, false, false},
        {"/a/./b", "/a/b/", true, false, true}, {"/a/x/..", "/a/b", false, true, true},
        {"/", "/a", false, true, true},         {"/a/b", "/a", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfPathIsEqual(c.folder, c.path), c.equal) << c.folder << " " << c.path;
        EXPECT_EQ(MfPathIsSubFolder(c.folder, c.path, false), c.sub) << c.folder << " " << c.path;
        EXPECT_EQ(MfPathIsSubFolder(c.folder, c.path, true), c.subOrSame) << c.folder << " " << c.path;
    }
}

TEST(PathTexts, OutsideNamesJoinOnlyWhenPlain)
{
    struct Case
    {
        std::string name;
        bool plain;
    };
    // The explicit length 3 keeps the zero byte inside the string; built from a plain literal it
    // would end after "a". Dots are refused only as the whole name "." or "..", so "..a" and
    // ".hidden" pass, while control characters are refused anywhere.
    const Case cases[] = {
        {"scan 001.tif", true}, {"日本.pdf", true}, {"a\\b", true},  {"..a", true},
        {".hidden", true},      {"", false},        {".", false},    {"..", false},
        {"/", false},           {"a/b", false},     {"/etc", false}, {std::string("a\0b", 3), false},
        {"a\nb", false},        {"a\tb", false},    {"\x7f", false}, {"a\x1b[0m", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfIsPlainName(c.name), c.plain) << c.name;
        if (c.plain) {
            EXPECT_EQ(MfPathAddName("/in", c.name), CString("/in/" + c.name));
        } else {
            // A name that is not plain raises an exception instead of being altered to fit.
            EXPECT_THROW(MfPathAddName("/in", c.name), CFileException) << c.name;
        }
    }
}

TEST(PathTexts, ContainedJoinRefusesLinksLeadingOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_EQ(::mkdir((root + "/in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/in/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (root + "/in/out").c_str()), 0);
    // A relative target is resolved from the link's own folder, so this one means "elsewhere"
    // beside "in". It does not exist, yet the join must still be refused, as creating a file
    // through the link would land outside.
    ASSERT_EQ(::symlink("../elsewhere", (root + "/in/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (root + "/in/inside").c_str()), 0);
    // The folder itself reached through a link: containment is judged on its canonical path.
    ASSERT_EQ(::symlink("in", (root + "/alias").c_str()), 0);

    const CString folder(root + "/alias");
    // The result keeps the caller's spelling with "alias"; the canonical path serves for the check
    // alone. The last component need not exist yet, which lets callers name new files.
    EXPECT_EQ(MfPathAddContained(folder, "new.tif"), CString(root + "/alias/new.tif"));
    EXPECT_EQ(MfPathAddContained(folder, "sub"), CString(root + "/alias/sub"));
    EXPECT_EQ(MfPathAddContained(folder, "inside"), CString(root + "/alias/inside"));
    EXPECT_THROW(MfPathAddContained(folder, "out"), CFileException);
    EXPECT_THROW(MfPathAddContained(folder, "dangling"), CFileException);
    EXPECT_THROW(MfPathAddContained(folder, ".."), CFileException);
    // Taken as a path this climbs to "x" beside "in", although it starts in an existing subfolder.
    EXPECT_THROW(MfPathAddContained(folder, "sub/../../x"), CFileException);
}

TEST(PathFolders, DeepFoldersAreFoldersAndSubFoldersAreCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string deep = dir.path().toStdString();
    // Each level adds 41 characters and is created before the next, because mkdir makes one level
    // at a time. The loop stops at the first path longer than 300.
    while (deep.size() <= 300) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    EXPECT_TRUE(MfPathIsDirectory(CString(deep)));
    EXPECT_TRUE(MfPathIsDirectory(CString(deep + "//")));
    EXPECT_FALSE(MfPathIsDirectory(CString(deep + "/missing")));
    EXPECT_FALSE(MfPathIsDirectory(""));

    const std::string top = dir.path().toStdString();
    ASSERT_EQ(::mkdir((top + "/second").c_str(), 0755), 0);
    ASSERT_EQ(::close(::creat((top + "/file.txt").c_str(), 0644)), 0);
    EXPECT_FALSE(MfPathIsDirectory(CString(top + "/file.txt")));
    // Two are counted: the first "d" folder and "second". The plain file and the deeper levels do
    // not count.
    EXPECT_EQ(MfGetSubFolderCount(CString(top)), 2);
    EXPECT_TRUE(MfHasSubFolder(CString(top)));
    EXPECT_EQ(MfGetSubFolderCount(CString(top + "/second")), 0);
    EXPECT_FALSE(MfHasSubFolder(CString(deep)));
    // A missing folder counts as having no subfolders and raises no error.
    EXPECT_EQ(MfGetSubFolderCount(CString(top + "/missing")), 0);
}

/*
 * Checks two path services against real files, folders and links in a temporary folder.
 * MfIsDirectory has to tell "exists but is no folder" from "could not be looked at", the latter
 * with the system's error number. MfGetUniqueFileName has to return the asked name when it is free
 * and otherwise put the first free counter before the extension.
 */
#include "mainapp/services/QRVKMAPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

namespace {

// A temporary folder that goes with its object. The helpers take names relative to it. A failed
// ASSERT in one of them returns from the helper only, so the test goes on but is marked as failed.
class Folder
{
public:
    CString Path(const char* name = "") const { return CString::FromQString(m_dir.path()) + "/" + name; }
    void File(const char* name) const
    {
        QFile file(Path(name).ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    void Dir(const char* name) const { ASSERT_TRUE(QDir().mkpath(Path(name).ToQString())); }
    // The target is stored as written and resolved from the link's own folder, so a relative name
    // such as "Box" points inside the temporary folder. It need not exist.
    void Link(const char* target, const char* name) const { ASSERT_EQ(::symlink(target, Path(name)), 0); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(Paths, IsDirectoryAnswersFalseWithTheReasonForWhatCannotBeRead)
{
    const Folder folder;
    folder.Dir("Box");
    folder.File("scan.tif");
    folder.Link("Box", "to-box");
    // Two links that point at each other never reach a file, so following either of them ends in
    // ELOOP.
    folder.Link("loop-b", "loop-a");
    folder.Link("loop-a", "loop-b");
    struct Case
    {
        const char* name;
        BOOL directory;
        int error;
    };
    // A plain file gives false with error 0, since it could be read and simply is no folder. A
    // path below it gives ENOTDIR.
    const Case cases[] = {
        {"Box", true, 0},           {"Box/", true, 0},
        {"to-box", true, 0},        {"scan.tif", false, 0},
        {"missing", false, ENOENT}, {"scan.tif/inner", false, ENOTDIR},
        {"loop-a", false, ELOOP},   {"loop-a/inner", false, ELOOP},
    };
    for (const Case& c : cases) {
        // No expected value is -1, so the call has to write the error in each case, even when it
        // is 0.
        int error = -1;
        EXPECT_EQ(MfIsDirectory(folder.Path(c.name), &error), c.directory) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_FALSE(MfIsDirectory(""));
}

TEST(Paths, UniqueNameTakesTheFirstFreeCounter)
{
    struct Case
    {
        std::vector<const char*> present;
        const char* asked;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "scan.tif", "scan.tif"},
        {{"scan.tif"}, "scan.tif", "scan.1.tif"},
        {{"scan.tif", "scan.1.tif"}, "scan.tif", "scan.2.tif"},
        // A gap is filled: the first free counter, not one past the highest.
        {{"scan.tif", "scan.2.tif"}, "scan.tif", "scan.1.tif"},
        {{"scan"}, "scan", "scan.1"},
        {{"scan", "scan.1"}, "scan", "scan.2"},
        // Only the last extension counts.
        {{"scan.2.tif"}, "scan.2.tif", "scan.2.1.tif"},
        {{"report.final.pdf"}, "report.final.pdf", "report.final.1.pdf"},
        // "*" and "?" are ordinary characters, not wildcards: another name never makes one taken.
        {{"scanA.tif"}, "scan*.tif", "scan*.tif"},
        {{"scan*.tif"}, "scan*.tif", "scan*.1.tif"},
        {{"scan1.tif"}, "scan?.tif", "scan?.tif"},
        // Exact case: on this disk A.TIF and a.tif are two names.
        {{"A.TIF"}, "a.tif", "a.tif"},
        // A hidden name keeps its leading dot.
        {{".notes"}, ".notes", ".1.notes"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the names of one row do not count as taken in the next.
        const Folder folder;
        for (const char* name : c.present) {
            folder.File(name);
        }
        EXPECT_EQ(MfGetUniqueFileName(folder.Path(c.asked)), folder.Path(c.expected)) << c.asked;
    }
}

TEST(Paths, UniqueNameCountsFoldersAndDanglingLinksAsTaken)
{
    const Folder folder;
    folder.Dir("scan.tif");
    // The link leads nowhere, so a test that follows links would call "scan.1.tif" free. The name
    // is taken all the same, which leaves "scan.2.tif".
    folder.Link("nowhere", "scan.1.tif");
    EXPECT_EQ(MfGetUniqueFileName(folder.Path("scan.tif")), folder.Path("scan.2.tif"));
}

TEST(Paths, UniqueNameOfAFolderWithDotsSplitsTheFileNameOnly)
{
    const Folder folder;
    folder.Dir("v1.2");
    folder.File("v1.2/scan");
    // "scan" has no extension, so the counter goes at its end. Split at the last dot of the whole
    // path, the result would be "v1.1.2/scan", in another folder.
    EXPECT_EQ(MfGetUniqueFileName(folder.Path("v1.2/scan")), folder.Path("v1.2/scan.1"));
}

TEST(Paths, UniqueNameThatCannotBeTestedIsReturnedForTheCreatorToReport)
{
    const Folder folder;
    folder.File("scan.tif");
    // A name below a file cannot exist; its creation will say why.
    EXPECT_EQ(MfGetUniqueFileName(folder.Path("scan.tif/page.tif")), folder.Path("scan.tif/page.tif"));
}

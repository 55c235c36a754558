/*
 * Checks when a folder counts as usable while another program holds it. A helper process plays the
 * other machine: it makes the owner file, reports so on its output and waits for a line on its
 * input. The test waits for that report, marks the same folder as a network one through an
 * environment variable where the case needs it, and then asks MfCheckFolderUsable.
 */
#include "mainapp/services/QRVKMAPaths.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// A program on another machine that has the share open: there the folder is local, so its space
// holds the owner file, until the line it waits for comes (or it is killed).
const HelperRegistration holdFolder("hold-folder", [](const QStringList& args) {
    ::unsetenv("QRVK_NETWORK_FOLDERS");
    // Built after the variable is unset, since a process that sees the folder as a network one
    // makes no owner file. It lives until the return below, so the folder stays held while the
    // helper waits for its line.
    const QRVKDIDirSpaceLockFile held(CString::FromQString(args.value(0)));
    std::printf("%s\n", held.mfHasOwnerFile() ? "holding" : "no-owner-file");
    // Output to a pipe is buffered: without the flush the test would wait in ReadLine while the
    // helper waits for input.
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
});

class FolderUsable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_share.isValid());
        TestPrompter().Clear();
    }
    void TearDown() override { TestPrompter().Clear(); }

    CString Share() const { return CString::FromQString(m_share.path()); }

    QTemporaryDir m_share;
};

} // namespace

TEST_F(FolderUsable, NetworkFolderHeldByAnotherOwnerIsRefused)
{
    HelperProcess other(QStringLiteral("hold-folder"), {m_share.path()});
    ASSERT_EQ(other.ReadLine().toStdString(), "holding");

    const ScopedEnv network("QRVK_NETWORK_FOLDERS", m_share.path());
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(Share());
    // Seen from here the folder is a share: this process makes no owner file of its own.
    EXPECT_FALSE(space->mfGetLockFile()->mfHasOwnerFile());

    EXPECT_FALSE(MfCheckFolderUsable(space.get(), true));
    // With false the answer is the same but no box appears, which is why one box is expected after
    // two refusals.
    EXPECT_FALSE(MfCheckFolderUsable(space.get(), false));
    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("The source or destination file may be in use."));
    EXPECT_EQ(shown[0].icon, PromptIcon::Error);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Dossivar"));
    // The check must give back whatever reference it took on the space: only the pointer above may
    // still count.
    EXPECT_EQ(space->mfGetRef(), 1);

    // The line ends the helper's wait, so it leaves normally and its lock object is destroyed. The
    // same space object must then be found usable, so a refusal is not remembered.
    other.Process().write("done\n");
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_TRUE(MfCheckFolderUsable(space.get(), true));
}

TEST_F(FolderUsable, OwnerFileLeftByAProgramThatDiedDoesNotHoldTheFolder)
{
    {
        HelperProcess other(QStringLiteral("hold-folder"), {m_share.path()});
        ASSERT_EQ(other.ReadLine().toStdString(), "holding");
        // A killed process runs no destructors, so the owner file stays on disk.
        other.Kill();
        other.Wait();
    }
    const ScopedEnv network("QRVK_NETWORK_FOLDERS", m_share.path());
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(Share());
    // Makes sure the case is the intended one: with no file left behind, the check would pass for
    // the wrong reason.
    ASSERT_TRUE(QFileInfo::exists(space->mfGetOwnerFile().ToQString()));
    EXPECT_TRUE(MfCheckFolderUsable(space.get(), true));
    EXPECT_TRUE(TestPrompter().Shown().empty());
}

TEST_F(FolderUsable, LocalFolderIsUsableWhoeverHoldsIt)
{
    HelperProcess other(QStringLiteral("hold-folder"), {m_share.path()});
    ASSERT_EQ(other.ReadLine().toStdString(), "holding");
    // The network variable is not set by this test, so the folder is local here and the other
    // holder does not matter.
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(Share());
    EXPECT_TRUE(MfCheckFolderUsable(space.get(), true));
    // A null space counts as usable, and no box is shown for it.
    EXPECT_TRUE(MfCheckFolderUsable(nullptr, true));
    EXPECT_TRUE(TestPrompter().Shown().empty());
    other.Process().write("done\n");
    EXPECT_EQ(other.Wait(), 0);
}

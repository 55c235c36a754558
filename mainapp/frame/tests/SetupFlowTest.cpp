/*
 * Runs the setup flow without a real sheet and checks what it does with the settings the user
 * leaves behind. Recorded stores a first default folder, hooks the flow's callbacks and notes each
 * call. SheetEnters then sets what the next mfRun will find entered. A usable new folder is passed
 * on, and one that cannot be managed is replaced by the folder stored before.
 */
#include "mainapp/frame/QRVKMASetupFlow.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A flow whose sheet writes what the user would enter, and which records what the frame is told.
struct Recorded
{
    // The callbacks capture this, so a Recorded must stay where it was made and not be copied or
    // moved.
    explicit Recorded(const TempProgramTree& tree) : before(tree.Root() + "Office")
    {
        QDir().mkpath(before.ToQString());
        MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, before);
        flow.setDefaultDirSpace = [this](const CString& folder) { spaces.push_back(folder); };
        flow.reloadLaunchList = [this] { ++reloads; };
    }
    void SheetEnters(const CString& folder, const char* thumbnailDraw)
    {
        // The settings change only once the flow calls the sheet, so it can still read the old
        // default before that. The thumbnailDraw pointer is kept, not its text, and must stay
        // valid until mfRun; the tests pass literals.
        flow.runSheet = [this, folder, thumbnailDraw](QWidget* owner, int pages, int start) {
            sheets.push_back({owner, pages, start});
            MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, folder);
            MfWriteEnvSetting(QRVKEVKey::ThumbnailDraw, thumbnailDraw);
            return 1;
        };
    }

    struct Sheet
    {
        QWidget* owner;
        int pages;
        int start;
    };
    CString before;
    QRVKMASetupFlow flow;
    std::vector<Sheet> sheets;
    std::vector<CString> spaces;
    int reloads = 0;
};

} // namespace

TEST(SetupFlow, NewDefaultFolderIsTakenUpEverywhere)
{
    const TempProgramTree tree;
    Recorded run(tree);
    const CString chosen = tree.Root() + "Archive";
    ASSERT_TRUE(QDir().mkpath(chosen.ToQString()));
    run.SheetEnters(chosen, "false");
    QWidget owner;
    run.flow.mfRun(&owner);
    ASSERT_EQ(run.sheets.size(), 1u);
    EXPECT_EQ(run.sheets[0].owner, &owner);
    EXPECT_EQ(run.sheets[0].pages, 31);
    EXPECT_EQ(run.sheets[0].start, 1);
    EXPECT_EQ(MfReadEnvSetting(QRVKEVKey::DefaultManageFolderName, ""), chosen);
    EXPECT_EQ(run.spaces, std::vector<CString>{chosen});
    EXPECT_EQ(run.reloads, 1);
    EXPECT_EQ(QRVKDI_T_File::MfGetThumbnailDrawMode(), 0);
}

TEST(SetupFlow, DefaultFolderThatCannotBeManagedGivesWayToTheOneBefore)
{
    const TempProgramTree tree;
    Recorded run(tree);
    // Gone is never created on disk, and that alone makes the flow fall back to Office.
    run.SheetEnters(tree.Root() + "Gone", "TRUE");
    run.flow.mfRun(nullptr);
    EXPECT_EQ(MfReadEnvSetting(QRVKEVKey::DefaultManageFolderName, ""), run.before);
    EXPECT_EQ(run.spaces, std::vector<CString>{run.before});
    EXPECT_EQ(QRVKDI_T_File::MfGetThumbnailDrawMode(), 1);

    // The managed-folder bar's own answer decides once it takes part.
    std::vector<CString> restored;
    // Other does exist, so the refusal from addFolder is the one reason left to restore Office,
    // this time through setDefaultFolder.
    run.flow.addFolder = [](const CString&) { return false; };
    run.flow.setDefaultFolder = [&](const CString& folder) { restored.push_back(folder); };
    const CString other = tree.Root() + "Other";
    ASSERT_TRUE(QDir().mkpath(other.ToQString()));
    run.SheetEnters(other, "TRUE");
    run.flow.mfRun(nullptr);
    EXPECT_EQ(restored, std::vector<CString>{run.before});
}

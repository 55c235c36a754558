/*
 * Checks the services' message boxes with a scripted prompter in the user's place. A test plans
 * the button answers first, then calls a box function, then reads from Shown() the text, caption,
 * buttons and icon of the boxes in the order they appeared. The prompter keeps its plans and
 * records between calls, so they have to be dropped between tests.
 */
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAModule.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Clearing on both sides keeps a plan or record left by an earlier test out of this one, and this
// one's out of the next, even when an ASSERT ends the test early.
class Boxes : public ::testing::Test
{
protected:
    void SetUp() override { TestPrompter().Clear(); }
    void TearDown() override { TestPrompter().Clear(); }
};

} // namespace

TEST_F(Boxes, EmptyTextIsLoadedFromItsIdAndCaptionedWithTheProgramTitle)
{
    TestPrompter().PlanAnswers({IDOK});
    // Left empty on purpose: the box function fills it from the id, and the caller sees the loaded
    // words in the same variable afterwards.
    CString text;
    EXPECT_EQ(MfMessageBox(QRVKMA_IDS_FOLDERINUSE, text, MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_EQ(text, "The source or destination file may be in use.");
    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Dossivar"));
    EXPECT_EQ(shown[0].icon, PromptIcon::Error);
    EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
}

TEST_F(Boxes, GivenTextWinsOverTheIdAndFlagsChooseButtonsAndIcon)
{
    struct Case
    {
        UINT flags;
        PromptButtons buttons;
        PromptIcon icon;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, PromptButtons::YesNo, PromptIcon::Question},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, PromptButtons::YesNoCancel, PromptIcon::Warning},
        {MB_OKCANCEL | MB_ICONINFORMATION, PromptButtons::OkCancel, PromptIcon::Information},
        {MB_OK, PromptButtons::Ok, PromptIcon::None},
    };
    for (const Case& c : cases) {
        // Without this the second round would find two boxes and fail the size check below.
        TestPrompter().Clear();
        CString text = "Keep scan.tif?";
        MfMessageBox(QRVKMA_IDS_FOLDERINUSE, text, c.flags);
        const auto shown = TestPrompter().Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QStringLiteral("Keep scan.tif?"));
        EXPECT_EQ(shown[0].buttons, c.buttons) << c.flags;
        EXPECT_EQ(shown[0].icon, c.icon) << c.flags;
    }
}

TEST_F(Boxes, DeleteIsConfirmedOnlyByOk)
{
    // One answer is used up by each box, in order: the first call gets IDOK, the second IDCANCEL.
    TestPrompter().PlanAnswers({IDOK, IDCANCEL});
    EXPECT_TRUE(MfConfirmDelete());
    EXPECT_FALSE(MfConfirmDelete());
    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(
        shown[0].text.toStdString(),
        "The selected object(s) will be permanently deleted.\n\xC2\xB7To delete the selected object(s), "
        "click OK.\n\xC2\xB7To cancel the deletion, click Cancel.");
    EXPECT_EQ(shown[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(shown[0].icon, PromptIcon::Question);
}

TEST_F(Boxes, LastErrorShowsItsOwnWordsElseTheSystemText)
{
    // The first error has a number only, so its text comes from the system; the second has the
    // number 0 and brings its own words.
    MfSetLastError(ENOENT);
    MfShowLastErrorBox();
    MfSetLastError(0, "lp: The printer or class does not exist.");
    MfShowLastErrorBox();
    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("No such file or directory"));
    EXPECT_EQ(shown[0].icon, PromptIcon::Information);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Dossivar"));
    EXPECT_EQ(shown[1].text, QStringLiteral("lp: The printer or class does not exist."));
}

/*
 * Checks two ways to answer a prompt: one writes the text to standard error and picks an answer
 * from the button set, the other opens a real message box. The first runs over a table of button
 * sets with the error stream captured. The second blocks until a click queued beforehand answers
 * it, and then the focus is compared with the request's restoreFocus flag.
 */
#include "platform/win/Prompter.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/QtPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ConsolePrompter, WritesTheBoxAndAnswersWhatChangesNothing)
{
    struct Case
    {
        PromptButtons buttons;
        int answer;
    };
    // Cancel wins where the box has one; YesNo has none, so No is the answer, and a lone Ok leaves
    // only IDOK.
    const Case cases[] = {
        {PromptButtons::Ok, IDOK},
        {PromptButtons::OkCancel, IDCANCEL},
        {PromptButtons::YesNo, IDNO},
        {PromptButtons::YesNoCancel, IDCANCEL},
    };
    ConsolePrompter console;
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const int answer = console.MessageBox(PromptRequest{QStringLiteral("Overwrite \u00e9t\u00e9.tif?"),
                                                            QStringLiteral("Confirmation"),
                                                            PromptIcon::Question, c.buttons});
        // This also ends the capture, which must happen before the next round starts another.
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << static_cast<int>(c.buttons);
        EXPECT_EQ(written, "Confirmation: Overwrite \u00e9t\u00e9.tif?\n");
    }
    EXPECT_TRUE(console.ChooseFolder(QStringLiteral("Folder"), QStringLiteral("/tmp")).isEmpty());
    EXPECT_TRUE(console.ChooseFile(QStringLiteral("File"), QStringLiteral("/tmp"), {}, true).isEmpty());
}

// A real Qt box, answered by a timer; while it is open the focus of its owner window moves on, as
// it does when the box's answer starts work in another field.
TEST(QtPrompter, GivesTheFocusBackOnlyWhenAsked)
{
    for (const bool restore : {true, false}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit;
        auto* second = new QLineEdit;
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QApplication::setActiveWindow(&window);
        first->setFocus();
        QApplication::processEvents();
        // Without this starting point the final focus check would prove nothing.
        ASSERT_TRUE(first->hasFocus());

        bool answered = false;
        // Queued before MessageBox is called, because the zero timer fires only inside the box's
        // own event loop.
        QTimer::singleShot(0, [&] {
            second->setFocus();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                answered = true;
                box->button(QMessageBox::Yes)->click();
            }
        });
        QtPrompter prompter;
        PromptRequest request{QStringLiteral("Go on?"), QStringLiteral("Confirmation"), PromptIcon::Question,
                              PromptButtons::YesNo};
        request.restoreFocus = restore;
        EXPECT_EQ(prompter.MessageBox(request), IDYES);
        ASSERT_TRUE(answered);
        // focusWidget reports only the active window's focus, so the window is activated again
        // after the box closes.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), restore ? first : second) << restore;
    }
}

/*
 * Checks how exceptions become message boxes or text, where the message strings come from, and how
 * question boxes return their answers. The boxes go to the scripted prompter, which records each
 * request and hands out planned answers, so the tests read its list instead of a screen. Two tests
 * let exceptions escape from event handlers, on the user-interface thread and on a worker thread,
 * and check that events still run afterwards. The last test covers the MCRes status object and
 * needs no prompter.
 */
#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCRes.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/QRVKCMModule.h"
#include "platform/mfc/CException.h"
#include "platform/win/ResourceModule.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

struct ReportCase
{
    const char* name;
    std::function<void()> raise;
    const char* text;
};

// The prompter is shared by the whole test program, so boxes left by an earlier test must be
// cleared before any are counted.
class ExceptionReport : public ::testing::Test
{
protected:
    void SetUp() override { TestPrompter().Clear(); }
};

} // namespace

TEST_F(ExceptionReport, EveryKindShowsOneErrorBoxWithItsText)
{
    // The raisers are stored as functions because each one runs twice, once through the ladder
    // that shows a box and once through the form that only returns text. The 2.5 stands for a type
    // with no handler of its own and ends in the general message.
    const ReportCase cases[] = {
        {"user cancel", [] { throw MCException_UserCancel(); }, "Canceled by the user operation."},
        {"user error", [] { throw MCException_UserError("The folder is full."); }, "The folder is full."},
        {"com error", [] { throw CComError(-2147467259, "Unspecified error"); }, "Unspecified error"},
        {"file error", [] { throw CFileException(CFileException::fileNotFound, 2, "/x/a.tif"); },
         "No such file or directory: /x/a.tif"},
        {"dispatch", [] { throw COleDispatchException("System Error", 200); }, "System Error"},
        {"memory", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"integer", [] { throw 77; }, "System Error(77)"},
        {"anything else", [] { throw 2.5; }, "Other exception."},
    };
    for (const ReportCase& c : cases) {
        // The count below expects exactly one box, so the box of the previous case has to go
        // first.
        TestPrompter().Clear();
        EXPECT_FALSE(MfCatchLadder(c.raise)) << c.name;
        const auto shown = TestPrompter().Shown();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].caption, QStringLiteral("Error")) << c.name;
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(shown[0].icon, PromptIcon::Warning) << c.name;
        EXPECT_TRUE(shown[0].topMost) << c.name;
        // The worker form gives the same text and shows nothing.
        EXPECT_EQ(MfCatchToText(c.raise), CString(c.text)) << c.name;
        // The count is still the one box from the ladder call, which shows that MfCatchToText
        // added none.
        EXPECT_EQ(TestPrompter().Shown().size(), 1u) << c.name;
    }
    // With nothing thrown the ladder returns true, the opposite of its result after it has
    // reported an exception.
    EXPECT_TRUE(MfCatchLadder([] {}));
}

TEST_F(ExceptionReport, UserErrorCaughtAsPlainExceptionHasNoMessage)
{
    // The text starts as "x" so that the check can tell a cleared string from one the function
    // left alone.
    CString text = "x";
    MfGetExceptionMsg(static_cast<const CException&>(MCException_UserError("hidden")), text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ExceptionReport, StringsFallBackToNoMessage)
{
    // An id without a string gives the fallback text with the number in it. This holds for an
    // unknown id such as 77 and also for a named constant such as the lock timeout, 5001.
    EXPECT_EQ(MfRLoadString(77), CString("No Message(77)"));
    EXPECT_EQ(MfRLoadString(QRVKCM_IDS_LOCKTIMEOUT), CString("No Message(5001)"));
    EXPECT_EQ(MfRLoadString(QRVKCM_IDS_WARNING), CString("Warning"));
}

TEST_F(ExceptionReport, ResourceFileOverridesBuiltInStrings)
{
    {
        TempProgramTree tree;
        const QString built = qEnvironmentVariable("QRVKCM_TEST_RCC");
        ASSERT_FALSE(built.isEmpty()) << "QRVKCM_TEST_RCC is not set (ctest sets it)";
        ASSERT_TRUE(QFile::copy(built,
                                (tree.ProgramFolder() + "QRVKCMLC.rcc").ToQString()));
        // The strings are reloaded after the copy, because the resource file was not there when
        // they may have been read before.
        MfQRVKCMResources().Reload();
        EXPECT_TRUE(MfQRVKCMResources().HasResourceFile());
        EXPECT_EQ(MfRLoadString(QRVKCM_IDS_ERROR), CString("Fehler"));
        EXPECT_EQ(MfRLoadString(QRVKCM_IDS_USERCANCEL), CString("Abgebrochen.\nZweite Zeile"));
        // Strings only the built-in table holds still come from it.
        EXPECT_EQ(MfRLoadString(QRVKCM_IDS_CONFIRMATION), CString("Confirmation"));
        // The box caption comes from the same string table, so the override shows up in boxes as
        // well as in direct lookups.
        MfPutErrorMsg("x");
        EXPECT_EQ(TestPrompter().Shown().back().caption, QStringLiteral("Fehler"));
    }
    // This reload has to come after the block, when the temporary tree is gone. It brings the
    // built-in strings back for the tests that follow and expect "Error" as the caption.
    MfQRVKCMResources().Reload();
    EXPECT_EQ(MfRLoadString(QRVKCM_IDS_ERROR), CString("Error"));
}

TEST_F(ExceptionReport, QuestionBoxesGiveTheAnswerAndRestoreFocus)
{
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // Showing, activating and focusing take effect through events, so they are processed before
    // the first box asks for the focus to be restored.
    QCoreApplication::processEvents();
    // The answers are used up in order: the first question gets IDNO, the second IDCANCEL.
    TestPrompter().PlanAnswers({IDNO, IDCANCEL});
    EXPECT_EQ(MfAskYesNoMsg("Delete?"), IDNO);
    EXPECT_EQ(MfAskYesNoCancelMsg("Save?"), IDCANCEL);
    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(shown[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(shown[1].buttons, PromptButtons::YesNoCancel);
    // The Qt prompter gives the focus back when the request asks for it.
    EXPECT_TRUE(shown[0].restoreFocus);
    EXPECT_TRUE(shown[1].restoreFocus);
    EXPECT_TRUE(edit.hasFocus());
}

namespace {

// Throws out of its event handler for QEvent::User only. Other events go on to QObject::event,
// which also runs queued calls; without that the later check for delivery could not succeed.
class ThrowingObject : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            throw MCException_UserError("raised in a handler");
        }
        return QObject::event(e);
    }
};

} // namespace

TEST_F(ExceptionReport, ExceptionLeavingAHandlerReachesTheApplicationNetAndTheProgramGoesOn)
{
    ThrowingObject target;
    // The event must be on the heap, because postEvent takes ownership of it.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    ASSERT_EQ(TestPrompter().ShownTexts(), QStringList{QStringLiteral("raised in a handler")});
    // The loop still delivers events afterwards.
    bool delivered = false;
    QMetaObject::invokeMethod(
        &target, [&] { delivered = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);
}

TEST_F(ExceptionReport, AWorkerThreadsExceptionIsShownOnTheUserInterfaceThreadAndTheWorkerGoesOn)
{
    QThread worker;
    worker.start();
    // The object has no parent, since Qt refuses to move an object with a parent to another
    // thread.
    auto* onWorker = new QObject;
    onWorker->moveToThread(&worker);
    std::atomic<bool> wentOn{false};
    // The object lives on the worker, so both calls are queued there and run in order. The flag
    // can therefore be set only if the worker's event loop survived the exception from the first
    // call.
    QMetaObject::invokeMethod(onWorker,
                              [] { throw CFileException(CFileException::diskFull, 28, "/dev/full"); });
    QMetaObject::invokeMethod(onWorker, [&] { wentOn = true; });
    // The user-interface thread runs nothing meanwhile: a worker waiting for the box would hang here.
    QElapsedTimer timer;
    timer.start();
    // Sleeps without processing events, and gives up after ten seconds so that a stuck worker
    // fails the test instead of blocking it.
    while (!wentOn && timer.elapsed() < 10000) {
        QThread::msleep(5);
    }
    EXPECT_TRUE(wentOn);
    // The report is waiting in this thread's event queue, so no box exists until processEvents
    // runs.
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    QCoreApplication::processEvents();
    const QStringList shown = TestPrompter().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("/dev/full")) << shown[0].toStdString();
    // The deletion is queued on the worker, which owns the object, before the loop is told to
    // quit. The wait is needed because a QThread must not be destroyed while it still runs.
    onWorker->deleteLater();
    worker.quit();
    worker.wait();
}

TEST(Results, StatusAndDetailChain)
{
    MCRes res;
    EXPECT_EQ(res.mfGetSts(), 0);
    // The setters return the object itself, which is what allows the chained call.
    res.mfSetSts(1).mfSetDtl(1003);
    MCRes copy;
    copy = res;
    EXPECT_EQ(copy.mfGetSts(), 1);
    EXPECT_EQ(copy.mfGetDtl(), 1003);
    // Statuses other than 2 and 3 leave the process alone.
    MCRes(0, 0).mfCheckFail(nullptr);
    MCRes(1, 0).mfCheckFail(nullptr);
    // A status of 3 ends the process, so the call runs in the child process of a death test and
    // the test program itself lives on.
    EXPECT_DEATH(MCRes(3, 0).mfCheckFail(nullptr), "");
}

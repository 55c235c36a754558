/*
 * Tests a progress dialog that is driven step by step from the running operation, and message
 * boxes that list the items an operation could not handle. The dialog gets no event loop of its
 * own: mfSetMessage moves the bar, redraws the text when due and lets a click on Cancel through,
 * while other posted events wait until the dialog is gone. Tests therefore post events, call
 * mfSetMessage and look at what arrived. The box tests read what was shown from the shared
 * scripted prompter, which they clear first.
 */
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfPutNoExecMsg.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CObArray.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A number in Qt's user range keeps this event apart from Qt's own types, which makes the cast in
// Recorder valid.
constexpr QEvent::Type kFolderSignal = static_cast<QEvent::Type>(QEvent::User + 11);

// A posted message of the system with a payload, cloned as Qt's own events are.
class PayloadEvent : public QEvent
{
public:
    explicit PayloadEvent(int payload) : QEvent(kFolderSignal), m_payload(payload) {}
    PayloadEvent* clone() const override { return new PayloadEvent(*this); }
    int m_payload;
};

// Keeps payloads in the order of delivery, so a test can tell both whether and in what order held
// events arrived. Other events go on to QObject.
class Recorder : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == kFolderSignal) {
            m_payloads.push_back(static_cast<PayloadEvent*>(e)->m_payload);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<int> m_payloads;
};

// A dialog that the test always destroys, also when an expectation fails half-way.
struct ProgressDialog
{
    explicit ProgressDialog(BOOL cancellable) : dialog(MCProgressDlg::MfCreate(nullptr, cancellable)) {}
    ~ProgressDialog()
    {
        if (dialog) {
            // The window is ended through DestroyWindow and not deleted here; the wrapper holds a
            // plain pointer to it.
            dialog->DestroyWindow();
        }
    }
    // Controls are found by object name, and the names are numbers. "5000" names both the dialog
    // and its bar, but findChild looks among descendants only and so returns the bar.
    QString Text() const { return dialog->findChild<QLineEdit*>("5001")->text(); }
    QPushButton* Cancel() const { return dialog->findChild<QPushButton*>("5002"); }
    MCProgressDlg* dialog;
};

// Queues a press and a release at the middle of the widget, for example at (40, 12) for one of 80
// by 24. Unlike QTest::mouseClick nothing is delivered here: the click takes effect only when
// someone handles the queue. Qt takes ownership of posted events. The release carries NoButton as
// its state because no button is held any more.
void postClick(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Names run from "a.tif" upward, so a count of 7 ends with "g.tif". The caller owns the returned
// collection.
MCObCollection* namedItems(int count)
{
    auto* items = new MCObCollection;
    for (int i = 0; i < count; ++i) {
        auto* item = new MCStringObject;
        item->m_str = CString(std::string(1, static_cast<char>('a' + i)) + ".tif");
        items->mfAdd(item);
    }
    return items;
}

} // namespace

TEST(ProgressDialog, ShowsStepPositionAndMaximum)
{
    ProgressDialog p(1);
    ASSERT_TRUE(p.dialog->isVisible());
    EXPECT_EQ(p.dialog->objectName(), "5000");
    p.dialog->mfSetMinMax(0, 10);
    struct Case
    {
        const char* text;
        int position;
        const char* shown;
    };
    // A null text drops the parentheses and shows the bare "3/10", whereas an empty text keeps
    // them.
    const Case cases[] = {{"Converting", 3, "Converting(3/10)"},
                          {nullptr, 3, "3/10"},
                          {"", 4, "(4/10)"},
                          {"日本語", 10, "日本語(10/10)"}};
    for (const Case& c : cases) {
        p.dialog->mfSetMessage(c.text, c.position);
        EXPECT_EQ(p.Text().toStdString(), c.shown);
        EXPECT_EQ(p.dialog->findChild<QProgressBar*>("5000")->value(), c.position);
    }
    EXPECT_EQ(p.dialog->findChild<QProgressBar*>("5000")->maximum(), 10);
    EXPECT_TRUE(p.dialog->findChild<QLineEdit*>("5001")->isReadOnly());
}

TEST(ProgressDialog, AShortRunShowsEveryStepAndALongOneTenDrawingsASecondAndItsEnd)
{
    struct Case
    {
        int steps;
        bool everyStep;
    };
    for (const Case c : {Case{2, true}, Case{100, true}, Case{10000, false}}) {
        SCOPED_TRACE(c.steps);
        ProgressDialog p(0);
        QStringList shown;
        // textChanged fires only when the text differs, and each step has a different number, so
        // the list holds one entry per redraw. The connection is made before the first step so
        // that this one is recorded too.
        QObject::connect(p.dialog->findChild<QLineEdit*>("5001"), &QLineEdit::textChanged,
                         [&](const QString& text) { shown << text; });
        p.dialog->mfSetMinMax(1, c.steps);
        QElapsedTimer took;
        took.start();
        for (int i = 1; i <= c.steps; ++i) {
            p.dialog->mfSetMessage("Copying", i);
            // The bar follows every step, even where the text is left undrawn.
            ASSERT_EQ(p.dialog->findChild<QProgressBar*>("5000")->value(), i);
        }
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), "Copying(1/" + QString::number(c.steps) + ")");
        // Both places take the same argument, so 100 steps must end in "Copying(100/100)". The
        // last step is drawn even if the previous drawing was just before it.
        EXPECT_EQ(shown.back(), QString("Copying(%1/%1)").arg(c.steps));
        if (c.everyStep) {
            EXPECT_EQ(shown.size(), c.steps);
        } else {
            // The first step, one every kDrawSlowRunMs, and the last.
            EXPECT_LE(shown.size(), took.elapsed() / MCProgressDlg::kDrawSlowRunMs + 2)
                << took.elapsed() << " ms";
        }
    }
}

TEST(ProgressDialog, OnlyACancellableDialogTakesInputAndCancelLeavesItOpen)
{
    {
        // The scope destroys this dialog before the cancellable one is created.
        ProgressDialog p(0);
        p.dialog->mfSetMinMax(0, 5);
        p.dialog->mfSetMessage("Scanning", 1);
        EXPECT_FALSE(p.Cancel()->isVisible());
        EXPECT_FALSE(p.dialog->isEnabled());
        // Neither a click aimed straight at the hidden button nor Escape may set the cancel flag.
        QTest::mouseClick(p.Cancel(), Qt::LeftButton);
        QTest::keyClick(p.dialog, Qt::Key_Escape);
        EXPECT_EQ(p.dialog->mfIsCancel(), 0);
    }
    ProgressDialog p(1);
    EXPECT_TRUE(p.Cancel()->isVisible());
    EXPECT_EQ(p.Cancel()->text(), "Cancel");
    EXPECT_EQ(p.dialog->mfIsCancel(), 0);
    QTest::mouseClick(p.Cancel(), Qt::LeftButton);
    EXPECT_EQ(p.dialog->mfIsCancel(), 1);
    // Cancelling again changes nothing: the flag stays 1 and does not toggle or count.
    QTest::mouseClick(p.Cancel(), Qt::LeftButton);
    QTest::keyClick(p.dialog, Qt::Key_Escape);
    // close() returns false because the dialog refuses it. Cancelling merely raises a flag for the
    // operation to read; ending the window is left to the code that created it.
    EXPECT_FALSE(p.dialog->close());
    EXPECT_EQ(p.dialog->m_bCancel, 1);
    EXPECT_TRUE(p.dialog->isVisible());
}

TEST(ProgressDialog, ACancelInTheMiddleOfALongQuickRunIsSeenWithinAFewSteps)
{
    ProgressDialog p(1);
    constexpr int kSteps = 1000000;
    p.dialog->mfSetMinMax(1, kSteps);
    // These steps put the run well under way before the click, so it arrives when quick steps no
    // longer each get a redraw.
    for (int i = 1; i <= 1000; ++i) {
        p.dialog->mfSetMessage("Recording", i);
    }
    ASSERT_EQ(p.dialog->mfIsCancel(), 0);
    // The click is only queued, so it can be seen only if the calls in the loop below handle the
    // dialog's input themselves.
    postClick(p.Cancel());
    QElapsedTimer took;
    took.start();
    int step = 1001;
    // Only a limit for a broken dialog: a step is far quicker than this.
    while (!p.dialog->mfIsCancel() && step < kSteps && took.elapsed() < 10000) {
        p.dialog->mfSetMessage("Recording", step++);
    }
    // step started at 1001, so the difference is the number of calls made after the click.
    EXPECT_EQ(p.dialog->mfIsCancel(), 1) << "after " << step - 1001 << " steps";
}

TEST(ProgressDialog, DuringAnOperationOnlyCancelIsHandledAndPostedEventsWait)
{
    Recorder recorder;
    QPushButton elsewhere("elsewhere");
    elsewhere.show();
    int elsewhereClicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++elsewhereClicks; });
    {
        ProgressDialog p(1);
        p.dialog->mfSetMinMax(0, 3);
        // One payload is posted before the first step and one between steps, to show that neither
        // is delivered early and that their order survives.
        QCoreApplication::postEvent(&recorder, new PayloadEvent(1));
        p.dialog->mfSetMessage("Copying", 1);
        QCoreApplication::postEvent(&recorder, new PayloadEvent(2));
        // A click on another window is discarded, not held back: the count is still 0 after the
        // queue has been handled at the end.
        postClick(&elsewhere);
        p.dialog->mfSetMessage("Copying", 2);
        EXPECT_EQ(p.dialog->mfIsCancel(), 0);
        postClick(p.Cancel());
        p.dialog->mfSetMessage("Copying", 3);
        EXPECT_EQ(p.dialog->mfIsCancel(), 1);
        EXPECT_TRUE(recorder.m_payloads.empty());
        EXPECT_EQ(elsewhereClicks, 0);
    }
    EXPECT_TRUE(recorder.m_payloads.empty()) << "nothing is delivered while the operation still runs";
    // Destroying the dialog delivers nothing by itself; the held events arrive when the queue is
    // next handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.m_payloads, (std::vector<int>{1, 2}));
    EXPECT_EQ(elsewhereClicks, 0);

    // Without a progress dialog nothing is held.
    QCoreApplication::postEvent(&recorder, new PayloadEvent(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.m_payloads, (std::vector<int>{1, 2, 3}));
}

TEST(FailedItemsBox, ListsFiveNamesThenTheCutMark)
{
    TestPrompter().Clear();
    const std::unique_ptr<MCObCollection> seven(namedItems(7));
    MfPutNoExecMsg("Not converted:", seven.get());

    const std::unique_ptr<MCObCollection> mixed(namedItems(0));
    // This object carries no name. It gets no line but still uses up one of the five places, so
    // the box shows "a" to "d" and then the cut mark, although five named items follow.
    mixed->mfAdd(new CByteArray);
    const std::unique_ptr<MCObCollection> rest(namedItems(5));
    // Moves the items over, while the emptied collection still belongs to the test.
    mixed->mfMoveAdd(rest.get());
    MfPutNoExecMsg("Mixed:", mixed.get());
    // A null collection is allowed and shows the heading alone.
    MfPutNoExecMsg("None:", nullptr);

    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text.toStdString(),
              "Not converted:\n  a.tif\n  b.tif\n  c.tif\n  d.tif\n  e.tif\n  ....");
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_EQ(shown[0].icon, PromptIcon::Information);
    EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(shown[1].text.toStdString(), "Mixed:\n  a.tif\n  b.tif\n  c.tif\n  d.tif\n  ....");
    EXPECT_EQ(shown[2].text.toStdString(), "None:");
}

TEST(FailedItemsBox, AllSomeOrNoneFailed)
{
    TestPrompter().Clear();
    const std::unique_ptr<MCObCollection> none(namedItems(0));
    const std::unique_ptr<MCObCollection> two(namedItems(2));
    // With no failed item no box appears at all, whatever the total.
    MfPutNoExecMsg("All failed.", "Some failed:", 4, none.get());
    EXPECT_TRUE(TestPrompter().Shown().empty());
    // Two failures out of 4 give the second text with the names; two out of 2 give the first text
    // without a list.
    MfPutNoExecMsg("All failed.", "Some failed:", 4, two.get());
    MfPutNoExecMsg("All failed.", "Some failed:", 2, two.get());
    const auto shown = TestPrompter().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text.toStdString(), "Some failed:\n  a.tif\n  b.tif");
    EXPECT_EQ(shown[1].text.toStdString(), "All failed.");
}

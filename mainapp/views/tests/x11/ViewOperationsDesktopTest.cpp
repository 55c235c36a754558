// A long format change of a folder window on a real X server, as a user watches it: the progress
// window stands over the folder window with its step text, its bar part-way and its Cancel button,
// and Cancel ends the run. Shots are kept with QRVK_SHOT_DIR.
#include "COMDLL/MCProgressDlg.h"
#include "imaging/QRVKIMFormatChangeDlg.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "store/QRVKDI_T_FileVC.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace {

// GTEST_SKIP returns from SetUp, so without DISPLAY neither the base fixture's set-up nor the test
// body runs.
class ViewOperationsDesktop : public ViewFixture
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        ViewFixture::SetUp();
        // The test compares the whole list of shown texts at its end, so texts left by an earlier
        // test must go first.
        TestPrompter().Clear();
    }
};

TEST_F(ViewOperationsDesktop, TheProgressOfALongConversionShowsItsStepAndCancelEndsIt)
{
    const CString folder = MakeFolder(0);
    QStringList members;
    // Hues run from 17 to 340 (20 * 17), inside the range below 360 that fromHsv accepts.
    for (int i = 1; i <= 20; ++i) {
        const QString name = QString::asprintf("scan%02d.jpg", i);
        MfWritePage(folder.ToQString() + name, QColor::fromHsv(i * 17, 200, 200), 1275, 1650);
        members << name;
    }
    QFile list(folder.ToQString() + ".v" + QRVKDIDirSpace::MMVCFILE_EXT);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((members.join("\n") + "\n").toUtf8());
    list.close();
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(MfShowActive(m_area));
    view->mfGetCurrentControl().SelectAll(VARIANT_TRUE);

    // The command below returns only when the run is over, so timers started beforehand have to
    // answer its modal dialog and watch its progress from within its event loops.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<QRVKIMFormatChangeDlg*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            answer.stop();
            auto* format = dialog->findChild<QComboBox*>(QString::number(QRVKIMFormatChangeDlg::IDC_FORMAT));
            format->setCurrentIndex(format->findData(12000));
            dialog->findChild<QPushButton*>("1")->click();
        }
    });
    answer.start();
    QImage shot;
    QString text;
    // With the null shot, -1 marks a step that was never caught; a real bar could stand at 0.
    int bar = -1;
    bool cancelVisible = false;
    QTimer watch;
    // An interval of 0 fires on every pass of the event loop, so that a step shown only briefly is
    // not missed.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = dynamic_cast<MCProgressDlg*>(widget);
            if (!progress || !progress->isVisible()) {
                continue;
            }
            auto* line = progress->findChild<QLineEdit*>(QString::number(MCProgressDlg::IDC_TEXT));
            if (!line || !line->text().contains("(8/20)")) {
                continue;
            }
            // Stopped before the screen settles, so that events handled meanwhile cannot enter
            // this lambda again.
            watch.stop();
            MfSettleScreen(3);
            shot = MfScreenOf(progress);
            text = line->text();
            bar = progress->findChild<QProgressBar*>(QString::number(MCProgressDlg::IDC_PROGRESS))->value();
            auto* cancel = progress->findChild<QPushButton*>(QString::number(MCProgressDlg::IDC_CANCEL));
            cancelVisible = cancel->isVisible();
            // Clicked last: the shot, text and bar value are copied by now, and the checks on them
            // run after the command has returned.
            QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
    });
    watch.start();
    view->mfOnCmdMsg(QRVKMACmd::kFormatChange, QRVKMACmdTarget::Code::Command, nullptr);
    MfSaveShot(shot, "format-change-progress.png");

    EXPECT_EQ(text, "Now Saving...(8/20)");
    EXPECT_EQ(bar, 8);
    EXPECT_TRUE(cancelVisible);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 100);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Canceled by the user operation."});
    // Cancel came while step 8 was shown; that page still counts as converted, and the twelve
    // after it are not.
    EXPECT_EQ(QDir(folder.ToQString()).entryList({"*.pdf"}, QDir::Files).size(), 8);
}

} // namespace

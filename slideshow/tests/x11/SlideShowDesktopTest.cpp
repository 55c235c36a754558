// The slide show on a real X server: its window fills the screen, and slides of a picture, a PDF and a
// kind with no viewer here as a user sees them (web pages are shown in the offscreen tests) (screenshots go
// to $QRVK_SHOT_DIR when it is set).
#include "platform/win/Prompter.h"
#include "platform/win/QtPrompter.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/CQRVKSWView.h"
#include "slideshow/QRVKSWSlideShowDlg.h"
#include "slideshow/tests/SlideShowFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/WaitFor.h"
#include "viewer/common/QRVKDWPdfView.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

void shot(const QWidget& window, const char* name)
{
    if (const QByteArray dir = qgetenv("QRVK_SHOT_DIR"); !dir.isEmpty()) {
        QGuiApplication::primaryScreen()
            ->grabWindow(window.winId())
            .save(QString::fromLocal8Bit(dir) + "/" + name);
    }
}

// Its own suite name: ctest runs each suite as one test, and the other program has a SlideShowTest.
class SlideShowDesktop : public SlideShowTest
{
};

} // namespace

TEST_F(SlideShowDesktop, TheWindowFillsTheScreenAndShowsEachKind)
{
    {
        QPdfWriter writer(path("letter.pdf").ToQString());
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        QFont font("DejaVu Sans");
        font.setPixelSize(400);
        painter.setFont(font);
        painter.drawText(painter.viewport(), Qt::AlignCenter, "PDF");
    }
    QFile other(path("sheet.ods").ToQString());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("PK\x03\x04");
    other.close();

    start({path("slide02.tif").ToQString(), "1"});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(MfWaitFor([&] { return frame().geometry() == screen; }, 30000))
        << "window " << frame().geometry().width() << "x" << frame().geometry().height();
    EXPECT_TRUE(frame().isFullScreen());
    EXPECT_FALSE(frame().menuBar()->isVisible());
    MfWaitFor([] { return false; }, 1000);
    shot(frame(), "slideshow-picture.png");

    for (const char* name : {"letter.pdf", "sheet.ods"}) {
        m_app.reset();
        start({path(name).ToQString()});
        ASSERT_TRUE(MfWaitFor([&] { return frame().geometry() == screen; }, 30000));
        EXPECT_EQ(frame().mfGetView()->mfGetPathShown(), path(name));
        if (auto* pdf = dynamic_cast<QRVKDWPdfView*>(frame().mfGetView()->mfGetContent())) {
            EXPECT_LE(pdf->mfGetPageRect(0).height(), pdf->viewport()->height())
                << "a slide shows its whole page";
        }
        MfWaitFor([] { return false; }, 3000);
        shot(frame(), (std::string("slideshow-") + name + ".png").c_str());
    }
    EXPECT_EQ(frame().mfGetView()->mfGetContent(), nullptr) << "a kind with no viewer shows its thumbnail";
}

TEST_F(SlideShowDesktop, AMessageBoxRaisedDuringTheShowIsAnsweredWithReturn)
{
    start({combination(10).ToQString(), "3"});
    bar().mfOnStop();
    ASSERT_TRUE(MfWaitFor([&] { return frame().isActiveWindow(); }));
    // The folder's database loses a table under the show: the next slide's information cannot be
    // read, and the show says so in a real box.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path(QString::fromLatin1(QRVKDIDirSpace::kDatabaseFileName)).GetString(),
                                  &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE T_LINK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Prompter::Install(std::make_shared<QtPrompter>());
    struct Restore
    {
        ~Restore() { Prompter::Install(nullptr); }
    } restore;
    QString boxText;
    bool answered = false;
    QTimer press;
    press.setInterval(200);
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && boxText.isEmpty()) {
            boxText = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            answered = !box->isVisible();
        }
    });
    // Without an answer the box goes after a while, so that the test ends and says so.
    QTimer::singleShot(8000, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->done(QMessageBox::Ok);
        }
    });
    press.start();
    QTest::keyClick(frame().mfGetView(), Qt::Key_Right);
    press.stop();
    EXPECT_FALSE(boxText.isEmpty()) << "a box was shown";
    EXPECT_TRUE(answered) << "Return answered it";
    EXPECT_TRUE(frame().isVisible());
}

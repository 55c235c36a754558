/*
 * Brings test windows to the front, waits for the display to catch up and reads pixels back from
 * the screen. A usual run goes from MfShowActive through MfSettleScreen to MfScreenOf, and
 * MfSaveShot can keep the result.
 */
#include "tests/support/DesktopScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWidget>

::testing::AssertionResult MfShowActive(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return ::testing::AssertionFailure() << "the window was not shown on the X server";
    }
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        return ::testing::AssertionFailure() << "the window did not become the active window";
    }
    return ::testing::AssertionSuccess();
}

void MfSettleScreen(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

QImage MfScreenOf(QWidget* widget)
{
    // Window 0 means the whole screen, so the widget's corner is needed in global coordinates, and
    // anything lying over the widget is in the picture too.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void MfSaveShot(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("QRVK_SHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    const QString folder = QString::fromLocal8Bit(dir);
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path)) << "cannot save the shot " << path.toStdString();
}

// The launcher bar on a real X server, as a user sees it with a printer, a mail client and two
// programs: each entry's icon reaches the screen in its place.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/bars/QRVKMALaunchContainerDlg.h"
#include "mainapp/bars/QRVKMALaunchTargets.h"
#include "mainapp/services/QRVKMAShell.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// How many pixels of the region are not white.
int inkIn(const QImage& image, const QRect& region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom() && y < image.height(); ++y) {
        for (int x = region.left(); x <= region.right() && x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 250) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST(LauncherBarDesktop, ThePrinterTheMailClientAndTheProgramsShowAsIcons)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    }
    TempProgramTree tree;
    QRVKEVIF::MfSetTemplatePath(tree.Location("Template"));
    MfInstallPlugin(tree, "QRVKOXIV.so");
    QTemporaryDir desktop;
    QDir(desktop.path()).mkpath("config");
    QDir(desktop.path()).mkpath("data/applications");
    const ScopedEnv config("XDG_CONFIG_HOME", desktop.path() + "/config");
    const ScopedEnv data("XDG_DATA_HOME", desktop.path() + "/data");
    {
        QFile list(desktop.path() + "/config/mimeapps.list");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\nx-scheme-handler/mailto=shotmail.desktop\n");
        QFile entry(desktop.path() + "/data/applications/shotmail.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Mail\nExec=/bin/true\n");
    }
    MCObCollection lines;
    for (const char* name : {"Editor", "Viewer"}) {
        const QString path = desktop.filePath(QString(name).toLower());
        QFile program(path);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        ::chmod(path.toUtf8().constData(), 0755);
        auto* line = new MCStringObject;
        line->m_str = CString::FromQString(QString(name) + "=" + path);
        lines.mfAdd(line);
    }
    ASSERT_TRUE(
        QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, lines));
    MfSetPrinterNamesSource([] { return QStringList{"Office-Laser"}; });
    MfSetProgramPrinter("Office-Laser");

    QWidget window;
    window.setWindowTitle("Launcher");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QRVKMALaunchContainerDlg(&window);
    layout->addWidget(bar);
    window.resize(64, 260);
    ASSERT_TRUE(MfShowActive(window));
    MfSettleScreen(20);
    const QImage shot = MfScreenOf(bar);
    MfSaveShot(shot, "mainapp-launcher-bar.png");

    // Four entries, one under another in a bar this narrow, each with an icon of its own: more is
    // drawn in each than the frame around an empty place (about 130 pixels).
    const int rowHeight = 48;
    for (int row = 0; row < 4; ++row) {
        EXPECT_GT(inkIn(shot, QRect(0, 4 + row * rowHeight, shot.width(), rowHeight - 8)), 250) << row;
    }

    MfSetPrinterNamesSource(nullptr);
    MfSetProgramPrinter("");
}

/*
 * Builds the panes of four bars and hands the frame one factory function for each. A factory makes
 * its pane, runs the pane's own start-up and gives it up as a bare pointer, or gives null when a
 * step throws. The launcher has a factory of its own because it also ties its reload into the
 * frame's setup flow.
 */
#include "mainapp/bars/QRVKMABarPaneFactories.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAKWContainerDlg.h"
#include "mainapp/bars/QRVKMALaunchContainerDlg.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMABarPanes.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "store/QRVKDINotify.h"

#include <QPointer>

#include <memory>

namespace {

// A pane whose control cannot be made (its library missing) is reported, and the bar stays empty.
template <class Pane> QWidget* makePane(CMainFrame& frame)
{
    QWidget* made = nullptr;
    MfCatchLadder([&] {
        // The smart pointer holds the pane until its start-up is through, so an exception destroys
        // it and made stays null.
        auto pane = std::make_unique<QRVKDINotifyOf<Pane>>(frame);
        // The result is not looked at: the managed-folder pane gives false without a usable
        // default folder, but has then already queued the frame's close.
        pane->mfOnInitDialog();
        made = pane.release();
    });
    return made;
}

// The launcher's pane, which reads its launch list again after the setup sheet.
QWidget* makeLauncherPane(CMainFrame& frame)
{
    QWidget* made = nullptr;
    MfCatchLadder([&] {
        auto pane = std::make_unique<QRVKDINotifyOf<QRVKMALaunchContainerDlg>>();
        pane->OnInitDialog();
        if (QRVKMAFrameServices* services = frame.mfGetFrameServices()) {
            // The setup flow can outlive the pane. The QPointer turns null when the pane is
            // destroyed, and the reload then does nothing.
            services->mfGetSetupFlow().reloadLaunchList =
                [launcher = QPointer<QRVKMALaunchContainerDlg>(pane.get())] {
                    if (launcher) {
                        MfCatchLadder([&] { launcher->mfLoadLaunchList(); });
                    }
                };
        }
        made = pane.release();
    });
    return made;
}

} // namespace

void MfInstallFolderBarPanes()
{
    MfSetBarPaneFactory(QRVKMAFrameBars::FolderTree, makePane<QRVKMAFolderContainerDlg>);
    MfSetBarPaneFactory(QRVKMAFrameBars::ManagedFolders, makePane<QRVKMAControlFolderContainerDlg>);
    MfSetBarPaneFactory(QRVKMAFrameBars::Keywords, makePane<QRVKMAKWContainerDlg>);
    MfSetBarPaneFactory(QRVKMAFrameBars::Launcher, makeLauncherPane);
}

#include "mainapp/bars/QRVKMABarPaneFactories.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAKWContainerDlg.h"
#include "mainapp/frame/QRVKMABarPanes.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "store/QRVKDINotify.h"

#include <memory>

namespace {

// A pane whose control cannot be made (its library missing) is reported, and the bar stays empty.
template <class Pane> QWidget* makePane(CMainFrame& frame)
{
    QWidget* made = nullptr;
    MfCatchLadder([&] {
        auto pane = std::make_unique<QRVKDINotifyOf<Pane>>(frame);
        pane->mfOnInitDialog();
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
}

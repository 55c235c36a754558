// The status bar of the main frame: the fly-by help of the commands, the status line of the active
// view (pane 118) and the disk pane (117).
#include "mainapp/frame/CMainFrame.h"

#include "mainapp/frame/QRVKMAStatusPanes.h"

#include <QStatusBar>

bool CMainFrame::mfCreateStatusBar()
{
    statusBar()->setObjectName("StatusBar");
    m_pStatusPanes = std::make_unique<QRVKMAStatusPanes>(statusBar());
    return true;
}

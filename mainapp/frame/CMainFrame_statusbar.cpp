// The status bar of the main frame. Its panes (the status line, the disk-space pane) are the frame
// services' part; until they exist it shows the fly-by help of the commands.
#include "mainapp/frame/CMainFrame.h"

#include <QStatusBar>

bool CMainFrame::mfCreateStatusBar()
{
    statusBar()->setObjectName("StatusBar");
    return true;
}

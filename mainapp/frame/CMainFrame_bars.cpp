// The sizing bars of the main frame (folder tree, managed folders, launcher, keywords) as dock
// widgets, and their layout in the profile. They are the frame services' part: each bar pane is
// handed to mfAddBarPane so that it gets the commands while it has the focus.
#include "mainapp/frame/CMainFrame.h"

bool CMainFrame::mfCreateSizingBars()
{
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
    return true;
}

void CMainFrame::mfLoadBarState()
{
}

void CMainFrame::mfSaveBarState()
{
}

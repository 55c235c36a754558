// The sizing bars of the main frame (folder tree, managed folders, launcher, keywords) as dock
// widgets, their two groups and their layout in the profile. A bar pane that handles commands is
// asked first while it has the focus.
#include "mainapp/frame/CMainFrame.h"

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/frame/QRVKMABarPanes.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "platform/win/PostedMessage.h"

bool CMainFrame::mfCreateSizingBars()
{
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
    m_pBars = new QRVKMAFrameBars(this);
    // In bar order: the managed-folder pane finds the folder tree's pane registered already.
    std::array<QWidget*, QRVKMAFrameBars::BarCount> panes = {};
    for (int bar = 0; bar < QRVKMAFrameBars::BarCount; ++bar) {
        panes[bar] = MfMakeBarPane(bar, *this);
    }
    if (!m_pBars->mfCreate(panes)) {
        return false;
    }
    // The close buttons' commands take the same road as the menus'.
    m_pBars->mfSetCommandSink([this](unsigned int id) { mfExecuteCommand(id); });
    for (int bar = 0; bar < QRVKMAFrameBars::BarCount; ++bar) {
        mfAddBarPane(m_pBars->mfGetBar(static_cast<QRVKMAFrameBars::Bar>(bar))->mfGetHostedDialog());
    }
    return true;
}

void CMainFrame::mfLoadBarState()
{
    m_pBars->mfLoadBarState();
}

void CMainFrame::mfSaveBarState()
{
    m_pBars->mfSaveBarState();
}

void CMainFrame::OnViewFolder()
{
    m_pBars->mfOnViewFolder();
}

void CMainFrame::OnUpdateViewFolder(QRVKMACmdUI& ui)
{
    ui.Enable(true);
    ui.SetCheck(m_pBars->mfIsFolderBarShown() ? 1 : 0);
}

void CMainFrame::OnViewKeyword()
{
    m_pBars->mfOnViewKeyword();
}

void CMainFrame::OnUpdateViewKeyword(QRVKMACmdUI& ui)
{
    ui.Enable(true);
    ui.SetCheck(m_pBars->mfIsKeywordBarShown() ? 1 : 0);
}

bool CMainFrame::event(QEvent* event)
{
    if (PostedMessage<QRVKSFFolderSignalMessage>::From(event, WM_FOLDERSIGNAL)) {
        m_pServices->mfOnFolderSignal();
        return true;
    }
    return QMainWindow::event(event);
}

#include "mainapp/services/QRVKMAMainWindow.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QRVKMAMainFrameServices* mainFrame()
{
    return dynamic_cast<QRVKMAMainFrameServices*>(mainWindow().data());
}

} // namespace

void MfSetMainWindow(QWidget* window)
{
    mainWindow() = window;
}

QWidget* MfGetMainWindow()
{
    return mainWindow();
}

QRVKMAControlFolderContainerDlg* MfGetManageFolderDlg()
{
    QRVKMAMainFrameServices* frame = mainFrame();
    return frame ? frame->mfGetManageFolderDlg() : nullptr;
}

BOOL MfGetFolderItemByPath(const CString& path, CComPtr<IDispatch>& driver)
{
    QRVKMAMainFrameServices* frame = mainFrame();
    return frame ? frame->mfGetFolderItem(path, driver) : false;
}

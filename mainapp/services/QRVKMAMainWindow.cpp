/*
 * Keeps the main window and the services of the main frame, and passes requests from other windows
 * on to that frame. The two are registered separately, and services are reached only while both
 * registrations name the same living widget.
 */
#include "mainapp/services/QRVKMAMainWindow.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

struct FrameServices
{
    // Becomes null by itself when the widget is destroyed, which also puts the plain services
    // pointer beside it out of use.
    QPointer<QWidget> frame;
    QRVKMAMainFrameServices* services = nullptr;
};

FrameServices& frameServices()
{
    static FrameServices registered;
    return registered;
}

QRVKMAMainFrameServices* mainFrame()
{
    // The null test comes first because two null pointers would compare equal.
    const FrameServices& registered = frameServices();
    return registered.frame && registered.frame == mainWindow() ? registered.services : nullptr;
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

void MfSetMainFrameServices(QWidget* frame, QRVKMAMainFrameServices* services)
{
    // Without a frame the services are dropped too, so the pair never holds services alone.
    frameServices() = FrameServices{frame, frame ? services : nullptr};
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

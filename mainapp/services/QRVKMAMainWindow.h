// The main program's main window and what its main frame offers the other windows. Both services
// answer "none" while the main window is not the main frame (during start-up, in tools and tests).
#pragma once

#include "platform/com/CComPtr.h"
#include "platform/com/IUnknown.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QRVKMAControlFolderContainerDlg;
class QWidget;

// Implemented by the main frame.
class QRVKMAMainFrameServices
{
public:
    virtual ~QRVKMAMainFrameServices() = default;
    // The managed-folder dialog of the frame's managed-folder bar; null when it has none.
    virtual QRVKMAControlFolderContainerDlg* mfGetManageFolderDlg() = 0;
    // The folder object of path from the disk folder tree; FALSE when the tree gives none.
    virtual BOOL mfGetFolderItem(const CString& path, CComPtr<IDispatch>& driver) = 0;
};

// The main window (the owner of the program's boxes); null clears it when the window goes.
void MfSetMainWindow(QWidget* window);
QWidget* MfGetMainWindow();
// What the main frame offers; reached only while frame is the main window. Null takes it off.
void MfSetMainFrameServices(QWidget* frame, QRVKMAMainFrameServices* services);

QRVKMAControlFolderContainerDlg* MfGetManageFolderDlg();
BOOL MfGetFolderItemByPath(const CString& path, CComPtr<IDispatch>& driver);

// The main frame's Setup command: the setup sheet with all five pages, then what the sheet may have
// changed is taken up: the default managed folder is taken into management (or, when that fails,
// the one before comes back), the frame holds the new default folder's space, the launcher reloads
// its list and the thumbnail drawing mode is read again.
//
// The sheet, the managed-folder bar and the launcher bar are parts of their own; each step reaches
// them through a hook, and a hook left empty falls back to what the settings alone can do.
#pragma once

#include "platform/mfc/CString.h"

#include <functional>

class QWidget;

class QRVKMASetupFlow
{
public:
    // The sheet's pages (System 1, FTP 2, OCR 4, Launch 8, Stamp 16) and its first page.
    static constexpr int kAllPages = 31;
    static constexpr int kSystemPage = 1;

    // Runs the setup sheet modally; its result is not looked at. None: no sheet is shown.
    std::function<int(QWidget* owner, int pages, int startPage)> runSheet;
    // The default managed folder; none: the DefaultManageFolderName setting.
    std::function<CString()> getDefaultFolder;
    // Takes the folder into management without questions; none: true when it is a folder.
    std::function<bool(const CString& folder)> addFolder;
    // Makes the folder the default again, when it exists; none: writes the setting then.
    std::function<void(const CString& folder)> setDefaultFolder;
    // The frame's hold on the default folder's directory space.
    std::function<void(const CString& folder)> setDefaultDirSpace;
    // The launcher bar's list read again.
    std::function<void()> reloadLaunchList;

    void mfRun(QWidget* owner) const;
};

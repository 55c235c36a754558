// Folders the main program asks the system for.
#pragma once

#include "platform/mfc/CString.h"

class QWidget;

// The user's folder of the given kind (the Windows folder ids the callers pass: 5 documents, 0 and
// 16 the desktop, 39 pictures); "" for any other id.
CString MfGetSpecialFolderPath(QWidget* owner, int folderId);

// The folder of saved search conditions: the SearchRuleFolder setting, made when missing. When the
// setting is empty or not a whole path, or names a folder that is not there and cannot be made (a
// medium or share that is gone), the DefaultSearch location folder takes its place (made again when
// it has gone) and is stored in the setting; "" when that cannot be made either.
CString MfGetSearchRuleFolder();

// The main program's folder chooser: it shows the selected path as its status and takes only a
// folder that documents can be copied or moved into, as its folder object tells. "" when cancelled.
CString MfBrowseForFolder(const CString& title, const CString& start = CString());
// Whether documents can be copied or moved into folder (the chooser's test).
bool MfIsFolderForDocuments(const QString& folder);

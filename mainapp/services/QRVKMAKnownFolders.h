// Folders the main program asks the system for.
#pragma once

#include "platform/mfc/CString.h"

class QWidget;

// The user's folder of the given kind (the Windows folder ids the callers pass: 5 documents, 0 and
// 16 the desktop, 39 pictures); "" for any other id.
CString MfGetSpecialFolderPath(QWidget* owner, int folderId);

// The folder of saved search conditions: the SearchRuleFolder setting, made when missing. When the
// setting is empty, or names a folder that is not there and cannot be made (a medium or share that
// is gone), the DefaultSearch location folder takes its place and is stored in the setting; "" when
// that is not there either.
CString MfGetSearchRuleFolder();

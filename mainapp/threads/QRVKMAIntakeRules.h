// The intake rules: lines "<extension>[,<new extension>]" (the section "AutoIntakeRule" of the system
// file) that say which received files go into the managed folder and under which extension.
#pragma once

#include "platform/mfc/CString.h"

class MCObCollection;

// The destination of the file at path inside folder by the first rule line (MCStringObjects) that
// matches it: "*" matches every file, any other first item a file whose extension it is (ASCII case
// ignored). The file keeps its own extension (or none) unless the line gives a new one. An empty
// text when no line matches or the line gives an empty new extension. A new extension
// that would not make a plain file name raises CFileException (badPath), so a rule never leads out
// of folder.
CString MfGetIntakeTargetByRules(const MCObCollection& lines, const CString& path, const CString& folder);

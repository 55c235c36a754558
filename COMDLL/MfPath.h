// Path texts: "/" separates, a folder text may end in "/", "\" is an ordinary name character.
// Equality and sub-folder tests compare whole components after lexical normalisation (exact case:
// file identity is the exact on-disk name). No length limit: a path is never cut.
//
// Names from outside (typed, dropped, uploaded, read from lists or settings) are joined only through
// MfPathAddName or MfPathAddContained: the care of this file is there.
#pragma once

#include "platform/mfc/CString.h"

#include <string_view>

// The folder and the name joined with one "/" (none added when the folder is empty or ends in
// "/"); leading "/" of the name are dropped. The name is not checked: ".." stays as it is.
CString MfPathAdd(const CString& folder, const CString& name);

// True when name is one plain file name: not "", ".", "..", and without "/", NUL or control
// characters (0x01-0x1F, 0x7F).
bool MfIsPlainName(std::string_view name);
// MfPathAdd for one name from outside; a name that is not plain raises CFileException (badPath)
// naming it, and nothing is joined.
CString MfPathAddName(const CString& folder, std::string_view name);
// MfPathAddName where the folder must contain the result: also refused when the result exists as a
// symbolic link that leads out of the folder's canonical path.
CString MfPathAddContained(const CString& folder, std::string_view name);

// The folder part without trailing "/" ("/a/b.txt" gives "/a"; the root stays "/").
CString MfPathRemove(const CString& path);
// The file name of path joined to folder.
CString MfPathRootReplace(const CString& path, const CString& folder);
// The last component.
CString MfPathGetFileName(const CString& path);
// The extension with its dot, "" when the file name has none.
CString MfPathGetExt(const CString& path);
// name, "." unless the extension starts with one, and the extension; name alone for an empty one.
CString MfPathAddExt(const CString& name, const CString& ext);
// Trimmed, then every leading and trailing double quote removed while more than one character remains.
CString MfPathDelQuote(const CString& text);
// The text in double quotes when it holds a blank after its first character or force is set.
CString MfPathAddQuote(const CString& text, bool force);
// Trimmed, with one trailing "/".
CString MfPathAddBackSlash(const CString& path);
// Trimmed, without trailing "/" (the root stays "/").
CString MfPathRemoveBackSlash(const CString& path);
// The lexical normal form: no empty or "." components, ".." resolved, no trailing "/".
CString MfPathNormalize(const CString& path);
bool MfPathIsEqual(const CString& a, const CString& b);
// True when path lies inside folder (whole components); path equal to folder only when same is set.
bool MfPathIsSubFolder(const CString& folder, const CString& path, bool same);
// Sub-folders of folder ("." and ".." never count).
bool MfHasSubFolder(const CString& folder);
int MfGetSubFolderCount(const CString& folder);
// True when path (a trailing "/" ignored) names an existing folder, however long it is.
bool MfPathIsDirectory(const CString& path);

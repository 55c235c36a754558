/*
 * Joins, splits, normalises and compares paths separated by "/". The joins build on one another:
 * the contained join calls the checked one, which calls the plain one. Comparisons work on
 * normalised text and do not follow links, so the contained join resolves both sides on disk
 * before comparing. Only that join, the subfolder functions and the directory test ask the file
 * system.
 */
#include "COMDLL/MfPath.h"

#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

bool endsWithSlash(const CString& text)
{
    return text.GetLength() > 0 && text.GetAt(text.GetLength() - 1) == '/';
}

// Removes trailing "/" but never turns "/" into "".
CString withoutTrailingSlashes(CString text)
{
    int length = text.GetLength();
    while (length > 1 && text.GetAt(length - 1) == '/') {
        --length;
    }
    return text.Left(length);
}

CString canonical(const CString& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free. It needs the path to exist; a missing component ends in the exception below.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.GetString(), nullptr),
                                                               &std::free);
    if (!resolved) {
        CFileException::ThrowOsError(errno, path);
    }
    return CString(resolved.get());
}

} // namespace

CString MfPathAdd(const CString& folder, const CString& name)
{
    int skip = 0;
    while (skip < name.GetLength() && name.GetAt(skip) == '/') {
        ++skip;
    }
    // Leading slashes of the name are dropped, so an absolute name still lands under the folder:
    // "/a" and "/b" give "/a/b".
    const CString rest = name.Mid(skip);
    if (folder.IsEmpty() || endsWithSlash(folder)) {
        return folder + rest;
    }
    return folder + "/" + rest;
}

bool MfIsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // As a signed char, a UTF-8 byte such as 0xE3 would be negative and count as a control
        // character below 0x20. The cast keeps names outside ASCII acceptable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '/' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

CString MfPathAddName(const CString& folder, std::string_view name)
{
    if (!MfIsPlainName(name)) {
        throw CFileException(CFileException::badPath, EINVAL, CString(name));
    }
    return MfPathAdd(folder, CString(name));
}

CString MfPathAddContained(const CString& folder, std::string_view name)
{
    const CString path = MfPathAddName(folder, name);
    struct stat st = {};
    // lstat looks at the entry itself rather than at a link's target. A name that does not exist
    // yet also returns here, so the path of a new file can be built.
    if (::lstat(path.GetString(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        // A plain name inside the folder cannot lead anywhere else.
        return path;
    }
    // The folder may itself lie behind a link, so it is resolved too. If "/data" leads to
    // "/mnt/d", a target "/mnt/d/x" counts as inside only when compared with "/mnt/d".
    const CString root = canonical(folder);
    struct stat target = {};
    if (::stat(path.GetString(), &target) != 0) {
        // Writing through a dangling link would create its target, wherever it points.
        throw CFileException(CFileException::accessDenied, EACCES, path);
    }
    // Passing false also refuses a link that leads to the folder itself.
    if (!MfPathIsSubFolder(root, canonical(path), false)) {
        throw CFileException(CFileException::accessDenied, EACCES, path);
    }
    return path;
}

CString MfPathRemove(const CString& path)
{
    const int slash = path.ReverseFind('/');
    if (slash < 0) {
        return CString();
    }
    // The slash is kept in the cut so that "/a" gives "/" and not an empty text, while "/a/b"
    // gives "/a/" and then "/a".
    return withoutTrailingSlashes(path.Left(slash + 1));
}

CString MfPathRootReplace(const CString& path, const CString& folder)
{
    return MfPathAdd(folder, MfPathGetFileName(path));
}

CString MfPathGetFileName(const CString& path)
{
    // Without a slash ReverseFind gives -1, so the cut starts at 0 and returns the whole text. A
    // path ending in "/" gives an empty name.
    return path.Mid(path.ReverseFind('/') + 1);
}

CString MfPathGetExt(const CString& path)
{
    const CString name = MfPathGetFileName(path);
    const int dot = name.ReverseFind('.');
    // The result includes the dot: "a.tar.gz" gives ".gz". Searching the name alone keeps a dot in
    // a folder from counting.
    return dot < 0 ? CString() : name.Mid(dot);
}

CString MfPathAddExt(const CString& name, const CString& ext)
{
    if (ext.IsEmpty()) {
        return name;
    }
    return ext.GetAt(0) == '.' ? name + ext : name + "." + ext;
}

CString MfPathDelQuote(const CString& text)
{
    CString result = text;
    result.Trim();
    while (result.GetLength() > 1 && result.GetAt(0) == '"') {
        result = result.Mid(1);
    }
    while (result.GetLength() > 1 && result.GetAt(result.GetLength() - 1) == '"') {
        result = result.Left(result.GetLength() - 1);
    }
    return result;
}

CString MfPathAddQuote(const CString& text, bool force)
{
    if (force || (!text.IsEmpty() && text.Find(' ', 1) >= 0)) {
        // Quotes already there are removed first, so quoting a quoted text does not double them.
        // Blanks at the ends go as well.
        return "\"" + MfPathDelQuote(text) + "\"";
    }
    return text;
}

CString MfPathAddBackSlash(const CString& path)
{
    CString result = path;
    result.Trim();
    // An empty folder stays empty: "/" would silently mean the root.
    if (!result.IsEmpty() && !endsWithSlash(result)) {
        result += '/';
    }
    return result;
}

CString MfPathRemoveBackSlash(const CString& path)
{
    CString result = path;
    result.Trim();
    return withoutTrailingSlashes(result);
}

CString MfPathNormalize(const CString& path)
{
    const bool absolute = path.GetLength() > 0 && path.GetAt(0) == '/';
    // The parts are views into path's own text, so nothing is copied until the result is put
    // together.
    std::vector<std::string_view> parts;
    const std::string_view text = path;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('/', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(at, end - at);
        if (part == "..") {
            // A ".." removes the part before it, unless that is itself a ".." that had to be kept.
            // "/a/./b/../c" gives "/a/c", "../x/.." gives "..", and "/.." gives "/", since nothing
            // lies above the root.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += parts[i];
    }
    return CString(result);
}

bool MfPathIsEqual(const CString& a, const CString& b)
{
    return MfPathNormalize(a) == MfPathNormalize(b);
}

bool MfPathIsSubFolder(const CString& folder, const CString& path, bool same)
{
    const CString f = MfPathNormalize(folder);
    const CString p = MfPathNormalize(path);
    if (f == p) {
        return same;
    }
    // The closing slash keeps "/ab" from counting as inside "/a". The root already ends in one,
    // and a second would match no normalised path.
    const CString prefix = endsWithSlash(f) ? f : f + "/";
    return p.GetLength() > prefix.GetLength() && p.Left(prefix.GetLength()) == prefix;
}

bool MfHasSubFolder(const CString& folder)
{
    return MfGetSubFolderCount(folder) > 0;
}

int MfGetSubFolderCount(const CString& folder)
{
    int count = 0;
    for (const FindFileEntry& entry : MfFindFiles(MfPathAdd(folder, "*"))) {
        count += entry.IsDirectory() ? 1 : 0;
    }
    return count;
}

bool MfPathIsDirectory(const CString& path)
{
    if (path.IsEmpty()) {
        return false;
    }
    struct stat st = {};
    // stat follows links, so a link to a folder counts as a folder, and a failed call gives false.
    return ::stat(withoutTrailingSlashes(path).GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

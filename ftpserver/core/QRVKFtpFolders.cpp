/*
 * Turns client paths into real ones in two stages, first by text alone and then against the disk.
 * mfNormalise reduces what the client sent to a clean virtual path, mfRealPath puts the root in
 * front of it, and mfIsInsideRoot asks the file system where the result leads. mfRealPath joins
 * without looking for "..", so its input must have been normalised first. mfVirtualPath goes the
 * other way, by text only. No state is kept between calls.
 */
#include "ftpserver/core/QRVKFtpFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

std::optional<std::string> resolved(const std::string& path, int& error)
{
    // With a null buffer realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real) {
        return std::string(real.get());
    }
    error = errno;
    return std::nullopt;
}

bool isWithin(const std::string& root, const std::string& path)
{
    if (root == "/") {
        return true;
    }
    // The character after the root must be "/": with root "/srv/ftp", "/srv/ftp/in" is inside but
    // "/srv/ftp2" is not.
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

} // namespace

CString QRVKFtpFolders::mfWithoutTrailingSlash(const CString& folder)
{
    std::string text = folder.str();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return CString(std::move(text));
}

CString QRVKFtpFolders::mfNormalise(const CString& virtualCurrent, const CString& clientPath)
{
    std::string path = clientPath.str();
    path.erase(0,
               path.find_first_not_of(' ') == std::string::npos ? path.size() : path.find_first_not_of(' '));
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) {
        path = virtualCurrent.str() + "/" + path;
    }
    // Done before splitting, so that "..\.." is seen as two ".." parts and not as one odd name.
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        const bool last = end == path.size();
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        // Only a part that ends the text is trimmed: "/a/b. ." gives "/a/b", while "/a/b./" keeps
        // "b.". A last name of dots alone, such as "...", vanishes and leaves its parent folder.
        if (last) {
            while (!part.empty() && (part.back() == ' ' || part.back() == '.')) {
                part.pop_back();
            }
            if (part.empty()) {
                continue;
            }
        }
        parts.push_back(std::move(part));
    }
    std::string out;
    for (const std::string& part : parts) {
        out += "/" + part;
    }
    return CString(out.empty() ? std::string("/") : out);
}

CString QRVKFtpFolders::mfRealPath(const CString& rootFolder, const CString& virtualPath)
{
    const CString root = mfWithoutTrailingSlash(rootFolder);
    if (virtualPath == "/" || virtualPath.IsEmpty()) {
        return root;
    }
    return root == "/" ? virtualPath : root + virtualPath;
}

CString QRVKFtpFolders::mfVirtualPath(const CString& rootFolder, const CString& realFolder)
{
    if (realFolder.IsEmpty()) {
        return CString();
    }
    const std::string root = mfWithoutTrailingSlash(rootFolder).str();
    const std::string folder = mfWithoutTrailingSlash(realFolder).str();
    if (folder == root) {
        return CString("/");
    }
    if (root == "/") {
        return CString(folder);
    }
    if (isWithin(root, folder)) {
        // The cut keeps the slash: root "/srv/ftp" and folder "/srv/ftp/in" give "/in".
        return CString(folder.substr(root.size()));
    }
    // A folder outside the root comes back as its real path, without an error.
    return CString(folder);
}

bool QRVKFtpFolders::mfIsInsideRoot(const CString& rootFolder, const CString& realPath, int& error)
{
    error = 0;
    const auto root = resolved(rootFolder.str(), error);
    if (!root) {
        return false;
    }
    std::optional<std::string> target = resolved(realPath.str(), error);
    if (!target && error == ENOENT) {
        // A name not made yet (an upload's target): its folder must resolve inside the root.
        const std::string path = mfWithoutTrailingSlash(realPath).str();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return false;
        }
        const auto folder = resolved(slash == 0 ? std::string("/") : path.substr(0, slash), error);
        if (!folder) {
            return false;
        }
        // Clears the ENOENT left by the first attempt, since the folder did resolve.
        error = 0;
        // The tail starts with its slash, so a folder of "/" is replaced by empty text to avoid
        // "//name".
        target = (*folder == "/" ? std::string() : *folder) + path.substr(slash);
    }
    if (!target) {
        return false;
    }
    if (!isWithin(*root, *target)) {
        error = EACCES;
        return false;
    }
    return true;
}

#include "ftpserver/core/QRVKFtpListing.h"

#include "COMDLL/mc/MfNameOrder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

CString column(const CString& name)
{
    return (name + CString(' ', 8)).Left(8);
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool matchFrom(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

bool QRVKFtpListing::mfMatch(const CString& pattern, const CString& name)
{
    if (pattern == "*.*") {
        return true;
    }
    return matchFrom(pattern.str(), name.str());
}

CString QRVKFtpListing::MfGetFileAccountName(const struct stat& info, int which)
{
    char buffer[4096];
    if (which == 1) {
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(info.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
            return CString(found->pw_name);
        }
    } else {
        group entry{};
        group* found = nullptr;
        if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
            return CString(found->gr_name);
        }
    }
    return CString();
}

CString QRVKFtpListing::mfLongLine(const CString& name, const struct stat& info, time_t now)
{
    const bool folder = S_ISDIR(info.st_mode);
    const char* write = (info.st_mode & S_IWUSR) ? "w" : "-";
    CString line = CString(folder ? "d" : "-") + "r" + write + "xr" + write + "xr" + write + "x";
    line += "   1 ";
    const CString owner = column(MfGetFileAccountName(info, 1));
    const CString groupName = MfGetFileAccountName(info, 2);
    line += owner + " " + (groupName.IsEmpty() ? owner : column(groupName)) + " ";
    line += CString::Formatted("%12lld", static_cast<long long>(info.st_size)).Right(12) + " ";
    tm written{}, today{};
    ::localtime_r(&info.st_mtime, &written);
    ::localtime_r(&now, &today);
    line += CString::Formatted("%s %02d", kMonths[written.tm_mon], written.tm_mday);
    if (written.tm_year == today.tm_year) {
        line += CString::Formatted(" %02d:%02d", written.tm_hour, written.tm_min);
    } else {
        line += CString::Formatted("  %d", written.tm_year + 1900);
    }
    return line + " " + name;
}

QByteArray QRVKFtpListing::mfList(const CString& realPath, bool longForm, time_t now)
{
    struct stat self
    {
    };
    std::string folder = realPath.str();
    CString pattern("*.*");
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            return {};
        }
        pattern = CString(folder.substr(slash + 1));
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return {};
    }
    std::vector<CString> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const CString name(entry->d_name);
        if (name == "." || name == ".." || !mfMatch(pattern, name)) {
            continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) {
        const int order = MfCompareNames(a, b);
        return order != 0 ? order < 0 : a.str() < b.str();
    });
    QByteArray out;
    const int dirFd = ::dirfd(dir.get());
    for (const CString& name : names) {
        if (!longForm) {
            out += QByteArray(name.GetString(), name.GetLength()) + '\n';
            continue;
        }
        struct stat info
        {
        };
        // The entry itself, not what a link points to: nothing outside the root is looked at.
        if (::fstatat(dirFd, name.GetString(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const CString line = mfLongLine(name, info, now);
        out += QByteArray(line.GetString(), line.GetLength()) + '\n';
    }
    return out;
}

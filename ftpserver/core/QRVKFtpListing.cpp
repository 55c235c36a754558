#include "ftpserver/core/QRVKFtpListing.h"

#include "COMDLL/MfPath.h"
#include "platform/win/PosixFile.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

CString column(const CString& name)
{
    return (name + CString(' ', 8)).Left(8);
}

} // namespace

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
    const bool folder = ::stat(realPath.GetString(), &self) == 0 && S_ISDIR(self.st_mode);
    const CString pattern = folder ? realPath + "/*.*" : realPath;
    const CString parent = folder ? realPath : MfPathRemove(realPath);
    QByteArray out;
    for (const FindFileEntry& entry : MfFindFiles(pattern)) {
        if (!longForm) {
            out += QByteArray(entry.name.GetString(), entry.name.GetLength()) + '\n';
            continue;
        }
        struct stat info
        {
        };
        // The entry itself, not what a link points to: nothing outside the root is looked at.
        if (::lstat(MfPathAdd(parent, entry.name).GetString(), &info) != 0) {
            continue;
        }
        const CString line = mfLongLine(entry.name, info, now);
        out += QByteArray(line.GetString(), line.GetLength()) + '\n';
    }
    return out;
}

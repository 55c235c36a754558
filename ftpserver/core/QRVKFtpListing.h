// The lines of NLST and LIST: names alone, or the long form
// "-rwxrwxrwx   1 owner    group    <size> Mon dd HH:MM name" with owner and group from the password
// and group databases, English month names and LF line ends.
#pragma once

#include "platform/mfc/CString.h"

#include <QByteArray>

#include <ctime>
#include <sys/stat.h>

class QRVKFtpListing
{
public:
    // The long line of one entry (without its line end); now decides whether the time or the year
    // is shown.
    static CString mfLongLine(const CString& name, const struct stat& info, time_t now);
    // The listing of a resolved path: a folder lists every entry, else the path's last name is a
    // name or a wildcard pattern (* and ?, ASCII case ignored) within its folder. Hidden entries
    // are listed, "." and ".." are not; entries in the order of MfFindFiles. Each line ends in LF.
    static QByteArray mfList(const CString& realPath, bool longForm, time_t now);
    // The account name of the file's owner (which 1) or group (which 2); empty when unknown.
    static CString MfGetFileAccountName(const struct stat& info, int which);
};

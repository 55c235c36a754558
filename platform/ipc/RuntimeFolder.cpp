// Trust boundary: an endpoint is only as private as the folder it lives in. Every folder used here
// is checked without following a symbolic link: a directory, owned by this user, no group or other bits.
#include "platform/ipc/RuntimeFolder.h"

#include "platform/mfc/CException.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxPlainStem = 64;
constexpr int kMaxHashDigits = 40;
// Fewer hex digits than this could make two names meet.
constexpr int kMinHashDigits = 16;

bool isPlainName(const CString& name)
{
    if (name.IsEmpty() || name.GetLength() > kMaxPlainStem || name.GetAt(0) == '.') {
        return false;
    }
    for (const char c : name.str()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

CString withoutSlash(CString folder)
{
    while (folder.GetLength() > 1 && folder.Right(1) == "/") {
        folder = folder.Left(folder.GetLength() - 1);
    }
    return folder;
}

} // namespace

void MfEnsurePrivateFolder(const CString& folder)
{
    const CString path = withoutSlash(folder);
    if (::mkdir(path, 0700) != 0 && errno != EEXIST) {
        CFileException::ThrowOsError(errno, path);
    }
    struct stat st
    {
    };
    if (::lstat(path, &st) != 0) {
        CFileException::ThrowOsError(errno, path);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        throw CFileException(CFileException::accessDenied, EACCES, path);
    }
}

CString MfGetRuntimeFolder()
{
    CString folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        folder = withoutSlash(runtime) + "/dossivar";
    } else {
        folder = CString::FromQString(QDir::tempPath()) + CString::Formatted("/dossivar-%u", ::geteuid());
    }
    MfEnsurePrivateFolder(folder);
    return folder + "/";
}

CString MfGetEndpointFolder()
{
    const CString runtime = MfGetRuntimeFolder();
    if (runtime.GetLength() <= kMaxEndpointFolder) {
        return runtime;
    }
    // Not the temporary folder of the environment: it may be as long.
    const QByteArray digest = QCryptographicHash::hash(QByteArray(runtime.GetString(), runtime.GetLength()),
                                                       QCryptographicHash::Sha256);
    const CString folder = CString::Formatted("/tmp/dossivar-%u-", ::geteuid()) +
                           CString(digest.toHex().left(kMinHashDigits).toStdString());
    MfEnsurePrivateFolder(folder);
    return folder + "/";
}

CString MfEndpointStem(const CString& name, int room)
{
    if (isPlainName(name) && name.GetLength() <= room) {
        return name;
    }
    const int digits = std::min(kMaxHashDigits, room - 1);
    if (digits < kMinHashDigits) {
        throw CFileException(CFileException::badPath, ENAMETOOLONG, name);
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(name.GetString(), name.GetLength()), QCryptographicHash::Sha256);
    return "~" + CString(digest.toHex().left(digits).toStdString());
}

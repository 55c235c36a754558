/*
 * Creates a temporary file and ties its life to the object. mfCreateTempName gets the private
 * folder, creates the file, closes it at once and keeps the path, so the caller opens it by name
 * later. The destructor closes the file before it unlinks the path.
 */
#include "mainapp/services/QRVKMATempFile.h"

#include "platform/ipc/RuntimeFolder.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

QRVKMATempFile::~QRVKMATempFile()
{
    Abort();
    // A path given through mfSetPath is deleted here too.
    if (m_bDeleteWhenDone && !m_strPath.IsEmpty()) {
        ::unlink(m_strPath);
    }
}

CString QRVKMATempFile::MfGetTempFolder()
{
    const CString folder =
        CString::FromQString(QDir::tempPath()) + "/qrvk-" + CString(std::to_string(::getuid())) + "/";
    MfEnsurePrivateFolder(folder);
    return folder;
}

CString QRVKMATempFile::mfCreateTempName(const char* prefix, UINT unique)
{
    CString folder;
    try {
        folder = MfGetTempFolder();
    } catch (const CFileException& e) {
        m_nLastError = e.m_lOsError ? e.m_lOsError : EACCES;
        return CString();
    }
    const std::string stem = std::string(folder.GetString()) + CString(prefix ? prefix : "").Left(3).str();
    std::string name;
    int fd = -1;
    if (unique == 0) {
        name = stem + "XXXXXX.tmp";
        // The 4 is the length of ".tmp", which mkstemps skips to find the six X's.
        fd = ::mkstemps(name.data(), 4);
    } else {
        // Only the low 16 bits count: 0x12345 gives "2345".
        name = stem + CString::Formatted("%04X", unique & 0xFFFF).str() + ".tmp";
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        m_nLastError = errno;
        return CString();
    }
    ::close(fd);
    m_nLastError = 0;
    m_strPath = CString(name);
    return m_strPath;
}

/*
 * Supplies the texts of the exception family and the translation from errno to a file cause. Each
 * class overrides GetMessageText where it has something to say, and GetErrorMessage copies that
 * text into a plain buffer for callers that cannot take a CString. An empty text means there is
 * nothing to show and makes GetErrorMessage return false.
 */
#include "platform/mfc/CException.h"

#include "platform/mfc/MfUtf8Cut.h"

#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(COleDispatchException, CException)

bool CException::GetErrorMessage(char* buffer, uint32_t max, uint32_t* helpContext) const
{
    // Cleared before the buffer is checked, so the caller gets a defined value even when the call
    // fails.
    if (helpContext) {
        *helpContext = 0;
    }
    // A zero max must be stopped here, because max - 1 would wrap round to a huge unsigned length.
    if (!buffer || max == 0) {
        return false;
    }
    const CString text = GetMessageText();
    // One byte is kept back for the terminator: with max 8, "Out of memory." becomes "Out of ",
    // seven bytes and the zero.
    const size_t n = MfUtf8CutLength(text.str(), max - 1);
    std::memcpy(buffer, text.GetString(), n);
    buffer[n] = '\0';
    return n > 0;
}

CString CMemoryException::GetMessageText() const
{
    return "Out of memory.";
}

CString CNotSupportedException::GetMessageText() const
{
    return "The operation is not supported.";
}

CString CInvalidArgException::GetMessageText() const
{
    // A bad array index, for example, reads "Invalid argument: array index out of range".
    return m_strDetail.IsEmpty() ? CString("Invalid argument.") : "Invalid argument: " + m_strDetail;
}

// Several errno values share one cause, and those not listed become genericException. The exact
// number is not lost, as ThrowOsError stores it beside the cause.
CFileException::Cause CFileException::OsErrorToCause(int error)
{
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    case EEXIST:
    case ENOTEMPTY:
        return fileExists;
    case EIO:
        return hardIO;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(int error, const CString& fileName)
{
    throw CFileException(OsErrorToCause(error), error, fileName);
}

CString CFileException::GetMessageText() const
{
    const char* what = nullptr;
    switch (m_cause) {
    case endOfFile:
        what = "Unexpected end of file";
        break;
    case none:
        return CString();
    default:
        // The system's text for the stored errno is more precise than the cause, so it is
        // preferred. An exception built from a cause alone has errno 0 and gets the general
        // wording.
        what = m_lOsError != 0 ? std::strerror(m_lOsError) : "File error";
        break;
    }
    if (m_strFileName.IsEmpty()) {
        return CString::Formatted("%s.", what);
    }
    return CString::Formatted("%s: %s", what, m_strFileName);
}

CString CArchiveException::GetMessageText() const
{
    // This wording stands for genericException and for any cause the switch does not name.
    const char* what = "The archive is damaged";
    switch (m_cause) {
    case none:
        return CString();
    case readOnly:
        what = "The archive cannot be written";
        break;
    case writeOnly:
        what = "The archive cannot be read";
        break;
    case endOfFile:
        what = "The archive ends unexpectedly";
        break;
    case badIndex:
        what = "The archive refers to an object it does not hold";
        break;
    case badClass:
        what = "The archive holds an object of an unexpected class";
        break;
    case badSchema:
        what = "The archive holds an object of an unsupported version";
        break;
    default:
        break;
    }
    if (m_strFileName.IsEmpty()) {
        return CString::Formatted("%s.", what);
    }
    return CString::Formatted("%s: %s", what, m_strFileName);
}

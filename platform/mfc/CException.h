// The class library's exception family. Exceptions are thrown by value and caught by reference;
// deleting an exception object after a catch has nothing left to do (Delete is kept for its callers).
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CException : public CObject
{
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;

    // Writes the message into the caller's buffer, cut to max - 1 bytes on a character boundary;
    // false (and an empty buffer) when the exception has no message.
    bool GetErrorMessage(char* buffer, uint32_t max, uint32_t* helpContext = nullptr) const;
    // The message; empty when the exception gives none.
    virtual CString GetMessageText() const { return CString(); }
    void Delete() const {}
};

class CMemoryException : public CException
{
    DECLARE_DYNAMIC(CMemoryException)
public:
    CString GetMessageText() const override;
};

class CNotSupportedException : public CException
{
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    CString GetMessageText() const override;
};

class CInvalidArgException : public CException
{
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(CString detail = CString()) : m_strDetail(std::move(detail)) {}
    CString GetMessageText() const override;
    CString m_strDetail;
};

// An operation the user asked to stop or that already reported itself; shows nothing.
class CUserException : public CException
{
    DECLARE_DYNAMIC(CUserException)
};

class CFileException : public CException
{
    DECLARE_DYNAMIC(CFileException)
public:
    enum Cause {
        none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
        removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull,
        endOfFile, fileExists
    };

    CFileException(Cause cause = none, int osError = 0, CString fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
    {
    }
    // The cause that matches an errno value.
    static Cause OsErrorToCause(int error);
    // Raises the exception for an errno value and a file name.
    [[noreturn]] static void ThrowOsError(int error, const CString& fileName);

    CString GetMessageText() const override;

    Cause m_cause;
    int m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum Cause { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    CArchiveException(Cause cause = none, CString fileName = CString())
        : m_cause(cause), m_strFileName(std::move(fileName))
    {
    }
    CString GetMessageText() const override;

    Cause m_cause;
    CString m_strFileName;
};

// The failure of a dispatch member as its caller sees it: a code and a text.
class COleDispatchException : public CException
{
    DECLARE_DYNAMIC(COleDispatchException)
public:
    COleDispatchException(CString description, uint16_t code)
        : m_wCode(code), m_strDescription(std::move(description))
    {
    }
    CString GetMessageText() const override { return m_strDescription; }

    uint16_t m_wCode;
    CString m_strDescription;
};

// A COM error: an HRESULT and the description of its error information (empty when it carries
// none). It is not a CException: the catch ladder takes it first.
class CComError
{
public:
    explicit CComError(HRESULT code, CString description = CString())
        : m_code(code), m_description(std::move(description))
    {
    }
    HRESULT Error() const { return m_code; }
    const CString& Description() const { return m_description; }

private:
    HRESULT m_code;
    CString m_description;
};

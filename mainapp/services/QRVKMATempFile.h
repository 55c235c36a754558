// A temporary text file of the main program (recognised text, an import). Its name is made, and its
// empty file created exclusively, in this user's private temporary folder (mode 0700), so no other
// account can foresee, plant or read it.
#pragma once

#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QRVKMATempFile : public CFile
{
public:
    // deleteWhenDone: the file goes with the object (a file handed on to another program keeps it off).
    explicit QRVKMATempFile(bool deleteWhenDone = true) : m_bDeleteWhenDone(deleteWhenDone) {}
    // Closes the file and, when the flag is set, deletes it; never throws.
    ~QRVKMATempFile() override;

    // Creates a new empty file in the private folder: the 3-letter prefix, then (unique 0) a part the
    // system makes, or (unique not 0) the number in 4 hexadecimal digits, and ".tmp". The path, which
    // the object also keeps; "" when no file could be made, with the errno in mfGetLastError.
    CString mfCreateTempName(const char* prefix, UINT unique = 0);
    // The path the object stands for: the one made, or one a caller names itself.
    CString mfGetPath() const { return m_strPath; }
    void mfSetPath(const CString& path) { m_strPath = path; }
    int mfGetLastError() const { return m_nLastError; }

    // The private folder with a trailing "/"; raises CFileException when it cannot be made safely.
    static CString MfGetTempFolder();

    bool m_bDeleteWhenDone;
    // For callers that open the file without an exception.
    CFileException m_fileException;

private:
    CString m_strPath;
    int m_nLastError = 0;
};

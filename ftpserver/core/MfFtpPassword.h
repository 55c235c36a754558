// FTP passwords are kept only as salted yescrypt hashes; this is the one place that makes and checks
// them. Nothing here logs or keeps the plain text.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QRVKEVIF;

// A new salted hash of the password; raises CNotSupportedException when the system cannot make one.
CString MfFtpHashPassword(const CString& plain);

// True only when the stored hash is a well-formed hash of this password. An empty, missing or
// undecodable stored value never matches, so such a user cannot log in. The comparison takes the
// same time wherever the texts differ.
bool MfFtpCheckPassword(const CString& plain, const CString& stored);

// True when the stored value has the form of a hash (a check against it costs what any check costs);
// an empty value, a plain text or the historic DES form does not.
bool MfFtpIsPasswordHash(const CString& stored);

// Stores a new salted hash of the password as FtpPass in the system settings file the accessor is
// bound to (the settings store scrambles it): how every writer of the server's password stores it.
// 1 when written; 0 when the write failed. Raises CNotSupportedException when no hash can be made.
BOOL MfFtpStorePassword(QRVKEVIF& settings, const CString& plain);

// The FTP server's string table: reply texts (looked up by 10000 + code + 1000 * line; the three
// digits that begin a text are what goes on the wire), the server's name and the socket error texts.
#pragma once

#include "platform/mfc/CString.h"

#include <optional>

// The string with this id, if the table holds one.
std::optional<CString> MfFtpLoadString(int id);

// Values of the placeholders of a reply text.
struct QRVKFtpPlaceholders
{
    CString m_user;        // %USER%
    bool m_binary = false; // %MODE%: "BINARY" or "ASCII"
    CString m_curDir;      // %CURDIR%
};

// One pass over the reply text: "%ME%", "%USER%", "%MODE%" and "%CURDIR%" become their values, the
// first and second "%s" become value1 and value2, "%%" becomes "%". Inserted texts are never read
// again as a format, so client text cannot act as one.
CString MfFtpExpandReply(const CString& text, const QRVKFtpPlaceholders& values, const CString& value1,
                         const CString& value2);

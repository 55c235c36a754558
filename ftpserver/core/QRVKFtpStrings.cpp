/*
 * Keeps the FTP server's texts in one fixed table and turns a reply text into the line to send.
 * MfFtpLoadString finds a text by its id; MfFtpExpandReply fills the placeholders of a text in one
 * pass from left to right and takes the server's name from the same table. The expansion keeps its
 * position and counters in locals, so one call leaves nothing behind for the next.
 */
#include "ftpserver/core/QRVKFtpStrings.h"

#include "platform/win/ResourceModule.h"

namespace {

// The first call builds the table, and C++ makes threads that arrive meanwhile wait until it is
// complete.
const ResourceModule& module()
{
    // Ids stay distinct even where the code sent is the same: 10420 to 10424 all begin with 421
    // but give different reasons. Reply texts carry their own CR LF; 1001 has none because it is
    // inserted in the middle of 10220.
    static const ResourceModule table(
        "QRVKFTPS",
        {
            {102, "A successful WSAStartup call must occur before using this function."},
            {103, "The network subsystem has failed."},
            {104, "Authoritative Answer Service not found."},
            {105, "A nonauthoritative Service not found, or server failure."},
            {106, "Nonrecoverable errors, the services database is not accessible."},
            {107, "Valid name, no data record of requested type."},
            {108, "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still "
                  "processing a callback function."},
            {109, "A blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
            {110, "Connection timed out."},
            {1001, "Dossivar FTP Server"},
            {10150, "150 Opening %MODE% mode data connection for '%CURDIR%'.\r\n"},
            {10200, "200 %s command successful.\r\n"},
            {10202, "200 Type set to %s.\r\n"},
            {10220, "220 %ME% FTP server (Version 1.00) ready.\r\n"},
            {10221, "221 Goodbye.\r\n"},
            {10226, "226 Transfer complete.\r\n"},
            {10227, "227 Entering Passive Mode (%s)\r\n"},
            {10230, "230 User %USER% logged in.\r\n"},
            {10250, "250 %s command successful.\r\n"},
            {10257, "257 \"%CURDIR%\" is current directory.\r\n"},
            {10331, "331 Password required for %USER%.\r\n"},
            {10420, "421 Closing this idle session to make room for another client.\r\n"},
            {10421, "421 Too many sessions, closing control connection.\r\n"},
            {10422, "421 No login within the time limit, closing control connection.\r\n"},
            {10423, "421 Idle too long, closing control connection.\r\n"},
            {10424, "421 Too many connections from your address are waiting to log in.\r\n"},
            {10425, "425 Can't build data connection: Connection refused.\r\n"},
            {10500, "500 '%s': command not understood.\r\n"},
            {10501, "501 Syntax error in parameters or arguments.\r\n"},
            {10502, "500 Transfer is failed.\r\n"},
            {10503, "503 Bad sequence of commands.\r\n"},
            {10504, "504 Command not implemeted for that parameter.\r\n"},
            {10530, "530 Login incorrect.\r\n"},
            {10531, "530 Please Login with USER and PASS.\r\n"},
            {10532, "530 User %s access denied.\r\n"},
            {10553, "553 Request action not taken.\r\n"},
            {10559, "550 %s: %s.\r\n"},
        },
        0);
    return table;
}

} // namespace

std::optional<CString> MfFtpLoadString(int id)
{
    return module().LoadString(id);
}

CString MfFtpExpandReply(const CString& text, const QRVKFtpPlaceholders& values, const CString& value1,
                         const CString& value2)
{
    // The position here selects the case in the switch below. The last name is served by the
    // default branch, so a name added without its own case would yield the current folder.
    static constexpr std::string_view names[] = {"%ME%", "%USER%", "%MODE%", "%CURDIR%"};
    const std::string_view in = text;
    std::string out;
    out.reserve(in.size() + 64);
    int nextValue = 0;
    // The header has no increment: each branch moves i past exactly what it consumed.
    for (size_t i = 0; i < in.size();) {
        if (in[i] != '%') {
            out += in[i++];
            continue;
        }
        const std::string_view rest = in.substr(i);
        // Both signs are consumed together, so "%%s" yields a literal "%s" and uses up no value.
        if (rest.starts_with("%%")) {
            out += '%';
            i += 2;
            continue;
        }
        if (rest.starts_with("%s")) {
            // With value1 "a.pdf" and value2 "denied", "550 %s: %s." becomes "550 a.pdf: denied.";
            // a third "%s" would insert nothing.
            out += nextValue == 0 ? value1.str() : nextValue == 1 ? value2.str() : std::string();
            ++nextValue;
            i += 2;
            continue;
        }
        bool replaced = false;
        for (size_t n = 0; n < std::size(names); ++n) {
            if (rest.starts_with(names[n])) {
                switch (n) {
                case 0:
                    out += MfFtpLoadString(1001).value_or(CString()).str();
                    break;
                case 1:
                    out += values.m_user.str();
                    break;
                case 2:
                    out += values.m_binary ? "BINARY" : "ASCII";
                    break;
                default:
                    out += values.m_curDir.str();
                    break;
                }
                i += names[n].size();
                replaced = true;
                break;
            }
        }
        // A percent sign that starts no known placeholder is copied as it is, which also keeps the
        // loop moving.
        if (!replaced) {
            out += in[i++];
        }
    }
    return CString(std::move(out));
}

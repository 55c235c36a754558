// What the FTP receiving server reads from the settings: the program fills it from the system
// settings file, tests fill it directly. Passwords are stored hashes (MfFtpHashPassword), never plain.
#pragma once

#include "platform/mfc/CString.h"

#include <functional>
#include <vector>

struct QRVKFtpSettings
{
    int m_controlPort = 21;           // FtpControlPort; 0 = any free port
    int m_transPort = 0;              // FtpTransPort; 0 = any free port
    CString m_user;                   // FtpUser
    CString m_pass;                   // FtpPass, a password hash
    std::vector<CString> m_userLines; // the further users, "name,hash" a line
    CString m_rootFolder;             // FtpRootFolder

    // Limits of the server itself, so that no one client or host can lock the others out.
    int m_maxSessions = 64;
    // Connections from one address that may be waiting to log in at once; 0 = no limit. Only those
    // that came longer than the login grace ago and are not having their password checked count,
    // so that a client logging in over many connections at once is not cut off.
    int m_maxUnauthenticatedPerAddress = 8;
    int m_loginGraceMs = 10000;
    int m_loginLimitMs = 60000;  // a connection not logged in this long after it came is closed
    int m_idleLimitMs = 300000;  // a logged-in session this long without a command is closed
    int m_maxLoginFailures = 3;  // failed PASS commands before the session is closed
    int m_loginDelayMs = 1000;   // added to the answer of each further failed PASS
    int m_passiveWaitMs = 5000;  // how long a transfer waits for its data connection
    int m_stallLimitMs = 900000; // a transfer that moves nothing this long has failed
    // How long an upload whose end was announced waits for its client to be heard from again before
    // it takes its name all the same: a killed client closes both connections, but the second close
    // may come a scheduler's time slice after the first.
    int m_completionWaitMs = 250;
    // An upload is on the disk before it takes its name and the client hears it arrived.
    bool m_syncUploads = true;
    // Threads the sessions are spread over, each session on one of them for its whole life;
    // 0 = as many as the machine has cores.
    int m_workerThreads = 0;
};

// Reads the settings afresh; called at start, at every USER and PASS and at every login.
using QRVKFtpSettingsReader = std::function<QRVKFtpSettings()>;

// The port of the service "ftp" over "tcp" in the services database, the well-known port when the
// database has none.
constexpr int kFtpWellKnownPort = 21;
int MfFtpServicePort();

// The server's settings from the system settings file of the program folder, with their defaults:
// the "ftp" service port, data port 0, no user, the DefaultFtp location folder as the root.
QRVKFtpSettings MfReadFtpSettings();

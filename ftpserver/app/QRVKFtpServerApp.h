// The FTP server program: its single instance, its window and its end. A second start ends at once
// without a word; the running one ends on "close" from its endpoint, and on the system's end
// signals, as it does on its own Exit.
#pragma once

#include "ftpserver/core/QRVKFtpSettings.h"
#include "platform/mfc/CString.h"

#include <QStringList>

class QRVKFtpServerApp
{
public:
    static constexpr const char* kInstanceName = "QRVKFTPS_APP__8A63B644_6C09_11D4_88F7_00C04F167AB9__";
    static constexpr const char* kAutomationSwitch = "/Automation";

    // Runs the program in the application that exists: arguments without the program name. Returns
    // the process's exit code; 0 also for a second start.
    static int mfRun(const QStringList& arguments, QRVKFtpSettingsReader reader);
};

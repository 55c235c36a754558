// The FTP receiving server as the main program starts it at start-up and closes it at its end. The
// program closes only a server that its own launch made: one that was running already (started by
// hand, or by another start) is neither started again nor closed.
#pragma once

#include "platform/mfc/MfcTypes.h"

// Start-up's FTP autostart: when "FtpAutoStart" (Env folder, default "TRUE") is "TRUE" ignoring
// case and no server answers on its instance endpoint, starts the server program of the program
// folder in the tray (no switch, no window) and remembers the launch. A launch that fails shows the
// system's text of the error in an information box and leaves nothing remembered.
void MfFtpServerAutoStart();
// Whether this process launched the server (and so closes it at its end).
BOOL MfIsFtpServerStarted();
// At the main window's end: when this process launched the server and the running server is that
// very process, asks it to close. Does not wait.
void MfCloseFtpServerIfStarted();

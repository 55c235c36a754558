// The server's settings as the program reads them from the system settings file of the program
// folder, afresh at every call (the server calls at start and at every login).
#pragma once

#include "ftpserver/core/QRVKFtpSettings.h"

// Ports: the default is kept when a value is empty, equal to the default text or not a port number;
// user and password: "" when missing; further users: the non-empty lines of their section; root:
// the DefaultFtp location folder when missing.
QRVKFtpSettings MfReadFtpServerSettings();

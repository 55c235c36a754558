// What the program hands the server as its settings: the design's defaults (the "ftp" service port,
// the DefaultFtp location folder as the root, no user) until the settings store reads the system
// settings file of the program folder.
#pragma once

#include "ftpserver/core/QRVKFtpSettings.h"

QRVKFtpSettings MfReadFtpServerSettings();

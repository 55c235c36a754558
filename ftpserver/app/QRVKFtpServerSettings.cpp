#include "ftpserver/app/QRVKFtpServerSettings.h"

QRVKFtpSettings MfReadFtpServerSettings()
{
    // One reader of the server's settings, kept with the protocol core.
    return MfReadFtpSettings();
}

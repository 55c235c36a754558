#include "ftpserver/app/QRVKFtpServerSettings.h"

#include "platform/win/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

QRVKFtpSettings MfReadFtpServerSettings()
{
    QRVKFtpSettings settings;
    settings.m_controlPort = MfFtpServicePort();
    // The location folders are the program folder's siblings.
    const QString program = QDir::cleanPath(MfGetProgramFolder().ToQString());
    settings.m_rootFolder = CString::FromQString(QFileInfo(program).dir().filePath("DefaultFtp") + "/");
    return settings;
}

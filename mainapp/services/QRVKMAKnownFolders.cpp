#include "mainapp/services/QRVKMAKnownFolders.h"

#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QDir>
#include <QStandardPaths>

CString MfGetSpecialFolderPath(QWidget*, int folderId)
{
    QStandardPaths::StandardLocation location;
    switch (folderId) {
    case 0x05:
        location = QStandardPaths::DocumentsLocation;
        break;
    case 0x00:
    case 0x10:
        location = QStandardPaths::DesktopLocation;
        break;
    case 0x27:
        location = QStandardPaths::PicturesLocation;
        break;
    default:
        return CString();
    }
    return CString::FromQString(QStandardPaths::writableLocation(location));
}

CString MfGetSearchRuleFolder()
{
    CString folder = MfReadEnvSetting(QRVKEVKey::SearchRuleFolder, "");
    if (!folder.IsEmpty() && (MfIsDirectory(folder) || QDir().mkpath(folder.ToQString()))) {
        return folder;
    }
    folder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTSEARCH);
    MfWriteEnvSetting(QRVKEVKey::SearchRuleFolder, folder);
    return MfIsDirectory(folder) ? folder : CString();
}

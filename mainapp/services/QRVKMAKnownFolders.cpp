/*
 * Finds folders for the main program: system locations, the stored search condition folder and a
 * folder picked by the user. The first two are looked up without asking, while the chooser calls
 * back into MfIsFolderForDocuments to judge a folder. The search folder lookup can also change
 * state, as it may create a folder and rewrite its setting.
 */
#include "mainapp/services/QRVKMAKnownFolders.h"

#include "QRVKOXFV/QRVKOXFVLib.h"

#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASettings.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QDir>
#include <QFileInfo>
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
        // Returning here also keeps location from being read without a value.
        return CString();
    }
    return CString::FromQString(QStandardPaths::writableLocation(location));
}

CString MfGetSearchRuleFolder()
{
    // Only a whole path is used: a relative one would name a folder under whatever the working
    // folder happens to be.
    CString folder = MfReadEnvSetting(QRVKEVKey::SearchRuleFolder, "");
    // The order matters: mkpath runs only for a whole path that is not yet a folder, so nothing is
    // created for an empty or relative setting.
    if (!folder.IsEmpty() && QDir::isAbsolutePath(folder.ToQString()) &&
        (QFileInfo(folder.ToQString()).isDir() || QDir().mkpath(folder.ToQString()))) {
        return folder;
    }
    folder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTSEARCH);
    // Stored before the folder is known to exist, so the setting changes even when the call then
    // returns "".
    MfWriteEnvSetting(QRVKEVKey::SearchRuleFolder, folder);
    // The location folder is made again when it has gone.
    return QFileInfo(folder.ToQString()).isDir() || QDir().mkpath(folder.ToQString()) ? folder : CString();
}

bool MfIsFolderForDocuments(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    const auto object =
        CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
    int32_t attributes = 0;
    // Each step needs the one before it: the object must exist and be bound to the path before its
    // attributes are asked. One of the two bits is enough, so a folder that can be copied but not
    // moved passes.
    return object && object->BindByPath(CString::FromQString(folder), 0) == S_OK &&
           object->get_Attributes(SFATTR_CANCOPY | SFATTR_CANMOVE, &attributes) == S_OK &&
           (attributes & (SFATTR_CANCOPY | SFATTR_CANMOVE)) != 0;
}

CString MfBrowseForFolder(const CString& title, const CString& start)
{
    return CString::FromQString(
        Prompter::Current().ChooseUsableFolder(title.ToQString(), start.ToQString(), MfIsFolderForDocuments));
}

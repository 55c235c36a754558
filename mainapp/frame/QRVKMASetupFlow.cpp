/*
 * Runs the setup steps in a fixed order around the sheet, with the default folder read before it,
 * after it and once more after a possible return to the old one.
 */
#include "mainapp/frame/QRVKMASetupFlow.h"

#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_File.h"

void QRVKMASetupFlow::mfRun(QWidget* owner) const
{
    const CWaitCursor wait;
    const auto defaultFolder = [this] {
        return getDefaultFolder ? getDefaultFolder()
                                : MfReadEnvSetting(QRVKEVKey::DefaultManageFolderName, "");
    };
    const CString before = defaultFolder();
    if (runSheet) {
        runSheet(owner, kAllPages, kSystemPage);
    }
    const CString chosen = defaultFolder();
    // An unchanged folder goes through this too, since nothing compares before with chosen.
    const bool added = addFolder ? addFolder(chosen) : (!chosen.IsEmpty() && MfIsDirectory(chosen));
    if (!added) {
        if (setDefaultFolder) {
            setDefaultFolder(before);
        } else if (MfIsDirectory(before)) {
            // When the old folder is no directory either, the setting keeps what the sheet left.
            MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, before);
        }
    }
    if (setDefaultDirSpace) {
        setDefaultDirSpace(defaultFolder());
    }
    if (reloadLaunchList) {
        reloadLaunchList();
    }
    QRVKDI_T_File::MFSetThumbnailDrawMode(
        MfReadEnvSetting(QRVKEVKey::ThumbnailDraw, "TRUE").CompareNoCase("TRUE") == 0);
}

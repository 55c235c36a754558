#include "mainapp/frame/QRVKMASetupFlow.h"

#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_File.h"

#include <QApplication>

namespace {

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void QRVKMASetupFlow::mfRun(QWidget* owner) const
{
    const WaitCursor wait;
    const auto defaultFolder = [this] {
        return getDefaultFolder ? getDefaultFolder()
                                : MfReadEnvSetting(QRVKEVKey::DefaultManageFolderName, "");
    };
    const CString before = defaultFolder();
    if (runSheet) {
        runSheet(owner, kAllPages, kSystemPage);
    }
    const CString chosen = defaultFolder();
    const bool added = addFolder ? addFolder(chosen) : (!chosen.IsEmpty() && MfIsDirectory(chosen));
    if (!added) {
        if (setDefaultFolder) {
            setDefaultFolder(before);
        } else if (MfIsDirectory(before)) {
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

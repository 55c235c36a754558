#include "COMDLL/QRVKCMModule.h"

#include "COMDLL/MfCatchLadder.h"
#include "platform/win/GuardedApplication.h"
#include "platform/win/ResourceModule.h"

ResourceModule& MfQRVKCMResources()
{
    static ResourceModule module("QRVKCM",
                                 {
                                     {QRVKCM_IDS_USERCANCEL, "Canceled by the user operation."},
                                     {QRVKCM_IDS_SYSTEMERROR, "System Error(%d)"},
                                     {QRVKCM_IDS_CUTMARK, "...."},
                                     {QRVKCM_IDS_OTHEREXCEPTION, "Other exception."},
                                     {QRVKCM_IDS_ERROR, "Error"},
                                     {QRVKCM_IDS_CONFIRMATION, "Confirmation"},
                                     {QRVKCM_IDS_WARNING, "Warning"},
                                     {QRVKCM_IDS_RESOURCEFILE, "QRVKCMLC.dll"},
                                 },
                                 QRVKCM_IDS_RESOURCEFILE);
    return module;
}

CString MfRLoadString(int id)
{
    const MCRHandleChanger changer(&MfQRVKCMResources());
    if (auto text = MfQRVKCMResources().LoadString(id)) {
        return *text;
    }
    return CString::Formatted("No Message(%d)", id);
}

const ResourceModule* MfInitQRVKCM()
{
    return &MfQRVKCMResources();
}

namespace {

// Loading the library makes its catch ladder the application's last net.
const bool netInstalled = [] {
    GuardedApplication::SetExceptionNet([] { MfReportCurrentException(); });
    return true;
}();

} // namespace

#include "COMDLL/QRVKCMModule.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "platform/win/ExceptionNet.h"
#include "platform/win/ResourceModule.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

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

// An exception that leaves a worker thread's handler is shown on the user-interface thread, where
// boxes may be made; the worker goes on at once instead of waiting for the user.
void reportOnTheUserInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        MfReportCurrentException();
        return;
    }
    const CString text = MfCurrentExceptionMsg();
    QMetaObject::invokeMethod(
        app, [text] { MfPutErrorMsg(text); }, Qt::QueuedConnection);
}

// Loading the library makes its catch ladder the application's last net.
const bool netInstalled = [] {
    ExceptionNet::Set(&reportOnTheUserInterfaceThread);
    return true;
}();

} // namespace

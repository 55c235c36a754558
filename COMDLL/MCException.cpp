/*
 * Defines the run-time class data of both user exceptions and shows the cancel text from the
 * string resources.
 */
#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/QRVKCMModule.h"

IMPLEMENT_DYNAMIC(MCException_UserCancel, CException)
IMPLEMENT_DYNAMIC(MCException_UserError, CException)

void MCException_UserCancel::mfShowMsg() const
{
    MfPutErrorMsg(MfRLoadString(QRVKCM_IDS_USERCANCEL));
}

/*
 * Builds a message from a text and at most five item names and shows it in one box with an OK
 * button. The overload that takes a total tells partial from complete failure and then calls the
 * first one, passing the list only in the partial case.
 */
#include "COMDLL/MfPutNoExecMsg.h"

#include "COMDLL/MfMessageBox.h"
#include "COMDLL/QRVKCMModule.h"
#include "COMDLL/mc/MCIdObjectBase.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/win/Prompter.h"

namespace {

constexpr int kListedItems = 5;

} // namespace

void MfPutNoExecMsg(const char* text, MCObCollection* items)
{
    CString message(text);
    if (items) {
        MCObIterator it(items);
        it.mfTop();
        // step counts places, not printed names: with seven items of which the second is no id
        // object, four names appear.
        for (int step = 0; step < kListedItems && !it.mfIsOver(); ++step, it.mfNext()) {
            if (const MCIdObjectBase* item = MCIdObjectBase::MfAsIdObject(it.mfGetObject())) {
                message += "\n  ";
                message += item->mfGetName();
            }
        }
        if (items->mfGetEntry() > kListedItems) {
            message += "\n  ";
            message += MfRLoadString(QRVKCM_IDS_CUTMARK);
        }
    }
    MfShowBoxRestoringFocus(PromptRequest{message.ToQString(), MfRLoadString(QRVKCM_IDS_WARNING).ToQString(),
                                          PromptIcon::Information, PromptButtons::Ok});
}

void MfPutNoExecMsg(const char* textAll, const char* textSome, int total, MCObCollection* failed)
{
    if (!failed || failed->mfGetEntry() == 0) {
        return;
    }
    // With a total of 5, three failed items are named, while five get the general text.
    if (failed->mfGetEntry() < total) {
        MfPutNoExecMsg(textSome, failed);
    } else {
        MfPutNoExecMsg(textAll, nullptr);
    }
}

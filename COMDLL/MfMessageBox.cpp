/*
 * Fills a request with text, caption, icon and buttons and hands it to the current Prompter, whose
 * answer is the result. The error and question boxes go through one function that asks for the
 * focus to be restored, while the plain box calls the Prompter itself.
 */
#include "COMDLL/MfMessageBox.h"

#include "COMDLL/QRVKCMModule.h"
#include "platform/win/Prompter.h"

#include <QCoreApplication>

int MfShowBoxRestoringFocus(const PromptRequest& request)
{
    // The caller's request is const, so a copy is changed; whatever restoreFocus it held is
    // overridden.
    PromptRequest box = request;
    box.restoreFocus = true;
    return Prompter::Current().MessageBox(box);
}

void MfPutErrorMsg(const CString& text)
{
    MfShowBoxRestoringFocus(PromptRequest{text.ToQString(), MfRLoadString(QRVKCM_IDS_ERROR).ToQString(),
                                          PromptIcon::Warning, PromptButtons::Ok});
}

int MfAskYesNoMsg(const CString& text)
{
    return MfShowBoxRestoringFocus(PromptRequest{text.ToQString(),
                                                 MfRLoadString(QRVKCM_IDS_CONFIRMATION).ToQString(),
                                                 PromptIcon::Question, PromptButtons::YesNo});
}

int MfAskYesNoCancelMsg(const CString& text)
{
    return MfShowBoxRestoringFocus(PromptRequest{text.ToQString(),
                                                 MfRLoadString(QRVKCM_IDS_CONFIRMATION).ToQString(),
                                                 PromptIcon::Question, PromptButtons::YesNoCancel});
}

void MfPutMsg(const CString& text)
{
    // restoreFocus is not set here and keeps the value PromptRequest gives it by default.
    Prompter::Current().MessageBox(PromptRequest{text.ToQString(), QCoreApplication::applicationName(),
                                                 PromptIcon::None, PromptButtons::Ok});
}

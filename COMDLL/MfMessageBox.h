// The system's message boxes: top-most, application-modal, without an owner window. All but
// MfPutMsg give the keyboard focus back to the widget that had it.
#pragma once

#include "platform/mfc/CString.h"

struct PromptRequest;

// Warning box captioned "Error" with OK.
void MfPutErrorMsg(const CString& text);
// Question box captioned "Confirmation"; IDYES or IDNO.
int MfAskYesNoMsg(const CString& text);
// Question box captioned "Confirmation"; IDYES, IDNO or IDCANCEL.
int MfAskYesNoCancelMsg(const CString& text);
// Plain box captioned with the application's name.
void MfPutMsg(const CString& text);
// Any box of the system: shown through the Prompter, the focus given back afterwards; its answer.
int MfShowBoxRestoringFocus(const PromptRequest& request);

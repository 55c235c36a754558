/*
 * Turns box flags and string ids into a PromptRequest and keeps the last failure of each thread.
 * MfMessageBox is the common path: the delete confirmation and the error box both end there. A
 * failure is stored with MfSetLastError and read back later on the same thread.
 */
#include "mainapp/services/QRVKMABoxes.h"

#include "COMDLL/MfMessageBox.h"
#include "mainapp/services/QRVKMAModule.h"
#include "platform/win/Prompter.h"

#include <cstring>

namespace {

struct LastError
{
    int osError = 0;
    CString text;
};

// One per thread, so a failure on a worker thread is not seen by the main thread.
thread_local LastError lastError;

PromptButtons buttonsOf(UINT flags)
{
    // The low four bits hold the button set: 0x21 gives 1, OK and Cancel, while its 0x20 is left
    // to iconOf.
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        return PromptButtons::OkCancel;
    case MB_YESNOCANCEL:
        return PromptButtons::YesNoCancel;
    case MB_YESNO:
        return PromptButtons::YesNo;
    default:
        return PromptButtons::Ok;
    }
}

PromptIcon iconOf(UINT flags)
{
    switch (flags & 0xF0) {
    case MB_ICONSTOP:
        return PromptIcon::Error;
    case MB_ICONQUESTION:
        return PromptIcon::Question;
    case MB_ICONEXCLAMATION:
        return PromptIcon::Warning;
    case MB_ICONINFORMATION:
        return PromptIcon::Information;
    default:
        return PromptIcon::None;
    }
}

} // namespace

int MfMessageBox(int id, CString& text, UINT flags)
{
    // The loaded string is written into the caller's variable, so a reused variable shows its old
    // text whatever the id.
    if (text.IsEmpty()) {
        text = MfMALoadString(id);
    }
    return MfShowBoxRestoringFocus(
        PromptRequest{text.ToQString(), MfGetAppTitle().ToQString(), iconOf(flags), buttonsOf(flags)});
}

BOOL MfConfirmDelete()
{
    CString text;
    return MfMessageBox(QRVKMA_IDS_CONFIRMDELETE, text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void MfSetLastError(int osError, const CString& text)
{
    lastError = LastError{osError, text};
}

int MfGetLastError()
{
    return lastError.osError;
}

CString MfGetLastErrorText()
{
    if (!lastError.text.IsEmpty()) {
        return lastError.text;
    }
    return CString(std::strerror(lastError.osError));
}

void MfShowLastErrorBox()
{
    CString text = MfGetLastErrorText();
    // Id 0 is a filler, since the text is already given.
    MfMessageBox(0, text, MB_OK | MB_ICONINFORMATION);
}

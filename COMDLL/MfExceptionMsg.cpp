/*
 * Turns a caught exception into text by overload and shows that text in an error box. The handlers
 * share one template, which passes its argument on so that the type picks the matching text
 * function at compile time.
 */
#include "COMDLL/MfExceptionMsg.h"

#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/QRVKCMModule.h"

CString& MfGetExceptionMsg(const MCException_UserCancel&, CString& text)
{
    text = MfRLoadString(QRVKCM_IDS_USERCANCEL);
    return text;
}

CString& MfGetExceptionMsg(const MCException_UserError& e, CString& text)
{
    text = e.mfGetText();
    return text;
}

CString& MfGetExceptionMsg(const CException& e, CString& text)
{
    // Zero-filled, so the text is empty when GetErrorMessage writes nothing.
    char buffer[1024] = {};
    e.GetErrorMessage(buffer, sizeof buffer);
    text = CString(buffer);
    return text;
}

CString& MfGetExceptionMsg(int code, CString& text)
{
    // The resource string serves as the format, so its conversion must fit one int.
    text = CString::Formatted(MfRLoadString(QRVKCM_IDS_SYSTEMERROR).str(), code);
    return text;
}

CString& MfGetExceptionMsg(CString& text)
{
    text = MfRLoadString(QRVKCM_IDS_OTHEREXCEPTION);
    return text;
}

CString& MfGetExceptionMsg(const CComError& e, CString& text)
{
    text = e.Description();
    return text;
}

namespace {

template <class... E> void report(const E&... e)
{
    try {
        CString text;
        // With an empty pack this becomes the overload that takes the text alone, the one for
        // exceptions of unknown type.
        MfGetExceptionMsg(e..., text);
        MfPutErrorMsg(text);
    } catch (...) {
        // The reporter is the last place an exception can go; it must not raise another.
    }
}

} // namespace

void MfExceptionHandler(const CComError& e)
{
    report(e);
}

void MfExceptionHandler(const MCException_UserError& e)
{
    report(e);
}

void MfExceptionHandler(const CException& e)
{
    report(e);
}

void MfExceptionHandler(int code)
{
    report(code);
}

void MfExceptionHandler()
{
    report();
}

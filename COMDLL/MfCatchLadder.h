// The one catch ladder of every user-interface entry point, in the system's fixed order: COM error,
// user cancel, user error, class-library exception, integer code, anything else. An exception is
// reported exactly once and the caller goes on.
#pragma once

#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfExceptionMsg.h"
#include "platform/mfc/CException.h"

#include <exception>
#include <new>

// Reports the exception being handled; call only inside a catch block.
void MfReportCurrentException();
// The text of the exception being handled, for worker threads; shows nothing. Call only inside a
// catch block.
CString MfCurrentExceptionMsg();

// Runs body; true when it ended without an exception, false when one was reported.
template <class F> bool MfCatchLadder(F&& body)
{
    try {
        body();
        return true;
    } catch (...) {
        MfReportCurrentException();
        return false;
    }
}

// Runs body on a worker thread; the text of its exception, or an empty text.
template <class F> CString MfCatchToText(F&& body)
{
    try {
        body();
        return CString();
    } catch (...) {
        return MfCurrentExceptionMsg();
    }
}

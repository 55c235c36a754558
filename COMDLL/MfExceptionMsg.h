// The central reporter: turns a caught exception into its text (safe on any thread, shows
// nothing) or into the one error box (user-interface threads). None of them throws.
#pragma once

#include "platform/mfc/CString.h"

class CException;
class CComError;
class MCException_UserCancel;
class MCException_UserError;

CString& MfGetExceptionMsg(const MCException_UserCancel& e, CString& text);
CString& MfGetExceptionMsg(const MCException_UserError& e, CString& text);
// The exception's message, at most 1023 bytes; empty when it gives none.
CString& MfGetExceptionMsg(const CException& e, CString& text);
CString& MfGetExceptionMsg(int code, CString& text);
CString& MfGetExceptionMsg(CString& text);
CString& MfGetExceptionMsg(const CComError& e, CString& text);

void MfExceptionHandler(const CComError& e);
void MfExceptionHandler(const MCException_UserError& e);
void MfExceptionHandler(const CException& e);
void MfExceptionHandler(int code);
void MfExceptionHandler();

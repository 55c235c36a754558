// The main program's message boxes: captioned with the application title, shown through the
// installed Prompter. Every box of the program goes through here, so that tests see each text.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// Box flags, with their Windows values: one button set, or'ed with one icon.
enum : UINT
{
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// Shows text, or (when text is empty) the string id loaded into text first; the button pressed
// (IDOK, IDCANCEL, IDYES, IDNO).
int MfMessageBox(int id, CString& text, UINT flags);
// The delete confirmation (string 62112, OK and Cancel, question icon); TRUE only for OK.
BOOL MfConfirmDelete();

// The last failure of a system or shell call on this thread, for MfShowLastErrorBox: an errno value
// and, where the failure has words of its own (a program's error output), that text.
void MfSetLastError(int osError, const CString& text = CString());
int MfGetLastError();
// The text of the last failure: its own words when it has them, else the system's text of the errno.
CString MfGetLastErrorText();
// Shows MfGetLastErrorText() with the information icon.
void MfShowLastErrorBox();

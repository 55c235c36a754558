// Opening, starting and printing files for the main program. Printing goes to CUPS with the
// printer named ("lp -d <printer> -- <file>"): the system's default printer is never changed.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QStringList>

class QWidget;

// The printer chosen in the program's print setup; "" for none (then the CUPS default serves).
void MfSetProgramPrinter(const CString& printer);
CString MfGetProgramPrinter();
// Print Setup: the print dialog over owner on the program's printer; the printer chosen becomes
// the program's. The system's default is left as it is.
void MfRunPrintSetup(QWidget* owner);

// The program's printer, else the CUPS default: part 0 its make and model (the driver), 2 its port
// (none under CUPS: ""), any other part its name. "" when there is no printer at all.
CString MfGetDefaultPrinter(int part);

// Whether verb is "print" or "printto", ignoring case.
BOOL MfIsPrintVerb(const CString& verb);

// Runs verb on file. A print verb prints a PDF, picture or text file on MfGetDefaultPrinter and
// refuses every other kind. Any other verb opens file with the application the desktop names for its
// kind (told by its name, or by its content when the name tells none), started with an argument
// vector; file itself is never run, and a program or a file of unknown kind is refused. parameters
// are not used. FALSE when that fails, with the reason for MfShowLastErrorBox.
BOOL MfShellExecute(QWidget* owner, const CString& verb, const CString& file, const CString& parameters);
// Starts program (an executable, or a ".desktop" entry's program) with the arguments as they are, one
// each, never through a shell or a command line. FALSE when that fails, with the reason for
// MfShowLastErrorBox.
BOOL MfStartProgram(const CString& program, const QStringList& arguments);
// MfShellExecute with a print verb sent as "printto".
BOOL MfShellExecuteVerb(QWidget* owner, const CString& verb, const CString& file, const CString& parameters);

// Handing a document the viewer cannot show to the desktop's own application for its kind. Trust
// boundary: the file comes from a shared folder that anyone with write access filled, so nothing
// that would run as a program is ever handed on, whatever its name says.
#pragma once

#include "platform/mfc/CString.h"

class QRVKDWShellOpen
{
public:
    // Why path must not be handed on, or an empty text when it may be: it is no regular file, it has
    // an execute bit, it is a desktop entry, or its content or name makes it a program or script.
    static CString MfWhyRefused(const CString& path);
    // Starts "xdg-open path" (an argument vector, never a command line) and returns at once; its
    // failure (it cannot start, or it ends with a non-zero status) is shown when it is known. A
    // refused file raises MCException_UserError with the reason and starts nothing.
    static void MfOpen(const CString& path);
};

// The text of a host's answer in a variant (a name, a tag, a keyword): a string as it is, numbers,
// dates and truth values as the platform's conversion to a string gave them.
#pragma once

#include "platform/com/Variant.h"
#include "platform/mfc/CString.h"

// Empty gives "", numbers their decimal text (doubles with up to 15 significant digits, without
// locale), BOOL "-1" or "0", DATE "YYYY/MM/DD HH:MM:SS" (the date alone at midnight). NULL,
// objects, references and byte arrays have no text: CComError(DISP_E_TYPEMISMATCH).
CString MfVariantToText(const Variant& value);

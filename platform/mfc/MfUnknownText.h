// The one reading of text whose encoding nobody told us: command lines from FTP clients, list files,
// names from shares that other systems wrote. Such text is UTF-8 when it is valid UTF-8, else the
// Shift_JIS of older Japanese systems (Windows code page 932, which keeps every ASCII byte as it is).
#pragma once

#include "platform/mfc/CString.h"

#include <optional>
#include <string_view>

// bytes as UTF-8 text: themselves when they are valid UTF-8, else their Shift_JIS reading; none
// when they are neither.
std::optional<CString> MfDecodeUnknownText(std::string_view bytes);

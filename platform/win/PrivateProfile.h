// The private-profile (INI) engine under every settings file of the system. Files are UTF-8 text,
// read with CRLF or LF line ends and written with LF. Section and key names match ignoring ASCII case
// and the first match wins; values are trimmed and lose one pair of enclosing quotes.
//
// A read gives the text of the version of the file it finds: a file read before is not opened again
// while one look at its path finds the same inode, size and times (a version written within the
// last tenth of a second, which a writer in place could change again within the same tick of the
// clock, is read anew each time).
// Every call that opens the file locks it (flock) for its whole read or read-modify-write. A write never changes the
// file in place: the new text goes to a temporary file in the same folder, is synced and renamed over
// the old one, so a reader sees the old file or the new one, never a part of either. Names and texts
// that come in are checked here: nothing a caller passes can add a line, a key or a section of its own.
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The value of key in section, cut to size - 1 bytes on a character boundary; def (cut the same way)
// when the file, the section or the key is missing. A size of 0 gives "".
CString GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                uint32_t size, const CString& file);

// Sets key in section: the first line of that key is replaced in place, else the line is added after
// the section's last line, else the section is added at the end; every other line stays as it was.
// A missing file is made. False when the file cannot be read or replaced (the old file then stays as
// it was), or when a name or the value would not stay one entry: a line break or NUL anywhere, an "="
// or a leading "[" or ";" in the key, a "]" in the section, an empty section or key.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const CString& file);

struct PrivateProfileSection
{
    // The section's non-empty lines in file order: "key=value" with the blanks around "=" removed, a
    // line without "=" as it stands, trimmed.
    std::vector<CString> lines;
    // Set when lines were left out because the list (each line and its NUL, then a closing NUL) would
    // not fit the size given; only whole lines are ever returned.
    bool cut = false;
};

// The lines of the section; none when the file or the section is missing.
PrivateProfileSection GetPrivateProfileSection(std::string_view section, uint32_t size, const CString& file);

// Replaces every line of the section with the given ones, in order (the section is added at the end
// when missing); empty lines are left out. False, with the file unchanged, when a line holds a line
// break or NUL or would start a section of its own ("["), the section name is unfit (see above), or
// the file cannot be read or replaced.
bool WritePrivateProfileSection(std::string_view section, const std::vector<CString>& lines,
                                const CString& file);

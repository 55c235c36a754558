// Text conversions of the modules. "Single-byte" characters are ASCII, "double-byte" ones every other
// character; nothing here ever splits a UTF-8 character.
//
// Star-hex code, the stored form of file names: ASCII other than "*" stays as it is; "*" is "*002A";
// every other character is "*" and four upper-case hexadecimal digits per UTF-16 code unit (an emoji
// takes two). A byte that is no valid UTF-8 is kept as the escape *DC80-*DCFF, so a name that is not
// UTF-8 still comes back byte for byte. Decoding is the exact inverse and refuses anything else.
#pragma once

#include "platform/mfc/CString.h"

// Every ASCII letter upper-cased, everything else copied.
CString MfMakeUpperHankakuOnly(const CString& text);
// -1, 0 or 1: byte-wise comparison of both texts after MfMakeUpperHankakuOnly.
int MfCompareNoCaseHankakuOnly(const CString& a, const CString& b);

CString MfEncodeZenkakuToCode(const CString& text);
// The text of a code; malformed code raises CInvalidArgException naming the fault.
CString MfDecodeCodeToZenkaku(const CString& code);
// The same without throwing: false (out untouched) for malformed code.
bool MfTryDecodeCodeToZenkaku(const CString& code, CString& out);

// The value rounded to a whole number with "," between groups of three digits (1,234,567),
// independent of the locale.
CString MfFormatSizeString(double value);

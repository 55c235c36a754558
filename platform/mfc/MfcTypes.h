// The Windows integer types the system's interfaces and stored layouts are written in, with their
// Windows widths (long, DWORD, BOOL and int are 32-bit).
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using COLORREF = uint32_t;

// Answers of the message boxes, with their Windows values.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

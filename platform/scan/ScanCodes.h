// Result codes of scanning, in the imaging toolkit's numbering: 1 is success, -n a failure whose
// text is the image library's string 7000 + n. A cancel, by the user or by the scanner, is always
// ERROR_SCAN_CANCELLED, so callers tell it from a failure by the code.
#pragma once

#include <sane/sane.h>

#include <cstdint>

constexpr int32_t ERROR_SCAN_BUSY = -70;   // the scanner is in use
constexpr int32_t ERROR_SCAN_JAMMED = -71; // the document feeder jammed
constexpr int32_t ERROR_SCAN_COVER_OPEN = -72;
constexpr int32_t ERROR_SCAN_IO = -73;          // the scanner stopped answering
constexpr int32_t ERROR_SCAN_DENIED = -74;      // no permission to use the scanner
constexpr int32_t ERROR_SCAN_UNSUPPORTED = -75; // the scanner refused the operation
constexpr int32_t ERROR_SCAN_INVALID = -76;     // the scanner refused a setting or a call
constexpr int32_t ERROR_SCAN_FRAME = -77;       // image data of a form that is not read here
constexpr int32_t ERROR_SCAN_NO_MANAGER = -79;  // no scanner library, or it did not start
constexpr int32_t ERROR_SCAN_NO_DOCS = -81;     // the feeder was empty before the first page
constexpr int32_t ERROR_SCAN_NO_SOURCE = -82;   // no scanner, or the chosen one is not there
constexpr int32_t ERROR_SCAN_CANCELLED = -90;

// The code of a status that is not SANE_STATUS_GOOD.
int32_t MfScanCodeOfStatus(SANE_Status status);

// Reads one page from a device whose scan has started: every frame up to the last one (three for
// scanners that pass once per colour), assembled into a toolkit bitmap of 1 bit per pixel (line art,
// 1 is black), 8 (grey) or 24 (colour). Rows may carry padding beyond their pixels; 16-bit samples
// (in the machine's byte order) keep their high byte; a scanner that does not know the page's
// length in advance sends rows until the frame ends. The whole page is checked against the
// toolkit's size limits while it arrives, so a runaway scanner gives the memory code, not a crash.
#pragma once

#include "platform/imagekit/struct_LEAD_Bitmap.h"

#include <atomic>
#include <cstdint>

class ScanDevice;

class ScanPageReader
{
public:
    // resolution: dots per inch recorded in the bitmap. percent, when given, follows the share of
    // the page read so far (0 while the length is unknown). cancelled, when given, is looked at before
    // every call into the device: once it is set, reading stops with ERROR_SCAN_CANCELLED and the
    // device is left for the caller to cancel. A toolkit result; ERROR_SCAN_CANCELLED also when the
    // device says the scan was cancelled.
    static int32_t Read(ScanDevice& device, int32_t xResolution, int32_t yResolution, struct_LEAD_Bitmap& out,
                        std::atomic<int32_t>* percent = nullptr,
                        const std::atomic<bool>* cancelled = nullptr);
};

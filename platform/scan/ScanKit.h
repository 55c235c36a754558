// The scanner operations the image library relies on: whether a scanner library is there, the choice
// of a scanner, and acquiring pages from it. Results are toolkit results (ScanCodes.h).
#pragma once

#include "platform/imagekit/struct_LEAD_Bitmap.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

class ScanKit
{
public:
    // Gets each page on the calling thread; 1 asks for the next page, anything else ends the series.
    using PageCallback = std::function<int32_t(struct_LEAD_Bitmap& page)>;
    // Called on the calling thread several times a second while pages are read, with the number of
    // the page being read (from 1) and the share of it read so far (0 to 100); true cancels.
    using WaitCallback = std::function<bool(int32_t page, int32_t percent)>;

    // Whether the scanner library loads and starts; the first call of the process decides.
    static bool IsAvailable();
    // Looks for scanners (only here: the search may take seconds) and lets the user choose the one
    // to use for the rest of the process. 1 when one was chosen, ERROR_SCAN_CANCELLED, or a code.
    static int32_t SelectSource(QWidget* parent);
    // The scanner acquisitions use: the one chosen, else $SANE_DEFAULT_DEVICE, else "" (the
    // library's first).
    static std::string SourceName();
    static void SetSourceName(const std::string& name);
    // Opens the scanner, lets the user set its mode, resolution and source, and reads pages on a
    // worker thread, handing each to page. A feeder gives pages until it is empty, other sources one.
    // 1 when the series ended normally, ERROR_SCAN_CANCELLED when the user or the scanner cancelled,
    // the page callback's answer when it ended the series, or the failure's code.
    static int32_t Acquire(QWidget* parent, const PageCallback& page, const WaitCallback& wait);
};

// What the disk pane of the main frame's status bar shows of the intake folder's disk: the used and
// total amounts in the unit the used amount calls for, the used share as a bar, and whether the
// space still free is below the caution size (CautionDiskRest).
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>

struct QRVKMADiskUsage
{
    bool ok = false;        // false: the query failed
    uint64_t total = 0;     // bytes of the file system
    uint64_t free = 0;      // bytes not in use
    uint64_t available = 0; // bytes this user may still write (the file system keeps a reserve)
};

struct QRVKMADiskPaneState
{
    // "<used> MB / <total> MB" above 1 MiB used, the KB form above 1 KiB, else the Byte form; "" when
    // the query failed.
    CString text;
    // The used share the bar shows, 0 (no bar) in the Byte form, for an empty disk and on failure.
    double ratio = 0;
    // The text is red: the space this user may still write is below the caution size.
    bool caution = false;
};

// The file system that holds folder, asked with statvfs (which may block on a hung network mount:
// never call it on the window's thread).
QRVKMADiskUsage MfQueryDiskUsage(const CString& folder);

QRVKMADiskPaneState MfMakeDiskPaneState(const QRVKMADiskUsage& usage, uint64_t cautionBytes);

// The caution size in bytes from the setting's text: a whole decimal number (blanks around it
// allowed); anything else, or a number too large for 64 bits, gives 0 (never a caution).
uint64_t MfParseCautionDiskRest(const CString& text);

// The document store as a module: its string table and the loader of its strings.
#pragma once

#include "platform/mfc/CString.h"

class ResourceModule;

// Ids of the library's own string table.
enum : int
{
    QRVKDI_IDS_NONE = 1,
    QRVKDI_IDS_INITIALIZEDATABASE = 2,
    QRVKDI_IDS_MATCHINGDATABASE = 4,
    QRVKDI_IDS_SEARCHSTART = 5,
    QRVKDI_IDS_SEARCHEND = 6,
    QRVKDI_IDS_KEYWORDUPDATESTART = 7,
    QRVKDI_IDS_KEYWORDUPDATEEND = 8,
    QRVKDI_IDS_RESOURCEFILE = 9,
};

// "QRVKDILC.rcc" in the program folder first, then the built-in table.
ResourceModule& MfQRVKDIResources();

// String n of the library; empty when neither source holds it.
CString MfLoadDIString(int n);

// Joins a calling module to the library's classes and resources; every module shares them here, so
// it only gives the library's resource module.
const ResourceModule* MfInitQRVKDI();

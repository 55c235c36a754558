/*
 * Builds the store's string table once, on first use, and looks strings up in it; MfLoadDIString
 * and MfInitQRVKDI both go through MfQRVKDIResources, so either one creates it.
 */
#include "store/QRVKDIModule.h"

#include "COMDLL/QRVKCMModule.h"
#include "platform/win/ResourceModule.h"

ResourceModule& MfQRVKDIResources()
{
    // The ids skip 3, so MfLoadDIString(3) gives an empty string unless the resource file holds
    // one.
    static ResourceModule module("QRVKDI",
                                 {
                                     {QRVKDI_IDS_NONE, "None"},
                                     {QRVKDI_IDS_INITIALIZEDATABASE, "Initialize Database"},
                                     {QRVKDI_IDS_MATCHINGDATABASE, "Matching Database"},
                                     {QRVKDI_IDS_SEARCHSTART, "Search Start %s"},
                                     {QRVKDI_IDS_SEARCHEND, "Search End %s"},
                                     {QRVKDI_IDS_KEYWORDUPDATESTART, "Keyword update start %s"},
                                     {QRVKDI_IDS_KEYWORDUPDATEEND, "Keyword update end %s"},
                                     {QRVKDI_IDS_RESOURCEFILE, "QRVKDILC.dll"},
                                 },
                                 QRVKDI_IDS_RESOURCEFILE);
    return module;
}

CString MfLoadDIString(int n)
{
    // changer lives until the return, so it is in force while the string is loaded.
    const MCRHandleChanger changer(&MfQRVKDIResources());
    return MfQRVKDIResources().LoadString(n).value_or(CString());
}

const ResourceModule* MfInitQRVKDI()
{
    return &MfQRVKDIResources();
}

// The slide show as a module: its string table.
#pragma once

#include "platform/mfc/CString.h"

class ResourceModule;

enum : int
{
    QRVKSW_IDS_LONGEST = 129,
    QRVKSW_IDS_SHORTEST = 130,
    QRVKSW_IDS_DEFAULTINTERVAL = 131,
    QRVKSW_IDS_PAGESIZE = 132,
    QRVKSW_IDS_OLEACTIVATION = 20000,
    QRVKSW_IDS_PDFWINDOWERROR = 20001,
    QRVKSW_IDS_HTMLWINDOWERROR = 20002,
    QRVKSW_IDS_NOWLOADING = 20003,
    QRVKSW_IDS_TITLE = 57344,
    QRVKSW_IDS_RESOURCEFILE = 61446,
};

ResourceModule& MfQRVKSWResources();
// The string id, or "No Message(<id>)" when neither source holds it.
CString MfSWLoadString(int id);

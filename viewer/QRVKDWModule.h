// The document viewer as a module: its string table and the names it is known by between processes.
#pragma once

#include "platform/mfc/CString.h"

class ResourceModule;

enum : int
{
    QRVKDW_IDS_OLEINITFAILED = 100,
    QRVKDW_IDS_ZOOM_ACTUAL = 10000,
    QRVKDW_IDS_ZOOM_WIDTH = 10001,
    QRVKDW_IDS_ZOOM_WINDOW = 10002,
    QRVKDW_IDS_PDFWINDOWERROR = 20002,
    QRVKDW_IDS_HTMLWINDOWERROR = 20003,
    QRVKDW_IDS_MARKERSNOTSTORED = 20010,
    QRVKDW_IDS_NOTOPENED = 20011,
    QRVKDW_IDS_NOHELPFILE = 20012,
    QRVKDW_IDS_TITLE = 57344,
    QRVKDW_IDS_RESOURCEFILE = 61446,
};

// The prefix of each document's instance name; the document's path follows it.
inline constexpr const char* kQRVKDWInstancePrefix = "AD4A6466-A27F-4198-8B9E-FD6AA7E27551";

ResourceModule& MfQRVKDWResources();
// The string id, or "No Message(<id>)" when neither source holds it.
CString MfDWLoadString(int id);

/*
 * Supplies the viewer's texts by id from one shared string table. MfDWLoadString asks the table
 * and turns a failed lookup into a text showing the number, so callers get something to display
 * for an unknown id too.
 */
#include "viewer/QRVKDWModule.h"

#include "platform/win/ResourceModule.h"

ResourceModule& MfQRVKDWResources()
{
    // Built on the first call and shared by later ones; C++ makes the initialisation of a local
    // static run once even when threads race for it.
    static ResourceModule module(
        "QRVKDW",
        {
            {QRVKDW_IDS_OLEINITFAILED,
             "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
            {QRVKDW_IDS_ZOOM_ACTUAL, "Actual Size"},
            {QRVKDW_IDS_ZOOM_WIDTH, "Fitted to the width"},
            {QRVKDW_IDS_ZOOM_WINDOW, "Fitted to the Window"},
            {QRVKDW_IDS_PDFWINDOWERROR, "PDF window creation error"},
            {QRVKDW_IDS_HTMLWINDOWERROR, "HTML window creation error"},
            {QRVKDW_IDS_MARKERSNOTSTORED,
             "The markers of this page could not be stored. Close and lose them?"},
            {QRVKDW_IDS_NOTOPENED, "The file could not be opened: %s"},
            {QRVKDW_IDS_NOHELPFILE, "There is no help file(%s)."},
            {QRVKDW_IDS_TITLE, "Dossivar Viewer"},
            {QRVKDW_IDS_RESOURCEFILE, "QRVKDWLC.dll"},
        },
        QRVKDW_IDS_RESOURCEFILE);
    return module;
}

CString MfDWLoadString(int id)
{
    if (auto text = MfQRVKDWResources().LoadString(id)) {
        return *text;
    }
    return CString::Formatted("No Message(%d)", id);
}

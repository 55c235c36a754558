/*
 * Holds the slide show's built-in texts and looks them up by id, including the bar's numbers,
 * which are kept as text and parsed by the bar.
 */
#include "slideshow/QRVKSWModule.h"

#include "platform/win/ResourceModule.h"

ResourceModule& MfQRVKSWResources()
{
    // Built at the first call and shared by the later ones, so a Reload through the returned
    // reference acts on the same table the lookups use.
    static ResourceModule module("QRVKSW",
                                 {
                                     {QRVKSW_IDS_LONGEST, "60"},
                                     {QRVKSW_IDS_SHORTEST, "1"},
                                     {QRVKSW_IDS_DEFAULTINTERVAL, "5"},
                                     {QRVKSW_IDS_PAGESIZE, "5"},
                                     {QRVKSW_IDS_OLEACTIVATION, "%s OLE activation error"},
                                     {QRVKSW_IDS_PDFWINDOWERROR, "PDF window creation error"},
                                     {QRVKSW_IDS_HTMLWINDOWERROR, "HTML window creation error"},
                                     {QRVKSW_IDS_NOWLOADING, "Now Loading..."},
                                     {QRVKSW_IDS_TITLE, "Dossivar Slide Show"},
                                     {QRVKSW_IDS_RESOURCEFILE, "QRVKSWLC.DLL"},
                                 },
                                 QRVKSW_IDS_RESOURCEFILE);
    return module;
}

CString MfSWLoadString(int id)
{
    if (auto text = MfQRVKSWResources().LoadString(id)) {
        return *text;
    }
    // An id without text still gives something to show: 7 becomes "No Message(7)".
    return CString::Formatted("No Message(%d)", id);
}

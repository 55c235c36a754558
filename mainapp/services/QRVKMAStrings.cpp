/*
 * Maps each known string id to its fixed text through a switch.
 */
#include "mainapp/services/QRVKMAStrings.h"

CString MfMAServiceString(int id)
{
    switch (id) {
    case QRVKMA_IDS_SERVICES_APPTITLE:
        return "Dossivar";
    case QRVKMA_IDS_CONFIRMDELETE:
        // The bytes C2 B7 are a middle dot in UTF-8, serving as a bullet before each choice.
        return "The selected object(s) will be permanently deleted.\n\xC2\xB7To delete the selected "
               "object(s), "
               "click OK.\n\xC2\xB7To cancel the deletion, click Cancel.";
    case QRVKMA_IDS_FOLDERINUSE:
        return "The source or destination file may be in use.";
    default:
        return CString();
    }
}

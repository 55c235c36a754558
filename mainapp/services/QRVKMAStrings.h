// The texts the shared functions show, by their ids in the main program's string table.
#pragma once

#include "platform/mfc/CString.h"

enum : int
{
    QRVKMA_IDS_SERVICES_APPTITLE = 57344,
    QRVKMA_IDS_CONFIRMDELETE = 62112,
    QRVKMA_IDS_FOLDERINUSE = 62501,
};

// The text of id; "" for an id that is not the shared functions'.
CString MfMAServiceString(int id);

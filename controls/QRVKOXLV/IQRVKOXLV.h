// The report list control as its hosts see it: its class identity. Hosts create it by class id
// (platform/com/ComControls.h) and reach its members through its dispatch interface; the typed
// members of that interface belong with the control's own build.
#pragma once

#include "platform/com/ComClassFactory.h"

#define CLSID_QRVKOXLV "{C84FF045-FA0A-446D-B79F-3008CEACB4CA}"
#define PROGID_QRVKOXLV "QRVKOXLV.QRVKOXLVImageList.1"
#define CLSID_QRVKOXLVPropPage "{27678138-5EA3-47F8-B1EF-1ED21B6C9F3E}"

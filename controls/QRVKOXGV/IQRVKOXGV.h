// The picture view control as its hosts see it: its class identity. Hosts create it by class id
// (platform/com/ComControls.h) and reach its members through its dispatch interface; the typed
// members of that interface belong with the control's own build.
#pragma once

#include "platform/com/ComClassFactory.h"

#define CLSID_QRVKOXGV "{0AEA2A2A-3C69-4904-BD1E-805F27509138}"
#define PROGID_QRVKOXGV "QRVKOXGV.QRVKOXGVImageView.1"
#define CLSID_QRVKOXGVPropPage "{B859375B-DA11-48D3-B23A-96269E30BB65}"

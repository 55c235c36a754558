// The framed panel control as its hosts see it: a white panel with a thin sunken frame that shows up
// to three lines of text (a file's name, date and size in the property dialogs) and frames the
// windows placed over it. Hosts include this header only and create the control by class id:
//     IQRVKOXFP* panel = MfCreateControl<IQRVKOXFP>(CLSID_QRVKOXFP, parent);
//     panel->SetText(1, "invoice.pdf");
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/mfc/CString.h"

#include <cstdint>

#define CLSID_QRVKOXFP "{203E9D5E-05F4-4B43-B581-A861A853FB0A}"
#define PROGID_QRVKOXFP "QRVKOXFP.QRVKOXFPCtrl.1"

// Dispatch ids of the control's properties.
enum : DISPID
{
    DISPID_QRVKOXFP_Text1 = 1,
    DISPID_QRVKOXFP_Text2 = 2,
    DISPID_QRVKOXFP_Text3 = 3,
    DISPID_QRVKOXFP_FrameWidth = 4,
    DISPID_QRVKOXFP_FrameHeight = 5,
};

class IQRVKOXFP : public IComControl
{
public:
    // Line 1, 2 or 3; other numbers raise CInvalidArgException.
    virtual CString GetText(int32_t line) const = 0;
    virtual void SetText(int32_t line, const CString& text) = 0;
    // The largest width and height of the frame, in pixels, from the panel's top-left corner; a
    // panel smaller than that is framed along its own edges. 10000 by default.
    virtual int32_t GetFrameWidth() const = 0;
    virtual void SetFrameWidth(int32_t pixels) = 0;
    virtual int32_t GetFrameHeight() const = 0;
    virtual void SetFrameHeight(int32_t pixels) = 0;
};

// The sizing bar control as its hosts see it: a thin bar the user drags up and down between two
// windows of its parent. Hosts include this header only and create the control by class id:
//     IQRVKOXRF* bar = MfCreateControl<IQRVKOXRF>(CLSID_QRVKOXRF, parent);
//     bar->SetEventSink(&myEvents);
//     bar->SetUpperWindow(MfGetWindowHandle(upper));   // property 1
//     bar->SetLowerWindow(MfGetWindowHandle(lower));   // property 2
// While it is dragged the bar makes the upper window end at its top edge and the lower window start
// at its bottom edge (keeping that window's bottom), and then calls OnMove. Both windows are
// siblings of the bar. A disabled bar does not move.
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/win/WindowHandles.h"

#include <cstdint>

#define CLSID_QRVKOXRF "{EE955496-5DE2-43BB-837D-2BCFFD70A2B8}"
#define PROGID_QRVKOXRF "QRVKOXRF.QRVKOXRFCtrl.1"

// Dispatch ids of the control's properties.
enum : DISPID
{
    DISPID_QRVKOXRF_UpperWindow = 1,
    DISPID_QRVKOXRF_LowerWindow = 2,
    DISPID_QRVKOXRF_MinSpace = 4,
};

// Dispatch ids of its events.
enum : DISPID
{
    DISPID_QRVKOXRFEV_OnMove = 1,
};

class IQRVKOXRFEvents
{
public:
    virtual ~IQRVKOXRFEvents() = default;
    // The bar was moved by the user and has resized its two windows.
    virtual void OnMove() {}
};

class IQRVKOXRF : public IComControl
{
public:
    virtual void SetEventSink(IQRVKOXRFEvents* sink) = 0;

    // The window that ends at the bar's top edge (0: none).
    virtual HWND GetUpperWindow() const = 0;
    virtual void SetUpperWindow(HWND window) = 0;
    // The window that starts at the bar's bottom edge (0: none).
    virtual HWND GetLowerWindow() const = 0;
    virtual void SetLowerWindow(HWND window) = 0;
    // The least height, in pixels, a drag leaves to each of the two windows (0 by default).
    virtual int32_t GetMinSpace() const = 0;
    virtual void SetMinSpace(int32_t pixels) = 0;
};

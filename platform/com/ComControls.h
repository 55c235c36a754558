// Controls made by the class-id registry, for hosts with windows (see ComClassRegistry.h).
#pragma once

#include "platform/com/ComClassRegistry.h"

#include <QWidget>

// Ends a control window made by the registry at once (hosts that replace a control).
inline void MfDestroyControl(IComControl* control)
{
    if (control) {
        delete control->GetWidget();
    }
}

// A new control window of the class as interface I, a child of parent.
template <class I = IComControl> I* MfCreateControl(const CString& clsidOrProgId, QWidget* parent)
{
    IComControl* control = ComClassRegistry::Instance().CreateControl(clsidOrProgId, parent);
    if (I* typed = dynamic_cast<I*>(control)) {
        return typed;
    }
    MfDestroyControl(control);
    throw CComError(E_NOINTERFACE, "No such interface supported");
}

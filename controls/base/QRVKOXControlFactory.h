// What every control library's factory serves: its control and its property page, by class id.
#pragma once

#include "controls/base/CQRVKOXPropPage.h"
#include "controls/base/QRVKOXControlModule.h"

template <class Control>
IComControl* MfCreateControlOrPage(const CString& clsid, QWidget* parent, const char* controlClsid,
                                   const char* pageClsid, const QRVKOXControlModule& module)
{
    if (clsid == controlClsid) {
        return new Control(parent);
    }
    if (clsid == pageClsid) {
        return new CQRVKOXPropPage(parent, module.mfLoadString(200));
    }
    return nullptr;
}

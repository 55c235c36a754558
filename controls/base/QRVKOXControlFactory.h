// What every control library's factory serves: its control and its property page, by class id.
#pragma once

#include "controls/base/CQRVKOXPropPage.h"
#include "controls/base/QRVKOXControlModule.h"

#include <type_traits>

// Page: the library's own page class (made from its parent alone), or the plain page captioned with
// the library's string 200. As: the interface the control is handed out as, for a control that
// reaches IComControl along more than one base.
template <class Control, class Page = CQRVKOXPropPage, class As = Control>
IComControl* MfCreateControlOrPage(const CString& clsid, QWidget* parent, const char* controlClsid,
                                   const char* pageClsid, const QRVKOXControlModule& module)
{
    if (clsid == controlClsid) {
        return static_cast<As*>(new Control(parent));
    }
    if (clsid == pageClsid) {
        if constexpr (std::is_constructible_v<Page, QWidget*>) {
            return new Page(parent);
        } else {
            return new Page(parent, module.mfLoadString(200));
        }
    }
    return nullptr;
}

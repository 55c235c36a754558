// What a plugin of the system gives the class-id registry: the factory of the classes its metadata
// declares (see ComClassRegistry.h for the metadata and for how hosts create objects).
#pragma once

#include "platform/com/IUnknown.h"
#include "platform/mfc/CString.h"

#include <QtPlugin>

class QWidget;

// A control window as its host holds it: the widget to place, and its members by name and
// dispatch id. The window's owner (its parent widget, or the host while it has none) ends it;
// AddRef and Release do not.
class IComControl : public IDispatch
{
public:
    virtual QWidget* GetWidget() = 0;
};

class IComClassFactory
{
public:
    virtual ~IComClassFactory() = default;
    // A new object of a plain COM class the plugin declares (clsid upper-case, with braces), holding
    // one reference for the caller; null when the class is not one of its plain classes.
    virtual IUnknown* CreateObject(const CString& clsid) { return nullptr; }
    // A new control (or property page) window of a class the plugin declares, a child of parent;
    // null when the class is not one of its window classes.
    virtual IComControl* CreateControl(const CString& clsid, QWidget* parent) { return nullptr; }
};

#define QRVK_COM_FACTORY_IID "org.dossivar.ComClassFactory/1.0"
Q_DECLARE_INTERFACE(IComClassFactory, QRVK_COM_FACTORY_IID)

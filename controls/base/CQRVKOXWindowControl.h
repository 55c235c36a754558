// A control window that is not an item view (the picture view, the report list): its members by
// name and dispatch id, and the about box of its library.
#pragma once

#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/com/ComClassFactory.h"

#include <QWidget>

class QRVKOXControlModule;

class CQRVKOXWindowControl : public QWidget, public IComControl
{
    Q_OBJECT
public:
    CQRVKOXWindowControl(QWidget* parent, const char* name, const QRVKOXControlModule& module);

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    void AboutBox();

protected:
    QRVKOXDispatchTable m_dispatch;
    const QRVKOXControlModule& m_module;
};

// The picture view control's window as the registry creates it: its identity and its about box; the
// control's own drawing and members build on it.
#pragma once

#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/com/ComClassFactory.h"

#include <QWidget>

class CQRVKOXGVImageView : public QWidget, public IComControl
{
    Q_OBJECT
public:
    explicit CQRVKOXGVImageView(QWidget* parent = nullptr);

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, args);
    }

    void AboutBox();

protected:
    QRVKOXDispatchTable m_dispatch;
};

// The sizing bar control (see IQRVKOXRF.h).
#pragma once

#include "addons/QRVKOXRF/IQRVKOXRF.h"
#include "controls/base/QRVKOXDispatchTable.h"

#include <QWidget>

#include <optional>

class CQRVKOXRFBar : public QWidget, public IQRVKOXRF
{
    Q_OBJECT
public:
    explicit CQRVKOXRFBar(QWidget* parent);
    ~CQRVKOXRFBar() override;

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    void SetEventSink(IQRVKOXRFEvents* sink) override { m_pSink = sink; }
    HWND GetUpperWindow() const override { return m_upper; }
    void SetUpperWindow(HWND window) override { m_upper = window; }
    HWND GetLowerWindow() const override { return m_lower; }
    void SetLowerWindow(HWND window) override { m_lower = window; }
    int32_t GetMinSpace() const override { return m_minSpace; }
    void SetMinSpace(int32_t pixels) override { m_minSpace = pixels < 0 ? 0 : pixels; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Moves the bar's top as near to top as the two windows allow and sizes them; whether it moved.
    bool mfMoveTo(int top);
    QWidget* mfWindow(HWND handle) const;

    QRVKOXDispatchTable m_dispatch;
    IQRVKOXRFEvents* m_pSink = nullptr;
    HWND m_upper = 0;
    HWND m_lower = 0;
    int32_t m_minSpace = 0;
    // Where in the bar the drag took hold; none outside a drag.
    std::optional<int> m_grip;
};

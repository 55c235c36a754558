// The framed panel control (see IQRVKOXFP.h).
#pragma once

#include "addons/QRVKOXFP/IQRVKOXFP.h"
#include "controls/base/QRVKOXDispatchTable.h"

#include <QWidget>

#include <array>

class CQRVKOXFPPanel : public QWidget, public IQRVKOXFP
{
    Q_OBJECT
public:
    // Far larger than a usual panel, so until a host sets a size, paintEvent frames the panel
    // along its own edges.
    static constexpr int32_t kDefaultFrame = 10000;
    // Between the frame and the text, and between lines.
    static constexpr int kTextMargin = 6;

    explicit CQRVKOXFPPanel(QWidget* parent);
    ~CQRVKOXFPPanel() override;

    // The count is constant and Release deletes nothing; the panel lives as long as any QWidget,
    // and a parent widget deletes it with its other children.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    CString GetText(int32_t line) const override;
    void SetText(int32_t line, const CString& text) override;
    int32_t GetFrameWidth() const override { return m_frameWidth; }
    void SetFrameWidth(int32_t pixels) override;
    int32_t GetFrameHeight() const override { return m_frameHeight; }
    void SetFrameHeight(int32_t pixels) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static size_t mfLineIndex(int32_t line);

    QRVKOXDispatchTable m_dispatch;
    std::array<CString, 3> m_texts;
    // Neither size is ever negative, because the setters raise such values to 0.
    int32_t m_frameWidth = kDefaultFrame;
    int32_t m_frameHeight = kDefaultFrame;
};

// The window wrapper of the thumbnail view control: made by the control's class id, or bound to a
// control its host made, and then driven through the item view interface.
#pragma once

#include "imaging/QRVKMAILVControlBase.h"

class IQRVKOXIV;
class QWidget;

namespace QRVKIM
{

class CQRVKOXIV : public QRVKMAILVControlBase
{
public:
    CQRVKOXIV() = default;
    CQRVKOXIV(const CQRVKOXIV&) = delete;
    CQRVKOXIV& operator=(const CQRVKOXIV&) = delete;

    // Creates the control as a child of parent, which owns it. Raises CComError when the control is
    // not installed.
    void Create(QWidget* parent);
    // Binds a control its host made; the host's window keeps owning it.
    void Attach(IQRVKOXIV* control) { m_pControl = control; }
    IQRVKOXIV* GetControl() const { return m_pControl; }
    QWidget* GetWidget() const;

    CString GetClsid() const override;
    bool IsBound() const override { return m_pControl != nullptr; }
    int32_t GetSelectedCount() const override;
    BOOL IsSelected(int32_t id1, double id2) const override;
    void AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage) override;
    void RefreshItem(int32_t id1, double id2) override;

private:
    // Not owned: the control window belongs to its parent.
    IQRVKOXIV* m_pControl = nullptr;
};

} // namespace QRVKIM

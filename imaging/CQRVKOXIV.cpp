/*
 * Passes item view calls on to the control that m_pControl points to. Create or Attach has to set
 * that pointer before the item calls are used; until then GetWidget returns null.
 */
#include "imaging/CQRVKOXIV.h"

#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "platform/com/ComControls.h"

namespace QRVKIM
{

void CQRVKOXIV::Create(QWidget* parent)
{
    m_pControl = MfCreateControl<IQRVKOXIV>(GetClsid(), parent);
}

QWidget* CQRVKOXIV::GetWidget() const
{
    return m_pControl ? m_pControl->GetWidget() : nullptr;
}

CString CQRVKOXIV::GetClsid() const
{
    return CLSID_QRVKOXIV;
}

int32_t CQRVKOXIV::GetSelectedCount() const
{
    return m_pControl->GetSelectedCount();
}

BOOL CQRVKOXIV::IsSelected(int32_t id1, double id2) const
{
    // The answer is reduced to exactly 1 or 0.
    return m_pControl->GetIsSelected(id1, id2) ? 1 : 0;
}

void CQRVKOXIV::AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage)
{
    m_pControl->AddItem(id1, id2, imageCount, firstImage);
}

void CQRVKOXIV::RefreshItem(int32_t id1, double id2)
{
    m_pControl->RefreshItem(id1, id2);
}

} // namespace QRVKIM

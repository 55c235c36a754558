/*
 * Stores and loads the base part first, then the text, in matching order.
 */
#include "COMDLL/mc/MCStringObject.h"

#include "platform/mfc/CArchive.h"

IMPLEMENT_SERIAL(MCStringObject, MCIdObjectBase, 1)

void MCStringObject::Serialize(CArchive& ar)
{
    MCIdObjectBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_str;
    } else {
        ar >> m_str;
    }
}

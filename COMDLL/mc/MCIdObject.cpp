/*
 * Stores and loads the id directly after the base part.
 */
#include "COMDLL/mc/MCIdObject.h"

#include "platform/mfc/CArchive.h"

IMPLEMENT_SERIAL(MCIdObject, MCIdObjectBase, 1)

void MCIdObject::Serialize(CArchive& ar)
{
    MCIdObjectBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_dId;
    } else {
        ar >> m_dId;
    }
}

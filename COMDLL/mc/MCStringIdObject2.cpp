/*
 * Stores and loads the inherited part first, then the second text, in matching order.
 */
#include "COMDLL/mc/MCStringIdObject2.h"

#include "platform/mfc/CArchive.h"

IMPLEMENT_SERIAL(MCStringIdObject2, MCStringIdObject, 1)

void MCStringIdObject2::Serialize(CArchive& ar)
{
    MCStringIdObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_str2;
    } else {
        ar >> m_str2;
    }
}

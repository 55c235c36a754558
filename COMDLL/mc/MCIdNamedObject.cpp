#include "COMDLL/mc/MCIdNamedObject.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/MfUtf8Cut.h"

#include <cstring>

IMPLEMENT_SERIAL(MCIdNamedObject, MCIdObject, 1)

MCIdNamedObject::MCIdNamedObject(const char* name, double id) : MCIdObject(id)
{
    mfSetName(name);
}

void MCIdNamedObject::mfSetName(const char* name)
{
    const std::string_view text = name ? std::string_view(name) : std::string_view();
    const size_t length = MfUtf8CutLength(text, kNameField - 1);
    // Copy first: the name may be this object's own field.
    char field[kNameField] = {};
    if (length > 0) {
        std::memcpy(field, text.data(), length);
    }
    std::memcpy(m_szName, field, kNameField);
}

void MCIdNamedObject::Serialize(CArchive& ar)
{
    MCIdObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.Write(m_szName, kNameField);
        return;
    }
    char field[kNameField] = {};
    ar.Read(field, kNameField);
    // What follows the terminator (or a missing one) is not kept, so the field stays clean.
    field[kNameField - 1] = '\0';
    mfSetName(field);
}

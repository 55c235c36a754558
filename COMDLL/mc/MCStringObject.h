// An id object holding one text, which is also its name. Callers read and write the text directly.
//
// Stored form (schema 1): the text in the archive's string form.
#pragma once

#include "COMDLL/mc/MCIdObjectBase.h"
#include "platform/mfc/CString.h"

class MCStringObject : public MCIdObjectBase
{
    DECLARE_SERIAL(MCStringObject)
public:
    MCStringObject() = default;

    void Serialize(CArchive& ar) override;
    const char* mfGetName() const override { return m_str.GetString(); }

    CString m_str;
};

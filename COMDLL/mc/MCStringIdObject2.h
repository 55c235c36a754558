// A counted text with a second text beside it.
//
// Stored form (schema 1): the MCStringIdObject part; the second text.
#pragma once

#include "COMDLL/mc/MCStringIdObject.h"

class MCStringIdObject2 : public MCStringIdObject
{
    DECLARE_SERIAL(MCStringIdObject2)
public:
    MCStringIdObject2() = default;
    MCStringIdObject2(const char* text, const char* text2, double id)
        : MCStringIdObject(text, id), m_str2(text2)
    {
    }

    void Serialize(CArchive& ar) override;

    CString m_str2;
};

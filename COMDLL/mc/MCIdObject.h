// An id object that carries a double id.
//
// Stored form (schema 1): id, 8-byte IEEE double.
#pragma once

#include "COMDLL/mc/MCIdObjectBase.h"

class MCIdObject : public MCIdObjectBase
{
    DECLARE_SERIAL(MCIdObject)
public:
    explicit MCIdObject(double id = 0.0) : m_dId(id) {}

    void Serialize(CArchive& ar) override;
    double mfGetId() const override { return m_dId; }
    void mfSetId(double id) override { m_dId = id; }

protected:
    double m_dId;
};

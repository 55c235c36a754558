// An id object with a name in a fixed 32-byte field: at most 31 bytes of UTF-8 and a terminating
// zero, the rest of the field zero. Longer names are cut on a character boundary.
//
// Stored form (schema 1): the MCIdObject part; the 32-byte name field as it is held. Readers take the
// name up to its first zero and ignore the bytes after it.
#pragma once

#include "COMDLL/mc/MCIdObject.h"

class MCIdNamedObject : public MCIdObject
{
    DECLARE_SERIAL(MCIdNamedObject)
public:
    static constexpr int kNameField = 32;

    // A null name gives "".
    explicit MCIdNamedObject(const char* name = nullptr, double id = 0.0);

    void Serialize(CArchive& ar) override;
    const char* mfGetName() const override { return m_szName; }
    void mfSetName(const char* name) override;

protected:
    char m_szName[kNameField] = {};
};

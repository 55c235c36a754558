// The result of an object search: found (status 0, detail 0) with the object, or not found
// (status 1, detail 1003) with none.
#pragma once

#include "COMDLL/MCRes.h"

class CObject;

class MCResCObjectPtr : public MCRes
{
public:
    static constexpr int32_t kNotFound = 1003;

    // Found when object is not null.
    explicit MCResCObjectPtr(CObject* object = nullptr)
        : MCRes(object ? 0 : 1, object ? 0 : kNotFound), m_pObject(object)
    {
    }

    CObject* mfGetObject() const { return m_pObject; }

private:
    CObject* m_pObject;
};

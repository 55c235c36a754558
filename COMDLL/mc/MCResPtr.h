// The result of a search that finds something by address: found (status 0, detail 0) with a
// pointer to it, or not found (status 1, detail 1003) with null.
#pragma once

#include "COMDLL/MCRes.h"

template <class T> class MCResPtr : public MCRes
{
public:
    static constexpr int32_t kNotFound = 1003;

    // Found when found is not null.
    explicit MCResPtr(T* found = nullptr) : MCRes(found ? 0 : 1, found ? 0 : kNotFound), m_pFound(found) {}

    T* mfGetPtr() const { return m_pFound; }

private:
    T* m_pFound;
};

// The result of a position search: found (status 0, detail 0) with an iterator on the object, or
// not found (status 1, detail 1003) with an iterator on nothing. Copying it copies the iterator.
#pragma once

#include "COMDLL/MCRes.h"
#include "COMDLL/mc/MCObIterator.h"

#include <utility>

class MCResMCObIterator : public MCRes
{
public:
    static constexpr int32_t kNotFound = MCResCObjectPtr::kNotFound;

    // Not found.
    MCResMCObIterator() : MCRes(1, kNotFound) {}
    // Found, at the iterator's position.
    explicit MCResMCObIterator(MCObIterator found) : m_iterator(std::move(found)) {}

    MCObIterator& mfGetIterator() { return m_iterator; }
    const MCObIterator& mfGetIterator() const { return m_iterator; }

private:
    MCObIterator m_iterator;
};

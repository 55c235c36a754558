// An index over a record array: over when the index lies outside 0 to count-1 (-1 on an empty
// array). Plain and copyable; the typed iterators add access to the record at the index.
#pragma once

#include "COMDLL/mc/MCUniArray.h"

class MCUniArrayIterator
{
public:
    explicit MCUniArrayIterator(const MCUniArray& array) : m_pArray(&array) { mfTop(); }

    void mfTop() { m_nIndex = m_pArray->mfGetEntry() > 0 ? 0 : -1; }
    void mfLast() { m_nIndex = m_pArray->mfGetEntry() - 1; }
    // Steps only while the index is inside.
    void mfNext()
    {
        if (!mfIsOver()) {
            ++m_nIndex;
        }
    }
    void mfPrev()
    {
        if (!mfIsOver()) {
            --m_nIndex;
        }
    }
    int32_t mfGetEntry() const { return m_pArray->mfGetEntry(); }
    bool mfIsOver() const { return m_nIndex < 0 || m_nIndex >= m_pArray->mfGetEntry(); }
    void mfSetOver() { m_nIndex = -1; }
    int32_t mfGetIndex() const { return m_nIndex; }

protected:
    const MCUniArray* m_pArray;
    int32_t m_nIndex = -1;
};

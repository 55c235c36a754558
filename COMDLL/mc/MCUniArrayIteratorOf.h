// The index iterator of a typed record array.
#pragma once

#include "COMDLL/mc/MCUniArrayIterator.h"
#include "COMDLL/mc/MCUniArrayOf.h"

template <class T> class MCUniArrayIteratorOf : public MCUniArrayIterator
{
public:
    explicit MCUniArrayIteratorOf(MCUniArrayOf<T>& array) : MCUniArrayIterator(array), m_pTyped(&array) {}

    // A copy of the record at the index; a zero record when over.
    T mfGetVal() const { return mfIsOver() ? T{} : (*m_pTyped)[m_nIndex]; }
    // Writes only when the index is inside.
    void mfSet(const T& value)
    {
        if (!mfIsOver()) {
            m_pTyped->mfSet(m_nIndex, value);
        }
    }
    // Search the whole array; the iterator does not move.
    MCResPtr<T> mfSearch(const T& key, uint32_t keyLength = 0) const
    {
        return m_pTyped->mfSearch(key, keyLength);
    }
    MCResPtr<T> mfBinSearch(const T& key, uint32_t keyLength = 0) const
    {
        return m_pTyped->mfBinSearch(key, keyLength);
    }
    MCResPtr<T> mfLineSearch(const T& key, uint32_t keyLength = 0) const
    {
        return m_pTyped->mfLineSearch(key, keyLength);
    }

private:
    MCUniArrayOf<T>* m_pTyped;
};

// The typed operations of a record array of T, shared by the four typed arrays.
#pragma once

#include "COMDLL/mc/MCUniArray.h"
#include "platform/mfc/CException.h"

#include <cstring>
#include <new>
#include <type_traits>

template <class T> class MCUniArrayOf : public MCUniArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    void mfAdd(const T& value) { mfAddBody(&value, 1); }
    void mfAdd(const T* values, int32_t number) { mfAddBody(values, number); }
    void mfAdd(const MCUniArrayOf& other) { mfAddArrayBody(other); }
    // An index outside 0 to count-1 raises CInvalidArgException.
    void mfSet(int32_t index, const T& value) { mfSetBody(index, &value); }
    // A copy of record index; an index outside 0 to count-1 raises CInvalidArgException.
    T operator[](int32_t index) const
    {
        if (index < 0 || index >= m_nCount) {
            throw CInvalidArgException("record index out of range");
        }
        T value;
        std::memcpy(&value, mfRecordAt(index), sizeof(T));
        return value;
    }
    // keyLength 0 compares whole records, n the first n bytes (for the byte-compared records).
    MCResPtr<T> mfSearch(const T& key, uint32_t keyLength = 0) const
    {
        return typed(mfSearchBody(&key, keyLength));
    }
    MCResPtr<T> mfBinSearch(const T& key, uint32_t keyLength = 0) const
    {
        return typed(mfBinSearchBody(&key, keyLength));
    }
    MCResPtr<T> mfLineSearch(const T& key, uint32_t keyLength = 0) const
    {
        return typed(mfLineSearchBody(&key, keyLength));
    }
    void mfAdd_AND(MCUniArrayOf& a, MCUniArrayOf& b) { mfAdd_AND_Body(a, b); }
    void mfCompressSame() { mfCompressSameBody(); }

protected:
    explicit MCUniArrayOf(MfUniArrayCompare compare)
    {
        m_nSize = sizeof(T);
        m_pCompare = compare;
    }
    MCUniArrayOf(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep,
                 MfUniArrayCompare compare, double id, const char* name)
        : MCUniArray(std::move(block), initialCount, growStep, sizeof(T), compare, id, name)
    {
    }

    void mfClearPadding(uint8_t* record) const override
    {
        if constexpr (requires(T value) { value.clearPadding(); }) {
            T value;
            std::memcpy(&value, record, sizeof(T));
            value.clearPadding();
            std::memcpy(record, &value, sizeof(T));
        }
    }

    // A new empty array of type A as mfNewArray makes it; null when it cannot be made.
    template <class A> std::unique_ptr<MCUniArray> mfNewArrayOf() const
    {
        try {
            return std::make_unique<A>(m_pMemory->mfNewMemory(), m_nCount, m_nGrow, mfGetId(), mfGetName());
        } catch (const std::bad_alloc&) {
            return nullptr;
        } catch (const CMemoryException&) {
            return nullptr;
        }
    }

private:
    static MCResPtr<T> typed(const MCResMTHP_STR& result)
    {
        return MCResPtr<T>(reinterpret_cast<T*>(result.mfGetPtr()));
    }
};

// The common body of the class library's arrays: a growable vector with its index operations.
// Elements are not owned (an array of object pointers leaves deleting them to its user).
#pragma once

#include "platform/mfc/CException.h"

#include <algorithm>
#include <vector>

// Wraps a std::vector in an int-indexed interface. Access to a single element goes through
// checked(), which turns a bad index into CInvalidArgException, while GetData() hands out the raw
// storage with no check. SetAtGrow and InsertAt lengthen the array when the index lies past its
// end. Calls that add elements may move the storage, so a pointer or reference taken earlier must
// not be used after them.
template <class T> class CArrayBase
{
public:
    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    // Gives -1 for an empty array, so a loop running up to and including it does nothing.
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }
    // New elements are value-initialised (zero), so no undefined byte is ever stored.
    void SetSize(int size, int growBy = -1)
    {
        if (size < 0) {
            throw CInvalidArgException("negative array size");
        }
        if (growBy > 0) {
            m_growBy = growBy;
        }
        m_data.resize(static_cast<size_t>(size), T{});
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    const T& GetAt(int index) const { return m_data.at(checked(index)); }
    void SetAt(int index, T value) { m_data.at(checked(index)) = std::move(value); }
    T& ElementAt(int index) { return m_data.at(checked(index)); }
    T& operator[](int index) { return ElementAt(index); }
    const T& operator[](int index) const { return GetAt(index); }
    T* GetData() { return m_data.data(); }
    const T* GetData() const { return m_data.data(); }

    // With 2 elements, index 5 first grows the array to 6, leaving 2 to 4 zero. A negative index
    // skips the growth and is refused by SetAt.
    void SetAtGrow(int index, T value)
    {
        if (index >= GetSize()) {
            SetSize(index + 1);
        }
        SetAt(index, std::move(value));
    }
    int Add(T value)
    {
        m_data.push_back(std::move(value));
        return GetUpperBound();
    }
    int Append(const CArrayBase& other)
    {
        const int first = GetSize();
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return first;
    }
    void Copy(const CArrayBase& other) { m_data = other.m_data; }
    // An index equal to the size appends. With 2 elements, index 4 first adds zero elements 2 and
    // 3, then inserts at 4.
    void InsertAt(int index, T value, int count = 1)
    {
        if (index < 0 || count < 0) {
            throw CInvalidArgException("array index out of range");
        }
        if (index > GetSize()) {
            SetSize(index);
        }
        m_data.insert(m_data.begin() + index, static_cast<size_t>(count), value);
    }
    void RemoveAt(int index, int count = 1)
    {
        if (index < 0 || count < 0 || index + count > GetSize()) {
            throw CInvalidArgException("array index out of range");
        }
        m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
    }

protected:
    size_t checked(int index) const
    {
        if (index < 0 || index >= GetSize()) {
            throw CInvalidArgException("array index out of range");
        }
        return static_cast<size_t>(index);
    }
    std::vector<T> m_data;
    int m_growBy = 0;
};

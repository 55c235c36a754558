// The reference count every COM object of the system keeps: an object starts with one reference
// for its creator, any thread may add or release one, and the last release deletes the object.
//     class MyObject : public CComObject<IMyInterface> { ... };
#pragma once

#include "platform/com/IUnknown.h"

#include <atomic>
#include <cstdint>

template <class Interface> class CComObject : public Interface
{
public:
    uint32_t AddRef() override { return ++m_ref; }
    uint32_t Release() override
    {
        const uint32_t left = --m_ref;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    CComObject() = default;
    ~CComObject() override = default;

private:
    std::atomic<uint32_t> m_ref{1};
};

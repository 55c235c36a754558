// A smart pointer that holds one reference of a COM object: AddRef when it takes a pointer or is
// copied, Release when it lets go. Attach and Detach hand over a reference without counting, for
// pointers that come back from an out-parameter with a reference for the caller.
#pragma once

#include "platform/com/IUnknown.h"

#include <utility>

template <class T> class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(T* object) : p(object) { addRef(); }
    CComPtr(const CComPtr& other) : p(other.p) { addRef(); }
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    template <class U> CComPtr(const CComPtr<U>& other) : p(other.p) { addRef(); }
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& other)
    {
        CComPtr copy(other);
        swap(copy);
        return *this;
    }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        CComPtr taken(std::move(other));
        swap(taken);
        return *this;
    }
    CComPtr& operator=(T* object)
    {
        CComPtr copy(object);
        swap(copy);
        return *this;
    }

    // Takes over a reference the caller already holds.
    void Attach(T* object)
    {
        Release();
        p = object;
    }
    static CComPtr Adopt(T* object)
    {
        CComPtr held;
        held.p = object;
        return held;
    }
    // Gives the reference away: the caller releases it.
    T* Detach() { return std::exchange(p, nullptr); }
    // Lets go of the reference.
    void Release()
    {
        if (T* old = std::exchange(p, nullptr)) {
            old->Release();
        }
    }
    // A new reference for an out-parameter.
    T* CopyOut() const
    {
        if (p) {
            p->AddRef();
        }
        return p;
    }
    void swap(CComPtr& other) noexcept { std::swap(p, other.p); }

    T* get() const { return p; }
    operator T*() const { return p; }
    T* operator->() const { return p; }

    T* p = nullptr;

private:
    void addRef()
    {
        if (p) {
            p->AddRef();
        }
    }
};

// The interface I of object when it answers it (a new reference), else empty.
template <class I, class U> CComPtr<I> MfQueryInterface(U* object)
{
    return CComPtr<I>(dynamic_cast<I*>(object));
}

// The class library's object a by-reference variant (VT_BYREF) holds: callers pass the address of
// their data source or data object as a CObject, and the receiver takes it only when it is of the
// class it expects.
#pragma once

#include "platform/com/Variant.h"
#include "platform/mfc/CObject.h"

// The object of class T behind value; null for an empty reference, any other type or another class.
template <class T> T* MfByReference(const Variant& value)
{
    if (value.vt() != VT_BYREF || !value.byref()) {
        return nullptr;
    }
    return dynamic_cast<T*>(static_cast<CObject*>(value.byref()));
}

// The reference counting that COM objects of the system (folder objects, controls' objects) share.
// An object starts with one reference held by its creator and deletes itself on its last Release.
#pragma once

#include <cstdint>

class IUnknown
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// An IUnknown whose object may be used as a dispatch object (VT_DISPATCH).
class IDispatch : public IUnknown
{
};

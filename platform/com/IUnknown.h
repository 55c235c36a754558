// The reference counting that COM objects of the system (folder objects, controls' objects) share,
// and the dispatch interface by which callers reach members by name or by dispatch id.
// An object starts with one reference held by its creator and deletes itself on its last Release.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

class Variant;

class IUnknown
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

using DISPID = int32_t;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_REFRESH = -550;
constexpr DISPID DISPID_ABOUTBOX = -552;

// How a member is reached through Invoke.
enum : uint16_t
{
    DISPATCH_METHOD = 0x1,
    DISPATCH_PROPERTYGET = 0x2,
    DISPATCH_PROPERTYPUT = 0x4,
};

// HRESULTs the COM layer answers with.
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);

// An IUnknown whose members can be reached by name and dispatch id (VT_DISPATCH). Objects that
// expose no members by name keep the defaults.
class IDispatch : public IUnknown
{
public:
    // The dispatch id of a member name (ASCII case ignored, as the system's default locale
    // compares); DISPID_UNKNOWN when the object has no such member.
    virtual DISPID GetIDOfName(std::string_view name);
    // Calls the member with the arguments in declaration order; by-reference arguments are
    // written back into args. A missing member raises CComError(DISP_E_MEMBERNOTFOUND); a member
    // that fails raises COleDispatchException.
    virtual Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args);
};

// The members a control answers by name and dispatch id: one entry per method or property, each run
// inside the dispatch boundary (platform/com/DispatchGuard.h). Arguments arrive in declaration order;
// the argument readers below take each in the types a host may pass and refuse the others.
#pragma once

#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"

#include <functional>
#include <string>
#include <vector>

// A put of a read-only property, as the class library refused it.
constexpr HRESULT CTL_E_SETNOTSUPPORTED = static_cast<HRESULT>(0x800A017Fu);

class QRVKOXDispatchTable
{
public:
    using Member = std::function<Variant(std::vector<Variant>& args)>;
    using Setter = std::function<void(std::vector<Variant>& args, const Variant& value)>;

    // Adds a method; argCount is checked before the member runs.
    void mfAdd(const char* name, DISPID id, size_t argCount, Member member);
    // Adds a property: get takes argCount arguments (a parameterised property has some), a put
    // takes them and the new value last. No setter: the property is read-only.
    void mfAddProperty(const char* name, DISPID id, size_t argCount, Member get, Setter set = nullptr);
    // Properties over a control's getter and setter (no setter: read-only): short (I2), VARIANT_BOOL
    // (BOOL), long (I4) and OLE colour (UI4) values.
    template <class C>
    void mfAddShortProperty(const char* name, DISPID id, C* self, int16_t (C::*get)() const,
                            void (C::*set)(int16_t) = nullptr);
    template <class C>
    void mfAddBoolProperty(const char* name, DISPID id, C* self, VARIANT_BOOL (C::*get)() const,
                           void (C::*set)(VARIANT_BOOL) = nullptr);
    template <class C>
    void mfAddLongProperty(const char* name, DISPID id, C* self, int32_t (C::*get)() const,
                           void (C::*set)(int32_t) = nullptr);
    template <class C>
    void mfAddColorProperty(const char* name, DISPID id, C* self, uint32_t (C::*get)() const,
                            void (C::*set)(uint32_t) = nullptr);
    // The dispatch id of a name, ASCII case ignored; DISPID_UNKNOWN when none.
    DISPID mfGetIDOfName(std::string_view name) const;
    // Runs the member: CComError(DISP_E_MEMBERNOTFOUND) when there is none, CComError
    // (DISP_E_BADPARAMCOUNT) for a wrong argument count, CComError(CTL_E_SETNOTSUPPORTED) for a put
    // of a read-only property, else the member's result or its failure as a dispatch exception.
    // A property is read unless flags ask for DISPATCH_PROPERTYPUT.
    Variant mfInvoke(DISPID id, uint16_t flags, std::vector<Variant>& args) const;
    Variant mfInvoke(DISPID id, std::vector<Variant>& args) const
    {
        return mfInvoke(id, DISPATCH_METHOD, args);
    }

private:
    struct Entry
    {
        std::string name;
        DISPID id;
        size_t argCount;
        Member member;
        Setter setter;
        bool property = false;
    };
    std::vector<Entry> m_entries;
};

// Argument readers: CComError(DISP_E_TYPEMISMATCH) for a type the parameter does not take.
// I2, I4, UI1, UI2, UI4 (its bits) and BOOL.
int32_t MfArgI4(const Variant& value);
// I2, or an I4 within its range, or UI1.
int16_t MfArgI2(const Variant& value);
// R8, DATE (its number) or any integer.
double MfArgR8(const Variant& value);
// BOOL or an integer (non-zero is TRUE).
bool MfArgBool(const Variant& value);
// The same as a VARIANT_BOOL, for members whose interface speaks in those.
VARIANT_BOOL MfArgVariantBool(const Variant& value);
// A VARIANT_BOOL answer as a BOOL variant.
Variant MfVariantOfBool(VARIANT_BOOL value);
// BSTR.
CString MfArgText(const Variant& value);
// The pointer of a VT_BYREF argument (host objects cross the interface in process only); null for
// an empty argument.
void* MfArgRef(const Variant& value);

template <class C>
void QRVKOXDispatchTable::mfAddShortProperty(const char* name, DISPID id, C* self, int16_t (C::*get)() const,
                                             void (C::*set)(int16_t))
{
    mfAddProperty(
        name, id, 0, [self, get](std::vector<Variant>&) { return Variant::FromI2((self->*get)()); },
        set ? Setter([self, set](std::vector<Variant>&, const Variant& v) { (self->*set)(MfArgI2(v)); })
            : nullptr);
}

template <class C>
void QRVKOXDispatchTable::mfAddBoolProperty(const char* name, DISPID id, C* self,
                                            VARIANT_BOOL (C::*get)() const, void (C::*set)(VARIANT_BOOL))
{
    mfAddProperty(
        name, id, 0,
        [self, get](std::vector<Variant>&) { return Variant::FromBool((self->*get)() != VARIANT_FALSE); },
        set ? Setter([self, set](std::vector<Variant>&, const Variant& v) {
            (self->*set)(MfArgBool(v) ? VARIANT_TRUE : VARIANT_FALSE);
        })
            : nullptr);
}

template <class C>
void QRVKOXDispatchTable::mfAddLongProperty(const char* name, DISPID id, C* self, int32_t (C::*get)() const,
                                            void (C::*set)(int32_t))
{
    mfAddProperty(
        name, id, 0, [self, get](std::vector<Variant>&) { return Variant::FromI4((self->*get)()); },
        set ? Setter([self, set](std::vector<Variant>&, const Variant& v) { (self->*set)(MfArgI4(v)); })
            : nullptr);
}

template <class C>
void QRVKOXDispatchTable::mfAddColorProperty(const char* name, DISPID id, C* self, uint32_t (C::*get)() const,
                                             void (C::*set)(uint32_t))
{
    mfAddProperty(
        name, id, 0, [self, get](std::vector<Variant>&) { return Variant::FromUI4((self->*get)()); },
        set ? Setter([self, set](std::vector<Variant>&, const Variant& v) {
            (self->*set)(static_cast<uint32_t>(MfArgI4(v)));
        })
            : nullptr);
}

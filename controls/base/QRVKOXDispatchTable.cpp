/*
 * Members live in a flat list that is searched from the front, so the entry added first answers
 * when two share a name or an id. A call passes from name to id to entry; the argument count is
 * checked before the dispatch guard is entered, and the member or setter runs inside it. The
 * argument readers below are meant to be called from within members, so that their type mismatch
 * passes through the guard too.
 */
#include "controls/base/QRVKOXDispatchTable.h"

#include "platform/com/DispatchGuard.h"
#include "platform/mfc/CException.h"

#include <limits>
#include <strings.h>

void QRVKOXDispatchTable::mfAdd(const char* name, DISPID id, size_t argCount, Member member)
{
    m_entries.push_back(Entry{name, id, argCount, std::move(member), nullptr, false});
}

void QRVKOXDispatchTable::mfAddProperty(const char* name, DISPID id, size_t argCount, Member get, Setter set)
{
    m_entries.push_back(Entry{name, id, argCount, std::move(get), std::move(set), true});
}

DISPID QRVKOXDispatchTable::mfGetIDOfName(std::string_view name) const
{
    // Sizes are compared first, so "About" does not match "AboutBox", and the bounded comparison
    // needs no terminator behind the string_view.
    for (const Entry& entry : m_entries) {
        if (entry.name.size() == name.size() &&
            strncasecmp(entry.name.data(), name.data(), name.size()) == 0) {
            return entry.id;
        }
    }
    return DISPID_UNKNOWN;
}

Variant QRVKOXDispatchTable::mfInvoke(DISPID id, uint16_t flags, std::vector<Variant>& args) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id != id) {
            continue;
        }
        // The put flag counts for properties alone; a method called with it goes on to the
        // ordinary count check below.
        if (entry.property && (flags & DISPATCH_PROPERTYPUT)) {
            if (!entry.setter) {
                throw CComError(CTL_E_SETNOTSUPPORTED, "Property is read-only.");
            }
            // For a property with argCount 1 a put must bring two arguments, the index and then
            // the value. This check also guarantees that args is not empty when its last element
            // is split off.
            if (args.size() != entry.argCount + 1) {
                throw CComError(DISP_E_BADPARAMCOUNT, "Invalid number of parameters.");
            }
            // The setter works on copies, so its changes to the index do not reach the caller's
            // args; a getter or method receives args itself.
            std::vector<Variant> index(args.begin(), args.end() - 1);
            const Variant value = args.back();
            return MfDispatchGuard([&] {
                entry.setter(index, value);
                return Variant();
            });
        }
        if (args.size() != entry.argCount) {
            throw CComError(DISP_E_BADPARAMCOUNT, "Invalid number of parameters.");
        }
        return MfDispatchGuard([&] { return entry.member(args); });
    }
    throw CComError(DISP_E_MEMBERNOTFOUND, "Member not found.");
}

namespace {

[[noreturn]] void mismatch()
{
    throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
}

} // namespace

int32_t MfArgI4(const Variant& value)
{
    switch (value.vt()) {
    case VT_I2:
        return value.iVal();
    case VT_I4:
        return value.lVal();
    case VT_UI1:
        return value.bVal();
    case VT_UI2:
        return value.uiVal();
    case VT_UI4:
        // The bits are kept: 0x80000005 turns negative here, and mfAddColorProperty casts it back
        // to the same colour.
        return static_cast<int32_t>(value.ulVal());
    case VT_BOOL:
        return value.boolVal();
    default:
        mismatch();
    }
}

int16_t MfArgI2(const Variant& value)
{
    if (value.vt() == VT_I2) {
        return value.iVal();
    }
    if (value.vt() == VT_UI1) {
        return value.bVal();
    }
    // An I4 of 32767 passes, while 40000 is refused instead of wrapping to a negative number. BOOL
    // and UI2 are refused as well, although MfArgI4 takes them.
    if (value.vt() == VT_I4 && value.lVal() >= std::numeric_limits<int16_t>::min() &&
        value.lVal() <= std::numeric_limits<int16_t>::max()) {
        return static_cast<int16_t>(value.lVal());
    }
    mismatch();
}

double MfArgR8(const Variant& value)
{
    if (value.vt() == VT_R8) {
        return value.dblVal();
    }
    if (value.vt() == VT_DATE) {
        return value.date().m_dt;
    }
    return MfArgI4(value);
}

bool MfArgBool(const Variant& value)
{
    return MfArgI4(value) != 0;
}

VARIANT_BOOL MfArgVariantBool(const Variant& value)
{
    return MfArgBool(value) ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant MfVariantOfBool(VARIANT_BOOL value)
{
    return Variant::FromBool(value != VARIANT_FALSE);
}

CString MfArgText(const Variant& value)
{
    if (value.vt() != VT_BSTR) {
        mismatch();
    }
    return value.bstrVal();
}

void* MfArgRef(const Variant& value)
{
    if (value.IsEmpty()) {
        return nullptr;
    }
    if (value.vt() != VT_BYREF) {
        mismatch();
    }
    return value.byref();
}

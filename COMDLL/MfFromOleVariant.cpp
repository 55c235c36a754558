/*
 * Copies a value out of a variant when its type tag is one the target accepts. Nothing is parsed
 * or converted between kinds, so a text is refused for a number. The integer overloads share one
 * template and differ in their accepted tags and target width.
 */
#include "COMDLL/MfFromOleVariant.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool isZero(const Variant& value)
{
    return value.vt() == VT_EMPTY || value.vt() == VT_NULL;
}

// Sets out to the integer of a variant of one of the accepted types (sign- or zero-extended as its
// type is, then cut to the target's width); empty and null give 0.
template <class T> int setInteger(const Variant& value, T& out, std::initializer_list<VARTYPE> accepted)
{
    if (isZero(value)) {
        out = 0;
        return 1;
    }
    // This comes before the switch, so a type with a case below is still refused if the overload
    // does not list it: VT_UI1 into an int32_t returns 0.
    if (std::find(accepted.begin(), accepted.end(), value.vt()) == accepted.end()) {
        return 0;
    }
    // 64 bits hold both the signed and the unsigned 32-bit range, so no value changes before the
    // final cast.
    int64_t integer = 0;
    switch (value.vt()) {
    case VT_I2:
        integer = value.iVal();
        break;
    case VT_UI2:
        integer = value.uiVal();
        break;
    case VT_I4:
        integer = value.lVal();
        break;
    case VT_UI4:
        integer = value.ulVal();
        break;
    case VT_UI1:
        integer = value.bVal();
        break;
    default:
        // Reached when a list names a type that has no case, so a type added to a list needs a
        // case here too.
        return 0;
    }
    // Narrowing is not reported: 300 into a uint8_t gives 44, and -1 into a uint16_t gives 65535,
    // both with result 1.
    out = static_cast<T>(integer);
    return 1;
}

} // namespace

int MfFromOleVariant(const Variant& value, CString& out)
{
    if (isZero(value)) {
        out = CString();
    } else if (value.vt() == VT_BSTR) {
        out = value.bstrVal();
    } else {
        return 0;
    }
    return 1;
}

int MfFromOleVariant(const Variant& value, uint32_t& out)
{
    return setInteger(value, out, {VT_I4});
}

int MfFromOleVariant(const Variant& value, int32_t& out)
{
    return setInteger(value, out, {VT_I2, VT_UI2, VT_I4, VT_UI4});
}

int MfFromOleVariant(const Variant& value, uint16_t& out)
{
    return setInteger(value, out, {VT_I2, VT_UI2});
}

int MfFromOleVariant(const Variant& value, uint8_t& out)
{
    return setInteger(value, out, {VT_I2, VT_UI1, VT_UI2});
}

int MfFromOleVariant(const Variant& value, double& out)
{
    if (isZero(value)) {
        out = 0.0;
    } else if (value.vt() == VT_R8) {
        out = value.dblVal();
    } else {
        return 0;
    }
    return 1;
}

int MfFromOleVariant(const Variant& value, COleDateTime& out)
{
    if (isZero(value)) {
        out = COleDateTime(0.0);
        out.SetStatus(COleDateTime::valid);
    } else if (value.vt() == VT_DATE) {
        out = value.date();
    } else {
        return 0;
    }
    return 1;
}

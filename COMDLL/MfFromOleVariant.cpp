#include "COMDLL/MfFromOleVariant.h"

namespace {

bool isZero(const Variant& value)
{
    return value.vt() == VT_EMPTY || value.vt() == VT_NULL;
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
    if (isZero(value)) {
        out = 0;
    } else if (value.vt() == VT_I4) {
        out = static_cast<uint32_t>(value.lVal());
    } else {
        return 0;
    }
    return 1;
}

int MfFromOleVariant(const Variant& value, int32_t& out)
{
    switch (value.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        out = 0;
        return 1;
    case VT_I2:
        out = value.iVal();
        return 1;
    case VT_UI2:
        out = value.uiVal();
        return 1;
    case VT_I4:
        out = value.lVal();
        return 1;
    case VT_UI4:
        out = static_cast<int32_t>(value.ulVal());
        return 1;
    default:
        return 0;
    }
}

int MfFromOleVariant(const Variant& value, uint16_t& out)
{
    switch (value.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        out = 0;
        return 1;
    case VT_I2:
        out = static_cast<uint16_t>(value.iVal());
        return 1;
    case VT_UI2:
        out = value.uiVal();
        return 1;
    default:
        return 0;
    }
}

int MfFromOleVariant(const Variant& value, uint8_t& out)
{
    switch (value.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        out = 0;
        return 1;
    case VT_I2:
        out = static_cast<uint8_t>(value.iVal() & 0xFF);
        return 1;
    case VT_UI1:
        out = value.bVal();
        return 1;
    case VT_UI2:
        out = static_cast<uint8_t>(value.uiVal() & 0xFF);
        return 1;
    default:
        return 0;
    }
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

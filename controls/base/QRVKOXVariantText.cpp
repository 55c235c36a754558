/*
 * The variant's type tag selects the conversion, and a type without a case throws instead of
 * giving an empty text.
 */
#include "controls/base/QRVKOXVariantText.h"

#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/mfc/CException.h"

#include <cmath>

CString MfVariantToText(const Variant& value)
{
    switch (value.vt()) {
    case VT_BSTR:
        return value.bstrVal();
    case VT_EMPTY:
        return CString();
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_BOOL:
        return CString::Formatted("%d", MfArgI4(value));
    // Kept apart from the signed types: through MfArgI4, 4294967295 would print as "-1".
    case VT_UI4:
        return CString::Formatted("%u", value.ulVal());
    case VT_R8:
        return CString::Formatted("%.15g", value.dblVal());
    case VT_DATE: {
        const COleDateTime date = value.date();
        // The date counts in days with the time as the fraction, so 45000.0 prints the date alone
        // and 45000.25 adds 06:00:00.
        const double day = std::floor(date.m_dt);
        return date.Format(date.m_dt == day ? "%Y/%m/%d" : "%Y/%m/%d %H:%M:%S");
    }
    default:
        throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
    }
}

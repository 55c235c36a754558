// Typed values out of variants. Each overload accepts exactly the variant types listed with it and
// returns 1 having set the target; for any other type it returns 0 and leaves the target untouched.
// Empty and null set the target's zero value.
#pragma once

#include "platform/com/Variant.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CString.h"

#include <cstdint>

// BSTR: the text.
int MfFromOleVariant(const Variant& value, CString& out);
// I4: its bits.
int MfFromOleVariant(const Variant& value, uint32_t& out);
// I2 sign-extended, UI2 zero-extended, I4 and UI4 their bits.
int MfFromOleVariant(const Variant& value, int32_t& out);
// I2 or UI2: the 16 bits.
int MfFromOleVariant(const Variant& value, uint16_t& out);
// I2, UI1 or UI2: the low byte.
int MfFromOleVariant(const Variant& value, uint8_t& out);
// R8.
int MfFromOleVariant(const Variant& value, double& out);
// DATE; empty and null give date 0 with valid status.
int MfFromOleVariant(const Variant& value, COleDateTime& out);

// Reading the arguments of a call by dispatch id: each member takes its arguments in declaration
// order, in the exact variant types the interface names (a long also from a 16-bit integer, an
// interface also as empty for none); anything else is a type mismatch for the caller.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include "platform/mfc/CException.h"

#include <string_view>
#include <utility>
#include <vector>


using QRVKSFDispatchNames = std::vector<std::pair<std::string_view, DISPID>>;

// The dispatch id of name in table (ASCII case ignored); DISPID_UNKNOWN when it has none.
DISPID MfQRVKSFFindName(const QRVKSFDispatchNames& table, std::string_view name);

// Raises DISP_E_BADPARAMCOUNT unless args holds count arguments.
void MfQRVKSFExpectArgs(const std::vector<Variant>& args, size_t count);
int32_t MfQRVKSFArgLong(const std::vector<Variant>& args, size_t index);
CString MfQRVKSFArgText(const std::vector<Variant>& args, size_t index);
// An interface argument (VT_DISPATCH / VT_UNKNOWN, or empty for none); no reference is added.
IDispatch* MfQRVKSFArgDispatch(const std::vector<Variant>& args, size_t index);
IUnknown* MfQRVKSFArgUnknown(const std::vector<Variant>& args, size_t index);

// An interface result: the variant takes its own reference and the callee's is released.
Variant MfQRVKSFDispatchResult(IDispatch* withReference);
Variant MfQRVKSFUnknownResult(IUnknown* withReference);
// Raises DISP_E_MEMBERNOTFOUND.
[[noreturn]] void MfQRVKSFNoMember();

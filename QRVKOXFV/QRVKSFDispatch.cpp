/*
 * Turns the untyped variants of a late-bound call into typed arguments, and interface results back
 * into variants. The parts fit together as a name lookup, a count check and then reads by index;
 * an argument that does not fit is thrown as a CComError carrying the DISP_E code.
 */
#include "QRVKOXFV/QRVKSFDispatch.h"

#include "COMDLL/MfFromOleVariant.h"

#include <strings.h>

DISPID MfQRVKSFFindName(const QRVKSFDispatchNames& table, std::string_view name)
{
    for (const auto& [member, id] : table) {
        if (member.size() == name.size() && ::strncasecmp(member.data(), name.data(), name.size()) == 0) {
            return id;
        }
    }
    return DISPID_UNKNOWN;
}

void MfQRVKSFExpectArgs(const std::vector<Variant>& args, size_t count)
{
    if (args.size() != count) {
        throw CComError(DISP_E_BADPARAMCOUNT, "Invalid number of parameters.");
    }
}

int32_t MfQRVKSFArgLong(const std::vector<Variant>& args, size_t index)
{
    int32_t value = 0;
    const Variant& arg = args.at(index);
    // Empty and null are refused before the conversion is tried, so a missing number never passes
    // as 0.
    if (arg.vt() == VT_EMPTY || arg.vt() == VT_NULL || !MfFromOleVariant(arg, value)) {
        throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
    }
    return value;
}

CString MfQRVKSFArgText(const std::vector<Variant>& args, size_t index)
{
    if (args.at(index).vt() != VT_BSTR) {
        throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
    }
    return args[index].bstrVal();
}

IUnknown* MfQRVKSFArgUnknown(const std::vector<Variant>& args, size_t index)
{
    const Variant& arg = args.at(index);
    if (arg.vt() == VT_EMPTY || arg.vt() == VT_NULL) {
        return nullptr;
    }
    if (arg.vt() != VT_DISPATCH && arg.vt() != VT_UNKNOWN) {
        throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
    }
    // The pointer is borrowed from the variant and lasts only while args holds it.
    return arg.punkVal();
}

IDispatch* MfQRVKSFArgDispatch(const std::vector<Variant>& args, size_t index)
{
    IUnknown* object = MfQRVKSFArgUnknown(args, index);
    auto* dispatch = dynamic_cast<IDispatch*>(object);
    if (object && !dispatch) {
        throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
    }
    return dispatch;
}

Variant MfQRVKSFDispatchResult(IDispatch* withReference)
{
    // Adopt takes over the callee's reference without adding one, and held lets it go after the
    // result has been built. The variant's own reference thus keeps the object alive throughout.
    const CComPtr<IDispatch> held = CComPtr<IDispatch>::Adopt(withReference);
    return Variant::FromDispatch(withReference);
}

Variant MfQRVKSFUnknownResult(IUnknown* withReference)
{
    const CComPtr<IUnknown> held = CComPtr<IUnknown>::Adopt(withReference);
    return Variant::FromUnknown(withReference);
}

void MfQRVKSFNoMember()
{
    throw CComError(DISP_E_MEMBERNOTFOUND, "Member not found.");
}

/*
 * Default members of a dispatch object that exposes no names, and the step that turns a caught
 * exception into its dispatch form.
 */
#include "platform/com/DispatchGuard.h"
#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"
#include "platform/mfc/MfUtf8Cut.h"

DISPID IDispatch::GetIDOfName(std::string_view)
{
    return DISPID_UNKNOWN;
}

Variant IDispatch::Invoke(DISPID, uint16_t, std::vector<Variant>&)
{
    throw CComError(DISP_E_MEMBERNOTFOUND, "Member not found.");
}

void MfRaiseDispatchException(std::exception_ptr failure)
{
    // Rethrowing recovers the exception's type, so failure must not be null. The two pass-through
    // handlers come before the broader ones, which would otherwise rewrap what they catch.
    try {
        std::rethrow_exception(failure);
    } catch (const COleDispatchException&) {
        throw;
    } catch (const CComError&) {
        throw;
    } catch (const CException& e) {
        const CString text = e.GetMessageText();
        // The view points into text's buffer, so text must live until the cut copy is made.
        const std::string_view bytes(text.GetString(), static_cast<size_t>(text.GetLength()));
        throw COleDispatchException(CString(std::string(bytes.substr(0, MfUtf8CutLength(bytes, 255)))),
                                    kDispatchClassLibraryError);
    } catch (const std::bad_alloc&) {
        throw COleDispatchException(CMemoryException().GetMessageText(), kDispatchClassLibraryError);
    } catch (...) {
        throw COleDispatchException(CString("System Error"), kDispatchSystemError);
    }
}

// The dispatch boundary of the picture view's members that report failures.
#pragma once

#include "COMDLL/MCException_UserError.h"
#include "platform/com/DispatchGuard.h"
#include "platform/mfc/MfUtf8Cut.h"

#include <string>
#include <string_view>
#include <type_traits>

// Runs one member: a user error (the image library's message for a page it cannot take) keeps its
// text as code 100, as a class-library exception does; the rest is MfDispatchGuard's.
template <class F> auto MfQRVKOXGVGuard(F&& body) -> std::invoke_result_t<F&>
{
    try {
        return body();
    } catch (const MCException_UserError& e) {
        const CString& text = e.mfGetText();
        const std::string_view bytes(text.GetString(), static_cast<size_t>(text.GetLength()));
        throw COleDispatchException(CString(std::string(bytes.substr(0, MfUtf8CutLength(bytes, 255)))),
                                    kDispatchClassLibraryError);
    } catch (...) {
        MfRaiseDispatchException(std::current_exception());
    }
}

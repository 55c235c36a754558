// The boundary of every dispatch member of the system's controls and COM objects: what a member
// raises reaches its caller as a dispatch exception, whatever the member's code threw.
//   class-library exception (CException)  -> COleDispatchException 100, its message cut to 255 bytes
//   memory exhaustion (std::bad_alloc)    -> COleDispatchException 100, the memory message
//   COleDispatchException, COM error      -> passed on unchanged
//   anything else                         -> COleDispatchException 200 "System Error"
#pragma once

#include "platform/mfc/CException.h"

#include <exception>
#include <type_traits>

constexpr uint16_t kDispatchClassLibraryError = 100;
constexpr uint16_t kDispatchSystemError = 200;

// Raises the dispatch form of the exception; call with std::current_exception() in a catch block.
[[noreturn]] void MfRaiseDispatchException(std::exception_ptr failure);

// Runs one dispatch member and returns its result.
template <class F> auto MfDispatchGuard(F&& body) -> std::invoke_result_t<F&>
{
    try {
        return body();
    } catch (...) {
        MfRaiseDispatchException(std::current_exception());
    }
}

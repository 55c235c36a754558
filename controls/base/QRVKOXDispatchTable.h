// The members a control answers by name and dispatch id: one entry per member, each run inside the
// dispatch boundary (platform/com/DispatchGuard.h).
#pragma once

#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"

#include <functional>
#include <string>
#include <vector>

class QRVKOXDispatchTable
{
public:
    using Member = std::function<Variant(std::vector<Variant>& args)>;

    // Adds a method; argCount is checked before the member runs.
    void mfAdd(const char* name, DISPID id, size_t argCount, Member member);
    // The dispatch id of a name, ASCII case ignored; DISPID_UNKNOWN when none.
    DISPID mfGetIDOfName(std::string_view name) const;
    // Runs the member: CComError(DISP_E_MEMBERNOTFOUND) when there is none, CComError
    // (DISP_E_BADPARAMCOUNT) for a wrong argument count, else the member's result or its failure
    // as a dispatch exception.
    Variant mfInvoke(DISPID id, std::vector<Variant>& args) const;

private:
    struct Entry
    {
        std::string name;
        DISPID id;
        size_t argCount;
        Member member;
    };
    std::vector<Entry> m_entries;
};

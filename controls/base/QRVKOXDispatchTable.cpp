#include "controls/base/QRVKOXDispatchTable.h"

#include "platform/com/DispatchGuard.h"
#include "platform/mfc/CException.h"

#include <strings.h>

void QRVKOXDispatchTable::mfAdd(const char* name, DISPID id, size_t argCount, Member member)
{
    m_entries.push_back(Entry{name, id, argCount, std::move(member)});
}

DISPID QRVKOXDispatchTable::mfGetIDOfName(std::string_view name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.name.size() == name.size() &&
            strncasecmp(entry.name.data(), name.data(), name.size()) == 0) {
            return entry.id;
        }
    }
    return DISPID_UNKNOWN;
}

Variant QRVKOXDispatchTable::mfInvoke(DISPID id, std::vector<Variant>& args) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id) {
            if (args.size() != entry.argCount) {
                throw CComError(DISP_E_BADPARAMCOUNT, "Invalid number of parameters.");
            }
            return MfDispatchGuard([&] { return entry.member(args); });
        }
    }
    throw CComError(DISP_E_MEMBERNOTFOUND, "Member not found.");
}

// The signal object's members by name and dispatch id.
#include "QRVKOXFV/QRVKSFDispatch.h"
#include "QRVKOXFV/QRVKSFSignal.h"

#include "platform/com/DispatchGuard.h"

namespace {

// Invoke switches on these same ids; a name entered here without a case there ends in its default
// branch.
const QRVKSFDispatchNames kSignalNames = {
    {"SetNotifySignal", DISPID_QRVKSFSIGNAL_SETNOTIFYSIGNAL},
    {"OwnerFolder", DISPID_QRVKSFSIGNAL_OWNERFOLDER},
    {"Suspend", DISPID_QRVKSFSIGNAL_SUSPEND},
};

} // namespace

DISPID QRVKSFSignal::GetIDOfName(std::string_view name)
{
    return MfQRVKSFFindName(kSignalNames, name);
}

// The flags are ignored, so a property read and a method call with the same id take the same
// branch.
Variant QRVKSFSignal::Invoke(DISPID id, uint16_t, std::vector<Variant>& args)
{
    return MfDispatchGuard([&]() -> Variant {
        switch (id) {
        case DISPID_QRVKSFSIGNAL_SETNOTIFYSIGNAL:
            MfQRVKSFExpectArgs(args, 2);
            SetNotifySignal(MfQRVKSFArgDispatch(args, 0), MfQRVKSFArgLong(args, 1));
            return Variant();
        case DISPID_QRVKSFSIGNAL_OWNERFOLDER: {
            MfQRVKSFExpectArgs(args, 0);
            // Stays null when get_OwnerFolder stores nothing.
            IDispatch* owner = nullptr;
            get_OwnerFolder(&owner);
            return MfQRVKSFDispatchResult(owner);
        }
        case DISPID_QRVKSFSIGNAL_SUSPEND:
            MfQRVKSFExpectArgs(args, 1);
            Suspend(MfQRVKSFArgLong(args, 0));
            return Variant();
        default:
            // Has to leave by an exception, since the lambda has no Variant to return after it.
            MfQRVKSFNoMember();
        }
    });
}

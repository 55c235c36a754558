// The folder collection's members by name and dispatch id.
#include "QRVKOXFV/QRVKSFDispatch.h"
#include "QRVKOXFV/QRVKSFFolderContents.h"

#include "platform/com/DispatchGuard.h"

namespace {

// Late-bound access to the folder collection: a name is first turned into a dispatch id, and that
// id then selects the member to run. Both steps use the same DISPID constants, so a member needs
// an entry in the table and a case in the switch to be reachable by name. A member's case checks
// the argument count, converts the arguments, calls the typed method and, for a getter, packs the
// out value into a Variant.
const QRVKSFDispatchNames kFolderContentsNames = {
    {"Add", DISPID_QRVKSFCONTENTS_ADD},
    {"Remove", DISPID_QRVKSFCONTENTS_REMOVE},
    {"Count", DISPID_QRVKSFCONTENTS_COUNT},
    {"Item", DISPID_QRVKSFCONTENTS_ITEM},
    {"_NewEnum", DISPID_QRVKSFCONTENTS_NEWENUM},
    {"OwnerFolder", DISPID_QRVKSFCONTENTS_OWNERFOLDER},
    {"SetNotifySignal", DISPID_QRVKSFCONTENTS_SETNOTIFYSIGNAL},
    {"NumberOfObject", DISPID_QRVKSFCONTENTS_NUMBEROFOBJECT},
    {"SignalObject", DISPID_QRVKSFCONTENTS_SIGNALOBJECT},
    {"Action", DISPID_QRVKSFCONTENTS_ACTION},
    {"Status", DISPID_QRVKSFCONTENTS_STATUS},
    {"Create", DISPID_QRVKSFCONTENTS_CREATE},
};

} // namespace

DISPID QRVKSFFolderContents::GetIDOfName(std::string_view name)
{
    return MfQRVKSFFindName(kFolderContentsNames, name);
}

Variant QRVKSFFolderContents::Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args)
{
    // The whole switch runs inside the guard, so the argument checks and conversions are covered
    // as well as the method calls.
    return MfDispatchGuard([&]() -> Variant {
        switch (id) {
        case DISPID_QRVKSFCONTENTS_ADD:
            MfQRVKSFExpectArgs(args, 1);
            Add(MfQRVKSFArgDispatch(args, 0));
            return Variant();
        case DISPID_QRVKSFCONTENTS_REMOVE:
            MfQRVKSFExpectArgs(args, 1);
            Remove(args[0]);
            return Variant();
        case DISPID_QRVKSFCONTENTS_COUNT:
        case DISPID_QRVKSFCONTENTS_NUMBEROFOBJECT: {
            MfQRVKSFExpectArgs(args, 0);
            int32_t value = 0;
            const HRESULT got =
                id == DISPID_QRVKSFCONTENTS_COUNT ? get_Count(&value) : get_NumberOfObject(&value);
            // Any result but S_OK, S_FALSE included, becomes an empty Variant, which keeps a
            // failed read distinct from a count of 0.
            return got == S_OK ? Variant::FromI4(value) : Variant();
        }
        case DISPID_QRVKSFCONTENTS_ITEM: {
            MfQRVKSFExpectArgs(args, 1);
            // Starts as null so that a get_Item which leaves it untouched passes null, not a stray
            // address, to the result helper. The other object getters below do the same.
            IDispatch* item = nullptr;
            get_Item(MfQRVKSFArgLong(args, 0), &item);
            return MfQRVKSFDispatchResult(item);
        }
        case DISPID_QRVKSFCONTENTS_NEWENUM: {
            MfQRVKSFExpectArgs(args, 0);
            IUnknown* enumerator = nullptr;
            get__NewEnum(&enumerator);
            return MfQRVKSFUnknownResult(enumerator);
        }
        case DISPID_QRVKSFCONTENTS_OWNERFOLDER: {
            // The put form takes one argument and the get form none, so the flag has to be looked
            // at before the count is checked.
            if (flags & DISPATCH_PROPERTYPUT) {
                MfQRVKSFExpectArgs(args, 1);
                put_OwnerFolder(MfQRVKSFArgDispatch(args, 0));
                return Variant();
            }
            MfQRVKSFExpectArgs(args, 0);
            IDispatch* owner = nullptr;
            get_OwnerFolder(&owner);
            return MfQRVKSFDispatchResult(owner);
        }
        case DISPID_QRVKSFCONTENTS_SETNOTIFYSIGNAL:
            MfQRVKSFExpectArgs(args, 1);
            SetNotifySignal(MfQRVKSFArgLong(args, 0));
            return Variant();
        case DISPID_QRVKSFCONTENTS_SIGNALOBJECT: {
            MfQRVKSFExpectArgs(args, 0);
            IDispatch* signal = nullptr;
            get_SignalObject(&signal); // without a reference for the caller; the variant takes one
            // The other object getters go through the result helpers; this pointer comes on
            // different ownership terms, so it must not be switched to them.
            return Variant::FromDispatch(signal);
        }
        case DISPID_QRVKSFCONTENTS_ACTION:
            MfQRVKSFExpectArgs(args, 3);
            Action(MfQRVKSFArgLong(args, 0), MfQRVKSFArgLong(args, 1), args[2]);
            return Variant();
        case DISPID_QRVKSFCONTENTS_STATUS: {
            MfQRVKSFExpectArgs(args, 1);
            int32_t status = 0;
            get_Status(MfQRVKSFArgLong(args, 0), &status);
            return Variant::FromI4(status);
        }
        case DISPID_QRVKSFCONTENTS_CREATE:
            MfQRVKSFExpectArgs(args, 2);
            Create(MfQRVKSFArgDispatch(args, 0), static_cast<OLE_HANDLE>(MfQRVKSFArgLong(args, 1)));
            return Variant();
        default:
            // No return follows, so this call must not come back: the lambda would otherwise end
            // without a Variant.
            MfQRVKSFNoMember();
        }
    });
}

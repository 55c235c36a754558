// The folder object's members by name and dispatch id.
#include "QRVKOXFV/QRVKSFDispatch.h"
#include "QRVKOXFV/QRVKSFFolder.h"

#include "platform/com/DispatchGuard.h"

namespace {

// Late-bound access to a folder object, built from a name table and one switch over dispatch ids.
// A caller looks up the id by name and passes it to Invoke with flags and arguments; the flags
// tell a property write from a read where a member has both. Arguments are converted to the typed
// method's parameters, and results come back as a Variant or, for a drop, also through the
// argument vector. A new member has to be added to both the table and the switch.
const QRVKSFDispatchNames kFolderNames = {
    {"Name", DISPID_QRVKSFFOLDER_NAME},
    {"Path", DISPID_QRVKSFFOLDER_PATH},
    {"Attributes", DISPID_QRVKSFFOLDER_ATTRIBUTES},
    {"Contents", DISPID_QRVKSFFOLDER_CONTENTS},
    {"ShellItem", DISPID_QRVKSFFOLDER_SHELLITEM},
    {"GetItemID", DISPID_QRVKSFFOLDER_GETITEMID},
    {"Bind", DISPID_QRVKSFFOLDER_BIND},
    {"nImage", DISPID_QRVKSFFOLDER_NIMAGE},
    {"nSelectedImage", DISPID_QRVKSFFOLDER_NSELECTEDIMAGE},
    {"Compare", DISPID_QRVKSFFOLDER_COMPARE},
    {"Validity", DISPID_QRVKSFFOLDER_VALIDITY},
    {"Signal", DISPID_QRVKSFFOLDER_SIGNAL},
    {"NumberOfObject", DISPID_QRVKSFFOLDER_NUMBEROFOBJECT},
    {"Create", DISPID_QRVKSFFOLDER_CREATE},
    {"Junction", DISPID_QRVKSFFOLDER_JUNCTION},
    {"DoDrop", DISPID_QRVKSFFOLDER_DODROP},
    {"BindByPath", DISPID_QRVKSFFOLDER_BINDBYPATH},
};

} // namespace

DISPID QRVKSFFolder::GetIDOfName(std::string_view name)
{
    return MfQRVKSFFindName(kFolderNames, name);
}

Variant QRVKSFFolder::Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args)
{
    return MfDispatchGuard([&]() -> Variant {
        // Only Name, nImage, nSelectedImage, Signal and Junction look at this; the other cases run
        // the same way whatever the flags say.
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        switch (id) {
        case DISPID_QRVKSFFOLDER_NAME: {
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                put_Name(MfQRVKSFArgText(args, 0));
                return Variant();
            }
            MfQRVKSFExpectArgs(args, 0);
            CString name;
            // The test is for S_OK itself, so S_FALSE also gives an empty Variant. A folder whose
            // name is an empty string still returns a string, and the two stay distinct.
            return get_Name(&name) == S_OK ? Variant::FromBstr(name) : Variant();
        }
        case DISPID_QRVKSFFOLDER_PATH: {
            MfQRVKSFExpectArgs(args, 1);
            CString path;
            return get_Path(MfQRVKSFArgLong(args, 0), &path) == S_OK ? Variant::FromBstr(path) : Variant();
        }
        case DISPID_QRVKSFFOLDER_ATTRIBUTES: {
            MfQRVKSFExpectArgs(args, 1);
            int32_t value = 0;
            return get_Attributes(MfQRVKSFArgLong(args, 0), &value) == S_OK ? Variant::FromI4(value)
                                                                            : Variant();
        }
        case DISPID_QRVKSFFOLDER_CONTENTS: {
            MfQRVKSFExpectArgs(args, 1);
            // Null until get_Contents sets it, so the result helper never sees an uninitialised
            // pointer. The shell item and junction cases follow the same pattern.
            IDispatch* contents = nullptr;
            get_Contents(MfQRVKSFArgLong(args, 0), &contents);
            return MfQRVKSFDispatchResult(contents);
        }
        case DISPID_QRVKSFFOLDER_SHELLITEM: {
            MfQRVKSFExpectArgs(args, 0);
            IUnknown* shell = nullptr;
            get_ShellItem(&shell);
            return MfQRVKSFUnknownResult(shell);
        }
        case DISPID_QRVKSFFOLDER_GETITEMID:
            MfQRVKSFExpectArgs(args, 2);
            // The first argument goes in by address, not as a converted copy, so the method works
            // on the element of the caller's vector itself.
            GetItemID(&args[0], MfQRVKSFArgLong(args, 1));
            return Variant();
        case DISPID_QRVKSFFOLDER_BIND:
            MfQRVKSFExpectArgs(args, 3);
            // The item id stays a Variant and is passed by address, while the parent object and
            // the window handle are converted first. The handle travels as a 32-bit integer and is
            // cast back here.
            Bind(MfQRVKSFArgDispatch(args, 0), &args[1], static_cast<OLE_HANDLE>(MfQRVKSFArgLong(args, 2)));
            return Variant();
        case DISPID_QRVKSFFOLDER_NIMAGE:
        case DISPID_QRVKSFFOLDER_NSELECTEDIMAGE: {
            // Both icon properties share one path for reading and writing; this flag alone decides
            // which of the two methods runs.
            const bool selected = id == DISPID_QRVKSFFOLDER_NSELECTEDIMAGE;
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                const int32_t value = MfQRVKSFArgLong(args, 0);
                selected ? put_nSelectedImage(value) : put_nImage(value);
                return Variant();
            }
            MfQRVKSFExpectArgs(args, 0);
            int32_t value = 0;
            const HRESULT got = selected ? get_nSelectedImage(&value) : get_nImage(&value);
            return got == S_OK ? Variant::FromI4(value) : Variant();
        }
        case DISPID_QRVKSFFOLDER_COMPARE: {
            MfQRVKSFExpectArgs(args, 2);
            int32_t order = 0;
            // The order travels through an out parameter, so a failed comparison can return an
            // empty Variant instead of a 0 that would read as a real result.
            return get_Compare(MfQRVKSFArgDispatch(args, 0), MfQRVKSFArgDispatch(args, 1), &order) == S_OK
                       ? Variant::FromI4(order)
                       : Variant();
        }
        case DISPID_QRVKSFFOLDER_VALIDITY:
        case DISPID_QRVKSFFOLDER_NUMBEROFOBJECT: {
            MfQRVKSFExpectArgs(args, 0);
            int32_t value = 0;
            const HRESULT got =
                id == DISPID_QRVKSFFOLDER_VALIDITY ? get_Validity(&value) : get_NumberOfObject(&value);
            return got == S_OK ? Variant::FromI4(value) : Variant();
        }
        case DISPID_QRVKSFFOLDER_SIGNAL: {
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                put_Signal(MfQRVKSFArgLong(args, 0));
                return Variant();
            }
            MfQRVKSFExpectArgs(args, 0);
            int32_t value = 0;
            return get_Signal(&value) == S_OK ? Variant::FromI4(value) : Variant();
        }
        case DISPID_QRVKSFFOLDER_CREATE:
            MfQRVKSFExpectArgs(args, 5);
            // All five conversions are finished before Create is entered, so it never starts with
            // only part of its arguments converted.
            Create(MfQRVKSFArgText(args, 0), MfQRVKSFArgLong(args, 1), MfQRVKSFArgLong(args, 2),
                   MfQRVKSFArgLong(args, 3), static_cast<OLE_HANDLE>(MfQRVKSFArgLong(args, 4)));
            return Variant();
        case DISPID_QRVKSFFOLDER_JUNCTION: {
            if (put) {
                // A write carries the junction number first and the object second; a read carries
                // the number alone. Hence the two different counts.
                MfQRVKSFExpectArgs(args, 2);
                put_Junction(MfQRVKSFArgLong(args, 0), MfQRVKSFArgDispatch(args, 1));
                return Variant();
            }
            MfQRVKSFExpectArgs(args, 1);
            IDispatch* link = nullptr;
            get_Junction(MfQRVKSFArgLong(args, 0), &link);
            return MfQRVKSFDispatchResult(link);
        }
        case DISPID_QRVKSFFOLDER_DODROP: {
            MfQRVKSFExpectArgs(args, 5);
            // The fifth argument is both input and output: its value seeds the local, DoDrop may
            // change it through the pointer, and the result replaces the caller's element. If 3
            // goes in and DoDrop writes 1, args[4] ends as the integer 1; if DoDrop leaves it
            // alone, 3 is written back.
            int32_t effect = MfQRVKSFArgLong(args, 4);
            DoDrop(MfQRVKSFArgUnknown(args, 0), MfQRVKSFArgLong(args, 1), MfQRVKSFArgLong(args, 2),
                   MfQRVKSFArgLong(args, 3), &effect);
            args[4] = Variant::FromI4(effect);
            return Variant();
        }
        case DISPID_QRVKSFFOLDER_BINDBYPATH:
            MfQRVKSFExpectArgs(args, 2);
            BindByPath(MfQRVKSFArgText(args, 0), static_cast<OLE_HANDLE>(MfQRVKSFArgLong(args, 1)));
            return Variant();
        default:
            // This must not return, since the lambda has no Variant to give after it.
            MfQRVKSFNoMember();
        }
    });
}

// The report list's members by name and dispatch id, for hosts that forward by id; by-reference
// outputs are written back into the arguments, the record array arrives as a VT_BYREF pointer.
#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"

#include "controls/QRVKOXLV/CQRVKOXLVListView.h"
#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/mfc/CException.h"
#include "platform/win/WindowHandles.h"

// Each entry pairs a name and id with a lambda that converts the arguments in order and calls the
// member; members without a result return an empty Variant. The number after the id is the
// argument count, and the lambdas index up to a[count - 1] without a check of their own, so
// AddItemAfter's 6 and its a[5] must change together.
void CQRVKOXLVImageList::registerMembers()
{
    using V = std::vector<Variant>;
    using C = CQRVKOXLVImageList;
    QRVKOXDispatchTable& d = m_dispatch;

    d.mfAddLongProperty("SelectedCount", DISPID_QRVKOXLV_SelectedCount, this, &C::GetSelectedCount);
    d.mfAdd("AddItem", DISPID_QRVKOXLV_AddItem, 2, [this](V& a) {
        AddItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("DoLabelEdit", DISPID_QRVKOXLV_DoLabelEdit, 2, [this](V& a) {
        DoLabelEdit(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("DeleteAllItems", DISPID_QRVKOXLV_DeleteAllItems, 0, [this](V&) {
        DeleteAllItems();
        return Variant();
    });
    d.mfAdd("DeleteItem", DISPID_QRVKOXLV_DeleteItem, 2, [this](V& a) {
        DeleteItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("HitTest", DISPID_QRVKOXLV_HitTest, 4, [this](V& a) {
        int32_t id1 = 0;
        double id2 = 0;
        const VARIANT_BOOL hit = HitTest(MfArgI4(a[0]), MfArgI4(a[1]), id1, id2);
        // On a miss the two output arguments keep what the caller passed; only the returned bool
        // tells the cases apart.
        if (hit != VARIANT_FALSE) {
            a[2] = Variant::FromI4(id1);
            a[3] = Variant::FromR8(id2);
        }
        return MfVariantOfBool(hit);
    });
    d.mfAdd("EnsureVisible", DISPID_QRVKOXLV_EnsureVisible, 2, [this](V& a) {
        EnsureVisible(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("SelectAll", DISPID_QRVKOXLV_SelectAll, 1,
            [this](V& a) { return MfVariantOfBool(SelectAll(MfArgVariantBool(a[0]))); });
    d.mfAdd("SelectItem", DISPID_QRVKOXLV_SelectItem, 3,
            [this](V& a) { return MfVariantOfBool(SelectItem(MfArgI4(a[0]), MfArgR8(a[1]), MfArgVariantBool(a[2]))); });
    d.mfAdd("GetSelectedsList", DISPID_QRVKOXLV_GetSelectedsList, 1, [this](V& a) {
        // The cast checks no type, so the reference passed must point to an MCArrayTOBJECT.
        GetSelectedsList(static_cast<MCArrayTOBJECT*>(MfArgRef(a[0])));
        return Variant();
    });
    d.mfAdd("ReplaceItem", DISPID_QRVKOXLV_ReplaceItem, 4, [this](V& a) {
        ReplaceItem(MfArgI4(a[0]), MfArgR8(a[1]), MfArgI4(a[2]), MfArgR8(a[3]));
        return Variant();
    });
    d.mfAdd("AddItemAfter", DISPID_QRVKOXLV_AddItemAfter, 6, [this](V& a) {
        AddItemAfter(MfArgI4(a[0]), MfArgR8(a[1]), MfArgI4(a[2]), MfArgI4(a[3]), MfArgI4(a[4]),
                     MfArgR8(a[5]));
        return Variant();
    });
    // A property with two arguments, the row's id1 and id2, and no setter.
    d.mfAddProperty("IsSelected", DISPID_QRVKOXLV_IsSelected, 2,
                    [this](V& a) { return MfVariantOfBool(GetIsSelected(MfArgI4(a[0]), MfArgR8(a[1]))); });
    d.mfAdd("Refresh", DISPID_REFRESH, 0, [this](V&) {
        Refresh();
        return Variant();
    });
    // The negative ids from here on are the stock ids of OLE controls, which a host may use
    // without asking by name, so they must stay as they are.
    d.mfAddShortProperty("Appearance", -520, this, &C::GetAppearance, &C::SetAppearance);
    d.mfAddProperty(
        "Font", -512, 0, [this](V&) { return Variant::FromBstr(CString::FromQString(font().toString())); },
        [this](V&, const Variant& value) {
            // The text must be in the form QFont::toString gives, as the getter returns it. It is
            // parsed into a local font first, so a bad text throws before the control's font
            // changes.
            QFont chosen;
            if (!chosen.fromString(MfArgText(value).ToQString())) {
                throw CInvalidArgException("not a font description");
            }
            SetFont(chosen);
        });
    d.mfAddProperty("hWnd", -515, 0, [this](V&) {
        // The handle is that of the inner list, not of the control around it, cut to the 32 bits
        // of an I4.
        return Variant::FromI4(static_cast<int32_t>(MfGetWindowHandle(mfGetList())));
    });
    d.mfAddShortProperty("BorderStyle", -504, this, &C::GetBorderStyle, &C::SetBorderStyle);
}

// The thumbnail view's members by name and dispatch id, for hosts that forward by id. Pointers to
// host objects (drawing contexts, record arrays) arrive as VT_BYREF arguments; by-reference outputs
// are written back into the arguments.
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"

#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/mfc/CException.h"
#include "platform/win/WindowHandles.h"

// Fills the dispatch table through which a host reaches the control by name or number. An entry
// joins a name and an id to a getter, with or without a setter, or to a lambda that unpacks
// Variant arguments, calls the C++ method and packs its result. GetIDOfName looks a name up in
// this table and Invoke runs the entry found under an id, so a member must be registered before
// either can serve it. By-reference results travel back through the same argument vector that
// brought the inputs.
void CQRVKOXIVImageView::registerMembers()
{
    using V = std::vector<Variant>;
    using C = CQRVKOXIVImageView;
    // The entries registered below keep this pointer, so they may be run only while the control is
    // alive.
    QRVKOXDispatchTable& d = m_dispatch;

    // The typed helpers take the getter and setter as member pointers and need no lambda. The
    // property's C++ type has to suit the helper: COLORREF here, int16_t for the short ones,
    // VARIANT_BOOL for the bool ones and int32_t for the long ones.
    d.mfAddColorProperty("SelectedNameColor", DISPID_QRVKOXIV_SelectedNameColor, this,
                         &C::GetSelectedNameColor, &C::SetSelectedNameColor);
    d.mfAddColorProperty("SelectedFrameColor", DISPID_QRVKOXIV_SelectedFrameColor, this,
                         &C::GetSelectedFrameColor, &C::SetSelectedFrameColor);
    d.mfAddShortProperty("FrameSize", DISPID_QRVKOXIV_FrameSize, this, &C::GetFrameSize, &C::SetFrameSize);
    d.mfAddShortProperty("NameMgn", DISPID_QRVKOXIV_NameMgn, this, &C::GetNameMgn, &C::SetNameMgn);
    d.mfAddShortProperty("ThumbnailFrameType", DISPID_QRVKOXIV_ThumbnailFrameType, this,
                         &C::GetThumbnailFrameType, &C::SetThumbnailFrameType);
    d.mfAddShortProperty("NameFrameType", DISPID_QRVKOXIV_NameFrameType, this, &C::GetNameFrameType,
                         &C::SetNameFrameType);
    d.mfAddShortProperty("ThumbnailSize", DISPID_QRVKOXIV_ThumbnailSize, this, &C::GetThumbnailSize,
                         &C::SetThumbnailSize);
    d.mfAddBoolProperty("ViewName", DISPID_QRVKOXIV_ViewName, this, &C::GetViewName, &C::SetViewName);
    d.mfAddShortProperty("FrameType", DISPID_QRVKOXIV_FrameType, this, &C::GetFrameType, &C::SetFrameType);
    d.mfAddBoolProperty("AjustWindowSize", DISPID_QRVKOXIV_AjustWindowSize, this, &C::GetAjustWindowSize,
                        &C::SetAjustWindowSize);
    d.mfAddBoolProperty("Editable", DISPID_QRVKOXIV_Editable, this, &C::GetEditable, &C::SetEditable);
    d.mfAddBoolProperty("AjustItemScroll", DISPID_QRVKOXIV_AjustItemScroll, this, &C::GetAjustItemScroll,
                        &C::SetAjustItemScroll);
    d.mfAddBoolProperty("EveryVScroll", DISPID_QRVKOXIV_EveryVScroll, this, &C::GetEveryVScroll,
                        &C::SetEveryVScroll);
    d.mfAddBoolProperty("ShowIcon", DISPID_QRVKOXIV_ShowIcon, this, &C::GetShowIcon, &C::SetShowIcon);
    d.mfAddBoolProperty("ShowImageSel", DISPID_QRVKOXIV_ShowImageSel, this, &C::GetShowImageSel,
                        &C::SetShowImageSel);
    d.mfAddShortProperty("ImageCountTextFrameType", DISPID_QRVKOXIV_ImageCountTextFrameType, this,
                         &C::GetImageCountTextFrameType, &C::SetImageCountTextFrameType);
    d.mfAddColorProperty("ImageCountTextForeColor", DISPID_QRVKOXIV_ImageCountTextForeColor, this,
                         &C::GetImageCountTextForeColor, &C::SetImageCountTextForeColor);
    d.mfAddColorProperty("ImageCountTextBackColor", DISPID_QRVKOXIV_ImageCountTextBackColor, this,
                         &C::GetImageCountTextBackColor, &C::SetImageCountTextBackColor);
    d.mfAddBoolProperty("EveryShowImageCount", DISPID_QRVKOXIV_EveryShowImageCount, this,
                        &C::GetEveryShowImageCount, &C::SetEveryShowImageCount);
    d.mfAddLongProperty("ImageCountArrowRepeatStart", DISPID_QRVKOXIV_ImageCountArrowRepeatStart, this,
                        &C::GetImageCountArrowRepeatStart, &C::SetImageCountArrowRepeatStart);
    d.mfAddLongProperty("ImageCountArrowRepeatInterval", DISPID_QRVKOXIV_ImageCountArrowRepeatInterval, this,
                        &C::GetImageCountArrowRepeatInterval, &C::SetImageCountArrowRepeatInterval);
    // Registered with a getter alone, because the count follows from the selection and the
    // interface has no setter for it.
    d.mfAddLongProperty("SelectedCount", DISPID_QRVKOXIV_SelectedCount, this, &C::GetSelectedCount);
    // A property with arguments: the 2 is the number of index values, and the item's id pair
    // arrives as a[0] and a[1]. It has no setter; a host changes the selection through SelectItem
    // or SelectAll.
    d.mfAddProperty("IsSelected", DISPID_QRVKOXIV_IsSelected, 2,
                    [this](V& a) { return MfVariantOfBool(GetIsSelected(MfArgI4(a[0]), MfArgR8(a[1]))); });
    // The negative ids in this group are the standard OLE ids of the stock properties. Hosts may
    // use them by number without asking for the name first, so they must not be renumbered.
    d.mfAddColorProperty("BackColor", -501, this, &C::GetBackColor, &C::SetBackColor);
    d.mfAddColorProperty("ForeColor", -513, this, &C::GetForeColor, &C::SetForeColor);
    // The font crosses the dispatch boundary as text, in the form that QFont::toString writes and
    // QFont::fromString reads back, so a value read from this property can be stored and set again
    // later.
    d.mfAddProperty(
        "Font", -512, 0, [this](V&) { return Variant::FromBstr(CString::FromQString(font().toString())); },
        [this](V&, const Variant& value) {
            QFont chosen;
            // The text is parsed into a local font first. A description that cannot be read throws
            // before SetFont is called, so the control keeps the font it had.
            if (!chosen.fromString(MfArgText(value).ToQString())) {
                throw CInvalidArgException("not a font description");
            }
            SetFont(chosen);
        });
    d.mfAddProperty("hWnd", -515, 0,
                    [this](V&) { return Variant::FromI4(static_cast<int32_t>(MfGetWindowHandle(this))); });
    d.mfAddShortProperty("BorderStyle", -504, this, &C::GetBorderStyle, &C::SetBorderStyle);
    d.mfAddShortProperty("Appearance", -520, this, &C::GetAppearance, &C::SetAppearance);

    d.mfAdd("SelectAll", DISPID_QRVKOXIV_SelectAll, 1,
            [this](V& a) { return MfVariantOfBool(SelectAll(MfArgVariantBool(a[0]))); });
    // Methods without a result still have to return something to the table, so they return an
    // empty Variant after the call.
    d.mfAdd("AddItem", DISPID_QRVKOXIV_AddItem, 4, [this](V& a) {
        AddItem(MfArgI4(a[0]), MfArgR8(a[1]), MfArgI4(a[2]), MfArgI4(a[3]));
        return Variant();
    });
    d.mfAdd("SetItemPropertys", DISPID_QRVKOXIV_SetItemPropertys, 4, [this](V& a) {
        return MfVariantOfBool(SetItemPropertys(MfArgI4(a[0]), MfArgR8(a[1]), MfArgI4(a[2]), MfArgI4(a[3])));
    });
    d.mfAdd("SelectItem", DISPID_QRVKOXIV_SelectItem, 3,
            [this](V& a) { return MfVariantOfBool(SelectItem(MfArgI4(a[0]), MfArgR8(a[1]), MfArgVariantBool(a[2]))); });
    // The first two arguments are inputs and the last two are outputs. The locals receive the
    // outputs, since the method wants int32_t references and the arguments are Variants.
    d.mfAdd("GetItemPropertys", DISPID_QRVKOXIV_GetItemPropertys, 4, [this](V& a) {
        int32_t count = 0;
        int32_t shown = 0;
        const VARIANT_BOOL found = GetItemPropertys(MfArgI4(a[0]), MfArgR8(a[1]), count, shown);
        // The outputs are written back only for an item that was found. For an unknown id pair the
        // caller's a[2] and a[3] keep what they held, and the returned false is the sign not to
        // use them.
        if (found != VARIANT_FALSE) {
            a[2] = Variant::FromI4(count);
            a[3] = Variant::FromI4(shown);
        }
        return MfVariantOfBool(found);
    });
    d.mfAdd("DoLabelEdit", DISPID_QRVKOXIV_DoLabelEdit, 2, [this](V& a) {
        DoLabelEdit(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    // Refresh goes by the standard OLE refresh id and not by one of the control's own.
    d.mfAdd("Refresh", DISPID_REFRESH, 0, [this](V&) {
        Refresh();
        return Variant();
    });
    d.mfAdd("RefreshItem", DISPID_QRVKOXIV_RefreshItem, 2, [this](V& a) {
        RefreshItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    // The drawing context comes as an untyped pointer, and static_cast cannot check what it points
    // to. The host must pass the address of a CDC; the same holds for the two print methods that
    // follow.
    d.mfAdd("DoPrint", DISPID_QRVKOXIV_DoPrint, 2, [this](V& a) {
        DoPrint(static_cast<CDC*>(MfArgRef(a[0])), MfArgI4(a[1]));
        return Variant();
    });
    d.mfAdd("DoPreparePrintDC", DISPID_QRVKOXIV_DoPreparePrintDC, 2, [this](V& a) {
        DoPreparePrintDC(static_cast<CDC*>(MfArgRef(a[0])), MfArgI4(a[1]));
        return Variant();
    });
    d.mfAdd("GetPrintPage", DISPID_QRVKOXIV_GetPrintPage, 1,
            [this](V& a) { return Variant::FromI4(GetPrintPage(static_cast<CDC*>(MfArgRef(a[0])))); });
    d.mfAdd("DeleteAllItems", DISPID_QRVKOXIV_DeleteAllItems, 0, [this](V&) {
        DeleteAllItems();
        return Variant();
    });
    d.mfAdd("DeleteItem", DISPID_QRVKOXIV_DeleteItem, 2, [this](V& a) {
        DeleteItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    // The point goes in through a[0] and a[1]; the id pair of the item hit comes out in a[2] as an
    // integer and in a[3] as a double. On a miss both outputs are left untouched.
    d.mfAdd("HitTest", DISPID_QRVKOXIV_HitTest, 4, [this](V& a) {
        int32_t id1 = 0;
        double id2 = 0;
        const VARIANT_BOOL hit = HitTest(MfArgI4(a[0]), MfArgI4(a[1]), id1, id2);
        if (hit != VARIANT_FALSE) {
            a[2] = Variant::FromI4(id1);
            a[3] = Variant::FromR8(id2);
        }
        return MfVariantOfBool(hit);
    });
    d.mfAdd("EnsureVisible", DISPID_QRVKOXIV_EnsureVisible, 2, [this](V& a) {
        EnsureVisible(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    // The pair of the item to be replaced comes first, then the new pair, then the page count and
    // the shown page. The two pairs have the same types, so swapping them would raise no type
    // error.
    d.mfAdd("ReplaceItem", DISPID_QRVKOXIV_ReplaceItem, 6, [this](V& a) {
        ReplaceItem(MfArgI4(a[0]), MfArgR8(a[1]), MfArgI4(a[2]), MfArgR8(a[3]), MfArgI4(a[4]), MfArgI4(a[5]));
        return Variant();
    });
    // Here the new item comes first, with its counts, and the pair of the existing item follows in
    // a[4] and a[5]. This order differs from that of ReplaceItem, where both pairs lead.
    d.mfAdd("AddItemAfter", DISPID_QRVKOXIV_AddItemAfter, 6, [this](V& a) {
        AddItemAfter(MfArgI4(a[0]), MfArgR8(a[1]), MfArgI4(a[2]), MfArgI4(a[3]), MfArgI4(a[4]),
                     MfArgR8(a[5]));
        return Variant();
    });
    // The host supplies the array by pointer and reads the selection from it after the call;
    // nothing comes back as the return value.
    d.mfAdd("GetSelectedsList", DISPID_QRVKOXIV_GetSelectedsList, 1, [this](V& a) {
        GetSelectedsList(static_cast<MCArrayTOBJECT*>(MfArgRef(a[0])));
        return Variant();
    });
}

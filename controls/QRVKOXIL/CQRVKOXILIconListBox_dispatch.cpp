// The icon list's members by name and dispatch id, for hosts that forward by id; by-reference
// outputs are written back into the arguments.
#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"

#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/mfc/CException.h"
#include "platform/win/WindowHandles.h"

// Fills m_dispatch, which GetIDOfName and Invoke consult; the constructor calls it once. The
// entries hold this and call the same public methods as C++ callers, so a property set by id also
// marks the control modified and repaints it. The lambdas index their arguments unchecked, so the
// count given with an entry must cover the highest index it reads.
void CQRVKOXILIconListBox::registerMembers()
{
    using V = std::vector<Variant>;
    using C = CQRVKOXILIconListBox;
    QRVKOXDispatchTable& d = m_dispatch;

    d.mfAddColorProperty("SelectedFrameColor", DISPID_QRVKOXIL_SelectedFrameColor, this,
                         &C::GetSelectedFrameColor, &C::SetSelectedFrameColor);
    d.mfAddColorProperty("SelectedNameColor", DISPID_QRVKOXIL_SelectedNameColor, this,
                         &C::GetSelectedNameColor, &C::SetSelectedNameColor);
    d.mfAddColorProperty("NameBkColor", DISPID_QRVKOXIL_NameBkColor, this, &C::GetNameBkColor,
                         &C::SetNameBkColor);
    d.mfAddShortProperty("FrameType", DISPID_QRVKOXIL_FrameType, this, &C::GetFrameType, &C::SetFrameType);
    d.mfAddShortProperty("NameFrameType", DISPID_QRVKOXIL_NameFrameType, this, &C::GetNameFrameType,
                         &C::SetNameFrameType);
    d.mfAddShortProperty("FrameSize", DISPID_QRVKOXIL_FrameSize, this, &C::GetFrameSize, &C::SetFrameSize);
    d.mfAddShortProperty("NameMgn", DISPID_QRVKOXIL_NameMgn, this, &C::GetNameMgn, &C::SetNameMgn);
    d.mfAddShortProperty("IconMgn", DISPID_QRVKOXIL_IconMgn, this, &C::GetIconMgn, &C::SetIconMgn);
    d.mfAddBoolProperty("EveryVScroll", DISPID_QRVKOXIL_EveryVScroll, this, &C::GetEveryVScroll,
                        &C::SetEveryVScroll);
    d.mfAddBoolProperty("Editable", DISPID_QRVKOXIL_Editable, this, &C::GetEditable, &C::SetEditable);
    // No setter is given, so the count can be read but not set; it follows from the selection.
    d.mfAddLongProperty("SelectedCount", DISPID_QRVKOXIL_SelectedCount, this, &C::GetSelectedCount);
    // A property with two arguments, the item's ids: the first is converted to a 32-bit integer,
    // the second to a double. It has no setter either; the selection is changed through SelectItem
    // and SelectAll.
    d.mfAddProperty("IsSelected", DISPID_QRVKOXIL_IsSelected, 2,
                    [this](V& a) { return MfVariantOfBool(GetIsSelected(MfArgI4(a[0]), MfArgR8(a[1]))); });
    // The negative ids from here on are COM's standard ids for stock properties, which hosts know
    // by number, so they must not be renumbered.
    d.mfAddShortProperty("Appearance", -520, this, &C::GetAppearance, &C::SetAppearance);
    d.mfAddColorProperty("BackColor", -501, this, &C::GetBackColor, &C::SetBackColor);
    d.mfAddBoolProperty("Enabled", -514, this, &C::GetEnabled, &C::SetEnabled);
    d.mfAddShortProperty("BorderStyle", -504, this, &C::GetBorderStyle, &C::SetBorderStyle);
    // The font travels as the text made by QFont::toString, so a host can store what it read and
    // hand it back unchanged.
    d.mfAddProperty(
        "Font", -512, 0, [this](V&) { return Variant::FromBstr(CString::FromQString(font().toString())); },
        [this](V&, const Variant& value) {
            QFont chosen;
            // Parsed into a separate font first: text that cannot be read throws before SetFont,
            // and the control keeps the font it had.
            if (!chosen.fromString(MfArgText(value).ToQString())) {
                throw CInvalidArgException("not a font description");
            }
            SetFont(chosen);
        });
    d.mfAddColorProperty("ForeColor", -513, this, &C::GetForeColor, &C::SetForeColor);
    // Read-only, with the handle looked up at each read instead of being kept in the table.
    d.mfAddProperty("hWnd", -515, 0,
                    [this](V&) { return Variant::FromI4(static_cast<int32_t>(MfGetWindowHandle(this))); });

    // Methods without a result hand back an empty Variant, here and in the entries below.
    d.mfAdd("AddItem", DISPID_QRVKOXIL_AddItem, 2, [this](V& a) {
        AddItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("DeleteAllItems", DISPID_QRVKOXIL_DeleteAllItems, 0, [this](V&) {
        DeleteAllItems();
        return Variant();
    });
    d.mfAdd("DeleteItem", DISPID_QRVKOXIL_DeleteItem, 2, [this](V& a) {
        DeleteItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("DoLabelEdit", DISPID_QRVKOXIL_DoLabelEdit, 2, [this](V& a) {
        DoLabelEdit(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("HitTest", DISPID_QRVKOXIL_HitTest, 4, [this](V& a) {
        int32_t id1 = 0;
        double id2 = 0;
        const VARIANT_BOOL hit = HitTest(MfArgI4(a[0]), MfArgI4(a[1]), id1, id2);
        // The ids go back into the third and fourth arguments only on a hit, matching HitTest
        // itself: a hit on item (7, 1.5) sets a[2] to 7 and a[3] to 1.5, while a miss leaves both
        // as the caller passed them.
        if (hit != VARIANT_FALSE) {
            a[2] = Variant::FromI4(id1);
            a[3] = Variant::FromR8(id2);
        }
        return MfVariantOfBool(hit);
    });
    // Uses the standard refresh id instead of one of the control's own, so hosts that know only
    // the standard ids can call it.
    d.mfAdd("Refresh", DISPID_REFRESH, 0, [this](V&) {
        Refresh();
        return Variant();
    });
    d.mfAdd("RefreshItem", DISPID_QRVKOXIL_RefreshItem, 2, [this](V& a) {
        RefreshItem(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
    d.mfAdd("SelectAll", DISPID_QRVKOXIL_SelectAll, 1,
            [this](V& a) { return MfVariantOfBool(SelectAll(MfArgVariantBool(a[0]))); });
    // Reads a[0] to a[2], hence the count of 3; the last argument selects or deselects the item.
    d.mfAdd("SelectItem", DISPID_QRVKOXIL_SelectItem, 3,
            [this](V& a) { return MfVariantOfBool(SelectItem(MfArgI4(a[0]), MfArgR8(a[1]), MfArgVariantBool(a[2]))); });
    d.mfAdd("EnsureVisible", DISPID_QRVKOXIL_EnsureVisible, 2, [this](V& a) {
        EnsureVisible(MfArgI4(a[0]), MfArgR8(a[1]));
        return Variant();
    });
}

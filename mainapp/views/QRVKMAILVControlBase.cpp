/*
 * Wraps two image controls behind one set of typed properties and methods. Each wrapper packs its
 * arguments into Variants and goes through mfGet, mfPut or mfCall, which ask the derived class's
 * mfGetForward for the dispatch id and invoke the attached control. A member the control does not
 * offer, or a wrapper with no control attached, gives an empty optional, which the getters turn
 * into 0, FALSE or a default font and some methods into a simpler call. Create must succeed, or
 * mfAttach be given a control, before anything is forwarded. Exceptions from Invoke pass through
 * to the caller.
 */
#include "mainapp/views/QRVKMAILVControlBase.h"

#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/CException.h"

#include <QWidget>

namespace {

// Answers of the controls in the types they give them; another type is the control's fault.
int32_t longOf(const Variant& v)
{
    // Narrower integers widen without loss, while VT_UI4 keeps its 32 bits and may turn negative:
    // 0xFFFFFFFF becomes -1. An empty Variant is also a mismatch and throws, unlike the empty
    // optional handled by the next overload.
    switch (v.vt()) {
    case VT_I4:
        return v.lVal();
    case VT_UI4:
        return static_cast<int32_t>(v.ulVal());
    case VT_I2:
        return v.iVal();
    case VT_UI1:
        return v.bVal();
    case VT_UI2:
        return v.uiVal();
    case VT_BOOL:
        return v.boolVal();
    default:
        throw CComError(DISP_E_TYPEMISMATCH, "Type mismatch.");
    }
}

int32_t longOf(const std::optional<Variant>& v)
{
    // No answer at all counts as 0, so a caller cannot tell a member the control lacks from a real
    // 0. An answer of the wrong type still throws.
    return v ? longOf(*v) : 0;
}

int16_t shortOf(const std::optional<Variant>& v)
{
    // Keeps the low 16 bits: an answer of 65535 in VT_UI2 comes back as -1.
    return static_cast<int16_t>(longOf(v));
}

COLORREF colorOf(const std::optional<Variant>& v)
{
    // Undoes the signed step in longOf, so a colour with its top bit set, such as 0x80000005,
    // comes back with the same 32 bits.
    return static_cast<COLORREF>(longOf(v));
}

VARIANT_BOOL boolOf(const std::optional<Variant>& v)
{
    // Any nonzero number is true, and the result is one of the two VARIANT_BOOL values, so callers
    // may compare with VARIANT_TRUE, which is -1 and not 1.
    return longOf(v) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

double doubleOf(const Variant& v)
{
    // Takes a double as it is, since a detour through longOf would throw on VT_R8; integer answers
    // are accepted too and widened.
    return v.vt() == VT_R8 ? v.dblVal() : longOf(v);
}

Variant boolArg(VARIANT_BOOL value)
{
    // Compares with VARIANT_FALSE, not VARIANT_TRUE, so a caller passing the plain 1 of a Windows
    // TRUE also sends true.
    return Variant::FromBool(value != VARIANT_FALSE);
}

} // namespace

// ---- creation -------------------------------------------------------------------------------------

CString QRVKMAILVControlBase::GetClsid() const
{
    // The class Create instantiates unless the derived wrapper names its own, as both wrappers at
    // the end of this file do.
    return CString(CLSID_QRVKOXIV);
}

BOOL QRVKMAILVControlBase::Create(const char* windowName, DWORD style, const CRect& rect, QWidget* parent,
                                  UINT id)
{
    // Calling Create again replaces the control: the old widget is destroyed first, and is gone
    // even if the new one cannot be made.
    if (QWidget* old = mfGetWidget()) {
        delete old;
    }
    // Drops both pointers at once, so that a failed creation below leaves the wrapper detached and
    // not pointing at the deleted widget.
    mfAttach(nullptr);
    IComControl* control = nullptr;
    try {
        // Whatever the creation throws ends here as a 0 result, in the manner of an MFC Create;
        // callers must test it, because later calls on a detached wrapper are silently ignored.
        control = MfCreateControl<IComControl>(GetClsid(), parent);
    } catch (...) {
        return 0;
    }
    QWidget* widget = control->GetWidget();
    // The control id becomes the object name in decimal, so the widget can be found by it among
    // its parent's children.
    widget->setObjectName(QString::number(id));
    if (windowName) {
        widget->setWindowTitle(QString::fromUtf8(windowName));
    }
    // A CRect holds edges while QRect takes a size: left 10, top 20, right 110, bottom 70 gives
    // 100 by 50 at (10, 20).
    widget->setGeometry(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    // WS_VISIBLE is the one style bit used here; the others have no effect.
    widget->setVisible((style & WS_VISIBLE) != 0);
    // Attached last, when name, place and visibility are set, so the wrapper forwards nothing to a
    // half-prepared control.
    mfAttach(control);
    return 1;
}

void QRVKMAILVControlBase::mfAttach(IComControl* control)
{
    // Control and widget are stored as a pair and change together; null clears both. Nothing is
    // deleted here, so replacing a live control without destroying its widget is left to the
    // caller.
    m_pControl = control;
    m_pWidget = control ? control->GetWidget() : nullptr;
}

QWidget* QRVKMAILVControlBase::mfGetWidget() const
{
    return m_pWidget.data();
}

// ---- forwarding -----------------------------------------------------------------------------------

std::optional<Variant> QRVKMAILVControlBase::mfGet(Member member, std::vector<Variant> args)
{
    // Reads use getId and writes putId, which lets a table offer a property for reading alone. The
    // arguments are this function's own copy, so anything the control writes into them is lost;
    // mfCall with an lvalue is the way to get values back.
    const DISPID id = mfGetForward(member).getId;
    IComControl* control = mfGetControl();
    if (id == DISPID_UNKNOWN || !control) {
        return std::nullopt;
    }
    return control->Invoke(id, DISPATCH_PROPERTYGET, args);
}

bool QRVKMAILVControlBase::mfPut(Member member, Variant value)
{
    // False means the value was dropped, because the control has no such property to write or none
    // is attached. The setters below ignore that, so setting something a control lacks has no
    // effect and raises no error.
    const DISPID id = mfGetForward(member).putId;
    IComControl* control = mfGetControl();
    if (id == DISPID_UNKNOWN || !control) {
        return false;
    }
    std::vector<Variant> args{std::move(value)};
    control->Invoke(id, DISPATCH_PROPERTYPUT, args);
    return true;
}

std::optional<Variant> QRVKMAILVControlBase::mfCall(Member member, std::vector<Variant>& args)
{
    // The control works on the caller's own vector, so out-parameters are read from it after the
    // call, at the index where they were passed. An empty optional says that no call was made,
    // which is what the fallbacks below test; it does not say that the method answered false.
    const DISPID id = mfGetForward(member).getId;
    IComControl* control = mfGetControl();
    if (id == DISPID_UNKNOWN || !control) {
        return std::nullopt;
    }
    return control->Invoke(id, DISPATCH_METHOD, args);
}

std::optional<Variant> QRVKMAILVControlBase::mfCall(Member member, std::vector<Variant>&& args)
{
    // args has a name and is therefore an lvalue here, so this picks the overload above and does
    // not call itself. Braced lists such as {} bind to this one, and values written back vanish
    // with the temporary.
    return mfCall(member, args);
}

// ---- properties -----------------------------------------------------------------------------------

COLORREF QRVKMAILVControlBase::GetBackColor()
{
    // Through CQRVKOXLV, which has no id for this property, the answer is 0 and looks the same as
    // black.
    return colorOf(mfGet(kBackColor));
}
void QRVKMAILVControlBase::SetBackColor(COLORREF value)
{
    // Colours travel as unsigned 32-bit values, so their top bit is not taken for a sign on the
    // way to the control.
    mfPut(kBackColor, Variant::FromUI4(value));
}

QFont QRVKMAILVControlBase::GetFont()
{
    // A font crosses the interface as the text of QFont::toString. With no answer, or one that is
    // not a string, the result is a default-constructed QFont.
    const std::optional<Variant> text = mfGet(kFont);
    QFont font;
    if (text && text->vt() == VT_BSTR) {
        font.fromString(text->bstrVal().ToQString());
    }
    return font;
}

void QRVKMAILVControlBase::SetFont(const QFont& value)
{
    // Must stay in the format GetFont parses. Through CQRVKOXLV the write is dropped, as its table
    // gives the font no putId.
    mfPut(kFont, Variant::FromBstr(CString::FromQString(value.toString())));
}

COLORREF QRVKMAILVControlBase::GetForeColor()
{
    return colorOf(mfGet(kForeColor));
}
void QRVKMAILVControlBase::SetForeColor(COLORREF value)
{
    mfPut(kForeColor, Variant::FromUI4(value));
}
int32_t QRVKMAILVControlBase::GethWnd()
{
    // Both tables give this property an id for reading and writing. The handle is carried as a
    // signed 32-bit number.
    return longOf(mfGet(kHWnd));
}
void QRVKMAILVControlBase::SethWnd(int32_t value)
{
    mfPut(kHWnd, Variant::FromI4(value));
}
COLORREF QRVKMAILVControlBase::GetSelectedNameColor()
{
    return colorOf(mfGet(kSelectedNameColor));
}
void QRVKMAILVControlBase::SetSelectedNameColor(COLORREF value)
{
    mfPut(kSelectedNameColor, Variant::FromUI4(value));
}
COLORREF QRVKMAILVControlBase::GetSelectedFrameColor()
{
    return colorOf(mfGet(kSelectedFrameColor));
}
void QRVKMAILVControlBase::SetSelectedFrameColor(COLORREF value)
{
    mfPut(kSelectedFrameColor, Variant::FromUI4(value));
}
int16_t QRVKMAILVControlBase::GetFrameSize()
{
    return shortOf(mfGet(kFrameSize));
}
void QRVKMAILVControlBase::SetFrameSize(int16_t value)
{
    // Short properties are sent as VT_I2 and read back through shortOf, which accepts wider
    // answers too.
    mfPut(kFrameSize, Variant::FromI2(value));
}
int16_t QRVKMAILVControlBase::GetNameMgn()
{
    return shortOf(mfGet(kNameMgn));
}
void QRVKMAILVControlBase::SetNameMgn(int16_t value)
{
    mfPut(kNameMgn, Variant::FromI2(value));
}
int16_t QRVKMAILVControlBase::GetThumbnailFrameType()
{
    return shortOf(mfGet(kThumbnailFrameType));
}
void QRVKMAILVControlBase::SetThumbnailFrameType(int16_t value)
{
    mfPut(kThumbnailFrameType, Variant::FromI2(value));
}
int16_t QRVKMAILVControlBase::GetNameFrameType()
{
    return shortOf(mfGet(kNameFrameType));
}
void QRVKMAILVControlBase::SetNameFrameType(int16_t value)
{
    mfPut(kNameFrameType, Variant::FromI2(value));
}
int16_t QRVKMAILVControlBase::GetThumbnailSize()
{
    return shortOf(mfGet(kThumbnailSize));
}
void QRVKMAILVControlBase::SetThumbnailSize(int16_t value)
{
    mfPut(kThumbnailSize, Variant::FromI2(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetViewName()
{
    return boolOf(mfGet(kViewName));
}
void QRVKMAILVControlBase::SetViewName(VARIANT_BOOL value)
{
    // boolArg turns the value into a proper VT_BOOL first, so any nonzero argument switches the
    // option on.
    mfPut(kViewName, boolArg(value));
}
int16_t QRVKMAILVControlBase::GetFrameType()
{
    return shortOf(mfGet(kFrameType));
}
void QRVKMAILVControlBase::SetFrameType(int16_t value)
{
    mfPut(kFrameType, Variant::FromI2(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetAjustWindowSize()
{
    return boolOf(mfGet(kAjustWindowSize));
}
void QRVKMAILVControlBase::SetAjustWindowSize(VARIANT_BOOL value)
{
    mfPut(kAjustWindowSize, boolArg(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetEditable()
{
    return boolOf(mfGet(kEditable));
}
void QRVKMAILVControlBase::SetEditable(VARIANT_BOOL value)
{
    mfPut(kEditable, boolArg(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetAjustItemScroll()
{
    return boolOf(mfGet(kAjustItemScroll));
}
void QRVKMAILVControlBase::SetAjustItemScroll(VARIANT_BOOL value)
{
    mfPut(kAjustItemScroll, boolArg(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetEveryVScroll()
{
    return boolOf(mfGet(kEveryVScroll));
}
void QRVKMAILVControlBase::SetEveryVScroll(VARIANT_BOOL value)
{
    mfPut(kEveryVScroll, boolArg(value));
}
int32_t QRVKMAILVControlBase::GetSelectedCount()
{
    // One of the few properties both controls offer, so this count can be relied on whichever
    // wrapper is in use.
    return longOf(mfGet(kSelectedCount));
}
void QRVKMAILVControlBase::SetSelectedCount(int32_t value)
{
    mfPut(kSelectedCount, Variant::FromI4(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetShowIcon()
{
    return boolOf(mfGet(kShowIcon));
}
void QRVKMAILVControlBase::SetShowIcon(VARIANT_BOOL value)
{
    mfPut(kShowIcon, boolArg(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetShowImageSel()
{
    return boolOf(mfGet(kShowImageSel));
}
void QRVKMAILVControlBase::SetShowImageSel(VARIANT_BOOL value)
{
    mfPut(kShowImageSel, boolArg(value));
}
int16_t QRVKMAILVControlBase::GetBorderStyle()
{
    return shortOf(mfGet(kBorderStyle));
}
void QRVKMAILVControlBase::SetBorderStyle(int16_t value)
{
    mfPut(kBorderStyle, Variant::FromI2(value));
}
int16_t QRVKMAILVControlBase::GetAppearance()
{
    return shortOf(mfGet(kAppearance));
}
void QRVKMAILVControlBase::SetAppearance(int16_t value)
{
    mfPut(kAppearance, Variant::FromI2(value));
}
int16_t QRVKMAILVControlBase::GetImageCountTextFrameType()
{
    return shortOf(mfGet(kImageCountTextFrameType));
}
void QRVKMAILVControlBase::SetImageCountTextFrameType(int16_t value)
{
    mfPut(kImageCountTextFrameType, Variant::FromI2(value));
}
COLORREF QRVKMAILVControlBase::GetImageCountTextForeColor()
{
    return colorOf(mfGet(kImageCountTextForeColor));
}
void QRVKMAILVControlBase::SetImageCountTextForeColor(COLORREF value)
{
    mfPut(kImageCountTextForeColor, Variant::FromUI4(value));
}
COLORREF QRVKMAILVControlBase::GetImageCountTextBackColor()
{
    return colorOf(mfGet(kImageCountTextBackColor));
}
void QRVKMAILVControlBase::SetImageCountTextBackColor(COLORREF value)
{
    mfPut(kImageCountTextBackColor, Variant::FromUI4(value));
}
VARIANT_BOOL QRVKMAILVControlBase::GetEveryShowImageCount()
{
    return boolOf(mfGet(kEveryShowImageCount));
}
void QRVKMAILVControlBase::SetEveryShowImageCount(VARIANT_BOOL value)
{
    mfPut(kEveryShowImageCount, boolArg(value));
}
int32_t QRVKMAILVControlBase::GetImageCountArrowRepeatStart()
{
    return longOf(mfGet(kImageCountArrowRepeatStart));
}
void QRVKMAILVControlBase::SetImageCountArrowRepeatStart(int32_t value)
{
    mfPut(kImageCountArrowRepeatStart, Variant::FromI4(value));
}
int32_t QRVKMAILVControlBase::GetImageCountArrowRepeatInterval()
{
    return longOf(mfGet(kImageCountArrowRepeatInterval));
}
void QRVKMAILVControlBase::SetImageCountArrowRepeatInterval(int32_t value)
{
    mfPut(kImageCountArrowRepeatInterval, Variant::FromI4(value));
}

// ---- methods --------------------------------------------------------------------------------------

VARIANT_BOOL QRVKMAILVControlBase::SelectAll(VARIANT_BOOL select)
{
    // FALSE is returned both when the control answers false and when there is no control to ask.
    return boolOf(mfCall(kSelectAll, {boolArg(select)}));
}

VARIANT_BOOL QRVKMAILVControlBase::GetIsSelected(int32_t id1, double id2)
{
    // A property that takes arguments, hence mfGet and not mfCall: the control is invoked with
    // DISPATCH_PROPERTYGET. An item is identified by the pair id1 and id2 together, here as in the
    // methods below.
    return boolOf(mfGet(kIsSelected, {Variant::FromI4(id1), Variant::FromR8(id2)}));
}

void QRVKMAILVControlBase::AddItem(int32_t id1, double id2, int32_t imageCount, int32_t showImage)
{
    // CQRVKOXIV takes all four values. CQRVKOXLV has no id for this form, so the call goes on to
    // the two-argument AddItem and imageCount and showImage are left out.
    if (!mfCall(kAddItemWithPages, {Variant::FromI4(id1), Variant::FromR8(id2), Variant::FromI4(imageCount),
                                    Variant::FromI4(showImage)})) {
        AddItem(id1, id2);
    }
}

void QRVKMAILVControlBase::AddItem(int32_t id1, double id2)
{
    // Reaches CQRVKOXLV only: the table of CQRVKOXIV marks this form DISPID_UNKNOWN, so with that
    // control items are added through the four-argument overload.
    mfCall(kAddItem, {Variant::FromI4(id1), Variant::FromR8(id2)});
}

VARIANT_BOOL QRVKMAILVControlBase::SetItemPropertys(int32_t id1, double id2, int32_t imageCount,
                                                    int32_t showImage)
{
    const std::optional<Variant> done =
        mfCall(kSetItemPropertys, {Variant::FromI4(id1), Variant::FromR8(id2), Variant::FromI4(imageCount),
                                   Variant::FromI4(showImage)});
    // Tests whether the call was made, not what it answered; a control that answers false gets
    // past this and its answer is returned below.
    if (!done) {
        RefreshItem(id1, id2);
        return VARIANT_FALSE;
    }
    return boolOf(done);
}

VARIANT_BOOL QRVKMAILVControlBase::SelectItem(int32_t id1, double id2, VARIANT_BOOL select)
{
    return boolOf(mfCall(kSelectItem, {Variant::FromI4(id1), Variant::FromR8(id2), boolArg(select)}));
}

VARIANT_BOOL QRVKMAILVControlBase::GetItemPropertys(int32_t id1, double id2, int32_t& imageCount,
                                                    int32_t& showImage)
{
    // The last two entries are in and out: they start with the caller's values and the control may
    // overwrite them, which is why a named vector is passed and not a braced list.
    std::vector<Variant> args{Variant::FromI4(id1), Variant::FromR8(id2), Variant::FromI4(imageCount),
                              Variant::FromI4(showImage)};
    const VARIANT_BOOL found = boolOf(mfCall(kGetItemPropertys, args));
    // The caller's variables change only on success, so defaults set before the call survive an
    // unknown item or a control without this method. Indexes 2 and 3 follow the order of the list
    // above.
    if (found != VARIANT_FALSE) {
        imageCount = longOf(args[2]);
        showImage = longOf(args[3]);
    }
    return found;
}

void QRVKMAILVControlBase::InternalEndOfEdit(VARIANT_BOOL editable, const CString& newValue)
{
    mfCall(kInternalEndOfEdit, {boolArg(editable), Variant::FromBstr(newValue)});
}

void QRVKMAILVControlBase::DoLabelEdit(int32_t id1, double id2)
{
    mfCall(kDoLabelEdit, {Variant::FromI4(id1), Variant::FromR8(id2)});
}

void QRVKMAILVControlBase::Refresh()
{
    mfCall(kRefresh, {});
}

void QRVKMAILVControlBase::RefreshItem(int32_t id1, double id2)
{
    mfCall(kRefreshItem, {Variant::FromI4(id1), Variant::FromR8(id2)});
}

void QRVKMAILVControlBase::DoPrint(CDC* dc, int32_t page)
{
    // The device context goes by pointer, not as a copy, so it must stay valid until the call
    // returns.
    mfCall(kDoPrint, {Variant::FromByRef(dc), Variant::FromI4(page)});
}

void QRVKMAILVControlBase::DoPreparePrintDC(CDC* dc, int32_t page)
{
    mfCall(kDoPreparePrintDC, {Variant::FromByRef(dc), Variant::FromI4(page)});
}

int32_t QRVKMAILVControlBase::GetPrintPage(CDC* dc)
{
    // Gives 0 when the control has no printing, as is the case with CQRVKOXLV.
    return longOf(mfCall(kGetPrintPage, {Variant::FromByRef(dc)}));
}

void QRVKMAILVControlBase::DeleteAllItems()
{
    mfCall(kDeleteAllItems, {});
}

void QRVKMAILVControlBase::DeleteItem(int32_t id1, double id2)
{
    mfCall(kDeleteItem, {Variant::FromI4(id1), Variant::FromR8(id2)});
}

VARIANT_BOOL QRVKMAILVControlBase::HitTest(int32_t x, int32_t y, int32_t& id1, double& id2)
{
    // Same pattern as GetItemPropertys: the point goes in first, and the item's two ids come back
    // at indexes 2 and 3.
    std::vector<Variant> args{Variant::FromI4(x), Variant::FromI4(y), Variant::FromI4(id1),
                              Variant::FromR8(id2)};
    const VARIANT_BOOL hit = boolOf(mfCall(kHitTest, args));
    // On a miss id1 and id2 keep what the caller had in them, so the return value must be tested
    // before they are used.
    if (hit != VARIANT_FALSE) {
        id1 = longOf(args[2]);
        // The second id is a double and needs doubleOf; longOf would reject VT_R8.
        id2 = doubleOf(args[3]);
    }
    return hit;
}

void QRVKMAILVControlBase::EnsureVisible(int32_t id1, double id2)
{
    mfCall(kEnsureVisible, {Variant::FromI4(id1), Variant::FromR8(id2)});
}

void QRVKMAILVControlBase::ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2)
{
    // Offered by CQRVKOXLV only; for CQRVKOXIV this form has no id and the call is dropped, so the
    // six-argument overload is the one to use there.
    mfCall(kReplaceItem,
           {Variant::FromI4(id1), Variant::FromR8(id2), Variant::FromI4(newId1), Variant::FromR8(newId2)});
}

void QRVKMAILVControlBase::ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2,
                                       int32_t imageCount, int32_t showImage)
{
    // Mirrors the four-argument AddItem: CQRVKOXIV takes all six values, while CQRVKOXLV falls
    // back to the plain replacement without the page values.
    if (!mfCall(kReplaceItemWithPages,
                {Variant::FromI4(id1), Variant::FromR8(id2), Variant::FromI4(newId1), Variant::FromR8(newId2),
                 Variant::FromI4(imageCount), Variant::FromI4(showImage)})) {
        ReplaceItem(id1, id2, newId1, newId2);
    }
}

void QRVKMAILVControlBase::AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage,
                                        int32_t beforeId1, double beforeId2)
{
    // Both tables have an id for this method, so all six values reach either control, including
    // the page values that CQRVKOXLV does not get through AddItem.
    if (!mfCall(kAddItemAfter,
                {Variant::FromI4(id1), Variant::FromR8(id2), Variant::FromI4(imageCount),
                 Variant::FromI4(showImage), Variant::FromI4(beforeId1), Variant::FromR8(beforeId2)})) {
        AddItem(id1, id2);
    }
}

void QRVKMAILVControlBase::AboutBox()
{
    mfCall(kAboutBox, {});
}

void QRVKMAILVControlBase::GetSelectedsList(MCArrayTOBJECT* ids)
{
    // The control is handed the caller's own array by pointer and any answer is discarded, so the
    // array is the only result; it stays the caller's.
    mfCall(kGetSelectedsList, {Variant::FromByRef(ids)});
}

// ---- the two tables -------------------------------------------------------------------------------

CString CQRVKOXIV::GetClsid() const
{
    return CString(CLSID_QRVKOXIV);
}

// Table for the control that offers nearly every member. Entries are found by position, so they
// must keep the order of the Member enum: one inserted or moved on one side alone shifts all later
// calls to the wrong id. A member left without an entry at the end would get 0, not
// DISPID_UNKNOWN, and would be invoked. The negative numbers are the standard OLE ids of the stock
// properties.
QRVKMAILVControlBase::Forward CQRVKOXIV::mfGetForward(Member member) const
{
    // Properties are read and written under one id; methods use getId.
    static const DISPID ids[kMemberCount] = {
        /* kBackColor */ -501,
        /* kFont */ -512,
        /* kForeColor */ -513,
        /* kHWnd */ -515,
        DISPID_QRVKOXIV_SelectedNameColor,
        DISPID_QRVKOXIV_SelectedFrameColor,
        DISPID_QRVKOXIV_FrameSize,
        DISPID_QRVKOXIV_NameMgn,
        DISPID_QRVKOXIV_ThumbnailFrameType,
        DISPID_QRVKOXIV_NameFrameType,
        DISPID_QRVKOXIV_ThumbnailSize,
        DISPID_QRVKOXIV_ViewName,
        DISPID_QRVKOXIV_FrameType,
        DISPID_QRVKOXIV_AjustWindowSize,
        DISPID_QRVKOXIV_Editable,
        DISPID_QRVKOXIV_AjustItemScroll,
        DISPID_QRVKOXIV_EveryVScroll,
        DISPID_QRVKOXIV_SelectedCount,
        DISPID_QRVKOXIV_ShowIcon,
        DISPID_QRVKOXIV_ShowImageSel,
        /* kBorderStyle */ -504,
        /* kAppearance */ -520,
        DISPID_QRVKOXIV_ImageCountTextFrameType,
        DISPID_QRVKOXIV_ImageCountTextForeColor,
        DISPID_QRVKOXIV_ImageCountTextBackColor,
        DISPID_QRVKOXIV_EveryShowImageCount,
        DISPID_QRVKOXIV_ImageCountArrowRepeatStart,
        DISPID_QRVKOXIV_ImageCountArrowRepeatInterval,
        DISPID_QRVKOXIV_SelectAll,
        DISPID_QRVKOXIV_IsSelected,
        /* kAddItemWithPages */ DISPID_QRVKOXIV_AddItem,
        /* kAddItem */ DISPID_UNKNOWN,
        DISPID_QRVKOXIV_SetItemPropertys,
        DISPID_QRVKOXIV_SelectItem,
        DISPID_QRVKOXIV_GetItemPropertys,
        DISPID_QRVKOXIV_InternalEndOfEdit,
        DISPID_QRVKOXIV_DoLabelEdit,
        DISPID_REFRESH,
        DISPID_QRVKOXIV_RefreshItem,
        DISPID_QRVKOXIV_DoPrint,
        DISPID_QRVKOXIV_DoPreparePrintDC,
        DISPID_QRVKOXIV_GetPrintPage,
        DISPID_QRVKOXIV_DeleteAllItems,
        DISPID_QRVKOXIV_DeleteItem,
        DISPID_QRVKOXIV_HitTest,
        DISPID_QRVKOXIV_EnsureVisible,
        /* kReplaceItem */ DISPID_UNKNOWN,
        /* kReplaceItemWithPages */ DISPID_QRVKOXIV_ReplaceItem,
        DISPID_QRVKOXIV_AddItemAfter,
        DISPID_ABOUTBOX,
        DISPID_QRVKOXIV_GetSelectedsList,
    };
    const DISPID id = ids[member];
    // Methods get a putId too, which does no harm because mfPut is called for properties only.
    return Forward{id, id};
}

CString CQRVKOXLV::GetClsid() const
{
    return CString(CLSID_QRVKOXLV);
}

// Table for the control with the smaller interface, written as a switch so that it lists just what
// is offered and does not depend on the enum's order. Two ids mark a property that can be read and
// written, one id a method or a parameterised read.
QRVKMAILVControlBase::Forward CQRVKOXLV::mfGetForward(Member member) const
{
    switch (member) {
    case kFont:
        // The list's font is read-only through this interface.
        return Forward{-512, DISPID_UNKNOWN};
    case kHWnd:
        return Forward{-515, -515};
    case kSelectedCount:
        return Forward{DISPID_QRVKOXLV_SelectedCount, DISPID_QRVKOXLV_SelectedCount};
    case kBorderStyle:
        return Forward{-504, -504};
    case kAppearance:
        return Forward{-520, -520};
    case kSelectAll:
        return Forward{DISPID_QRVKOXLV_SelectAll};
    case kIsSelected:
        return Forward{DISPID_QRVKOXLV_IsSelected};
    case kAddItem:
        // The two-argument form is the one listed here, and kAddItemWithPages is absent; that
        // absence is what sends the longer AddItem to its fallback. kReplaceItem below works the
        // same way.
        return Forward{DISPID_QRVKOXLV_AddItem};
    case kSelectItem:
        return Forward{DISPID_QRVKOXLV_SelectItem};
    case kDoLabelEdit:
        return Forward{DISPID_QRVKOXLV_DoLabelEdit};
    case kRefresh:
        return Forward{DISPID_REFRESH};
    case kDeleteAllItems:
        return Forward{DISPID_QRVKOXLV_DeleteAllItems};
    case kDeleteItem:
        return Forward{DISPID_QRVKOXLV_DeleteItem};
    case kHitTest:
        return Forward{DISPID_QRVKOXLV_HitTest};
    case kEnsureVisible:
        return Forward{DISPID_QRVKOXLV_EnsureVisible};
    case kReplaceItem:
        return Forward{DISPID_QRVKOXLV_ReplaceItem};
    case kAddItemAfter:
        return Forward{DISPID_QRVKOXLV_AddItemAfter};
    case kAboutBox:
        return Forward{DISPID_ABOUTBOX};
    case kGetSelectedsList:
        return Forward{DISPID_QRVKOXLV_GetSelectedsList};
    default:
        // Members without a case end here and count as not offered, so a new member of the enum
        // stays inactive for this control until it gets a case.
        return Forward{};
    }
}

/*
 * Shows items known by a pair of ids; their names and icons are asked of the host through m_sink
 * while a row is painted. Property setters store a value and pass through changedLook or
 * changedColour, item calls pass through relayoutAll, and both ways end in a repaint that reaches
 * mfDrawItem for the rows. The layout must be current before painting, so whatever can alter a
 * row's size goes through mfRecalcLayout first. Input handled by the base comes back through the
 * mfFire and mfAsk hooks, which do nothing or answer no while no sink is set.
 */
#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"

#include "controls/QRVKOXIL/CQRVKOXILApp.h"
#include "controls/base/QRVKOXPropExchange.h"
#include "controls/base/QRVKOXVariantText.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The side of the square icon in pixels; mfGetIconBox and mfGetNameBoxOf must share it, or name
// and icon would overlap or drift apart.
constexpr int kIconSize = 16;

// The platform's focus rectangle: a one-pixel outline of every other pixel.
void drawFocusRect(CDC* pDC, const CRect& rect, COLORREF color)
{
    QPainter* painter = pDC->GetPainter();
    painter->save();
    QPen pen(MfColorRefToQColor(color));
    // Width 0 is Qt's cosmetic pen, one device pixel wide under any scaling, and dashes count in
    // pen widths, so {1, 1} is one pixel on and one off.
    pen.setWidth(0);
    pen.setDashPattern({1, 1});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // With a one-pixel pen QPainter covers one pixel more than the size given, hence the - 1: a 10
    // x 8 rectangle is passed as 9 x 7 and its outline fills exactly 10 x 8.
    painter->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    painter->restore();
}

} // namespace

// The three colours start from the stock colours, which the base has already set up by the time
// these members are initialised.
CQRVKOXILIconListBox::CQRVKOXILIconListBox(QWidget* parent)
    : CQRVKOXShareViewCtlBase(parent), m_selectedFrameColor(mfGetBackColor()),
      m_selectedNameColor(mfGetForeColor()), m_nameBkColor(mfGetBackColor())
{
    setObjectName(QStringLiteral("CQRVKOXILIconListBox"));
    mfJoinModule(MfQRVKOXILModule(), DISPID_QRVKOXIL_InternalEndOfEdit);
    SetBorderStyle(m_borderStyle);
    registerMembers();
    // SetBorderStyle above went through changedLook and raised the flag; a new control must start
    // unmodified, so this stays the last step.
    m_bModified = false;
}

CQRVKOXILIconListBox::~CQRVKOXILIconListBox() = default;

// ---- properties --------------------------------------------------------------------------------

void CQRVKOXILIconListBox::changedLook()
{
    // For properties that can alter the row height, the client area or the scroll bars: the layout
    // is worked out again before the repaint is asked for.
    m_bModified = true;
    mfRecalcLayout();
    mfInvalidateAll();
}

// The lighter partner of changedLook: a colour moves nothing, so the rows keep their size and are
// only repainted.
void CQRVKOXILIconListBox::changedColour()
{
    m_bModified = true;
    mfInvalidateAll();
}

void CQRVKOXILIconListBox::SetSelectedFrameColor(COLORREF color)
{
    m_selectedFrameColor = color;
    changedColour();
}

void CQRVKOXILIconListBox::SetSelectedNameColor(COLORREF color)
{
    m_selectedNameColor = color;
    changedColour();
}

void CQRVKOXILIconListBox::SetNameBkColor(COLORREF color)
{
    m_nameBkColor = color;
    changedColour();
}

void CQRVKOXILIconListBox::SetFrameType(int16_t value)
{
    m_frameType = value;
    changedLook();
}

void CQRVKOXILIconListBox::SetNameFrameType(int16_t value)
{
    m_nameFrameType = value;
    changedLook();
}

void CQRVKOXILIconListBox::SetFrameSize(int16_t value)
{
    m_frameSize = value;
    changedLook();
}

void CQRVKOXILIconListBox::SetNameMgn(int16_t value)
{
    m_nameMgn = value;
    changedLook();
}

void CQRVKOXILIconListBox::SetIconMgn(int16_t value)
{
    m_iconMgn = value;
    changedLook();
}

// The base reads this flag through mfIsEveryVScroll, and the scroll bars are brought up to date
// within mfRecalcLayout, so the full layout path is needed.
void CQRVKOXILIconListBox::SetEveryVScroll(VARIANT_BOOL value)
{
    m_everyVScroll = value;
    changedLook();
}

// Nothing painted depends on this flag, so there is no repaint. It is tested in mfOnClickSelected;
// a host's own DoLabelEdit call is passed on without looking at it.
void CQRVKOXILIconListBox::SetEditable(VARIANT_BOOL value)
{
    m_editable = value;
    m_bModified = true;
}

VARIANT_BOOL CQRVKOXILIconListBox::GetIsSelected(int32_t id1, double id2) const
{
    return mfIsSelected(id1, id2) ? VARIANT_TRUE : VARIANT_FALSE;
}

// Border and appearance are applied as a pair, so the unchanged border style is set again to bring
// the new appearance into effect, along with the layout and the modified flag.
void CQRVKOXILIconListBox::SetAppearance(int16_t value)
{
    m_appearance = value;
    SetBorderStyle(m_borderStyle);
}

void CQRVKOXILIconListBox::SetBackColor(COLORREF color)
{
    mfSetBackColor(color);
    changedLook();
}

// Any value but VARIANT_FALSE enables the control, so a host passing 1 instead of the usual -1 is
// understood too.
void CQRVKOXILIconListBox::SetEnabled(VARIANT_BOOL value)
{
    setEnabled(value != VARIANT_FALSE);
    changedLook();
}

void CQRVKOXILIconListBox::SetBorderStyle(int16_t value)
{
    m_borderStyle = value;
    mfApplyBorderStyle(m_borderStyle, m_appearance);
    changedLook();
}

void CQRVKOXILIconListBox::SetFont(const QFont& newFont)
{
    setFont(newFont);
    changedLook();
}

void CQRVKOXILIconListBox::SetForeColor(COLORREF color)
{
    mfSetForeColor(color);
    changedLook();
}

// One routine both loads and saves, so the order of the calls is the order of the stored state.
// Stock values go through local copies and are applied at the end, while most of the control's own
// properties are exchanged straight into their members.
void CQRVKOXILIconListBox::DoPropExchange(QRVKOXPropExchange& px)
{
    int32_t version = 0x10000;
    px.PX_Long("_Version", version, 0x10000);
    int32_t extentX = width();
    int32_t extentY = height();
    px.PX_Long("_ExtentX", extentX, width());
    px.PX_Long("_ExtentY", extentY, height());

    COLORREF back = mfGetBackColor();
    QFont font = this->font();
    COLORREF fore = mfGetForeColor();
    int16_t border = m_borderStyle;
    int16_t appearance = m_appearance;
    bool enabled = isEnabled();
    px.PX_Short("Appearance", appearance, 1);
    px.PX_Color("BackColor", back, QRVK_SYSCOLOR_WINDOW);
    px.PX_Bool("Enabled", enabled, true);
    px.PX_Short("BorderStyle", border, 1);
    px.PX_Font("Font", font, QApplication::font());
    px.PX_Color("ForeColor", fore, QRVK_SYSCOLOR_WINDOWTEXT);

    bool everyVScroll = m_everyVScroll != VARIANT_FALSE;
    bool editable = m_editable != VARIANT_FALSE;
    // The colour defaults are the stock colours as they stand now, just loaded.
    px.PX_Color("SelectedNameColor", m_selectedNameColor, fore);
    // back and fore must have been exchanged by now: a state that stores a stock colour but not
    // this one takes the loaded stock colour, not the one the control had before.
    px.PX_Color("SelectedFrameColor", m_selectedFrameColor, back);
    px.PX_Bool("EveryVScroll", everyVScroll, true);
    px.PX_Bool("Editable", editable, false);
    px.PX_Color("NameBkColor", m_nameBkColor, back);
    px.PX_Short("FrameType", m_frameType, 0);
    px.PX_Short("NameFrameType", m_nameFrameType, 0);
    px.PX_Short("FrameSize", m_frameSize, 2);
    px.PX_Short("NameMgn", m_nameMgn, 2);
    px.PX_Short("IconMgn", m_iconMgn, 2);

    if (px.mfIsLoading()) {
        m_everyVScroll = everyVScroll ? VARIANT_TRUE : VARIANT_FALSE;
        m_editable = editable ? VARIANT_TRUE : VARIANT_FALSE;
        mfSetBackColor(back);
        mfSetForeColor(fore);
        setFont(font);
        setEnabled(enabled);
        // Stored directly, because SetBorderStyle on the next line applies both values at once.
        m_appearance = appearance;
        SetBorderStyle(border);
        // Both sides must be positive; a zero or negative extent leaves the control at its present
        // size.
        if (extentX > 0 && extentY > 0) {
            resize(extentX, extentY);
        }
        // The cell width follows the client width, so the layout is done once more after the
        // resize. It also raises the modified flag, which is why the flag is cleared after it and
        // not before.
        changedLook();
        m_bModified = false;
    }
}

// ---- items -------------------------------------------------------------------------------------

void CQRVKOXILIconListBox::relayoutAll()
{
    // Items are not part of the stored state, so unlike changedLook this leaves the modified flag
    // alone.
    mfRecalcLayout();
    mfDropOffscreen();
    mfInvalidateAll();
}

void CQRVKOXILIconListBox::AddItem(int32_t id1, double id2)
{
    mfAddItem(MfMakeViewItem(id1, id2, 1, 1));
    relayoutAll();
}

void CQRVKOXILIconListBox::DeleteAllItems()
{
    mfDeleteAllItems();
    relayoutAll();
}

void CQRVKOXILIconListBox::DeleteItem(int32_t id1, double id2)
{
    mfDeleteItem(id1, id2);
    relayoutAll();
}

void CQRVKOXILIconListBox::DoLabelEdit(int32_t id1, double id2)
{
    mfDoLabelEdit(id1, id2);
}

// On a miss retId1 and retId2 keep what the caller put there, so they may be read only after a
// true result.
VARIANT_BOOL CQRVKOXILIconListBox::HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2)
{
    int index = 0;
    if (!mfHitTest(x, y, &index, false)) {
        return VARIANT_FALSE;
    }
    retId1 = m_items[static_cast<size_t>(index)].id1;
    retId2 = m_items[static_cast<size_t>(index)].id2;
    return VARIANT_TRUE;
}

void CQRVKOXILIconListBox::InternalEndOfEdit(VARIANT_BOOL Editable, const CString& newval)
{
    mfInternalEndOfEdit(Editable != VARIANT_FALSE, newval);
}

void CQRVKOXILIconListBox::Refresh()
{
    relayoutAll();
}

void CQRVKOXILIconListBox::RefreshItem(int32_t id1, double id2)
{
    mfRedrawItem(id1, id2);
}

VARIANT_BOOL CQRVKOXILIconListBox::SelectAll(VARIANT_BOOL bSelect)
{
    const bool changed = bSelect != VARIANT_FALSE ? mfSelectAll(true) : mfDeselectAll(true);
    return changed ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT_BOOL CQRVKOXILIconListBox::SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect)
{
    return mfSelectItem(id1, id2, bSelect != VARIANT_FALSE, true) ? VARIANT_TRUE : VARIANT_FALSE;
}

// The items are laid out first so that the position looked at is current, even just after AddItem;
// a repaint follows only if the base answers true.
void CQRVKOXILIconListBox::EnsureVisible(int32_t id1, double id2)
{
    mfLayoutItems();
    if (mfEnsureItemVisible(id1, id2)) {
        mfInvalidateAll();
    }
}

// ---- geometry and painting ---------------------------------------------------------------------

void CQRVKOXILIconListBox::mfRecalcLayout()
{
    // With the default margins and frame size of 2 and a text height of 12, a row is 12 + 2 x (2 +
    // 2) = 20 high, or 22 with a name frame.
    const int height = mfGetTextHeight() + 2 * (m_nameMgn + m_frameSize) + (m_nameFrameType != 0 ? 2 : 0);
    // The width is kept at 1 or more, so a control not yet given a size still has a usable cell: a
    // client width of 200 gives 199, a width of 0 gives 1.
    mfSetCellSize(std::max(mfGetClientSize().cx - 1, 1), height);
    mfSetLayoutReady();
    mfUpdateScrollBars();
}

// For a row (0, 0, 100, 20) and the defaults of 2, left is 4 and top is (20 - 16) / 2 = 2, giving
// (4, 2, 20, 18).
CRect CQRVKOXILIconListBox::mfGetIconBox(const CRect& row) const
{
    const int left = row.left + m_iconMgn + m_frameSize;
    const int top = row.top + (row.Height() - kIconSize) / 2;
    return CRect(left, top, left + kIconSize, top + kIconSize);
}

// The same row (0, 0, 100, 20) gives (22, 2, 98, 18), one icon margin to the right of the icon's
// edge at 20, or (23, 3, 97, 17) with a name frame. Painting, click testing and mfGetNameBox all
// use this, so they stay in step.
CRect CQRVKOXILIconListBox::mfGetNameBoxOf(const CRect& row) const
{
    CRect box = row;
    box.DeflateRect(m_frameSize, m_frameSize);
    box.left += 2 * m_iconMgn + kIconSize;
    if (m_nameFrameType != 0) {
        box.DeflateRect(1, 1);
    }
    return box;
}

void CQRVKOXILIconListBox::OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    CQRVKOXShareViewCtlBase::OnDraw(pDC, rcBounds, rcInvalid);
    // Names and icons belong to the host and may change without notice, so the bitmap is not kept
    // for the next paint.
    mfDropOffscreen();
}

void CQRVKOXILIconListBox::mfDrawItem(CDC* pDC, const CRect& row, VIEWITEM& item)
{
    // Paper has no focus, so a selected item prints with the dotted outline instead of the filled
    // band.
    const bool focused = !pDC->IsPrinting() && hasFocus();
    const bool selected = item.nSelect != 0;
    const COLORREF back = MfTranslateColor(mfGetBackColor());
    const COLORREF selectedFrame = MfTranslateColor(m_selectedFrameColor);

    if (selected && focused) {
        // A frame colour equal to the background would leave the band invisible, so black takes
        // its place; this is the case with the colours the constructor sets.
        pDC->FillSolidRect(row, selectedFrame == back ? 0x000000 : selectedFrame);
    }
    const CRect name = mfGetNameBoxOf(row);
    COLORREF text = MfTranslateColor(mfGetForeColor());
    if (selected && focused && isEnabled()) {
        pDC->FillSolidRect(name, selectedFrame);
        text = MfTranslateColor(m_selectedNameColor);
    } else {
        mfFillBackground(pDC, name);
    }
    if (selected && !focused) {
        drawFocusRect(pDC, name, MfTranslateColor(mfGetForeColor()));
    }

    CString shown;
    try {
        shown = mfGetItemName(item);
    } catch (const CComError&) {
        // A name the host gave in no convertible form is not painted; a paint shows no message.
    }
    // The name of the item being edited is left out, so the old text does not show around the
    // editor.
    if (!item.SameIdentity(mfGetEditItem())) {
        QPainter* painter = pDC->GetPainter();
        painter->setFont(font());
        painter->setPen(MfColorRefToQColor(text));
        // A narrow control can turn the name box inside out: a row 20 wide with the defaults has
        // left 22 and right 18, so the width of -4 is raised to 0.
        const QString elided =
            QFontMetrics(font()).elidedText(shown.ToQString(), Qt::ElideRight, std::max(name.Width(), 0));
        painter->drawText(name.ToQRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
    }
    mfDraw3dFrame(pDC, name, m_nameFrameType);

    if (m_sink) {
        const CRect icon = mfGetIconBox(row);
        // The host may change pens, fonts or modes while it paints the icon; RestoreDC(-1) returns
        // to the state saved just before.
        pDC->SaveDC();
        m_sink->DrawItemIcon(pDC, icon.left, icon.top, icon.right, icon.bottom, item.id1, item.id2);
        pDC->RestoreDC(-1);
    }
    // Drawn last, so that neither the fills nor an icon reaching the row's edge covers the frame.
    mfDraw3dFrame(pDC, row, m_frameType);
}

void CQRVKOXILIconListBox::mfRealizePalette(CDC* pDC)
{
    if (m_sink) {
        m_sink->RealizePallete(pDC);
    }
}

// ---- name editing ------------------------------------------------------------------------------

void CQRVKOXILIconListBox::mfOnClickSelected(int x, int y, int index)
{
    if (m_editable == VARIANT_FALSE || mfGetSelectedCount() != 1) {
        return;
    }
    // A copy, so the ids handed to DoLabelEdit do not depend on the list staying unchanged during
    // the call.
    const VIEWITEM item = m_items[static_cast<size_t>(index)];
    CRect box = mfGetNameBoxOf(item.rcItem);
    // Item rectangles count from the top of the whole list and the click from the client area: a
    // row at 300 with the list scrolled by 240 is tested at 60.
    box.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    if (box.PtInRect(CPoint(x, y))) {
        DoLabelEdit(item.id1, item.id2);
    }
}

// ---- events ------------------------------------------------------------------------------------

CString CQRVKOXILIconListBox::mfGetItemName(const VIEWITEM& item)
{
    Variant name;
    if (m_sink) {
        m_sink->GetItemName(item.id1, item.id2, name);
    }
    return MfVariantToText(name);
}

void CQRVKOXILIconListBox::mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->EndOfLabelEdit(item.id1, item.id2, newval, ok);
    }
}

void CQRVKOXILIconListBox::mfFireChangeSelected()
{
    if (m_sink) {
        m_sink->ChangeSelected();
    }
}

void CQRVKOXILIconListBox::mfFireShowContextMenu(int screenX, int screenY)
{
    if (m_sink) {
        m_sink->ShowContextMenu(screenX, screenY);
    }
}

void CQRVKOXILIconListBox::mfFireBeginDrag(int32_t effect)
{
    if (m_sink) {
        m_sink->BeginDrag(effect);
    }
}

// The answer starts as no, so a missing sink or a host that leaves ok untouched refuses; the other
// yes-or-no hooks below work the same way.
bool CQRVKOXILIconListBox::mfAskCopy()
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->IsCopyData(ok);
    }
    return ok != VARIANT_FALSE;
}

bool CQRVKOXILIconListBox::mfAskDelete()
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->IsDeleteData(ok);
    }
    return ok != VARIANT_FALSE;
}

// effect is passed on by reference, so the host can change the drop effect as well as accept or
// refuse; in mfDoDrop it is settled and goes by value.
bool CQRVKOXILIconListBox::mfAskPaste(const QMimeData* data, uint32_t keyState, int32_t& effect, int x, int y)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->IsPasteData(data, static_cast<int32_t>(keyState), effect, x, y, ok);
    }
    return ok != VARIANT_FALSE;
}

bool CQRVKOXILIconListBox::mfDoDrop(const QMimeData* data, int32_t effect, int x, int y)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->OnDrop(data, effect, x, y, ok);
    }
    return ok != VARIANT_FALSE;
}

void CQRVKOXILIconListBox::mfFireClick()
{
    if (m_sink) {
        m_sink->Click();
    }
}

void CQRVKOXILIconListBox::mfFireDblClick()
{
    if (m_sink) {
        m_sink->DblClick();
    }
}

void CQRVKOXILIconListBox::mfFireMouseDown(int16_t button, int16_t shift, int x, int y)
{
    if (m_sink) {
        m_sink->MouseDown(button, shift, x, y);
    }
}

void CQRVKOXILIconListBox::mfFireMouseUp(int16_t button, int16_t shift, int x, int y)
{
    if (m_sink) {
        m_sink->MouseUp(button, shift, x, y);
    }
}

void CQRVKOXILIconListBox::mfFireMouseMove(int16_t button, int16_t shift, int x, int y)
{
    if (m_sink) {
        m_sink->MouseMove(button, shift, x, y);
    }
}

// keyCode is a reference through to the host, so a change made there is seen by the caller;
// mfFireKeyUp and mfFireKeyPress do likewise.
void CQRVKOXILIconListBox::mfFireKeyDown(int16_t& keyCode, int16_t shift)
{
    if (m_sink) {
        m_sink->KeyDown(keyCode, shift);
    }
}

void CQRVKOXILIconListBox::mfFireKeyUp(int16_t& keyCode, int16_t shift)
{
    if (m_sink) {
        m_sink->KeyUp(keyCode, shift);
    }
}

void CQRVKOXILIconListBox::mfFireKeyPress(int16_t& keyAscii)
{
    if (m_sink) {
        m_sink->KeyPress(keyAscii);
    }
}

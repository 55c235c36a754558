/*
 * Puts a dispatch-style interface on top of the shared view base class, which holds the items and
 * does the layout, selection and printing. Setters store a value, mark the control modified and
 * have the view laid out or repainted as far as the value needs it; members convert between
 * VARIANT_BOOL and bool and pass the work to the base. In the other direction the mfFire, mfAsk
 * and mfGet methods turn into calls on the host's sink, with a fixed answer when there is none.
 * Both directions work on m_items, whose rectangles are in content coordinates. Loading stored
 * state must set the stock colours before the colours that default to them.
 */
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"

#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "controls/QRVKOXIV/CQRVKOXIVApp.h"
#include "controls/base/QRVKOXPropExchange.h"
#include "controls/base/QRVKOXVariantText.h"

#include <QApplication>

// The four colours start as copies of the base's text and background colours, which exist by now
// because the base is constructed first. They are copies, not links: a later change of the stock
// colours does not reach them.
CQRVKOXIVImageView::CQRVKOXIVImageView(QWidget* parent)
    : CQRVKOXShareViewCtlBase(parent), m_selectedNameColor(mfGetForeColor()),
      m_selectedFrameColor(mfGetBackColor()), m_imageCountTextForeColor(mfGetForeColor()),
      m_imageCountTextBackColor(mfGetBackColor())
{
    setObjectName(QStringLiteral("CQRVKOXIVImageView"));
    mfJoinModule(MfQRVKOXIVModule(), DISPID_QRVKOXIV_InternalEndOfEdit);
    // Applies the initial border, which also sets the modified flag through changedLook().
    SetBorderStyle(m_borderStyle);
    registerMembers();
    // Must come last, since the calls above may set the flag and a new control has nothing to
    // save.
    m_bModified = false;
}

CQRVKOXIVImageView::~CQRVKOXIVImageView() = default;

// ---- properties --------------------------------------------------------------------------------

void CQRVKOXIVImageView::changedLook()
{
    // Used for values that can move or resize something: the layout is recalculated before the
    // view is marked for repaint, so the next paint uses the new measures.
    m_bModified = true;
    mfRecalcLayout();
    mfInvalidateAll();
}

// Selection colours move nothing, so this marks and repaints but skips the layout step of
// changedLook().
void CQRVKOXIVImageView::changedSelectionColour()
{
    m_bModified = true;
    mfInvalidateAll();
}

void CQRVKOXIVImageView::SetSelectedNameColor(COLORREF color)
{
    m_selectedNameColor = color;
    changedSelectionColour();
}

void CQRVKOXIVImageView::SetSelectedFrameColor(COLORREF color)
{
    m_selectedFrameColor = color;
    changedSelectionColour();
}

void CQRVKOXIVImageView::SetFrameSize(int16_t value)
{
    m_frameSize = value;
    changedLook();
}

void CQRVKOXIVImageView::SetNameMgn(int16_t value)
{
    m_nameMgn = value;
    changedLook();
}

void CQRVKOXIVImageView::SetThumbnailFrameType(int16_t value)
{
    m_thumbnailFrameType = value;
    changedLook();
}

void CQRVKOXIVImageView::SetNameFrameType(int16_t value)
{
    m_nameFrameType = value;
    changedLook();
}

void CQRVKOXIVImageView::SetThumbnailSize(int16_t value)
{
    m_bModified = true;
    // The item the user looked at stays in view, whatever the new size does to the rows.
    const VIEWITEM first = mfGetFirstVisibleItem();
    m_thumbnailSize = value;
    mfRecalcLayout();
    mfDropOffscreen();
    mfInvalidateAll();
    // The items get their new rectangles now rather than at the next paint, since scrolling to an
    // item needs its place in the new layout.
    mfLayoutItems();
    // An empty view has no first item and nothing to scroll to. The second invalidation covers the
    // scroll made after the first.
    if (!first.IsNone() && mfEnsureItemVisible(first.id1, first.id2)) {
        mfInvalidateAll();
    }
}

void CQRVKOXIVImageView::SetViewName(VARIANT_BOOL value)
{
    m_viewName = value;
    changedLook();
}

void CQRVKOXIVImageView::SetFrameType(int16_t value)
{
    m_frameType = value;
    changedLook();
}

void CQRVKOXIVImageView::SetAjustWindowSize(VARIANT_BOOL value)
{
    m_ajustWindowSize = value;
    changedLook();
}

void CQRVKOXIVImageView::SetEditable(VARIANT_BOOL value)
{
    // Nothing on screen depends on this flag. It is looked up at the moment of a click, so storing
    // it is enough.
    m_editable = value;
    m_bModified = true;
}

void CQRVKOXIVImageView::SetAjustItemScroll(VARIANT_BOOL value)
{
    m_ajustItemScroll = value;
    m_bModified = true;
}

void CQRVKOXIVImageView::SetEveryVScroll(VARIANT_BOOL value)
{
    m_everyVScroll = value;
    changedLook();
}

void CQRVKOXIVImageView::SetShowIcon(VARIANT_BOOL value)
{
    m_showIcon = value;
    changedLook();
}

void CQRVKOXIVImageView::SetShowImageSel(VARIANT_BOOL value)
{
    m_showImageSel = value;
    changedLook();
}

void CQRVKOXIVImageView::SetImageCountTextFrameType(int16_t value)
{
    m_imageCountTextFrameType = value;
    changedLook();
}

void CQRVKOXIVImageView::SetImageCountTextForeColor(COLORREF color)
{
    m_imageCountTextForeColor = color;
    changedLook();
}

void CQRVKOXIVImageView::SetImageCountTextBackColor(COLORREF color)
{
    m_imageCountTextBackColor = color;
    changedLook();
}

void CQRVKOXIVImageView::SetEveryShowImageCount(VARIANT_BOOL value)
{
    m_everyShowImageCount = value;
    changedLook();
}

void CQRVKOXIVImageView::SetImageCountArrowRepeatStart(int32_t value)
{
    // A timing value for the arrows, given in the same way as the interval below; it needs neither
    // layout nor repaint.
    m_repeatStart = value;
    m_bModified = true;
}

void CQRVKOXIVImageView::SetImageCountArrowRepeatInterval(int32_t value)
{
    m_repeatInterval = value;
    m_bModified = true;
}

VARIANT_BOOL CQRVKOXIVImageView::GetIsSelected(int32_t id1, double id2) const
{
    // VARIANT_TRUE is -1, so a plain bool must be translated: converted directly it would give 1,
    // and a host comparing with VARIANT_TRUE would take it for a different value.
    return mfIsSelected(id1, id2) ? VARIANT_TRUE : VARIANT_FALSE;
}

void CQRVKOXIVImageView::SetBackColor(COLORREF color)
{
    // Sets the stock colour only. The selection frame and the count text background keep the
    // values they got at construction, loading or from their own setters.
    mfSetBackColor(color);
    changedLook();
}

void CQRVKOXIVImageView::SetForeColor(COLORREF color)
{
    mfSetForeColor(color);
    changedLook();
}

void CQRVKOXIVImageView::SetFont(const QFont& newFont)
{
    setFont(newFont);
    changedLook();
}

void CQRVKOXIVImageView::SetBorderStyle(int16_t value)
{
    m_borderStyle = value;
    // The border depends on style and appearance together, so both are passed whichever of them
    // changed.
    mfApplyBorderStyle(m_borderStyle, m_appearance);
    changedLook();
}

void CQRVKOXIVImageView::SetAppearance(int16_t value)
{
    m_appearance = value;
    // Goes through the border setter to apply the new appearance with the current style; that call
    // also marks the control modified and lays it out again.
    SetBorderStyle(m_borderStyle);
}

void CQRVKOXIVImageView::SetEnabled(VARIANT_BOOL value)
{
    // Any non-zero value enables, so a host that passes 1 instead of VARIANT_TRUE gets what it
    // means.
    setEnabled(value != VARIANT_FALSE);
    changedLook();
}

// One routine serves saving and loading, so names, order and defaults cannot drift apart between
// the two. Values go through locals where setting them has side effects or the type differs, and
// those locals reach the control only when loading.
void CQRVKOXIVImageView::DoPropExchange(QRVKOXPropExchange& px)
{
    int32_t version = 0x10000;
    px.PX_Long("_Version", version, 0x10000);
    // The current size is both the value to save and the default, so state without an extent
    // leaves the control as large as it is.
    int32_t extentX = width();
    int32_t extentY = height();
    px.PX_Long("_ExtentX", extentX, width());
    px.PX_Long("_ExtentY", extentY, height());

    COLORREF back = mfGetBackColor();
    QFont font = this->font();
    COLORREF fore = mfGetForeColor();
    int16_t border = m_borderStyle;
    int16_t appearance = m_appearance;
    // Comes before the control's own colours because back and fore serve as their defaults further
    // down. If only a BackColor of 0x00223344 is stored, the selection frame and the count text
    // background become 0x00223344 too.
    px.PX_Color("BackColor", back, QRVK_SYSCOLOR_WINDOW);
    px.PX_Font("Font", font, QApplication::font());
    px.PX_Color("ForeColor", fore, QRVK_SYSCOLOR_WINDOWTEXT);
    px.PX_Short("BorderStyle", border, 1);
    px.PX_Short("Appearance", appearance, 1);

    // PX_Bool works on a bool by reference while the members are VARIANT_BOOL, so each flag is
    // copied out here and translated back after loading.
    bool viewName = m_viewName != VARIANT_FALSE;
    bool editable = m_editable != VARIANT_FALSE;
    bool everyVScroll = m_everyVScroll != VARIANT_FALSE;
    bool ajustWindowSize = m_ajustWindowSize != VARIANT_FALSE;
    bool ajustItemScroll = m_ajustItemScroll != VARIANT_FALSE;
    bool showIcon = m_showIcon != VARIANT_FALSE;
    bool showImageSel = m_showImageSel != VARIANT_FALSE;
    bool everyShowImageCount = m_everyShowImageCount != VARIANT_FALSE;
    px.PX_Bool("ViewName", viewName, true);
    // The numbers are exchanged directly with the members, so a load has already replaced them
    // before the block at the end runs. That block recalculates the layout for them.
    px.PX_Short("ThumbnailSize", m_thumbnailSize, 120);
    px.PX_Short("FrameSize", m_frameSize, 16);
    px.PX_Short("NameMgn", m_nameMgn, 4);
    px.PX_Short("NameFrameType", m_nameFrameType, 2);
    px.PX_Short("ThumbnailFrameType", m_thumbnailFrameType, 2);
    px.PX_Short("FrameType", m_frameType, 1);
    // The colour defaults are the stock colours as they stand now, just loaded.
    px.PX_Color("SelectedFrameColor", m_selectedFrameColor, back);
    px.PX_Bool("Editable", editable, true);
    px.PX_Color("SelectedNameColor", m_selectedNameColor, fore);
    px.PX_Bool("EveryVScroll", everyVScroll, false);
    px.PX_Bool("AjustWindowSize", ajustWindowSize, false);
    px.PX_Bool("AjustItemScroll", ajustItemScroll, true);
    px.PX_Bool("ShowIcon", showIcon, true);
    px.PX_Bool("ShowImageSel", showImageSel, true);
    px.PX_Short("ImageCountTextFrameType", m_imageCountTextFrameType, 1);
    px.PX_Color("ImageCountTextForeColor", m_imageCountTextForeColor, fore);
    px.PX_Color("ImageCountTextBackColor", m_imageCountTextBackColor, back);
    px.PX_Bool("EveryShowImageCount", everyShowImageCount, false);
    px.PX_Long("ImageCountArrowRepeatInterval", m_repeatInterval, 200);
    px.PX_Long("ImageCountArrowRepeatStart", m_repeatStart, 500);

    if (px.mfIsLoading()) {
        const auto flag = [](bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; };
        m_viewName = flag(viewName);
        m_editable = flag(editable);
        m_everyVScroll = flag(everyVScroll);
        m_ajustWindowSize = flag(ajustWindowSize);
        m_ajustItemScroll = flag(ajustItemScroll);
        m_showIcon = flag(showIcon);
        m_showImageSel = flag(showImageSel);
        m_everyShowImageCount = flag(everyShowImageCount);
        mfSetBackColor(back);
        mfSetForeColor(fore);
        setFont(font);
        // Set before the border call, which reads m_appearance; the other order would apply the
        // stored style with the old appearance.
        m_appearance = appearance;
        SetBorderStyle(border);
        // A size is taken only when both sides are positive, so a stored zero or negative extent
        // cannot collapse the control.
        if (extentX > 0 && extentY > 0) {
            resize(extentX, extentY);
        }
        changedLook();
        // The setters used above have marked the control modified. State that has just been loaded
        // matches what is stored, so the flag is cleared after the last of them.
        m_bModified = false;
    }
}

// ---- members -----------------------------------------------------------------------------------

void CQRVKOXIVImageView::relayoutAll()
{
    // Used after a change to the set of items and for Refresh: unlike changedLook() it also drops
    // the offscreen picture, and it leaves the modified flag alone because items are not part of
    // the stored state.
    mfRecalcLayout();
    mfDropOffscreen();
    mfInvalidateAll();
}

VARIANT_BOOL CQRVKOXIVImageView::SelectAll(VARIANT_BOOL bSelect)
{
    // The answer tells whether the selection changed, not whether items are now selected.
    const bool changed = bSelect != VARIANT_FALSE ? mfSelectAll(true) : mfDeselectAll(true);
    return changed ? VARIANT_TRUE : VARIANT_FALSE;
}

void CQRVKOXIVImageView::AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage)
{
    // firstImage fills the same place in the item as showImage does in the calls below: the image
    // shown at the start.
    mfAddItem(MfMakeViewItem(id1, id2, imageCount, firstImage));
    relayoutAll();
}

VARIANT_BOOL CQRVKOXIVImageView::SetItemPropertys(int32_t id1, double id2, int32_t imageCount,
                                                  int32_t showImage)
{
    int index = 0;
    if (!mfFindItem(id1, id2, &index)) {
        return VARIANT_FALSE;
    }
    VIEWITEM& item = m_items[static_cast<size_t>(index)];
    // Both comparisons are made before the new values are stored. The result reports a changed
    // count only: going from 5 images showing 0 to 5 showing 2 repaints the item but returns
    // VARIANT_FALSE, as does an unknown item.
    const bool countChanged = item.imageCount != imageCount;
    const bool pageChanged = item.showImage != showImage;
    item.imageCount = imageCount;
    item.showImage = showImage;
    if (countChanged || pageChanged) {
        // The other items are not affected, so just this one is repainted and no layout is done.
        mfInvalidateItem(item);
    }
    return countChanged ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT_BOOL CQRVKOXIVImageView::SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect)
{
    return mfSelectItem(id1, id2, bSelect != VARIANT_FALSE, true) ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT_BOOL CQRVKOXIVImageView::GetItemPropertys(int32_t id1, double id2, int32_t& imageCount,
                                                  int32_t& showImage)
{
    int index = 0;
    if (!mfFindItem(id1, id2, &index)) {
        // For an unknown item the caller's two variables stay as they were.
        return VARIANT_FALSE;
    }
    imageCount = m_items[static_cast<size_t>(index)].imageCount;
    showImage = m_items[static_cast<size_t>(index)].showImage;
    return VARIANT_TRUE;
}

void CQRVKOXIVImageView::InternalEndOfEdit(VARIANT_BOOL Editable, const CString& newval)
{
    mfInternalEndOfEdit(Editable != VARIANT_FALSE, newval);
}

void CQRVKOXIVImageView::DoLabelEdit(int32_t id1, double id2)
{
    mfDoLabelEdit(id1, id2);
}

void CQRVKOXIVImageView::Refresh()
{
    relayoutAll();
}

void CQRVKOXIVImageView::RefreshItem(int32_t id1, double id2)
{
    mfRedrawItem(id1, id2);
}

void CQRVKOXIVImageView::DoPrint(CDC* dc, int32_t page)
{
    mfPrintPage(dc, page);
}

void CQRVKOXIVImageView::DoPreparePrintDC(CDC* dc, int32_t page)
{
    mfPreparePrintDC(dc, page);
}

int32_t CQRVKOXIVImageView::GetPrintPage(CDC* dc)
{
    // Despite its name this returns the number of pages, not a page.
    return mfGetPrintPageCount(dc);
}

void CQRVKOXIVImageView::DeleteAllItems()
{
    mfDeleteAllItems();
    relayoutAll();
}

void CQRVKOXIVImageView::DeleteItem(int32_t id1, double id2)
{
    mfDeleteItem(id1, id2);
    relayoutAll();
}

VARIANT_BOOL CQRVKOXIVImageView::HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2)
{
    int index = 0;
    // On a miss both id arguments are left untouched, so the return value has to be checked before
    // they are used.
    if (!mfHitTest(x, y, &index, false)) {
        return VARIANT_FALSE;
    }
    retId1 = m_items[static_cast<size_t>(index)].id1;
    retId2 = m_items[static_cast<size_t>(index)].id2;
    return VARIANT_TRUE;
}

void CQRVKOXIVImageView::EnsureVisible(int32_t id1, double id2)
{
    // Adding or deleting items only asks for a new layout; it is carried out here so that the item
    // is looked for at its current place.
    mfLayoutItems();
    if (mfEnsureItemVisible(id1, id2)) {
        mfInvalidateAll();
    }
}

void CQRVKOXIVImageView::ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2,
                                     int32_t imageCount, int32_t showImage)
{
    // The first pair of ids names the item to be replaced, the new pair the one that takes its
    // place. The helper expects them the other way round, new item first.
    mfReplaceItem(MfMakeViewItem(newId1, newId2, imageCount, showImage), id1, id2);
    relayoutAll();
}

void CQRVKOXIVImageView::AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage,
                                      int32_t beforeId1, double beforeId2)
{
    // beforeId1 and beforeId2 name the item that will come before the new one, so the new item
    // goes behind it.
    mfInsertItemAfter(MfMakeViewItem(id1, id2, imageCount, showImage), beforeId1, beforeId2);
    relayoutAll();
}

void CQRVKOXIVImageView::GetSelectedsList(MCArrayTOBJECT* list)
{
    // The list is the only way to return the result, so a null pointer raises an exception instead
    // of passing for an empty selection.
    if (!list) {
        throw CInvalidArgException("no record array");
    }
    // Records from an earlier call are removed first. With nothing selected the caller gets an
    // empty list; otherwise the records follow the order of the items.
    list->mfEmpty();
    for (const VIEWITEM& item : m_items) {
        if (item.nSelect != 0) {
            TOBJECT record;
            // The record keeps the directory-space id's low 16 bits only.
            record.wSpaceId = static_cast<uint16_t>(item.id1 & 0xFFFF);
            record.dKey = item.id2;
            list->mfAdd(record);
        }
    }
}

// ---- events ------------------------------------------------------------------------------------

CString CQRVKOXIVImageView::mfGetItemName(const VIEWITEM& item)
{
    Variant name;
    if (m_sink) {
        // The number of the image shown goes along, so the host can give each image of an item its
        // own name. Without a sink the Variant stays empty and is converted as it is.
        m_sink->GetItemName(item.id1, item.id2, item.showImage, name);
    }
    return MfVariantToText(name);
}

void CQRVKOXIVImageView::mfFireChangeSelected()
{
    if (m_sink) {
        m_sink->ChangeSelected();
    }
}

void CQRVKOXIVImageView::mfFireShowContextMenu(int screenX, int screenY)
{
    if (m_sink) {
        m_sink->ShowContextMenu(screenX, screenY);
    }
}

void CQRVKOXIVImageView::mfFireBeginDrag(int32_t effect)
{
    if (m_sink) {
        m_sink->BeginDrag(effect);
    }
}

bool CQRVKOXIVImageView::mfAskCopy()
{
    // Refusal is the preset: without a sink, or when the host leaves the answer alone, nothing is
    // copied. Deleting, pasting and dropping below follow the same rule.
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->IsCopyData(ok);
    }
    return ok != VARIANT_FALSE;
}

bool CQRVKOXIVImageView::mfAskDelete()
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->IsDeleteData(ok);
    }
    return ok != VARIANT_FALSE;
}

bool CQRVKOXIVImageView::mfAskSetFocus()
{
    // The one question preset to yes, so a host that does not handle it still lets the view take
    // the focus.
    VARIANT_BOOL ok = VARIANT_TRUE;
    if (m_sink) {
        m_sink->IsSetFocus(ok);
    }
    return ok != VARIANT_FALSE;
}

bool CQRVKOXIVImageView::mfAskPaste(const QMimeData* data, uint32_t keyState, int32_t& effect, int x, int y)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        // effect is passed on by reference, so a change made by the host reaches the caller along
        // with the yes or no.
        m_sink->IsPasteData(data, static_cast<int32_t>(keyState), effect, x, y, ok);
    }
    return ok != VARIANT_FALSE;
}

bool CQRVKOXIVImageView::mfDoDrop(const QMimeData* data, int32_t effect, int x, int y)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->OnDrop(data, effect, x, y, ok);
    }
    return ok != VARIANT_FALSE;
}

void CQRVKOXIVImageView::mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        // The host's answer in ok is dropped; the event informs the host of the new name and
        // cannot veto it here.
        m_sink->EndOfLabelEdit(item.id1, item.id2, item.showImage, newval, ok);
    }
}

void CQRVKOXIVImageView::mfFireClick()
{
    if (m_sink) {
        m_sink->Click();
    }
}

void CQRVKOXIVImageView::mfFireDblClick()
{
    if (m_sink) {
        m_sink->DblClick();
    }
}

void CQRVKOXIVImageView::mfFireMouseDown(int16_t button, int16_t shift, int x, int y)
{
    if (m_sink) {
        m_sink->MouseDown(button, shift, x, y);
    }
}

void CQRVKOXIVImageView::mfFireMouseUp(int16_t button, int16_t shift, int x, int y)
{
    if (m_sink) {
        m_sink->MouseUp(button, shift, x, y);
    }
}

void CQRVKOXIVImageView::mfFireMouseMove(int16_t button, int16_t shift, int x, int y)
{
    if (m_sink) {
        m_sink->MouseMove(button, shift, x, y);
    }
}

void CQRVKOXIVImageView::mfFireKeyUp(int16_t& keyCode, int16_t shift)
{
    if (m_sink) {
        // The key code is the caller's own variable, so a code replaced by the host is seen there;
        // without a sink it stays unchanged.
        m_sink->KeyUp(keyCode, shift);
    }
}

// ---- name editing ------------------------------------------------------------------------------

void CQRVKOXIVImageView::mfOnClickSelected(int x, int y, int index)
{
    // A click opens the editor only when names are shown, editing is allowed and the clicked item
    // is the sole selection. With several items selected the click would not say which name is
    // meant.
    if (m_viewName == VARIANT_FALSE || m_editable == VARIANT_FALSE || mfGetSelectedCount() != 1) {
        return;
    }
    // A copy, so the ids stay valid even if the list of items changes while the edit is started.
    const VIEWITEM item = m_items[static_cast<size_t>(index)];
    CRect box = mfGetNameBoxOf(item.rcItem);
    // The item's rectangle is in content coordinates and the click in window coordinates, so the
    // scroll positions (0 across, 1 down) are subtracted. A name box at y = 300 in a view scrolled
    // down by 120 is compared at y = 180.
    box.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    if (box.PtInRect(CPoint(x, y))) {
        DoLabelEdit(item.id1, item.id2);
    }
}

CRect CQRVKOXIVImageView::mfGetNameBox(const VIEWITEM& item)
{
    // With names hidden there is no separate name box, so the whole item stands in for it.
    return m_viewName != VARIANT_FALSE ? mfGetNameBoxOf(item.rcItem) : item.rcItem;
}

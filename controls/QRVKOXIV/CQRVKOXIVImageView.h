// The thumbnail view control: a grid of equal cells, each with a square picture box its host paints,
// the item's name below it, a small host-painted icon at the top right and, for items of several
// pages, a strip with the page number and two arrows that step the shown page (held down, they
// repeat, faster and faster). Hosts reach it through IQRVKOXIV (controls/QRVKOXIV/IQRVKOXIV.h).
//
// Geometry of a cell (L, T, R, B), FS = FrameSize, TS = ThumbnailSize, "strip" = ShowIcon or
// ShowImageSel:
//   picture box  (L+FS, T+FS, L+FS+TS, T+FS+TS), (+1, +1) with a picture frame, 18 lower with a strip
//   name box     L+FS .. L+FS+TS, from T+FS+NameMgn+TS, one text line high; 2 lower with a picture
//                frame, (+1, +1) with a name frame, 18 lower with a strip
//   icon box     (R-FS-16, T+FS, R-FS, T+FS+16)
//   page strip   16 high at T+FS, TS wide (less 16 with the icon, at most 128), moved right by
//                (R-L-2FS-width)/2 and narrowed by 2 at each end; its end squares are the arrows.
#pragma once

#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"

class QRVKOXPropExchange;

class CQRVKOXIVImageView : public CQRVKOXShareViewCtlBase, public IQRVKOXIV
{
    Q_OBJECT
public:
    explicit CQRVKOXIVImageView(QWidget* parent = nullptr);
    ~CQRVKOXIVImageView() override;

    // IComControl, reached through either of the control's two interfaces.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    void SetEventSink(IQRVKOXIVEvents* sink) override { m_sink = sink; }

    COLORREF GetSelectedNameColor() const override { return m_selectedNameColor; }
    void SetSelectedNameColor(COLORREF color) override;
    COLORREF GetSelectedFrameColor() const override { return m_selectedFrameColor; }
    void SetSelectedFrameColor(COLORREF color) override;
    int16_t GetFrameSize() const override { return m_frameSize; }
    void SetFrameSize(int16_t value) override;
    int16_t GetNameMgn() const override { return m_nameMgn; }
    void SetNameMgn(int16_t value) override;
    int16_t GetThumbnailFrameType() const override { return m_thumbnailFrameType; }
    void SetThumbnailFrameType(int16_t value) override;
    int16_t GetNameFrameType() const override { return m_nameFrameType; }
    void SetNameFrameType(int16_t value) override;
    int16_t GetThumbnailSize() const override { return m_thumbnailSize; }
    void SetThumbnailSize(int16_t value) override;
    VARIANT_BOOL GetViewName() const override { return m_viewName; }
    void SetViewName(VARIANT_BOOL value) override;
    int16_t GetFrameType() const override { return m_frameType; }
    void SetFrameType(int16_t value) override;
    VARIANT_BOOL GetAjustWindowSize() const override { return m_ajustWindowSize; }
    void SetAjustWindowSize(VARIANT_BOOL value) override;
    VARIANT_BOOL GetEditable() const override { return m_editable; }
    void SetEditable(VARIANT_BOOL value) override;
    VARIANT_BOOL GetAjustItemScroll() const override { return m_ajustItemScroll; }
    void SetAjustItemScroll(VARIANT_BOOL value) override;
    VARIANT_BOOL GetEveryVScroll() const override { return m_everyVScroll; }
    void SetEveryVScroll(VARIANT_BOOL value) override;
    VARIANT_BOOL GetShowIcon() const override { return m_showIcon; }
    void SetShowIcon(VARIANT_BOOL value) override;
    VARIANT_BOOL GetShowImageSel() const override { return m_showImageSel; }
    void SetShowImageSel(VARIANT_BOOL value) override;
    int16_t GetImageCountTextFrameType() const override { return m_imageCountTextFrameType; }
    void SetImageCountTextFrameType(int16_t value) override;
    COLORREF GetImageCountTextForeColor() const override { return m_imageCountTextForeColor; }
    void SetImageCountTextForeColor(COLORREF color) override;
    COLORREF GetImageCountTextBackColor() const override { return m_imageCountTextBackColor; }
    void SetImageCountTextBackColor(COLORREF color) override;
    VARIANT_BOOL GetEveryShowImageCount() const override { return m_everyShowImageCount; }
    void SetEveryShowImageCount(VARIANT_BOOL value) override;
    int32_t GetImageCountArrowRepeatStart() const override { return m_repeatStart; }
    void SetImageCountArrowRepeatStart(int32_t value) override;
    int32_t GetImageCountArrowRepeatInterval() const override { return m_repeatInterval; }
    void SetImageCountArrowRepeatInterval(int32_t value) override;
    int32_t GetSelectedCount() const override { return mfGetSelectedCount(); }
    VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const override;
    COLORREF GetBackColor() const override { return mfGetBackColor(); }
    void SetBackColor(COLORREF color) override;
    COLORREF GetForeColor() const override { return mfGetForeColor(); }
    void SetForeColor(COLORREF color) override;
    QFont GetFont() const override { return font(); }
    void SetFont(const QFont& font) override;
    int16_t GetBorderStyle() const override { return m_borderStyle; }
    void SetBorderStyle(int16_t value) override;
    int16_t GetAppearance() const override { return m_appearance; }
    void SetAppearance(int16_t value) override;
    VARIANT_BOOL GetEnabled() const override { return isEnabled() ? VARIANT_TRUE : VARIANT_FALSE; }
    void SetEnabled(VARIANT_BOOL value) override;

    VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) override;
    void AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage) override;
    VARIANT_BOOL SetItemPropertys(int32_t id1, double id2, int32_t imageCount, int32_t showImage) override;
    VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) override;
    VARIANT_BOOL GetItemPropertys(int32_t id1, double id2, int32_t& imageCount, int32_t& showImage) override;
    void InternalEndOfEdit(VARIANT_BOOL Editable, const CString& newval) override;
    void DoLabelEdit(int32_t id1, double id2) override;
    void Refresh() override;
    void RefreshItem(int32_t id1, double id2) override;
    void DoPrint(CDC* dc, int32_t page) override;
    void DoPreparePrintDC(CDC* dc, int32_t page) override;
    int32_t GetPrintPage(CDC* dc) override;
    void DeleteAllItems() override;
    void DeleteItem(int32_t id1, double id2) override;
    VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2) override;
    void EnsureVisible(int32_t id1, double id2) override;
    void ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2, int32_t imageCount,
                     int32_t showImage) override;
    void AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage, int32_t beforeId1,
                      double beforeId2) override;
    void GetSelectedsList(MCArrayTOBJECT* list) override;
    void AboutBox() override { CQRVKOXShareViewCtlBase::AboutBox(); }

    // The stored state: version 1.0, the extent and the stock properties, then the control's own
    // properties in their fixed order. Loading sets what the bag holds and the defaults for the rest
    // (the colour defaults follow the stock colours just loaded).
    void DoPropExchange(QRVKOXPropExchange& px);
    // Set by every property change.
    bool mfIsModified() const { return m_bModified; }
    void mfSetModified(bool modified) { m_bModified = modified; }

    // The parts of a cell, in the coordinates of the cell given.
    CRect mfGetPictureBox(const CRect& cell) const;
    CRect mfGetNameBoxOf(const CRect& cell) const;
    CRect mfGetIconBox(const CRect& cell) const;
    CRect mfGetPageStrip(const CRect& cell) const;
    CRect mfGetPrevArrow(const CRect& cell) const;
    CRect mfGetNextArrow(const CRect& cell) const;
    CRect mfGetPageNumberBox(const CRect& cell) const;
    // What a left press at the client point does in the page strip of the item under it: 0 outside
    // any strip, 1 the previous arrow (a page before), 2 the next arrow (a page after), 3 elsewhere
    // in the strip.
    int mfGetStripCode(CPoint point, int* index = nullptr) const;
    // The arrow drawn pressed: 0 none, 1 previous, 2 next.
    int mfGetPressedArrow() const { return m_nPressedArrow; }
    bool mfIsArrowHeld() const { return m_arrowTimer != nullptr || m_nPressedArrow != 0; }

    // The model's hooks.
    void mfRecalcLayout() override;
    void mfFireChangeSelected() override;
    void mfFireShowContextMenu(int screenX, int screenY) override;
    bool mfIsAdjustItemScroll() override { return m_ajustItemScroll != VARIANT_FALSE; }
    void mfFireBeginDrag(int32_t effect) override;
    bool mfIsEveryVScroll() override { return m_everyVScroll != VARIANT_FALSE; }
    void mfOnClickSelected(int x, int y, int index) override;
    bool mfIsFocusLook() override { return true; }
    bool mfShowsDropHighlight() override { return true; }
    CString mfGetItemName(const VIEWITEM& item) override;
    bool mfAskCopy() override;
    bool mfAskDelete() override;
    int mfGetHitInset() const override { return m_frameSize >= 3 ? m_frameSize - 2 : 0; }
    bool mfAskSetFocus() override;

protected:
    void mfDrawItem(CDC* pDC, const CRect& rect, VIEWITEM& item) override;
    bool mfAskPaste(const QMimeData* data, uint32_t keyState, int32_t& effect, int x, int y) override;
    bool mfDoDrop(const QMimeData* data, int32_t effect, int x, int y) override;
    CRect mfGetNameBox(const VIEWITEM& item) override;
    void mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval) override;
    void mfOnLeftButtonDown(uint32_t flags, CPoint point) override;
    void mfOnLeftDoubleClick(uint32_t flags, CPoint point) override;
    void mfFireClick() override;
    void mfFireDblClick() override;
    void mfFireMouseDown(int16_t button, int16_t shift, int x, int y) override;
    void mfFireMouseUp(int16_t button, int16_t shift, int x, int y) override;
    void mfFireMouseMove(int16_t button, int16_t shift, int x, int y) override;
    void mfFireKeyUp(int16_t& keyCode, int16_t shift) override;

    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void registerMembers();
    bool showsStrip() const { return m_showIcon != VARIANT_FALSE || m_showImageSel != VARIANT_FALSE; }
    // After a change of the items: cell size, a new bitmap, everything repainted.
    void relayoutAll();
    // After a change of a property: modified, then what the property needs.
    void changedLook();
    void changedSelectionColour();
    void drawPageStrip(CDC* pDC, const CRect& cell, const VIEWITEM& item);
    void drawName(CDC* pDC, const CRect& cell, const VIEWITEM& item, bool selected, bool focused);
    void drawIcon(CDC* pDC, int id, const CRect& box);
    // The arrow loop of the page strip.
    void pressArrow(int index, int arrow);
    void scheduleArrowStep(int delay);
    bool stepArrow();
    void releaseArrow();

    IQRVKOXIVEvents* m_sink = nullptr;
    bool m_bModified = false;

    COLORREF m_selectedNameColor;
    COLORREF m_selectedFrameColor;
    int16_t m_frameSize = 16;
    int16_t m_nameMgn = 4;
    int16_t m_thumbnailFrameType = 2;
    int16_t m_nameFrameType = 2;
    int16_t m_thumbnailSize = 120;
    VARIANT_BOOL m_viewName = VARIANT_TRUE;
    int16_t m_frameType = 1;
    VARIANT_BOOL m_ajustWindowSize = VARIANT_FALSE;
    VARIANT_BOOL m_editable = VARIANT_TRUE;
    VARIANT_BOOL m_ajustItemScroll = VARIANT_TRUE;
    VARIANT_BOOL m_everyVScroll = VARIANT_FALSE;
    VARIANT_BOOL m_showIcon = VARIANT_TRUE;
    VARIANT_BOOL m_showImageSel = VARIANT_TRUE;
    int16_t m_imageCountTextFrameType = 1;
    COLORREF m_imageCountTextForeColor;
    COLORREF m_imageCountTextBackColor;
    VARIANT_BOOL m_everyShowImageCount = VARIANT_FALSE;
    int32_t m_repeatStart = 500;
    int32_t m_repeatInterval = 200;
    int16_t m_borderStyle = 1;
    int16_t m_appearance = 1;

    // The arrow held down: which one, on which item, and the repeat's state.
    int m_nPressedArrow = 0;
    VIEWITEM m_arrowItem;
    int m_arrowInterval = 0;
    int m_arrowDecrement = 0;
    std::unique_ptr<QRVKOXTicker> m_arrowTimer;
};

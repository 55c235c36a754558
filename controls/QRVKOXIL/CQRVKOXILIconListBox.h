// The icon list control: a one-column list of items (keywords), each row a 16 x 16 icon its host
// paints and the item's name beside it. It stands on the item view base for the selection,
// scrolling, tooltips, drag and drop and name editing. Hosts reach it through IQRVKOXIL
// (controls/QRVKOXIL/IQRVKOXIL.h).
//
// Geometry of a row (L, T, R, B), FS = FrameSize, IM = IconMgn:
//   row height  the font's text height + 2 x (NameMgn + FS), 2 more with a name frame; the row is
//               the client width less one pixel
//   icon box    16 x 16 at (L + IM + FS, T + (B - T - 16) / 2)
//   name box    the row less FS on every side, its left edge 2 x IM + 16 further right, and 1 less
//               on every side with a name frame
#pragma once

#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"

class QRVKOXPropExchange;

class CQRVKOXILIconListBox : public CQRVKOXShareViewCtlBase, public IQRVKOXIL
{
    Q_OBJECT
public:
    explicit CQRVKOXILIconListBox(QWidget* parent = nullptr);
    ~CQRVKOXILIconListBox() override;

    // IComControl, reached through either of the control's two interfaces.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    void SetEventSink(IQRVKOXILEvents* sink) override { m_sink = sink; }

    COLORREF GetSelectedFrameColor() const override { return m_selectedFrameColor; }
    void SetSelectedFrameColor(COLORREF color) override;
    COLORREF GetSelectedNameColor() const override { return m_selectedNameColor; }
    void SetSelectedNameColor(COLORREF color) override;
    COLORREF GetNameBkColor() const override { return m_nameBkColor; }
    void SetNameBkColor(COLORREF color) override;
    int16_t GetFrameType() const override { return m_frameType; }
    void SetFrameType(int16_t value) override;
    int16_t GetNameFrameType() const override { return m_nameFrameType; }
    void SetNameFrameType(int16_t value) override;
    int16_t GetFrameSize() const override { return m_frameSize; }
    void SetFrameSize(int16_t value) override;
    int16_t GetNameMgn() const override { return m_nameMgn; }
    void SetNameMgn(int16_t value) override;
    int16_t GetIconMgn() const override { return m_iconMgn; }
    void SetIconMgn(int16_t value) override;
    VARIANT_BOOL GetEveryVScroll() const override { return m_everyVScroll; }
    void SetEveryVScroll(VARIANT_BOOL value) override;
    VARIANT_BOOL GetEditable() const override { return m_editable; }
    void SetEditable(VARIANT_BOOL value) override;
    int32_t GetSelectedCount() const override { return mfGetSelectedCount(); }
    VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const override;
    int16_t GetAppearance() const override { return m_appearance; }
    void SetAppearance(int16_t value) override;
    COLORREF GetBackColor() const override { return mfGetBackColor(); }
    void SetBackColor(COLORREF color) override;
    VARIANT_BOOL GetEnabled() const override { return isEnabled() ? VARIANT_TRUE : VARIANT_FALSE; }
    void SetEnabled(VARIANT_BOOL value) override;
    int16_t GetBorderStyle() const override { return m_borderStyle; }
    void SetBorderStyle(int16_t value) override;
    QFont GetFont() const override { return font(); }
    void SetFont(const QFont& font) override;
    COLORREF GetForeColor() const override { return mfGetForeColor(); }
    void SetForeColor(COLORREF color) override;

    void AddItem(int32_t id1, double id2) override;
    void DeleteAllItems() override;
    void DeleteItem(int32_t id1, double id2) override;
    void DoLabelEdit(int32_t id1, double id2) override;
    VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2) override;
    void InternalEndOfEdit(VARIANT_BOOL Editable, const CString& newval) override;
    void Refresh() override;
    void RefreshItem(int32_t id1, double id2) override;
    VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) override;
    VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) override;
    void EnsureVisible(int32_t id1, double id2) override;
    void AboutBox() override { CQRVKOXShareViewCtlBase::AboutBox(); }

    // The stored state: version 1.0, the extent and the stock properties, then the control's own
    // properties in their fixed order; the colour defaults follow the stock colours just loaded.
    void DoPropExchange(QRVKOXPropExchange& px);
    bool mfIsModified() const { return m_bModified; }
    void mfSetModified(bool modified) { m_bModified = modified; }

    // The parts of a row, in the coordinates of the row given.
    CRect mfGetIconBox(const CRect& row) const;
    CRect mfGetNameBoxOf(const CRect& row) const;

    // Every paint draws all visible rows into a new bitmap and drops it at the end.
    void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid) override;

    // The model's hooks.
    void mfRecalcLayout() override;
    void mfFireChangeSelected() override;
    void mfFireShowContextMenu(int screenX, int screenY) override;
    bool mfIsAdjustItemScroll() override { return true; }
    void mfFireBeginDrag(int32_t effect) override;
    bool mfIsEveryVScroll() override { return m_everyVScroll != VARIANT_FALSE; }
    void mfOnClickSelected(int x, int y, int index) override;
    bool mfIsFocusLook() override { return true; }
    bool mfShowsDropHighlight() override { return true; }
    CString mfGetItemName(const VIEWITEM& item) override;
    bool mfAskCopy() override;
    bool mfAskDelete() override;

protected:
    void mfDrawItem(CDC* pDC, const CRect& rect, VIEWITEM& item) override;
    void mfRealizePalette(CDC* pDC) override;
    bool mfAskPaste(const QMimeData* data, uint32_t keyState, int32_t& effect, int x, int y) override;
    bool mfDoDrop(const QMimeData* data, int32_t effect, int x, int y) override;
    bool mfRepaintsEditedItem() const override { return false; }
    CRect mfGetNameBox(const VIEWITEM& item) override { return mfGetNameBoxOf(item.rcItem); }
    void mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval) override;
    void mfFireClick() override;
    void mfFireDblClick() override;
    void mfFireMouseDown(int16_t button, int16_t shift, int x, int y) override;
    void mfFireMouseUp(int16_t button, int16_t shift, int x, int y) override;
    void mfFireMouseMove(int16_t button, int16_t shift, int x, int y) override;
    void mfFireKeyDown(int16_t& keyCode, int16_t shift) override;
    void mfFireKeyUp(int16_t& keyCode, int16_t shift) override;
    void mfFireKeyPress(int16_t& keyAscii) override;

private:
    void registerMembers();
    // After a change of the items: row size, a new bitmap, everything repainted.
    void relayoutAll();
    // After a change of a property: modified, then what the property needs.
    void changedLook();
    void changedColour();

    IQRVKOXILEvents* m_sink = nullptr;
    bool m_bModified = false;

    COLORREF m_selectedFrameColor;
    COLORREF m_selectedNameColor;
    COLORREF m_nameBkColor;
    int16_t m_frameType = 0;
    int16_t m_nameFrameType = 0;
    int16_t m_frameSize = 2;
    int16_t m_nameMgn = 2;
    int16_t m_iconMgn = 2;
    VARIANT_BOOL m_everyVScroll = VARIANT_TRUE;
    VARIANT_BOOL m_editable = VARIANT_FALSE;
    int16_t m_borderStyle = 1;
    int16_t m_appearance = 1;
};

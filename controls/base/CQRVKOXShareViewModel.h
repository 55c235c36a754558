// What the item views (thumbnail view, icon list) share below their windows: the ordered items the
// host added by identity, their grid cells, selection by mouse, keys and rubber band, and the
// vertical scrolling. It needs no window: the few things it asks of one (client size, invalidation,
// scrolling, the watches of a press) are virtual, so tests run it on a fake, and the control base
// (CQRVKOXShareViewCtlBase) answers them with its widget.
//
// Presses that other platforms decide in modal loops (is this press a drag? which rectangle does the
// rubber band give?) are asked of the window with a continuation: the selection logic goes on when
// the window answers, so the window's event loop never stops.
#pragma once

#include "controls/base/VIEWITEM.h"
#include "platform/com/OleInput.h"
#include "platform/mfc/CString.h"

#include <cstdint>
#include <functional>
#include <vector>

// Messages as the selection logic takes them (key flags: OleInput.h).
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
// Scroll requests.
enum : int
{
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

class CQRVKOXShareViewModel
{
public:
    CQRVKOXShareViewModel();
    virtual ~CQRVKOXShareViewModel();
    CQRVKOXShareViewModel(const CQRVKOXShareViewModel&) = delete;
    CQRVKOXShareViewModel& operator=(const CQRVKOXShareViewModel&) = delete;

    // Items. Lookups by identity act on the first item of that identity.
    virtual void mfAddItem(const VIEWITEM& item);
    // Removes every item of the identity.
    virtual void mfDeleteItem(int32_t id1, double id2);
    virtual void mfDeleteAllItems();
    // The 1-based position of the first item whose cell, deflated by the hit inset, holds the
    // client point (scrolled); with bAny false only selectable items count; 0 when none. index (when
    // given) gets the 0-based position.
    virtual int mfHitTest(int x, int y, int* index, bool bAny) const;
    virtual bool mfFindItem(int32_t id1, double id2, int* index) const;
    // Overwrites identity and page counters of the first item of the old identity.
    virtual void mfReplaceItem(const VIEWITEM& item, int32_t oldId1, double oldId2);
    // Inserts a copy after every item of the identity; at the end when there is none.
    virtual void mfInsertItemAfter(const VIEWITEM& item, int32_t afterId1, double afterId2);
    const std::vector<VIEWITEM>& mfGetItems() const { return m_items; }
    std::vector<VIEWITEM>& mfGetItems()
    {
        ++m_nItemsSerial;
        m_bAnyRedraw = true;
        return m_items;
    }

    // Selection.
    virtual bool mfDeselectAll(bool bNotify);
    virtual bool mfSelectAll(bool bNotify);
    virtual bool mfSetItemSelect(VIEWITEM& item, bool bSelect);
    virtual bool mfSelectItem(int32_t id1, double id2, bool bSelect, bool bNotify);
    virtual bool mfIsSelected(int32_t id1, double id2) const;
    virtual int mfGetSelectedCount() const;
    // The selected item when exactly one is, else an empty record (id1 -1).
    virtual VIEWITEM mfGetSingleSelected() const;
    virtual void mfGetSelectedItems(std::vector<VIEWITEM>& out) const;
    // (-1, -1): the selected items; else the selectable item at the client point (0 or 1).
    virtual int mfGetItemsAt(std::vector<VIEWITEM>& out, int x, int y) const;

    // Mouse and keys.
    virtual void mfOnMouseDownSelect(uint32_t flags, int x, int y, uint32_t message);
    void mfOnLeftButtonUp(uint32_t flags, int x, int y);
    virtual bool mfRubberBandSelect(CRect band);
    virtual int mfGetMoveTarget(int current, int delta, bool shift) const;
    virtual bool mfOnArrowKey(int key, bool shift);
    CPoint mfGetDownPoint() const { return m_ptDown; }
    bool mfIsPressPending() const { return m_pressPending; }

    // Layout.
    virtual void mfSetLayoutReady() { m_bLayout = true; }
    bool mfIsLayoutReady() const { return m_bLayout; }
    void mfSetCellSize(int width, int height)
    {
        m_nCellWidth = width;
        m_nCellHeight = height;
    }
    int mfGetCellWidth() const { return m_nCellWidth; }
    int mfGetCellHeight() const { return m_nCellHeight; }
    // Columns of the grid: client width / cell width, at least 1.
    int mfGetClientColumns() const;
    // The cell of the 0-based position in the centred grid (layout coordinates).
    CRect mfGridCell(int index, int columns) const;
    virtual void mfLayoutItems();
    // Places every item in the grid of the given number of columns (as mfGridCell does, one by one);
    // nothing when neither the items nor the grid changed since the last time.
    void mfLayoutGrid(int columns);

    // Repainting.
    virtual void mfRedrawItem(int32_t id1, double id2);
    virtual void mfInvalidateItem(VIEWITEM& item);

    // Scrolling (vertical only).
    virtual void mfUpdateScrollBars();
    virtual void mfShowVertScroll();
    virtual void mfHideVertScroll();
    void mfOnVScroll(int code, int trackPos);
    // One line per wheel step: down for a negative delta.
    void mfOnMouseWheel(int delta);
    virtual int mfGetScrollPos(int bar) const;
    bool mfIsVertScrollShown() const { return m_bVScrollShown; }
    int mfGetVertScrollMax() const { return m_nVScrollMax; }
    // The bar's range as the window shows it: maximum, page and the largest position.
    int mfGetVertScrollRange() const { return m_nVScrollRange; }
    int mfGetVertScrollPage() const { return m_nVScrollPage; }
    int mfGetVertScrollLimit() const;
    virtual VIEWITEM mfGetFirstVisibleItem() const;
    virtual bool mfEnsureItemVisible(int32_t id1, double id2);
    virtual bool mfScrollItemIntoView(VIEWITEM& item);
    // Sets the vertical position (kept in the bar's range) without moving the window content;
    // true when it changed.
    bool mfSetVertScrollPos(int pos);
    void mfOnFocusChange();

    // Hooks of the subclasses.
    virtual void mfRecalcLayout() {}
    virtual void mfSkipItem(VIEWITEM&) {}
    virtual void mfFireChangeSelected() {}
    virtual void mfFireShowContextMenu(int screenX, int screenY) {}
    virtual bool mfIsAdjustItemScroll() { return false; }
    virtual void mfFireBeginDrag(int32_t effect) {}
    virtual bool mfIsEveryVScroll() { return false; }
    virtual void mfOnClickSelected(int x, int y, int index) {}
    virtual bool mfIsFocusLook() { return false; }
    virtual bool mfShowsDropHighlight() { return false; }
    virtual bool mfIsSelectable(const VIEWITEM&) const { return true; }
    virtual CString mfGetItemName(const VIEWITEM&) { return CString(); }
    virtual bool mfAskCopy() { return false; }
    virtual bool mfAskDelete() { return false; }
    virtual int mfGetHitInset() const { return 0; }
    virtual bool mfAskSetFocus() { return true; }

    // The window.
    virtual CSize mfGetClientSize() const = 0;
    virtual bool mfIsUserMode() const { return true; }
    // Invalidates the client rectangle (everything for none).
    virtual void mfInvalidate(const CRect* rect) = 0;
    // Paints what is invalid now.
    virtual void mfUpdateWindow() = 0;
    // Moves the client content by (dx, dy) and invalidates what it exposes.
    virtual void mfScrollWindow(int dx, int dy) = 0;
    // The bar's state (shown, range, page, position) changed.
    virtual void mfApplyVertScroll() = 0;
    // The off-screen bitmap of the paint is stale (the client width changed).
    virtual void mfDropOffscreen() {}
    // Asks whether the press at the client point becomes a drag; answer(true) as it does,
    // answer(false) when the button is released first.
    virtual void mfWatchDragStart(CPoint point, std::function<void(bool)> answer) = 0;
    // Tracks a rubber band from the client point; answer(band) with the client rectangle the user
    // drew, empty when the press ended without one.
    virtual void mfTrackRubberBand(CPoint start, std::function<void(CRect)> answer) = 0;
    // A drag of the selection starts from the client point (the drag feedback begins).
    virtual void mfBeginDragFeedback(int x, int y) {}
    // Posts a scroll request to itself, handled after the current event.
    virtual void mfPostVScroll(int code) { mfOnVScroll(code, 0); }

protected:
    std::vector<VIEWITEM> m_items;
    int m_nVScrollMax = 0;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    CPoint m_ptDown{-1, -1};
    int32_t m_nSelectCounter = 2;
    bool m_bLayout = false;
    bool m_bDownChanged = false;
    int32_t m_nTouchCounter = 1;
    VIEWITEM m_dropItem;
    // Whether an item may be marked for repaint (bRedraw: new items are), so that a paint need not look
    // at every item otherwise.
    bool m_bAnyRedraw = false;
    // Changed by every change of the item list: the grid positions are then placed again.
    uint64_t m_nItemsSerial = 0;

private:
    struct GridKey
    {
        uint64_t serial;
        size_t count;
        int columns, cellWidth, cellHeight, clientWidth;
        bool operator==(const GridKey&) const = default;
    };
    GridKey m_laidOut{~uint64_t(0), 0, 0, 0, 0, 0};
    struct SelectionMark
    {
        std::vector<int> selected;
        bool operator==(const SelectionMark&) const = default;
    };
    SelectionMark selectionMark() const;
    void finishMouseDown(const SelectionMark& before);
    void continueAfterDragQuestion(const SelectionMark& before, int index, VIEWITEM identity, uint32_t flags,
                                   CPoint point, bool ctrl, bool ctrlDrag);
    int findCurrent(bool shift) const;
    bool selectRange(int from, int to, bool touch);
    void deselect(VIEWITEM& item);
    void setVertPos(int pos);

    bool m_bVScrollShown = false;
    int m_nVScrollPos = 0;
    int m_nVScrollPage = 0;
    int m_nVScrollRange = 0;
    bool m_pressPending = false;
};

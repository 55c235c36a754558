/*
 * Keeps the list of item records with their grid positions, selection and vertical scroll
 * position, and turns mouse, key and scroll input into changes of them. Cell rectangles are in
 * content coordinates; the scroll position is applied when they meet the client area. A changed
 * item is marked and its cell invalidated, and the next paint draws it. A mouse press records the
 * selection before it, may wait for a rubber band or a drag decision, and ends in one comparison
 * that decides whether the change is reported; the button-up then completes what the press left
 * open.
 */
#include "controls/base/CQRVKOXShareViewModel.h"

#include <algorithm>

namespace {

// The item array grows by at least this many records, and by half of what it holds when that is more:
// a fixed step copies the whole array again every hundred items and makes a long list quadratic.
constexpr size_t kGrowStep = 100;

void growFor(std::vector<VIEWITEM>& items, size_t count)
{
    if (count > items.capacity()) {
        // Starting empty and adding one by one, the capacity goes 100, 200, 300, 450 when the
        // vector reserves just what is asked for.
        items.reserve(std::max(count, items.capacity() + std::max(kGrowStep, items.capacity() / 2)));
    }
}

} // namespace

CQRVKOXShareViewModel::CQRVKOXShareViewModel() = default;

CQRVKOXShareViewModel::~CQRVKOXShareViewModel() = default;

// ---- items -------------------------------------------------------------------------------------

void CQRVKOXShareViewModel::mfAddItem(const VIEWITEM& item)
{
    // The serial is part of the key in mfLayoutGrid. Deleting one item and adding another leaves
    // the count as it was, and without the serial the new item would get no cell.
    ++m_nItemsSerial;
    // The record is copied with its own redraw mark, and a paint looks at the marks only when this
    // flag is set.
    m_bAnyRedraw = true;
    growFor(m_items, m_items.size() + 1);
    m_items.push_back(item);
}

void CQRVKOXShareViewModel::mfDeleteItem(int32_t id1, double id2)
{
    ++m_nItemsSerial;
    m_bAnyRedraw = true;
    std::vector<VIEWITEM> kept;
    growFor(kept, m_items.size());
    for (const VIEWITEM& item : m_items) {
        // Every item with this identity goes, not just the first. If there is none, the list is
        // rebuilt unchanged.
        if (!item.SameIdentity(id1, id2)) {
            kept.push_back(item);
        }
    }
    m_items = std::move(kept);
}

void CQRVKOXShareViewModel::mfDeleteAllItems()
{
    ++m_nItemsSerial;
    m_bAnyRedraw = true;
    m_items.clear();
}

// Finds the first item at a client point and returns its position plus one, so that 0 can mean a
// miss; index is left alone in that case. The inset makes a dead strip between cells: with an
// inset of 2 a cell from 100 to 200 is hit from 102 to 197. Unless bAny is set, items that cannot
// be selected are passed over.
int CQRVKOXShareViewModel::mfHitTest(int x, int y, int* index, bool bAny) const
{
    const CPoint point(x, y + mfGetScrollPos(1));
    const int inset = mfGetHitInset();
    for (size_t i = 0; i < m_items.size(); ++i) {
        CRect cell = m_items[i].rcItem;
        cell.DeflateRect(inset, inset);
        if (cell.PtInRect(point) && (bAny || mfIsSelectable(m_items[i]))) {
            if (index) {
                *index = static_cast<int>(i);
            }
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

bool CQRVKOXShareViewModel::mfFindItem(int32_t id1, double id2, int* index) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].SameIdentity(id1, id2)) {
            if (index) {
                *index = static_cast<int>(i);
            }
            return true;
        }
    }
    return false;
}

void CQRVKOXShareViewModel::mfReplaceItem(const VIEWITEM& item, int32_t oldId1, double oldId2)
{
    ++m_nItemsSerial;
    m_bAnyRedraw = true;
    int index = 0;
    if (mfFindItem(oldId1, oldId2, &index)) {
        VIEWITEM& target = m_items[static_cast<size_t>(index)];
        // Only identity and image data are taken over. The item keeps its place, its cell and its
        // selection, and an unknown old identity changes nothing in the list.
        target.id1 = item.id1;
        target.id2 = item.id2;
        target.imageCount = item.imageCount;
        target.showImage = item.showImage;
    }
}

void CQRVKOXShareViewModel::mfInsertItemAfter(const VIEWITEM& item, int32_t afterId1, double afterId2)
{
    ++m_nItemsSerial;
    m_bAnyRedraw = true;
    std::vector<VIEWITEM> rebuilt;
    growFor(rebuilt, m_items.size() + 1);
    bool inserted = false;
    for (const VIEWITEM& existing : m_items) {
        rebuilt.push_back(existing);
        if (existing.SameIdentity(afterId1, afterId2)) {
            // The space reserved above is for one insertion, but the item is inserted after each
            // record with this identity, so duplicates need more.
            growFor(rebuilt, rebuilt.size() + 1);
            rebuilt.push_back(item);
            inserted = true;
        }
    }
    // Without a matching item the new one goes to the end.
    if (!inserted) {
        rebuilt.push_back(item);
    }
    m_items = std::move(rebuilt);
}

// ---- selection ---------------------------------------------------------------------------------

void CQRVKOXShareViewModel::deselect(VIEWITEM& item)
{
    // Touch number and range flag go with the selection, so that the arrow keys do not start from
    // an item that is no longer selected.
    item.nSelect = 0;
    item.nTouch = 0;
    item.bKeyRange = 0;
    mfInvalidateItem(item);
}

bool CQRVKOXShareViewModel::mfDeselectAll(bool bNotify)
{
    bool changed = false;
    for (VIEWITEM& item : m_items) {
        if (item.nSelect != 0) {
            deselect(item);
            changed = true;
        }
    }
    if (changed && bNotify) {
        mfFireChangeSelected();
    }
    return changed;
}

bool CQRVKOXShareViewModel::mfSelectAll(bool bNotify)
{
    bool changed = false;
    for (VIEWITEM& item : m_items) {
        if (item.nSelect == 0 && mfIsSelectable(item)) {
            // The fixed 1 records no order among the items, unlike the numbers from
            // m_nSelectCounter. The touch numbers stay as they are, so this gives the plain arrow
            // keys no new starting point.
            item.nSelect = 1;
            mfInvalidateItem(item);
            changed = true;
        }
    }
    if (changed && bNotify) {
        mfFireChangeSelected();
    }
    return changed;
}

// Selects or deselects one item and tells whether its selection changed; reporting that is left to
// the caller. An item that cannot be selected is refused in both directions.
bool CQRVKOXShareViewModel::mfSetItemSelect(VIEWITEM& item, bool bSelect)
{
    if (!mfIsSelectable(item)) {
        return false;
    }
    if (bSelect) {
        // Renewed even if the item is already selected: selecting it again makes it the current
        // one for the arrow keys, though the result is false.
        item.nTouch = m_nTouchCounter++;
        item.bKeyRange = 0;
        if (item.nSelect != 0) {
            return false;
        }
        item.nSelect = m_nSelectCounter++;
        mfInvalidateItem(item);
        return true;
    }
    item.nTouch = 0;
    item.bKeyRange = 0;
    if (item.nSelect == 0) {
        return false;
    }
    item.nSelect = 0;
    mfInvalidateItem(item);
    return true;
}

bool CQRVKOXShareViewModel::mfSelectItem(int32_t id1, double id2, bool bSelect, bool bNotify)
{
    int index = 0;
    if (!mfFindItem(id1, id2, &index)) {
        return false;
    }
    const bool changed = mfSetItemSelect(m_items[static_cast<size_t>(index)], bSelect);
    if (changed && bNotify) {
        mfFireChangeSelected();
    }
    return changed;
}

bool CQRVKOXShareViewModel::mfIsSelected(int32_t id1, double id2) const
{
    int index = 0;
    return mfFindItem(id1, id2, &index) && m_items[static_cast<size_t>(index)].nSelect != 0;
}

int CQRVKOXShareViewModel::mfGetSelectedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const VIEWITEM& item) { return item.nSelect != 0; }));
}

VIEWITEM CQRVKOXShareViewModel::mfGetSingleSelected() const
{
    const VIEWITEM* found = nullptr;
    for (const VIEWITEM& item : m_items) {
        if (item.nSelect != 0) {
            if (found) {
                // A second selected item gives the same empty record as no selection at all.
                return VIEWITEM();
            }
            found = &item;
        }
    }
    return found ? *found : VIEWITEM();
}

void CQRVKOXShareViewModel::mfGetSelectedItems(std::vector<VIEWITEM>& out) const
{
    for (const VIEWITEM& item : m_items) {
        if (item.nSelect != 0) {
            out.push_back(item);
        }
    }
}

// Appends the item under the point, or the whole selection for (-1, -1), and returns how many were
// added. Records already in out stay and are not counted.
int CQRVKOXShareViewModel::mfGetItemsAt(std::vector<VIEWITEM>& out, int x, int y) const
{
    const size_t before = out.size();
    if (x == -1 && y == -1) {
        mfGetSelectedItems(out);
    } else if (int index = 0; mfHitTest(x, y, &index, false)) {
        out.push_back(m_items[static_cast<size_t>(index)]);
    }
    return static_cast<int>(out.size() - before);
}

// Notes the positions of the selected items. Two marks differ only if other positions are
// selected; new selection or touch numbers alone do not count as a change.
CQRVKOXShareViewModel::SelectionMark CQRVKOXShareViewModel::selectionMark() const
{
    SelectionMark mark;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].nSelect != 0) {
            mark.selected.push_back(static_cast<int>(i));
        }
    }
    return mark;
}

// Selects the items between two positions (both included) that are not selected yet as a Shift
// range, and deselects every selected item outside.
bool CQRVKOXShareViewModel::selectRange(int from, int to, bool touch)
{
    const int low = std::min(from, to);
    const int high = std::max(from, to);
    bool changed = false;
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        VIEWITEM& item = m_items[static_cast<size_t>(i)];
        if (i >= low && i <= high) {
            if (item.nSelect == 0 && mfIsSelectable(item)) {
                // The low number leaves the anchor of the range in place, since a higher number
                // from m_nSelectCounter still wins. Together with bKeyRange it is also how
                // mfGetMoveTarget recognises the range. Items already selected keep their numbers.
                item.nSelect = 1;
                item.bKeyRange = 1;
                if (touch) {
                    item.nTouch = m_nTouchCounter++;
                }
                mfInvalidateItem(item);
                changed = true;
            }
        } else if (item.nSelect != 0) {
            deselect(item);
            changed = true;
        }
    }
    return changed;
}

// ---- mouse -------------------------------------------------------------------------------------

void CQRVKOXShareViewModel::mfOnMouseDownSelect(uint32_t flags, int x, int y, uint32_t message)
{
    // Taken before anything changes; each way out of the press passes it to finishMouseDown.
    const SelectionMark before = selectionMark();
    m_ptDown = CPoint(x, y);
    m_bDownChanged = false;
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;

    int index = 0;
    if (!mfHitTest(x, y, &index, false)) {
        // A press on empty ground with Shift or Ctrl leaves the selection alone.
        if (shift || ctrl) {
            finishMouseDown(before);
            return;
        }
        if (message == WM_LBUTTONDOWN) {
            m_pressPending = true;
            // The band is finished in a callback, after this method has returned, so the mark is
            // captured by value and finishMouseDown is called in there.
            mfTrackRubberBand(CPoint(x, y), [this, before](CRect band) {
                m_pressPending = false;
                // The band took the button's release: no button-up follows this press.
                m_ptDown = CPoint(-1, -1);
                if (mfRubberBandSelect(band)) {
                    mfUpdateWindow();
                }
                finishMouseDown(before);
            });
            return;
        }
        if (mfDeselectAll(false)) {
            mfUpdateWindow();
        }
        finishMouseDown(before);
        return;
    }

    VIEWITEM& hit = m_items[static_cast<size_t>(index)];
    if (ctrl) {
        // Selected only when a drag starts; otherwise the button-up toggles it.
        m_pressPending = true;
        // A copy, because the reference may no longer be valid when the answer comes and the items
        // have changed.
        const VIEWITEM identity = hit;
        mfWatchDragStart(CPoint(x, y), [this, before, index, identity, flags, x, y](bool drag) {
            m_pressPending = false;
            continueAfterDragQuestion(before, index, identity, flags, CPoint(x, y), true, drag);
        });
        return;
    }
    if (!before.selected.empty()) {
        if (shift) {
            int anchor = -1;
            for (size_t i = 0; i < m_items.size(); ++i) {
                // The anchor is the item with the highest selection number. With number 5 at
                // position 2 and 7 at position 6, a Shift press on position 9 selects 6 to 9 and
                // deselects position 2.
                if (m_items[i].nSelect != 0 &&
                    (anchor < 0 || m_items[i].nSelect > m_items[static_cast<size_t>(anchor)].nSelect)) {
                    anchor = static_cast<int>(i);
                }
            }
            selectRange(anchor, index, false);
        } else if (hit.nSelect == 0) {
            mfDeselectAll(false);
            mfSetItemSelect(hit, true);
        }
        // A selected item stays as it is until the button-up, so that a selection can be dragged.
    } else if (shift) {
        // Without a selection, Shift selects from the first item to the one hit. The numbers rise
        // along the way, so the item hit gets the highest and is the anchor of the next Shift
        // press.
        for (int i = 0; i <= index; ++i) {
            VIEWITEM& item = m_items[static_cast<size_t>(i)];
            if (mfIsSelectable(item)) {
                item.nSelect = m_nSelectCounter++;
                item.bKeyRange = 1;
                mfInvalidateItem(item);
            }
        }
    } else {
        mfSetItemSelect(hit, true);
    }
    continueAfterDragQuestion(before, index, hit, flags, CPoint(x, y), false, false);
}

// Second half of a press on an item: updates its numbers, asks the host whether copying is allowed
// and starts the drag if there is one. With Ctrl the drag question was already answered; otherwise
// it is asked here, after the selection was changed.
void CQRVKOXShareViewModel::continueAfterDragQuestion(const SelectionMark& before, int index,
                                                      VIEWITEM identity, uint32_t flags, CPoint point,
                                                      bool ctrl, bool ctrlDrag)
{
    // The items may have changed while the press was watched: go on with the same item or not at all.
    if (index >= static_cast<int>(m_items.size()) ||
        !m_items[static_cast<size_t>(index)].SameIdentity(identity)) {
        if (!mfFindItem(identity.id1, identity.id2, &index)) {
            finishMouseDown(before);
            return;
        }
    }
    VIEWITEM& hit = m_items[static_cast<size_t>(index)];
    if (ctrlDrag) {
        // Ctrl left the selection alone until now; the item has to be selected to be part of what
        // is dragged.
        hit.nSelect = m_nSelectCounter++;
        mfInvalidateItem(hit);
    }
    hit.nTouch = m_nTouchCounter++;
    if (!mfAskCopy()) {
        finishMouseDown(before);
        return;
    }
    // Captures by value, since without Ctrl it runs from a later callback.
    const auto startDrag = [this, before, point](bool drag) {
        if (drag) {
            // Bit 1 is copy and bit 2 is move, as in Qt::DropAction: the move is offered only if
            // the host allows deleting.
            const int32_t effect = mfAskDelete() ? 3 : 1;
            // The feedback is reset before the host hears of the drag, so the first move does not
            // toggle an outline left from an earlier one.
            mfBeginDragFeedback(point.x, point.y);
            mfFireBeginDrag(effect);
        }
        finishMouseDown(before);
    };
    if (ctrl) {
        startDrag(ctrlDrag);
        return;
    }
    m_pressPending = true;
    mfWatchDragStart(point, [this, startDrag](bool drag) {
        m_pressPending = false;
        startDrag(drag);
    });
}

void CQRVKOXShareViewModel::finishMouseDown(const SelectionMark& before)
{
    // Kept for the button-up, which must tell a click on an item that was already selected from
    // one that has just selected it.
    m_bDownChanged = selectionMark() != before;
    if (m_bDownChanged) {
        mfFireChangeSelected();
    }
}

void CQRVKOXShareViewModel::mfOnLeftButtonUp(uint32_t flags, int x, int y)
{
    // No press is waiting for this button-up: it was used up already, or a rubber band took it.
    if (m_ptDown == CPoint(-1, -1)) {
        return;
    }
    const SelectionMark before = selectionMark();
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    int index = 0;
    // The item under the press counts, not the one under the release.
    if (mfHitTest(m_ptDown.x, m_ptDown.y, &index, false)) {
        VIEWITEM& hit = m_items[static_cast<size_t>(index)];
        if (ctrl) {
            mfSetItemSelect(hit, hit.nSelect == 0);
        } else if (!shift) {
            const bool wasSelected = hit.nSelect != 0;
            bool othersDeselected = false;
            // A press on a selected item left the others selected in case of a drag. Now that the
            // button is up, the selection shrinks to the item hit.
            for (size_t i = 0; i < m_items.size(); ++i) {
                if (static_cast<int>(i) != index && m_items[i].nSelect != 0) {
                    deselect(m_items[i]);
                    othersDeselected = true;
                }
            }
            // The new number makes the item the anchor of the next Shift range even if it was
            // selected before.
            hit.nSelect = m_nSelectCounter++;
            if (!wasSelected) {
                mfInvalidateItem(hit);
            }
            // Only a click that changed nothing, neither at the press nor here, counts as a click
            // on the selected item.
            if (!m_bDownChanged && wasSelected && !othersDeselected) {
                mfOnClickSelected(x, y, index);
            }
        }
    } else if (!shift && !ctrl) {
        mfDeselectAll(false);
    }
    m_ptDown = CPoint(-1, -1);
    if (selectionMark() != before) {
        mfUpdateWindow();
        mfFireChangeSelected();
    }
}

bool CQRVKOXShareViewModel::mfRubberBandSelect(CRect band)
{
    // A band drawn upwards or to the left has its edges swapped, and the intersection below needs
    // them in order.
    band.NormalizeRect();
    // A band without area deselects everything, as a simple click on empty ground does.
    if (band.IsRectEmpty()) {
        return mfDeselectAll(false);
    }
    band.OffsetRect(mfGetScrollPos(0), mfGetScrollPos(1));
    const int inset = mfGetHitInset();
    bool changed = false;
    for (VIEWITEM& item : m_items) {
        if (!mfIsSelectable(item)) {
            continue;
        }
        CRect cell = item.rcItem;
        cell.DeflateRect(inset, inset);
        CRect common;
        // Touching the cell, less its inset, is enough; it need not lie wholly inside the band.
        // Selected items that the band misses are deselected.
        const bool inside = common.IntersectRect(cell, band);
        if (inside && item.nSelect == 0) {
            item.nSelect = 1;
            item.nTouch = m_nTouchCounter++;
            item.bKeyRange = 0;
            mfInvalidateItem(item);
            changed = true;
        } else if (!inside && item.nSelect != 0) {
            deselect(item);
            changed = true;
        }
    }
    return changed;
}

// ---- keys --------------------------------------------------------------------------------------

int CQRVKOXShareViewModel::findCurrent(bool shift) const
{
    int current = -1;
    int32_t best = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        // With Shift the current item is the one with the highest selection number, otherwise the
        // one touched last. Zero does not count, so the result is -1 when no item has a number;
        // among equals the first wins.
        const int32_t value = shift ? m_items[i].nSelect : m_items[i].nTouch;
        if (value > best) {
            best = value;
            current = static_cast<int>(i);
        }
    }
    return current;
}

int CQRVKOXShareViewModel::mfGetMoveTarget(int current, int delta, bool shift) const
{
    int from = current;
    if (shift) {
        int lowest = -1;
        int highest = -1;
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].bKeyRange && m_items[i].nSelect == 1) {
                if (lowest < 0) {
                    lowest = static_cast<int>(i);
                }
                highest = static_cast<int>(i);
            }
        }
        if (lowest >= 0) {
            // Moves the free end of the range, not its anchor. With the anchor at 5 and range
            // items 6 and 7, the step starts at 7 and Right gives 8. With range items 3 and 4 it
            // starts at 3, so Right gives 4 and the range shrinks.
            from = lowest <= current ? lowest : highest;
        }
    }
    const int last = static_cast<int>(m_items.size()) - 1;
    // A step beyond either end stops at the first or last item: Down in the last row goes to the
    // last item.
    return std::clamp(from + delta, 0, std::max(last, 0));
}

// Returns true when the key was used, even if nothing changed. Without a layout, without a current
// item or for another key it returns false and changes nothing.
bool CQRVKOXShareViewModel::mfOnArrowKey(int key, bool shift)
{
    if (!m_bLayout) {
        return false;
    }
    const int current = findCurrent(shift);
    if (current < 0) {
        return false;
    }
    const int columns = mfGetClientColumns();
    int delta = 0;
    switch (key) {
    case VK_LEFT:
        delta = -1;
        break;
    case VK_RIGHT:
        delta = 1;
        break;
    case VK_UP:
        delta = -columns;
        break;
    case VK_DOWN:
        delta = columns;
        break;
    default:
        return false;
    }
    const int target = mfGetMoveTarget(current, delta, shift);
    // A copy, so that the identity is still at hand for scrolling after the selection change was
    // reported.
    const VIEWITEM targetItem = m_items[static_cast<size_t>(target)];
    if (!shift) {
        // Silent, because mfSelectItem reports next: the host hears of one change, not of two.
        mfDeselectAll(false);
        mfSelectItem(targetItem.id1, targetItem.id2, true, true);
    } else {
        if (!selectRange(current, target, true)) {
            return true;
        }
        mfFireChangeSelected();
        // The target gets the newest touch number of the range, so a later arrow key without Shift
        // goes on from there.
        m_items[static_cast<size_t>(target)].nTouch = m_nTouchCounter++;
    }
    if (mfEnsureItemVisible(targetItem.id1, targetItem.id2)) {
        mfInvalidate(nullptr);
    }
    return true;
}

// ---- layout and repainting ---------------------------------------------------------------------

int CQRVKOXShareViewModel::mfGetClientColumns() const
{
    if (m_nCellWidth <= 0) {
        return 1;
    }
    // At least one column even if the client area is narrower than a cell, since the callers
    // divide by the result.
    return std::max(1, mfGetClientSize().cx / m_nCellWidth);
}

CRect CQRVKOXShareViewModel::mfGridCell(int index, int columns) const
{
    // Half of the width left over centres the grid. With a client width of 430, cells of 100 and 4
    // columns the margin is 15, and item 5 sits in column 1 of row 1 at left 115. A grid wider
    // than the client area starts at 0.
    const int offset = std::max(0, (mfGetClientSize().cx - m_nCellWidth * columns) / 2);
    const int column = index % columns;
    const int row = index / columns;
    const int left = offset + column * m_nCellWidth;
    const int top = row * m_nCellHeight;
    return CRect(left, top, left + m_nCellWidth, top + m_nCellHeight);
}

void CQRVKOXShareViewModel::mfLayoutItems()
{
    if (!mfIsUserMode() || !m_bLayout) {
        return;
    }
    mfLayoutGrid(mfGetClientColumns());
}

void CQRVKOXShareViewModel::mfLayoutGrid(int columns)
{
    // mfGridCell for every item, with the client width asked once: a paint of a long list lays out
    // every item again.
    const int clientWidth = mfGetClientSize().cx;
    // Whatever decides the positions is in this key. If it is unchanged, the rectangles are still
    // right and a paint skips the walk through the items.
    const GridKey key{m_nItemsSerial, m_items.size(), columns, m_nCellWidth, m_nCellHeight, clientWidth};
    if (key == m_laidOut) {
        return;
    }
    m_laidOut = key;
    const int offset = std::max(0, (clientWidth - m_nCellWidth * columns) / 2);
    int column = 0;
    int top = 0;
    for (VIEWITEM& item : m_items) {
        const int left = offset + column * m_nCellWidth;
        item.rcItem = CRect(left, top, left + m_nCellWidth, top + m_nCellHeight);
        if (++column == columns) {
            column = 0;
            top += m_nCellHeight;
        }
    }
}

void CQRVKOXShareViewModel::mfRedrawItem(int32_t id1, double id2)
{
    int index = 0;
    if (mfFindItem(id1, id2, &index)) {
        mfInvalidateItem(m_items[static_cast<size_t>(index)]);
    }
}

void CQRVKOXShareViewModel::mfInvalidateItem(VIEWITEM& item)
{
    // An item without a cell has not been laid out yet, and there is nothing on the screen to
    // repaint.
    if (item.rcItem.IsRectEmpty()) {
        return;
    }
    // The mark and the invalidation belong together: the mark has the cell drawn into the bitmap
    // again, while invalidating alone would just copy the old picture.
    item.bRedraw = 1;
    m_bAnyRedraw = true;
    CRect cell = item.rcItem;
    cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    mfInvalidate(&cell);
}

// ---- scrolling ---------------------------------------------------------------------------------

int CQRVKOXShareViewModel::mfGetScrollPos(int bar) const
{
    // Only bar 1, the vertical one, scrolls; for any other the position is 0.
    return bar == 1 ? m_nVScrollPos : 0;
}

int CQRVKOXShareViewModel::mfGetVertScrollLimit() const
{
    // Ten rows of 100 give a range of 999; with a page of 300 the last position is 999 - 300 + 1 =
    // 700, which shows the pixels 700 to 999.
    return std::max(0, m_nVScrollRange - std::max(m_nVScrollPage, 1) + 1);
}

void CQRVKOXShareViewModel::setVertPos(int pos)
{
    // As the platform's scroll bar does: a position beyond the last full page is the last page.
    m_nVScrollPos = std::clamp(pos, 0, mfGetVertScrollLimit());
}

void CQRVKOXShareViewModel::mfUpdateScrollBars()
{
    if (m_items.empty() || m_nCellWidth <= 0 || m_nCellHeight <= 0) {
        mfHideVertScroll();
        return;
    }
    const int columns = mfGetClientColumns();
    // Rounds up, so a partly filled last row counts: 10 items in 4 columns make 3 rows. With a
    // client height of 250 and cells 100 high only 2 whole rows fit, and the bar is shown.
    const int rows = (static_cast<int>(m_items.size()) + columns - 1) / columns;
    if (mfGetClientSize().cy / m_nCellHeight < rows) {
        mfShowVertScroll();
    } else {
        mfHideVertScroll();
    }
}

void CQRVKOXShareViewModel::mfShowVertScroll()
{
    if (!m_bVScrollShown) {
        // Only a bar that was hidden starts at the top; one already shown keeps its position. The
        // bitmap is dropped so that the next paint draws the whole area.
        m_bVScrollShown = true;
        m_nVScrollPos = 0;
        mfDropOffscreen();
    }
    const int columns = mfGetClientColumns();
    const int rows = m_nCellWidth > 0 ? (static_cast<int>(m_items.size()) + columns - 1) / columns : 0;
    const int clientHeight = mfGetClientSize().cy;
    // The range is the last pixel of the content, not its height, hence the - 1.
    m_nVScrollRange = std::max(0, rows * m_nCellHeight - 1);
    m_nVScrollMax = m_nVScrollRange;
    m_nVScrollPage = clientHeight;
    int pos = m_nVScrollPos;
    // After items were removed the old position may lie beyond the content; it goes back to about
    // the last page, and setVertPos keeps it in range.
    if (pos > m_nVScrollMax) {
        pos = m_nVScrollMax - clientHeight;
    }
    setVertPos(pos);
    mfApplyVertScroll();
}

void CQRVKOXShareViewModel::mfHideVertScroll()
{
    // A control that shows its bar at all times gets one whose page is as large as its range
    // instead of none.
    if (mfIsEveryVScroll()) {
        const int clientHeight = mfGetClientSize().cy;
        m_bVScrollShown = true;
        m_nVScrollRange = clientHeight;
        m_nVScrollPage = clientHeight;
        m_nVScrollPos = 0;
    } else if (m_bVScrollShown) {
        m_bVScrollShown = false;
        m_nVScrollRange = 0;
        m_nVScrollPage = 0;
        m_nVScrollPos = 0;
    }
    // The zero is what switches scrolling off: mfOnVScroll and OnDragScroll both do nothing then.
    m_nVScrollMax = 0;
    mfApplyVertScroll();
}

void CQRVKOXShareViewModel::mfOnVScroll(int code, int trackPos)
{
    if (m_nVScrollMax == 0) {
        return;
    }
    const int line = m_nCellHeight;
    int pos = m_nVScrollPos;
    switch (code) {
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= m_nVScrollPage;
        break;
    case SB_PAGEDOWN:
        pos += m_nVScrollPage;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = trackPos;
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        pos = mfGetVertScrollLimit();
        break;
    default:
        break;
    }
    pos = std::clamp(pos, 0, mfGetVertScrollLimit());
    if (pos != m_nVScrollPos) {
        // Old minus new position, the distance the content moves on the screen: negative when
        // scrolling down.
        const int dy = m_nVScrollPos - pos;
        m_nVScrollPos = pos;
        mfApplyVertScroll();
        mfScrollWindow(0, dy);
    }
    if ((code == SB_PAGEUP || code == SB_PAGEDOWN || code == SB_ENDSCROLL) && mfIsAdjustItemScroll() &&
        line > 0 && mfGetClientSize().cy + m_nVScrollPos < m_nVScrollMax) {
        // After a page step or at the end of a scroll the position snaps to the nearer row: with
        // rows of 100, 340 becomes 300 and 370 becomes 400. Near the end of the content this is
        // left out, because snapping back would hide part of the last row again.
        const int rem = m_nVScrollPos % line;
        setVertPos(rem < line / 2 ? m_nVScrollPos - rem : m_nVScrollPos - rem + line);
        mfApplyVertScroll();
        mfInvalidate(nullptr);
    }
    mfUpdateWindow();
}

void CQRVKOXShareViewModel::mfOnMouseWheel(int delta)
{
    // Each call moves one line, however large delta is, and the scroll is posted instead of
    // carried out here.
    mfPostVScroll(delta < 0 ? SB_LINEDOWN : SB_LINEUP);
}

VIEWITEM CQRVKOXShareViewModel::mfGetFirstVisibleItem() const
{
    if (!mfIsUserMode()) {
        return VIEWITEM();
    }
    const CSize size = mfGetClientSize();
    const CRect client(0, 0, size.cx, size.cy);
    for (const VIEWITEM& item : m_items) {
        CRect cell = item.rcItem;
        cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
        CRect common;
        // A cell that is only partly in view counts as visible.
        if (common.IntersectRect(cell, client)) {
            return item;
        }
    }
    return VIEWITEM();
}

bool CQRVKOXShareViewModel::mfEnsureItemVisible(int32_t id1, double id2)
{
    int index = 0;
    return mfFindItem(id1, id2, &index) && mfScrollItemIntoView(m_items[static_cast<size_t>(index)]);
}

// Returns true if it had to scroll; repainting is then up to the caller, as in mfOnArrowKey. An
// item of which any part is in view is left where it is.
bool CQRVKOXShareViewModel::mfScrollItemIntoView(VIEWITEM& item)
{
    const CSize size = mfGetClientSize();
    const CRect client(0, 0, size.cx, size.cy);
    CRect cell = item.rcItem;
    cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    CRect common;
    if (common.IntersectRect(cell, client)) {
        return false;
    }
    // Puts the item at the top of the view, or as near to it as the last scroll position allows.
    setVertPos(std::min(item.rcItem.top, m_nVScrollMax));
    mfApplyVertScroll();
    return true;
}

bool CQRVKOXShareViewModel::mfSetVertScrollPos(int pos)
{
    const int before = m_nVScrollPos;
    setVertPos(pos);
    mfApplyVertScroll();
    // Compares after the limits were applied: asking for a position beyond the end while already
    // there gives false.
    return m_nVScrollPos != before;
}

void CQRVKOXShareViewModel::mfOnFocusChange()
{
    if (!mfIsFocusLook()) {
        return;
    }
    // Only selected items are repainted, and only in a view whose look depends on the focus.
    for (VIEWITEM& item : m_items) {
        if (item.nSelect != 0) {
            mfInvalidateItem(item);
        }
    }
}

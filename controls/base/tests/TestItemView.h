// An item view for the base's tests: cells of a given size, each painted in a colour of its own, and
// every hook recorded; the host's answers are set by the test.
#pragma once

#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"

#include <QCoreApplication>
#include <QPainter>

#include <functional>
#include <vector>

constexpr DISPID kTestDispidInternalEndOfEdit = 17;

class TestItemView : public CQRVKOXShareViewCtlBase
{
public:
    explicit TestItemView(CSize cell = CSize(50, 40), QWidget* parent = nullptr)
        : CQRVKOXShareViewCtlBase(parent), m_cell(cell)
    {
        setFrameShape(QFrame::NoFrame);
        // Both arguments are recorded before the base handles them, so a test sees the call
        // whatever the base then makes of it. The base must still be called, or the edit would be
        // noted but never carried through.
        m_dispatch.mfAdd("InternalEndOfEdit", kTestDispidInternalEndOfEdit, 2,
                         [this](std::vector<Variant>& args) {
                             endCalls.emplace_back(args[0].boolVal() != 0, args[1].bstrVal());
                             mfInternalEndOfEdit(args[0].boolVal() != 0, args[1].bstrVal());
                             return Variant();
                         });
    }

    // Items 0 .. count-1 with id2 = 100 + i.
    void addItems(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The numbering starts at 100 on each call, so a second call on the same view repeats
            // identities already in use.
            mfAddItem(MfMakeViewItem(1, 100.0 + i));
        }
        mfRecalcLayout();
        mfDropOffscreen();
        mfInvalidate(nullptr);
    }
    // Shows the control and resizes it so that its client area is exactly the size.
    void showWithClientSize(int width, int height)
    {
        resize(width, height);
        show();
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            // The layout shows the scroll bar when the items need it, which narrows the client.
            mfRecalcLayout();
            QCoreApplication::processEvents();
            const QSize now = viewport()->size();
            // Each pass adds what is lacking: asked for a width of 200 with a viewport of 184, the
            // control grows by 16. Once both agree the difference is zero and the remaining passes
            // change nothing.
            resize(size() + QSize(width - now.width(), height - now.height()));
            QCoreApplication::processEvents();
        }
    }
    // The colour the cell of an item is painted in.
    static COLORREF colourOf(double id2)
    {
        const int n = static_cast<int>(id2);
        // The remainders keep each part within a byte, at most 239. For id2 = 100 this gives 40 +
        // 100, 60 + 100 and 30 + 50, so RGB(140, 160, 80); the next item gets RGB(177, 71, 133),
        // far enough off to tell apart in a pixel test.
        return RGB(static_cast<uint8_t>(40 + (n * 37) % 200), static_cast<uint8_t>(60 + (n * 91) % 180),
                   static_cast<uint8_t>(30 + (n * 53) % 210));
    }

    void mfRecalcLayout() override
    {
        // The cell size has to be known before the scroll range and the item places are worked out
        // from it.
        mfSetCellSize(m_cell.cx, m_cell.cy);
        mfSetLayoutReady();
        mfUpdateScrollBars();
        mfLayoutItems();
    }
    void mfDrawItem(CDC* dc, const CRect& rect, VIEWITEM& item) override
    {
        drawn.push_back(item.id2);
        // Kept in step with drawn: the same index in both lists is the same paint, and the
        // rectangle is the full cell, not the deflated one.
        drawnRects.push_back(rect);
        CRect inner = rect;
        // A 50 x 40 cell is filled over 46 x 36, which leaves a two pixel edge where the
        // background shows.
        inner.DeflateRect(2, 2);
        dc->FillSolidRect(inner, colourOf(item.id2));
    }
    CString mfGetItemName(const VIEWITEM& item) override
    {
        ++nameQuestions;
        return names ? names(item) : CString::Formatted("Item %.f", item.id2);
    }
    void mfFireChangeSelected() override { ++changes; }
    void mfFireBeginDrag(int32_t effect) override { drags.push_back(effect); }
    bool mfAskCopy() override { return canCopy; }
    bool mfShowsDropHighlight() override { return true; }
    bool mfIsFocusLook() override { return true; }
    bool mfIsAdjustItemScroll() override { return adjustScroll; }
    bool mfAskPaste(const QMimeData*, uint32_t keyState, int32_t& effect, int x, int y) override
    {
        // Recorded before pasteAnswer may change it, so the list holds the effect as offered.
        // Without an answer set, the paste is refused.
        pasteQuestions.push_back(effect);
        if (pasteAnswer) {
            return pasteAnswer(effect);
        }
        return false;
    }
    bool mfDoDrop(const QMimeData*, int32_t effect, int x, int y) override
    {
        drops.push_back(effect);
        return true;
    }
    void mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval) override
    {
        renamed.emplace_back(item.id2, newval);
    }
    void mfFireShowContextMenu(int x, int y) override { menus.emplace_back(x, y); }

    CSize m_cell;
    bool canCopy = false;
    bool adjustScroll = false;
    std::function<CString(const VIEWITEM&)> names;
    std::function<bool(int32_t& effect)> pasteAnswer;
    // Nothing in this class clears the records below; a test that wants only later calls empties
    // them itself.
    std::vector<double> drawn;
    std::vector<CRect> drawnRects;
    int nameQuestions = 0;
    int changes = 0;
    std::vector<int32_t> drags;
    std::vector<int32_t> pasteQuestions;
    std::vector<int32_t> drops;
    std::vector<std::pair<bool, CString>> endCalls;
    std::vector<std::pair<double, CString>> renamed;
    std::vector<std::pair<int, int>> menus;
};

// A host of the thumbnail view for its tests: it records every event the view fires and answers
// with what the test set; pictures are painted in a colour of each item's own.
#pragma once

#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"
#include "controls/base/tests/ViewTestKit.h"
#include "platform/mfc/CDC.h"

#include <QCoreApplication>
#include <QFont>

#include <functional>
#include <map>
#include <vector>

// Gives the view a host whose behaviour a test can set and whose history it can read. The
// overrides append what they receive to vectors or raise counters, with a DrawCall for a picture
// or icon the view asked for. Where the paste, copy, delete and focus events carry an answer by
// reference, the incoming value is saved first and then replaced from a field or a function.
// Nothing here resets the records, so a test clears them before the step it wants to observe.
struct DrawCall
{
    CRect box;
    int32_t id1;
    double id2;
    int32_t showImage;
    bool printing;
};

class ThumbnailHost : public IQRVKOXIVEvents
{
public:
    void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) override
    {
        ++nameQuestions;
        // Without a names function the text comes from id2 with no decimals: 2.0 gives "Item 2".
        retval = names ? names(id2) : Variant::FromBstr(CString::Formatted("Item %.f", id2));
    }
    void ChangeSelected() override { ++changes; }
    void ShowContextMenu(int32_t x, int32_t y) override { menus.emplace_back(x, y); }
    void EndOfLabelEdit(int32_t id1, double id2, int32_t showImage, const CString& newval,
                        VARIANT_BOOL& bOk) override
    {
        // bOk is noted but not written, so the view's own preset stands as the answer.
        renamed.push_back({id2, showImage, newval, bOk});
    }
    void BeginDrag(int32_t effect) override { drags.push_back(effect); }
    void IsPasteData(const QMimeData*, int32_t keyState, int32_t& drEffect, int32_t, int32_t,
                     VARIANT_BOOL& bOk) override
    {
        // Saved before pasteAnswer can overwrite them; with no pasteAnswer set, both go back to
        // the view as they came.
        pastePresets.emplace_back(drEffect, bOk);
        if (pasteAnswer) {
            pasteAnswer(drEffect, bOk);
        }
    }
    void IsCopyData(VARIANT_BOOL& bOk) override
    {
        copyPresets.push_back(bOk);
        bOk = canCopy;
    }
    void IsDeleteData(VARIANT_BOOL& bOk) override
    {
        deletePresets.push_back(bOk);
        bOk = canDelete;
    }
    void DrawItem(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t id1, double id2,
                  int32_t shown) override
    {
        draws.push_back({CRect(l, t, r, b), id1, id2, shown, dc->IsPrinting()});
        dc->FillSolidRect(CRect(l, t, r, b), pictureColour);
    }
    void DrawItemPrint(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t id1, double id2,
                       int32_t shown) override
    {
        // Shares the draws list with DrawItem but paints nothing; a test tells the two apart by
        // the printing flag taken from the DC.
        draws.push_back({CRect(l, t, r, b), id1, id2, shown, dc->IsPrinting()});
    }
    void DrawItemIcon(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t id1, double id2,
                      int32_t) override
    {
        // The last argument isn't kept, so showImage is 0 in icon records whatever the view
        // passed.
        icons.push_back({CRect(l, t, r, b), id1, id2, 0, dc->IsPrinting()});
    }
    void DrawItemIconPrint(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t id1, double id2,
                           int32_t) override
    {
        icons.push_back({CRect(l, t, r, b), id1, id2, 0, dc->IsPrinting()});
    }
    void OnDrop(const QMimeData* data, int32_t effect, int32_t x, int32_t y, VARIANT_BOOL& bRetval) override
    {
        drops.push_back(effect);
        // dropAnswer goes in first and onDrop may replace it, so a handler that leaves ok alone
        // still answers with dropAnswer.
        bRetval = dropAnswer;
        if (onDrop) {
            onDrop(*data, effect, x, y, bRetval);
        }
    }
    void IsSetFocus(VARIANT_BOOL& bSetFocus) override
    {
        focusPresets.push_back(bSetFocus);
        bSetFocus = mayFocus;
    }
    void Click() override { ++clicks; }
    void MouseDown(int16_t button, int16_t, int32_t, int32_t) override { mouseDowns.push_back(button); }

    struct Rename
    {
        double id2;
        int32_t showImage;
        CString text;
        VARIANT_BOOL preset;
    };

    std::function<Variant(double id2)> names;
    std::function<void(int32_t& effect, VARIANT_BOOL& ok)> pasteAnswer;
    std::function<void(const QMimeData& data, int32_t effect, int32_t x, int32_t y, VARIANT_BOOL& ok)> onDrop;
    // A COLORREF holds blue, green, red from high to low: here blue 0x33, green 0x66, red 0x99.
    COLORREF pictureColour = 0x00336699;
    VARIANT_BOOL canCopy = VARIANT_FALSE;
    VARIANT_BOOL canDelete = VARIANT_FALSE;
    VARIANT_BOOL dropAnswer = VARIANT_FALSE;
    // Unlike the other answers this one starts as true, so a press takes the focus unless a test
    // forbids it.
    VARIANT_BOOL mayFocus = VARIANT_TRUE;
    int nameQuestions = 0;
    int changes = 0;
    int clicks = 0;
    std::vector<std::pair<int32_t, int32_t>> menus;
    std::vector<Rename> renamed;
    std::vector<int32_t> drags;
    std::vector<std::pair<int32_t, VARIANT_BOOL>> pastePresets;
    std::vector<VARIANT_BOOL> copyPresets;
    std::vector<VARIANT_BOOL> deletePresets;
    std::vector<VARIANT_BOOL> focusPresets;
    std::vector<DrawCall> draws;
    std::vector<DrawCall> icons;
    std::vector<int32_t> drops;
    std::vector<int16_t> mouseDowns;
};

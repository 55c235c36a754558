// What an owner-drawn control hands its drawing and measuring functions: the item, its state, the
// drawing context and where to draw. The widget fills it in its paint event (Qt has no owner-draw
// request), so the drawing code reads as it would for a reflected WM_DRAWITEM.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>

class CDC;
class QWidget;

// Item state bits, with their Windows values.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT
{
    // The item's index; -1 for none (an empty selection field).
    int32_t itemID = -1;
    UINT itemState = 0;
    QWidget* hwndItem = nullptr;
    CDC* hDC = nullptr;
    CRect rcItem;
    // The value the control keeps with the item; -1 where there is no item.
    intptr_t itemData = -1;
};

struct MEASUREITEMSTRUCT
{
    int32_t itemID = -1;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    intptr_t itemData = 0;
};

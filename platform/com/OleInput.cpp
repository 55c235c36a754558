/*
 * Packs Qt's button and modifier flags into the bit sets that hosts expect; flags not tested here,
 * such as Meta, are dropped.
 */
#include "platform/com/OleInput.h"

uint32_t MfKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Left button with Ctrl gives 0x01 | 0x08 = 0x09.
    return (buttons & Qt::LeftButton ? MK_LBUTTON : 0) | (buttons & Qt::RightButton ? MK_RBUTTON : 0) |
           (buttons & Qt::MiddleButton ? MK_MBUTTON : 0) | (modifiers & Qt::ShiftModifier ? MK_SHIFT : 0) |
           (modifiers & Qt::ControlModifier ? MK_CONTROL : 0) | (modifiers & Qt::AltModifier ? MK_ALT : 0);
}

int16_t MfStockShift(Qt::KeyboardModifiers modifiers)
{
    return static_cast<int16_t>((modifiers & Qt::ShiftModifier ? 1 : 0) |
                                (modifiers & Qt::ControlModifier ? 2 : 0) |
                                (modifiers & Qt::AltModifier ? 4 : 0));
}

int16_t MfStockButton(Qt::MouseButtons buttons)
{
    // The middle button is 4 here but 0x10 in MfKeyState, so the two results are not
    // interchangeable.
    return static_cast<int16_t>((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
                                (buttons & Qt::MiddleButton ? 4 : 0));
}

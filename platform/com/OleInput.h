// What OLE drag and drop and the stock events of a control hand its host: the drop effects, the key
// state of mouse and drag messages, the arrow keys, and the Shift and Button arguments of the stock
// key and mouse events. One definition for every control and host, whichever headers they include.
#pragma once

#include <Qt>

#include <cstdint>

// Drop effects (DROPEFFECT), with the scroll bit a drop target answers while the drag may scroll it.
constexpr int32_t DROPEFFECT_NONE = 0;
constexpr int32_t DROPEFFECT_COPY = 1;
constexpr int32_t DROPEFFECT_MOVE = 2;
constexpr int32_t DROPEFFECT_LINK = 4;
constexpr int32_t DROPEFFECT_SCROLL = static_cast<int32_t>(0x80000000u);

// Key-state bits (MK_) of mouse messages and of a drag.
constexpr int32_t MK_LBUTTON = 0x0001;
constexpr int32_t MK_RBUTTON = 0x0002;
constexpr int32_t MK_SHIFT = 0x0004;
constexpr int32_t MK_CONTROL = 0x0008;
constexpr int32_t MK_MBUTTON = 0x0010;
constexpr int32_t MK_ALT = 0x0020;

// Virtual keys of the arrows.
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;

// The MK_ key state of a mouse or drag event.
uint32_t MfKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The stock events' Shift argument (1 Shift, 2 Ctrl, 4 Alt) and Button argument (1 left, 2 right,
// 4 middle).
int16_t MfStockShift(Qt::KeyboardModifiers modifiers);
int16_t MfStockButton(Qt::MouseButtons buttons);

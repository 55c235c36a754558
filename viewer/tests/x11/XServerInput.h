// Input as a user gives it, for windows of other processes: key presses and clicks made by the X
// server's test extension (XTEST), so they reach whichever window has the keyboard focus or lies
// under the pointer, exactly as a keyboard's and a mouse's would; and the places of another
// process's top-level windows as the X server has them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

// X key symbols the tests press.
enum : uint32_t
{
    kXKeyReturn = 0xff0d,
    kXKeyTab = 0xff09,
    kXKeyDelete = 0xffff,
    kXKeyF6 = 0xffc3,
    kXKeyControl = 0xffe3,
    kXKeyShift = 0xffe1,
    kXKeyC = 0x63,
    kXKeyV = 0x76,
};

// Presses the key with the modifier keys held (kXKeyControl, kXKeyShift), then lets all go. False
// when the X server has no test extension or no key for a symbol.
bool MfXPressKey(uint32_t keysym, std::vector<uint32_t> modifiers = {});
// Moves the pointer to the screen point and clicks the left button there.
bool MfXClick(QPoint screen);
// The mapped top-level windows of the process (by _NET_WM_PID) with their places on the screen;
// their titles alongside.
struct XTopLevel
{
    uint32_t id = 0;
    QRect place;
    QString title;
};
std::vector<XTopLevel> MfXTopLevelsOf(int64_t pid);
// The window that has the keyboard focus now (0 for none).
uint32_t MfXFocusWindow();

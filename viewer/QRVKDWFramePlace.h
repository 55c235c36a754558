// Where the viewer's window opens: where it was when a viewer last closed (its normal place and
// whether it was maximised, kept in the viewer's profile "QRVKDW.ini" of the program folder), else
// 500 by 500 centred; either way wholly on a screen: the one it was on, else the one under the
// pointer, where the user has just opened the document in the main window.
#pragma once

#include <QMargins>
#include <QRect>

struct QRVKDWFramePlace
{
    // The window's normal place (without its frame); null when none is kept.
    QRect normal;
    bool maximized = false;
};

// The place kept in the profile; a null place when none is kept or it is damaged.
QRVKDWFramePlace MfLoadFramePlace();
// Keeps the place for the next viewer; false when the profile cannot be written.
bool MfSaveFramePlace(const QRVKDWFramePlace& place);

// What a window manager may add around a window (title bar and borders), held free on the screen
// before the window has shown its real frame.
inline constexpr QMargins kQRVKDWFrameAllowance(8, 32, 8, 8);

// wanted moved, and where it cannot be moved far enough made smaller, so that it and the frame
// around it lie wholly inside available.
QRect MfFitOnScreen(const QRect& wanted, const QRect& available, const QMargins& frame);

// The place the window opens at: the kept place, else defaultSize centred, fitted on its screen.
QRect MfOpeningPlace(const QRVKDWFramePlace& kept, const QSize& defaultSize);

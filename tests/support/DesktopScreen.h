// What a test on a real X server does with its windows: shows them the way a user gets them (mapped
// and active), reads back the pixels the X server shows (not a fresh paint of the widget, which
// would hide a fault in what reached the screen), and keeps shots for a person to look at: with
// QRVK_SHOT_DIR set, each is saved there under its name; otherwise nothing is written.
#pragma once

#include <QImage>

#include <gtest/gtest.h>

class QWidget;

// Shows the window and waits until the X server has mapped it and made it the active window; a
// failure says which of the two did not happen. Use it in ASSERT_TRUE: without it the test cannot go on.
::testing::AssertionResult MfShowActive(QWidget& window);

// Lets the event loop run rounds times, 20 ms each, so that what the test asked of its windows has
// reached the X server before the screen is read.
void MfSettleScreen(int rounds = 5);

// The widget's area of the screen as the X server shows it now, in Format_RGB32. It does not settle
// first: each test settles in its own way.
QImage MfScreenOf(QWidget* widget);

// Saves the image as name (its ending gives the format) in the folder QRVK_SHOT_DIR names, making
// the folder when missing; nothing when the variable is unset or empty. A failed save fails the test.
void MfSaveShot(const QImage& image, const char* name);

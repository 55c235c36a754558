// The one range check of every number field of these dialogs, as the platform's data exchange did
// it: a field takes digits only, and reading it refuses a value outside its bounds with the
// message "Please enter an integer between <low> and <high>.", giving the field the focus.
#pragma once

class QLineEdit;
class QWidget;

class QRVKEVRangeEdit
{
public:
    // A field for values from low to high (low >= 0) with the control id as its objectName.
    static QLineEdit* MfCreate(QWidget* parent, int id, int low, int high);
    // The field's value into value: false, with the message shown and value untouched, when the
    // text is no number from the field's low to its high.
    static bool MfRead(QLineEdit* edit, int& value);
    // Shows the value in decimal.
    static void MfShow(QLineEdit* edit, int value);
    // The number a stored text starts with (blanks and a "+" before it allowed), clamped to the int
    // range; 0 for a text that starts with no number.
    static int MfNumber(const char* text);
};

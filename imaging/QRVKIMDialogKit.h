// What the image library's dialogs share when they build their templates in code: dialog units in
// pixels, controls placed at their template positions with their ids as object names, lists whose
// item data are string ids, and the wait cursor.
#pragma once

#include <QRect>

#include <cstdint>

class MCProgressDlg;
class QComboBox;
class QLabel;
class QWidget;

// Dialog units of a template in pixels of the dialog's font: a quarter of its average letter width
// across, an eighth of its height down, so the texts fit their controls whatever font the desktop
// gives.
QRect MfDialogUnits(const QWidget* dialog, int x, int y, int w, int h);
QLabel* MfStaticText(QWidget* parent, const char* text, int x, int y, int w, int h);
// A drop-down list whose height is its closed height (a template gives that of the open list).
QComboBox* MfDropDownList(QWidget* parent, int id, int x, int y, int w);
// Adds the image library's string id as an item whose data is the id.
void MfAddIdsItem(QComboBox* combo, int id);
// The item data of the selection; -1 when nothing is selected.
int MfSelectedValue(const QComboBox* combo);
// Selects the item whose data is value, if there is one.
void MfSelectValue(QComboBox* combo, int value);
// The JPEG quality list is offered for JPEG and PDF only: enabled with a choice (the first when
// none was made), else disabled without one.
void MfSetQualityState(QComboBox* quality, int format);

// Shows the wait cursor while it lives.
class QRVKIMWaitCursor
{
public:
    QRVKIMWaitCursor();
    ~QRVKIMWaitCursor();
    QRVKIMWaitCursor(const QRVKIMWaitCursor&) = delete;
    QRVKIMWaitCursor& operator=(const QRVKIMWaitCursor&) = delete;
};

// A progress window that closes however the operation ends.
class QRVKIMProgress
{
public:
    // Shown at once over parent (null: the desktop), range 0 to maximum.
    QRVKIMProgress(QWidget* parent, int32_t maximum, bool cancellable = false);
    ~QRVKIMProgress();
    QRVKIMProgress(const QRVKIMProgress&) = delete;
    QRVKIMProgress& operator=(const QRVKIMProgress&) = delete;

    MCProgressDlg* operator->() const { return m_dialog; }

private:
    MCProgressDlg* m_dialog;
};

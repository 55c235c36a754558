// The modeless progress window of long operations on the user-interface thread (dialog 5000): a
// text "<step>(<position>/<maximum>)", a bar and, when the operation can be cancelled, a Cancel
// button. The operation drives it and polls mfIsCancel; while it runs, only this dialog takes input
// and the system's posted events wait (ProgressEventGate). DestroyWindow deletes the object.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QDialog>
#include <QElapsedTimer>

#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;
class QProgressBar;
class QPushButton;

class MCProgressDlg : public QDialog
{
public:
    enum
    {
        IDD = 5000,
        IDC_PROGRESS = 5000,
        IDC_TEXT = 5001,
        IDC_CANCEL = 5002
    };

    // Creates, shows and paints the dialog at once; parent may be null (the desktop).
    static MCProgressDlg* MfCreate(QWidget* parent, BOOL cancellable);

    void mfSetMinMax(int32_t minimum, int32_t maximum);
    // Sets the bar to position and shows the text "%s(%d/%d)" (null text: "%d/%d"), drawing both
    // at once for the first step, a new step text, the maximum, every step of a range of up to a
    // hundred steps, and after kDrawSlowRunMs without a drawing; other steps only move the bar's
    // value. When cancellable, lets a click on Cancel through at every drawn step and at least every
    // kPollCancelMs between them.
    void mfSetMessage(const char* text, int32_t position);
    static constexpr qint64 kDrawSlowRunMs = 100;
    static constexpr qint64 kPollCancelMs = 10;
    BOOL mfIsCancel() const { return m_bCancel; }
    // Ends the dialog and deletes the object: it must not be used afterwards.
    void DestroyWindow();

    // Set once by Cancel (or Escape) and never cleared; the dialog stays open.
    BOOL m_bCancel = 0;

protected:
    // Cancel and Escape only set the flag: the operation stops and destroys the dialog itself.
    void reject() override { OnCancel(); }
    void closeEvent(QCloseEvent* event) override;
    void OnCancel();

private:
    MCProgressDlg(QWidget* parent, BOOL cancellable);
    ~MCProgressDlg() override;
    void OnInitDialog();

    QLineEdit* m_pText;
    QProgressBar* m_pProgress;
    QPushButton* m_pCancel;
    int32_t m_nMin = 0;
    int32_t m_nMax = 0;
    BOOL m_bCancelable;
    // When a step last drew the dialog, its step text (none for a null text) and its hundredth
    // of the range.
    QElapsedTimer m_shown;
    QElapsedTimer m_polled;
    std::optional<std::string> m_shownStep;
    int64_t m_nShownHundredth = 0;
};

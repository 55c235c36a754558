// The one global progress window of the store's worker threads (dialog 5001): a strip of text
// without caption or controls, shown while the user-interface thread waits for the workers. Any
// thread gives it a new text with MfNotifyMessage; only the user-interface thread paints it, when
// it gets the text itself or when the owner of the workers polls it while it waits
// (MfRepaintPending), so the wait runs no event loop. The care of this file is the hand-over of
// the text between threads.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>

class QRVKDIThreadProgress : public QDialog
{
public:
    enum
    {
        IDD = 5001
    };

    explicit QRVKDIThreadProgress(QWidget* parent);
    ~QRVKDIThreadProgress() override;

    // On the user-interface thread: destroys the progress window there is, makes a new one
    // centred over parent (null: the screen), shows and paints it, and makes it the one the texts
    // go to. On another thread none is made (null): a window belongs to the user-interface thread.
    static QRVKDIThreadProgress* MfCreate(QWidget* parent);
    // From any thread: the window shows text from the top left, one line per line of the text, each
    // cut with an ellipsis where it does not fit. Nothing when no progress window lives.
    static void MfNotifyMessage(const char* text);
    // On the user-interface thread: paints the window now when a text came since its last paint
    // and that paint is at least 100 ms ago (a text that came sooner waits for a later call);
    // elsewhere nothing.
    static void MfRepaintPending();
    // The text the window shows (empty when none lives), for its owner and tests.
    static CString MfGetMessage();

    // Ends the window and deletes the object.
    void DestroyWindow();

protected:
    // Called for nothing; kept for subclasses.
    virtual void mfUpdateMessage(const char* text);
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Neither closed by the user nor by Escape: its owner ends it.
    void reject() override {}

private:
    void OnInitDialog();
};

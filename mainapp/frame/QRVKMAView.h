// A view of a document inside an MDI child frame. Views get commands after the focused bar pane and
// before their document.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "platform/mfc/MfcTypes.h"

#include <QPointer>
#include <QWidget>

class CChildFrame;
class QRVKMADocument;

class QRVKMAView : public QWidget, public QRVKMACmdTarget
{
    Q_OBJECT
public:
    explicit QRVKMAView(QRVKMADocument* document, QWidget* parent = nullptr);
    ~QRVKMAView() override;

    QRVKMADocument* GetDocument() const { return m_pDocument; }
    // The frame that holds the view, null before it is placed in one.
    CChildFrame* GetParentFrame() const;

    // Runs once when the view and its frame exist, before the frame is shown.
    virtual void OnInitialUpdate() {}
    // The busy test of a close: FALSE while work of the view (its background threads) still runs;
    // it may ask that work to stop, but never waits for it.
    virtual BOOL mfIsReadyToClose() { return 1; }
    // The frame's status pane asks the active view to bring its status text up to date (at idle).
    virtual void mfUpdateStatusLine() {}

private:
    QPointer<QRVKMADocument> m_pDocument;
};

// The document of an MDI window: what its views show (for a folder window, the managed folder's
// path). It lives while one of its frames does; closing its last frame closes it.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "platform/mfc/CString.h"

#include <QObject>
#include <QPointer>

#include <vector>

class CChildFrame;
class QRVKMADocTemplate;
class QRVKMAView;

class QRVKMADocument : public QObject, public QRVKMACmdTarget
{
    Q_OBJECT
public:
    QRVKMADocument() = default;
    ~QRVKMADocument() override;

    // Takes what the document shows from path; FALSE refuses to open it.
    virtual BOOL OnOpenDocument(const CString& path);
    // Closes every frame of the document, then the document itself (deleted later). Subclasses may
    // postpone the close.
    virtual void OnCloseDocument();
    // Called for each frame before the document closes it.
    virtual void PreCloseFrame(CChildFrame* frame) {}

    const CString& GetPathName() const { return m_strPathName; }
    void SetPathName(const CString& path) { m_strPathName = path; }
    // What the frames' captions show: the title when one is set, else the path name.
    const CString& GetTitle() const { return m_strTitle.IsEmpty() ? m_strPathName : m_strTitle; }
    void SetTitle(const CString& title) { m_strTitle = title; }
    QRVKMADocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // The views, in the order they were added; views that went are left out.
    std::vector<QRVKMAView*> mfGetViews() const;
    void AddView(QRVKMAView* view);
    void RemoveView(QRVKMAView* view);

protected:
    // The busy test of a close: each view's frame is prepared (PreCloseFrame) and asked whether its
    // view is idle; the first busy one has its close put off and the answer is true. A failed check
    // is reported and ends the test, which then answers false.
    bool mfPostponeCloseWhileBusy();

private:
    friend class QRVKMADocTemplate;
    CString m_strPathName;
    CString m_strTitle;
    QRVKMADocTemplate* m_pDocTemplate = nullptr;
    std::vector<QPointer<QObject>> m_views; // the views (QRVKMAView)
    bool m_bClosing = false;
};

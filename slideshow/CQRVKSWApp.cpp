/*
 * Starts the slide show, takes its keys and takes it down again. MfRun drives it: InitInstance
 * builds the window and loads the document, the Qt event loop runs, and ExitInstance drops the
 * window and passes the loop's result on. m_pMainWnd is filled only once the document is loaded,
 * and the event filter goes by it, so no key moves a slide before then. The QApplication must
 * outlive this object, as the filter is installed on it.
 */
#include "slideshow/CQRVKSWApp.h"

#include "COMDLL/MfCatchLadder.h"
#include "platform/win/ResourceModule.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/CQRVKSWView.h"
#include "slideshow/QRVKSWModule.h"
#include "slideshow/QRVKSWSlideShowDlg.h"
#include "viewer/common/QRVKDWProcess.h"
#include "viewer/common/QRVKDWSplashWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScreen>

CQRVKSWApp::CQRVKSWApp() = default;

CQRVKSWApp::~CQRVKSWApp()
{
    QCoreApplication::instance()->removeEventFilter(this);
    m_pMainWnd.reset();
}

BOOL CQRVKSWApp::InitInstance(const QStringList& given)
{
    // Set only by the last step, so that an early return or an error caught on the way counts as
    // not started.
    BOOL started = 0;
    MfCatchLadder([&] {
        const QStringList arguments = MfDocumentArguments(given);
        const CString path = MfDocumentPath(arguments);
        if (path.IsEmpty()) {
            return;
        }
        MfQRVKSWResources().Reload();
        MfSetStoreFolders();

        // The splash window while the document loads.
        const QRVKDWSplashWnd splash(QRVKDWSplashWnd::IDD_SLIDESHOW_SPLASH,
                                     MfSWLoadString(QRVKSW_IDS_TITLE).ToQString());

        auto frame = std::make_unique<QRVKDINotifyOf<CMainFrame>>();
        if (!frame->mfCreate() || !frame->mfLoadDocument(path, arguments)) {
            return;
        }
        m_pMainWnd = std::move(frame);
        CMainFrame* const window = m_pMainWnd.get();
        m_pCloseRequests = std::make_unique<QRVKDWCloseRequests>(window);
        QCoreApplication::instance()->installEventFilter(this);
        // Without a window manager the full-screen state alone leaves the window as it was.
        window->setGeometry(window->screen()->geometry());
        window->showFullScreen();
        window->activateWindow();
        started = 1;
    });
    if (!started) {
        m_pMainWnd.reset();
    }
    return started;
}

bool CQRVKSWApp::eventFilter(QObject* watched, QEvent* event)
{
    CMainFrame* const frame = m_pMainWnd.get();
    // Qt sends a ShortcutOverride before the KeyPress of the same stroke. Both are swallowed for
    // the slide show's window, but only the KeyPress moves, so one stroke is one step.
    if (!frame || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QObject::eventFilter(watched, event);
    }
    // Only the keys of the slide show's own window: a box raised during the show (an error, a
    // question) is answered from the keyboard as everywhere else.
    auto* const widget = qobject_cast<QWidget*>(watched);
    // Qt hands a key to the native window object first. That is no QWidget and passes here; the
    // filter sees the key again when it reaches the widget.
    if (!widget || widget->window() != frame || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = CMainFrame::MfVirtualKey(static_cast<QKeyEvent*>(event)->key());
        MfCatchLadder([&] {
            if (key && frame->mfIsMoveAllowed(key)) {
                frame->mfMoveCurrent(key);
                if (QRVKSWSlideShowDlg* bar = frame->mfGetView() ? frame->mfGetView()->mfGetBar() : nullptr) {
                    bar->mfUpdateState();
                }
            }
        });
    }
    return true;
}

int CQRVKSWApp::ExitInstance(int exitCode)
{
    QCoreApplication::instance()->removeEventFilter(this);
    m_pCloseRequests.reset();
    m_pMainWnd.reset();
    return exitCode;
}

int CQRVKSWApp::MfRun(const QStringList& arguments)
{
    CQRVKSWApp app;
    // Without a started slide show the process ends with 0 and does not enter the event loop.
    if (!app.InitInstance(arguments)) {
        return 0;
    }
    const int result = QCoreApplication::exec();
    return app.ExitInstance(result);
}

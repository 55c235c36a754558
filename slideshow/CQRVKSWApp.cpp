#include "slideshow/CQRVKSWApp.h"

#include "COMDLL/MfCatchLadder.h"
#include "platform/ipc/EndSignals.h"
#include "platform/ipc/ExitBroadcast.h"
#include "platform/win/ResourceModule.h"
#include "settings/QRVKEVIF.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/CQRVKSWView.h"
#include "slideshow/QRVKSWModule.h"
#include "slideshow/QRVKSWSlideShowDlg.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Marker.h"
#include "viewer/QRVKDWModule.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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
    BOOL started = 0;
    MfCatchLadder([&] {
        QStringList arguments;
        for (const QString& argument : given) {
            if (argument != QLatin1String("/Automation") && argument != QLatin1String("/Embedding")) {
                arguments.push_back(argument);
            }
        }
        if (arguments.isEmpty()) {
            return;
        }
        const CString path =
            CString::FromQString(QDir::cleanPath(QFileInfo(arguments[0]).absoluteFilePath()));
        MfQRVKSWResources().Reload();
        QRVKEVIF::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
        QRVKDIDirSpace::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
        QRVKDIDirSpace::MfSetMasterPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
        QRVKDI_T_Marker::MfSetImageMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_MARKER));
        QRVKDI_T_Marker::MfSetStampMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_STAMP));

        auto frame = std::make_unique<QRVKDINotifyOf<CMainFrame>>();
        if (!frame->mfCreate() || !frame->mfLoadDocument(path, arguments)) {
            return;
        }
        m_pMainWnd = std::move(frame);
        CMainFrame* const window = m_pMainWnd.get();
        m_pExit = std::make_unique<ExitBroadcast>(kQRVKDWExitBroadcast, [window] {
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        });
        m_pEndSignals = std::make_unique<EndSignals>([window] { window->close(); });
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
    if (!frame || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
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
    m_pExit.reset();
    m_pEndSignals.reset();
    m_pMainWnd.reset();
    return exitCode;
}

int CQRVKSWApp::MfRun(const QStringList& arguments)
{
    CQRVKSWApp app;
    if (!app.InitInstance(arguments)) {
        return 0;
    }
    const int result = QCoreApplication::exec();
    return app.ExitInstance(result);
}

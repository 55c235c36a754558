/*
 * Holds the steps a viewer process takes around its window. MfPrepareViewerProcess sets attributes
 * and environment that are read when the application and web engine start, MfDocumentArguments
 * filters the list that MfDocumentPath then takes its first entry from, and QRVKDWCloseRequests
 * turns two outside events into a close of the window.
 */
#include "viewer/common/QRVKDWProcess.h"

#include "platform/ipc/EndSignals.h"
#include "platform/ipc/ExitBroadcast.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Marker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

void MfPrepareViewerProcess()
{
    // The web view needs this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to start as root at all; as root it is the only way to show a page.
    if (::geteuid() == 0) {
        // The last argument 0 leaves a value already set in the environment as it is.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
}

QStringList MfDocumentArguments(const QStringList& arguments)
{
    QStringList kept;
    for (const QString& argument : arguments) {
        if (argument != QLatin1String("/Automation") && argument != QLatin1String("/Embedding")) {
            kept.push_back(argument);
        }
    }
    return kept;
}

CString MfDocumentPath(const QStringList& documentArguments)
{
    if (documentArguments.isEmpty()) {
        return CString();
    }
    // A relative path is resolved against the current directory: from /home/u, "../x/a.pdf"
    // becomes "/home/x/a.pdf".
    return CString::FromQString(QDir::cleanPath(QFileInfo(documentArguments[0]).absoluteFilePath()));
}

void MfSetStoreFolders()
{
    const auto location = [](QRVKEVIF::QRVK_LOCATION_DIR which) {
        return QRVKEVIF::MfGetAppLocationPath(which);
    };
    QRVKEVIF::MfSetTemplatePath(location(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
    QRVKDIDirSpace::MfSetTemplatePath(location(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
    QRVKDIDirSpace::MfSetMasterPath(location(QRVKEVIF::QRVK_LOCATION_ENV));
    QRVKDI_T_Marker::MfSetImageMarkerPath(location(QRVKEVIF::QRVK_LOCATION_MARKER));
    QRVKDI_T_Marker::MfSetStampMarkerPath(location(QRVKEVIF::QRVK_LOCATION_STAMP));
}

QRVKDWCloseRequests::QRVKDWCloseRequests(QWidget* window)
{
    // Queued, so the close runs later from the window's own event loop and not inside the
    // broadcast's callback. Both callbacks hold the bare window pointer, so the window must exist
    // as long as they can fire.
    m_pExit = std::make_unique<ExitBroadcast>(
        kQRVKDWExitBroadcast, [window] { QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection); });
    m_pEndSignals = std::make_unique<EndSignals>([window] { window->close(); });
}

QRVKDWCloseRequests::~QRVKDWCloseRequests() = default;

// What both viewer programs do as processes before and around their window: the web engine's needs
// before the application exists, the document arguments, the store's folders, and the close on the
// main program's exit broadcast or the system's end request.
#pragma once

#include "platform/mfc/CString.h"

#include <QStringList>

#include <memory>

class EndSignals;
class ExitBroadcast;
class QWidget;

// What the main program broadcasts at its exit; both viewer programs close on it.
inline constexpr const char* kQRVKDWExitBroadcast = "7763F6E0-DA8F-4b57-854E-BB27AFCF70EC";

// Call first in main, before the application object.
void MfPrepareViewerProcess();
// The arguments without "/Automation" and "/Embedding", which are accepted and mean nothing here.
QStringList MfDocumentArguments(const QStringList& arguments);
// The first of them as a clean absolute path; empty without one.
CString MfDocumentPath(const QStringList& documentArguments);
// Points the settings store and the document store at the location folders of the program tree.
void MfSetStoreFolders();

// Closes window when the main program broadcasts its exit or the system asks the process to end.
class QRVKDWCloseRequests
{
public:
    explicit QRVKDWCloseRequests(QWidget* window);
    ~QRVKDWCloseRequests();
    QRVKDWCloseRequests(const QRVKDWCloseRequests&) = delete;
    QRVKDWCloseRequests& operator=(const QRVKDWCloseRequests&) = delete;

private:
    std::unique_ptr<ExitBroadcast> m_pExit;
    std::unique_ptr<EndSignals> m_pEndSignals;
};

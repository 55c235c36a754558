// The document viewer's process: one per document (a second start for the same document raises the
// first window and ends), the store's folders, the window with the document, and the close when the
// main program broadcasts its exit.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QStringList>

#include <memory>

class CMainFrame;
class EndSignals;
class ExitBroadcast;
class SingleInstance;

class CQRVKDWApp
{
public:
    CQRVKDWApp();
    ~CQRVKDWApp();
    CQRVKDWApp(const CQRVKDWApp&) = delete;
    CQRVKDWApp& operator=(const CQRVKDWApp&) = delete;

    // The instance name of the document at path: the fixed prefix and the path made absolute and
    // lexically clean, so two spellings of one path name one instance.
    static CString MfInstanceName(const CString& path);

    // Arguments without the program: the document (or list file), then the member number.
    // "/Automation" and "/Embedding" are accepted and ignored. FALSE when the process is to end:
    // another process shows the document (it was raised), or the document could not be opened.
    BOOL InitInstance(const QStringList& arguments);
    int ExitInstance(int exitCode);

    CMainFrame* mfGetMainFrame() const { return m_pMainWnd.get(); }
    const CString& mfGetInstanceName() const { return m_strInstanceName; }

    // Runs the whole program; its exit code.
    static int MfRun(const QStringList& arguments);

private:
    void mfOnInstanceCommand(const CString& command);

    CString m_strInstanceName;
    std::unique_ptr<SingleInstance> m_pInstance;
    std::unique_ptr<ExitBroadcast> m_pExit;
    std::unique_ptr<EndSignals> m_pEndSignals;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

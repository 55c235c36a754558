// The slide show's process: the store's folders, the full-screen window with the document, the keys
// it takes for itself, and the close when the main program broadcasts its exit. It keeps no single
// instance: every start shows its own slide show.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QObject>
#include <QStringList>

#include <memory>

class CMainFrame;
class EndSignals;
class ExitBroadcast;

class CQRVKSWApp : public QObject
{
public:
    CQRVKSWApp();
    ~CQRVKSWApp() override;

    // Arguments without the program: the document (or list file), then the member number. FALSE
    // when the document could not be opened.
    BOOL InitInstance(const QStringList& arguments);
    int ExitInstance(int exitCode);
    CMainFrame* mfGetMainFrame() const { return m_pMainWnd.get(); }

    static int MfRun(const QStringList& arguments);

protected:
    // While the slide show is the main window every key press is its own: the moves move, the rest
    // (Esc included) does nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<ExitBroadcast> m_pExit;
    std::unique_ptr<EndSignals> m_pEndSignals;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

// A worker thread the main frame owns (the intake thread): made and started when the frame's window
// is made, told to stop and waited for, without limit, when the frame object goes, after its window.
// The thread's own part is built apart; the program installs the factory that makes it.
#pragma once

#include <functional>
#include <memory>

class QWidget;

class QRVKMAFrameWorker
{
public:
    virtual ~QRVKMAFrameWorker() = default;
    virtual void mfStart() = 0;
    // Asks the thread to stop and waits until it has ended.
    virtual void mfStopAndWait() = 0;
    // The folder signal (WM_FOLDERSIGNAL) reached the frame: the scan it asks for, on the window's
    // thread. The worker keeps this scan and its own from running at once.
    virtual void mfOnFolderSignal() = 0;
};

// Makes the frame's worker, with the frame as its owner; null for none.
using QRVKMAFrameWorkerFactory = std::function<std::unique_ptr<QRVKMAFrameWorker>(QWidget* frame)>;
void MfSetIntakeWorkerFactory(QRVKMAFrameWorkerFactory factory);
std::unique_ptr<QRVKMAFrameWorker> MfMakeIntakeWorker(QWidget* frame);

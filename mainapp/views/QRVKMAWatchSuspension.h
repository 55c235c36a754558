// A folder watch suspended for the length of one file operation of the window's own, and resumed
// however the operation ends, so the window does not rescan in the middle of it.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

class QRVKMAWatchSuspension
{
public:
    explicit QRVKMAWatchSuspension(IQRVKSFSignal* signal) : m_pSignal(signal)
    {
        if (m_pSignal) {
            m_pSignal->Suspend(1);
        }
    }
    ~QRVKMAWatchSuspension()
    {
        if (m_pSignal) {
            m_pSignal->Suspend(0);
        }
    }
    QRVKMAWatchSuspension(const QRVKMAWatchSuspension&) = delete;
    QRVKMAWatchSuspension& operator=(const QRVKMAWatchSuspension&) = delete;

private:
    IQRVKSFSignal* m_pSignal;
};

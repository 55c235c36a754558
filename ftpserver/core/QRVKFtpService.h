// The FTP receiving server as the program sees it: one worker thread whose event loop owns the
// listening socket and every connection, started and stopped from the user-interface thread, with a
// snapshot of the session list and logs for the window and a refresh announcement.
#pragma once

#include "ftpserver/core/QRVKFtpSettings.h"

#include "platform/mfc/CString.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

class QRVKFtpSockBase;
class QRVKFtpSockListener;

// One row of the session list as the window shows it.
struct QRVKFtpSessionInfo
{
    double m_number = 0;     // shown as "%04.f"; the listening socket is 1
    bool m_deletable = true; // false for the listening socket
    CString m_dataHost;      // the data host given by PORT
    int m_dataPort = 0;      // the data port; the control port for the listening socket
    CString m_status;        // the error text when there is one, else the last message
    CString m_peer;          // the client's address
};

class QRVKFtpService : public QObject
{
    Q_OBJECT
public:
    explicit QRVKFtpService(QRVKFtpSettingsReader reader, QObject* parent = nullptr);
    ~QRVKFtpService() override;

    // Starts the worker thread and listens on the control port. False when it cannot listen; the
    // listening socket's entry then holds the error and nothing is served.
    bool mfStart();
    // Ends every session (running uploads fail and leave nothing behind) and the worker thread.
    void mfStop();
    bool mfIsRunning() const;
    // The port actually listened on (useful when the setting asks for any port).
    int mfGetControlPort() const;

    // The session list, newest first, the listening socket last.
    virtual std::vector<QRVKFtpSessionInfo> mfGetSessions() const;
    // A copy of one object's log, oldest entry first; empty when there is no such object.
    std::vector<CString> mfGetLog(double number) const;
    // The window's ShutDown: calls the session's stop, which only announces a change.
    void mfStopSession(double number);

    // For the socket objects, on the worker thread.
    QRVKFtpSettings mfReadSettings() const;
    std::recursive_mutex& mfLock() const { return m_lock; }
    double mfRegister(QRVKFtpSockBase* object);
    void mfUnregister(QRVKFtpSockBase* object);
    void mfAnnounceChange();
    // Every listed object, the listening socket included; call under mfLock.
    const std::vector<QRVKFtpSockBase*>& mfGetSessionList() const { return m_sessionList; }

signals:
    // The session list or a shown field changed; emitted on the worker thread, once until the list
    // is read again with mfGetSessions.
    void mfRefresh();

private:
    QRVKFtpSettingsReader m_reader;
    QThread m_thread;
    QRVKFtpSockListener* m_listener = nullptr;
    std::atomic<int> m_controlPort{0};

    mutable std::recursive_mutex m_lock;
    std::vector<QRVKFtpSockBase*> m_sessionList;
    double m_sessionCount = 0;
    mutable std::atomic<bool> m_refreshPending{false};
};

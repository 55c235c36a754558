// The FTP receiving server as the program sees it: a thread that owns the listening socket and a
// small pool of worker threads, each with its own event loop, over which the sessions are spread
// (each session with its data connections and files on one of them for its whole life); started and
// stopped from the user-interface thread. The session list, the caps on arrivals and the window's
// snapshot are one view under one lock.
#pragma once

#include "ftpserver/core/QRVKFtpSettings.h"

#include "platform/mfc/CString.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QRVKFtpSockBase;
class QRVKFtpSockListener;

// One row of the session list as the window shows it.
struct QRVKFtpSessionInfo
{
    double m_number = 0;     // shown as "%04.f"; the listening socket is 1
    bool m_deletable = true; // false for the listening socket
    CString m_dataHost;      // the data host given by PORT, or announced by PASV
    int m_dataPort = 0;      // the data port likewise; the control port for the listening socket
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

    // For the socket objects, on their threads.
    QRVKFtpSettings mfReadSettings() const;
    std::recursive_mutex& mfLock() const { return m_lock; }
    // Lists an object: the listening socket takes the next number (0), a session the one its
    // arrival was given.
    double mfRegister(QRVKFtpSockBase* object, double number = 0);
    void mfUnregister(QRVKFtpSockBase* object);
    void mfAnnounceChange();

    // What the listening socket does with a client that arrives.
    struct Arrival
    {
        enum class Outcome
        {
            Admitted,
            TooManySessions
        };
        Outcome m_outcome = Outcome::TooManySessions;
        double m_number = 0;         // the admitted session's number
        QObject* m_worker = nullptr; // the worker thread's context the session is to be made in
    };
    // Decides an arrival from the address against the caps, ending one session to make room where
    // a cap is reached (it is told on its own thread) and admitting the arrival: an address with too
    // many connections waiting to log in loses its oldest; a full server ends the oldest waiting
    // connection of the address that holds more than its share, else the session that has stored
    // and been idle longest; with neither, the arrival is refused.
    Arrival mfAdmit(const CString& peer);
    // An admitted arrival that no session could be made of.
    void mfForgetArrival(double number);
    // A session's state as the caps weigh it, reported on its own thread whenever it changes. 0 to
    // go on; once the session has been chosen to end for an arrival, the lookup of the reply it
    // ends with: it then takes no further command.
    struct SessionFacts
    {
        bool m_loggedIn = false;
        bool m_checkingLogin = false; // its password is being checked, or a failure's answer waits
        bool m_stored = false;
        bool m_idle = false;   // waiting for the client's next command, holding no data connection
        bool m_ending = false; // ending on its own; no longer counted
    };
    int mfReportSession(double number, const SessionFacts& facts);

signals:
    // The session list or a shown field changed; emitted on the worker thread, once until the list
    // is read again with mfGetSessions.
    void mfRefresh();

private:
    // One listed object, or an admitted session being made on its worker (no object yet).
    struct Entry
    {
        QRVKFtpSockBase* m_object = nullptr;
        double m_number = 0;
        CString m_peer;
        int m_worker = -1; // -1 for the listening socket
        SessionFacts m_facts;
        qint64 m_idleSince = -1; // monotonic ms; -1 while not idle
        qint64 m_arrivedAt = 0;  // monotonic ms
        bool m_chosen = false;   // chosen to end for an arrival
        int m_endLookup = 0;     // the reply it ends with when chosen
    };
    bool mfCounts(const Entry& entry) const;
    // Connected, not logged in and not having a password checked.
    static bool mfWaitsToLogIn(const Entry& entry);
    // Marks the session to end for an arrival and tells it on its own thread; under the lock.
    static void mfChoose(Entry& entry, int lookup);

    QRVKFtpSettingsReader m_reader;
    QThread m_thread; // the listening socket's
    QRVKFtpSockListener* m_listener = nullptr;
    std::vector<std::unique_ptr<QThread>> m_workerThreads;
    std::vector<QObject*> m_workers; // each lives on its thread and owns the sessions made there
    std::atomic<int> m_controlPort{0};

    mutable std::recursive_mutex m_lock;
    std::vector<Entry> m_sessionList; // in number order
    double m_sessionCount = 0;
    mutable std::atomic<bool> m_refreshPending{false};
};

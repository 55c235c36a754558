// What every socket object of the FTP server carries: the fields the server window shows (session
// number, data host and port, last message, error) and the session log. Objects live on the server's
// worker thread; the shown fields change only under the service's lock, which the window takes too.
#pragma once

#include "platform/mfc/CString.h"

#include <QObject>

#include <deque>

class QRVKFtpService;

class QRVKFtpSockBase : public QObject
{
    Q_OBJECT
public:
    // A log keeps at most this many entries, the oldest removed first.
    static constexpr int kMaxLogEntries = 51;

    // service: the server this object is listed in (it then gets a session number: the one given,
    // or else the next), or none for the data connections, whose messages are never shown.
    QRVKFtpSockBase(QRVKFtpService* service, bool deletable, QObject* parent = nullptr, double number = 0);
    ~QRVKFtpSockBase() override;

    void mfSetMessage(const CString& text);
    void mfSetError(int code, const CString& text);
    void mfClearError();
    // Asks the server window to refresh its session list; never waits for it.
    void mfNotify();
    // Ends a running transfer loop; a session only announces a change.
    virtual void mfStop();

    double mfGetSessionNumber() const { return m_sessionNumber; }
    bool mfIsDeletable() const { return m_deletable; }
    int mfGetErrorCode() const { return m_errorCode; }
    CString mfGetErrorText() const;
    CString mfGetLastMessage() const;

    // "[MM/DD/YY HH:MM:SS] text" with the local date and time.
    static CString mfMakeLogEntry(const CString& text);

protected:
    void mfAddLog(const CString& text);
    void mfSetDataEndpoint(const CString& host, int port);

    QRVKFtpService* m_service;
    double m_sessionNumber = 0;
    bool m_deletable;
    bool m_busy = false;

private:
    friend class QRVKFtpService;

    // Shown fields, guarded by the service's lock.
    CString m_dataHost;
    int m_dataPort = 0;
    CString m_lastMessage;
    CString m_errorText;
    int m_errorCode = 0;
    std::deque<CString> m_log;
};

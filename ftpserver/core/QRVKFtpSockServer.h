// One control connection (a session) of the FTP receiving server: its line buffer, the command
// table and dispatch, the replies, login, the folder tree and the choice and use of the data
// connection. This file guards the server's trust boundary: every byte a client sends is cut into
// checked lines here, every path goes through QRVKFtpFolders, and no data connection is taken from
// another host than the client's.
#pragma once

#include "ftpserver/core/QRVKFtpCommand.h"
#include "ftpserver/core/QRVKFtpPoolTask.h"
#include "ftpserver/core/QRVKFtpSettings.h"
#include "ftpserver/core/QRVKFtpSockBase.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>

class QTcpSocket;
class QRVKFtpSockData;
class QRVKFtpSockPassive;

class QRVKFtpSockServer : public QRVKFtpSockBase
{
    Q_OBJECT
public:
    // Longest command line taken, its line end included; a longer one is refused and dropped.
    static constexpr int kMaxLineLength = 8192;

    using Handler = void (QRVKFtpSockServer::*)(const QRVKFtpArgs&);

    // How long a closed control connection still takes (and drops) what the client sends, so that
    // the close reaches it as an orderly end after the last reply rather than as a reset.
    static constexpr int kCloseLingerMs = 2000;

    // Takes over the accepted control connection; number is the one its arrival was given.
    QRVKFtpSockServer(QRVKFtpService* service, QTcpSocket* control, QObject* parent, double number = 0);
    ~QRVKFtpSockServer() override;

    // Sends the greeting and starts reading commands.
    void mfGreet();
    // Closes the connection after the replies sent so far and deletes the session later; a running
    // transfer fails cleanly.
    void mfEnd();
    // Ends the session with "421" (the reply of lookup) to make room for an arrival; the service
    // chose it while idle or waiting to log in.
    void mfEndForArrival(int lookup = 420);
    // Not in the middle of a command and holding no data connection or passive listener.
    bool mfIsIdle() const;
    void mfStop() override;

    // The texts a command row takes from a line (split at blanks; -1 takes the rest of the line).
    static QRVKFtpArgs mfSplitArgs(const CString& line, int option, int arg1, int arg2);
    // The server's table, ended by a row without a word.
    static const QRVKFtpCommand<Handler>* mfGetCommandTable();

    // Replies with the texts of a lookup number, one line each.
    void mfReply(int code, const CString& value1 = CString(), const CString& value2 = CString());

    // Exposed for the data connection's final check.
    bool mfIsControlConnected() const;

private:
    enum class State
    {
        Idle,
        LoginCheck, // the password is checked off the event loop, then the answer may wait
        OpeningData,
        Transferring,
        Ended
    };
    enum class TransferKind
    {
        List,
        Retr,
        Stor
    };

    // The replies of one step go out together at its end, after the session's state was reported,
    // so that whatever a client does on a reply finds the session as the reply left it.
    struct ReplyBatch
    {
        explicit ReplyBatch(QRVKFtpSockServer& session);
        ~ReplyBatch();
        QRVKFtpSockServer& m_session;
    };

    void mfOnReadable();
    void mfProcessInput();
    void mfTakeLine(QByteArray line);
    void mfRunLine(QByteArray line);
    // Reports the session's state to the service (atWork: a command is starting); 0, or the lookup
    // of the reply to end with when the session was chosen to end.
    int mfReport(bool atWork = false);
    // Between commands: the idle limit runs (the login limit runs from the arrival on).
    void mfRest();
    void mfOnLimit();
    void mfEndWith(int lookup);
    bool mfDispatch(const CString& line);
    void mfOnUnknownCommand(const CString& word);

    bool mfGetUserPassword(const CString& user, CString& password) const;
    void mfLogin();
    // 531 and false when not logged in.
    bool mfIsLoggedIn();
    bool mfCheckLoggedIn(const QRVKFtpArgs& args);
    CString mfGetVirtualPath(const CString& folder) const;
    CString mfResolvePath(const CString& path) const;
    void mfLoginChecked(bool ok);
    void mfLoginFailed();

    void mfCmdUSER(const QRVKFtpArgs& args);
    void mfCmdPASS(const QRVKFtpArgs& args);
    void mfCmdPWD(const QRVKFtpArgs& args);
    void mfCmdXPWD(const QRVKFtpArgs& args);
    void mfCmdCWD(const QRVKFtpArgs& args);
    void mfCmdNLST(const QRVKFtpArgs& args);
    void mfCmdLIST(const QRVKFtpArgs& args);
    void mfCmdPORT(const QRVKFtpArgs& args);
    void mfCmdPASV(const QRVKFtpArgs& args);
    void mfCmdMODE(const QRVKFtpArgs& args);
    void mfCmdSTRU(const QRVKFtpArgs& args);
    void mfCmdRETR(const QRVKFtpArgs& args);
    void mfCmdSTOR(const QRVKFtpArgs& args);
    void mfCmdTYPE(const QRVKFtpArgs& args);
    void mfCmdQUIT(const QRVKFtpArgs& args);
    void mfCmdNOOP(const QRVKFtpArgs& args);

    // The transfer commands run in steps: open the data connection, then move the data.
    void mfRunTransfer(TransferKind kind, const QRVKFtpArgs& args);
    void mfOpenDataConnection();
    void mfOnDataConnected(QTcpSocket* socket);
    void mfOnDataFailed();
    void mfOnTransferDone(bool ok);
    void mfAwaitClientAfterUpload();
    bool mfClientHeardCompletion() const;
    // Gives the announced upload its name (keep) or deletes it.
    void mfSettleReceived(bool keep);
    void mfCloseDataConnection();
    void mfDeletePassive();
    void mfCommandDone();

    QTcpSocket* m_control;
    QHostAddress m_peer; // IPv4-mapped addresses as plain IPv4
    QHostAddress m_local;
    QByteArray m_input;
    bool m_discarding = false;
    int m_replyBatches = 0;
    State m_state = State::Idle;

    int m_transferType = 0; // 0 ASCII, 1 binary; transfers copy bytes unchanged either way
    bool m_loggedIn = false;
    CString m_userName;
    CString m_currentFolder;
    CString m_homeFolder;
    CString m_rootFolder;
    CString m_dataHost;
    int m_dataPort = 0;
    bool m_stored = false;
    int m_loginFailures = 0;

    QRVKFtpSettings m_limits;
    QTimer m_limitTimer; // the login limit until logged in, then the idle limit between commands
    QRVKFtpPoolTask m_pool{this};
    QPointer<QRVKFtpSockData> m_data;
    // An upload that was announced and waits for its client to be heard from.
    QPointer<QRVKFtpSockData> m_received;
    qsizetype m_receivedMark = 0; // control bytes already there when it was announced
    int m_controlWatch = -1;
    QTimer m_receivedTimer;
    QPointer<QRVKFtpSockPassive> m_passive;
    QPointer<QTcpSocket> m_connecting;
    QTimer m_waitTimer;
    TransferKind m_pendingKind = TransferKind::List;
    QRVKFtpArgs m_pendingArgs;
};

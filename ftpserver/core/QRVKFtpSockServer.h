// One control connection (a session) of the FTP receiving server: its line buffer, the command
// table and dispatch, the replies, login, the folder tree and the choice and use of the data
// connection. This file guards the server's trust boundary: every byte a client sends is cut into
// checked lines here, every path goes through QRVKFtpFolders, and no data connection is taken from
// another host than the client's.
#pragma once

#include "ftpserver/core/QRVKFtpCommand.h"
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

    // Takes over the accepted control connection.
    QRVKFtpSockServer(QRVKFtpService* service, QTcpSocket* control, QObject* parent);
    ~QRVKFtpSockServer() override;

    // Sends the greeting and starts reading commands.
    void mfGreet();
    // Closes the connection and deletes the session later; a running transfer fails cleanly.
    void mfEnd();
    bool mfIsEnding() const { return m_state == State::Ended; }
    // Not in the middle of a command and holding no data connection or passive listener.
    bool mfIsIdle() const;
    bool mfHasStored() const { return m_stored; }
    CString mfGetPeerText() const { return m_peerText; }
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
        LoginDelay,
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

    void mfOnReadable();
    void mfProcessInput();
    void mfTakeLine(QByteArray line);
    bool mfDispatch(const CString& line);
    void mfOnUnknownCommand(const CString& word);

    bool mfGetUserPassword(const CString& user, CString& password) const;
    void mfLogin();
    // 531 and false when not logged in.
    bool mfIsLoggedIn();
    bool mfCheckLoggedIn(const QRVKFtpArgs& args);
    CString mfGetVirtualPath(const CString& folder) const;
    CString mfResolvePath(const CString& path) const;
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
    CString m_peerText;
    QByteArray m_input;
    bool m_discarding = false;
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

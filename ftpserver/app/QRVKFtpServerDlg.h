// The FTP server's window: the session list (newest first, the listening socket last), the tray
// icon and its menu, and the start and stop of the server's worker. Widgets are touched on the
// user-interface thread only; the worker asks for a refresh with a queued call.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QMenu;
class QPushButton;
class QTreeWidget;
class QRVKFtpLogDlg;
class QRVKFtpService;

class QRVKFtpServerDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kIdAbout = 16;
    static constexpr int kIdOpen = 32771;
    static constexpr int kIdExit = 32772;
    static constexpr const char* kCaption = "Lumivane Tressory FTP Server";
    static constexpr const char* kTip = "Dossivar FTP Server";

    // shownMode: started with "/Automation", which makes the window visible and decides the tray
    // behaviour for the whole run.
    QRVKFtpServerDlg(std::unique_ptr<QRVKFtpService> service, bool shownMode, QWidget* parent = nullptr);
    ~QRVKFtpServerDlg() override;

    // Adds the tray icon, starts the worker and fills the list; then shows the window in shown mode
    // or when there is no tray to reach the server from. False when the server does not listen.
    bool mfInitialize();
    // Fills the list from the service. A failure is shown in the error box once until a refresh
    // succeeds again.
    void mfRefresh();
    // The session number of the selected row, if it names a listed object.
    std::optional<double> mfGetSelectedSession() const;
    // What WM_CLOSE did: the window goes and the program ends, also while it is hidden.
    void mfClose();
    // The window's end: tray icon removed, the worker stopped and joined, every session closed.
    // Runs once; emits mfEnded.
    void mfEnd();

    bool mfIsShownMode() const { return m_shownMode; }
    bool mfHasTray() const { return m_tray != nullptr; }
    // The window stands in for a tray icon there is no tray for: it opens minimised, and OK and
    // the close box minimise it; its system menu carries the tray menu's commands.
    bool mfIsStandIn() const { return !m_shownMode && !m_tray; }
    QRVKFtpService& mfGetService() { return *m_service; }
    // The tray menu of the mode: "Normal" (Exit) or, in shown mode, "File" (Open, Exit).
    std::unique_ptr<QMenu> mfMakeTrayMenu();
    // The window's own menu (its context menu): About, after the tray menu's commands where the
    // window stands in for the icon.
    std::unique_ptr<QMenu> mfMakeSystemMenu();
    void mfOnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void mfOnShutDown();
    // The log dialog of the selected session, or none.
    std::unique_ptr<QRVKFtpLogDlg> mfMakeLogDlg();

signals:
    void mfEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void mfOnCommand(int id);
    void mfShowAbout();
    void mfCloseOrMinimise();
    void mfMinimise();

    std::unique_ptr<QRVKFtpService> m_service;
    const bool m_shownMode;
    bool m_ended = false;
    bool m_closing = false;
    bool m_refreshFailed = false;
    QTreeWidget* m_list;
    QPushButton* m_shutDown;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_trayMenu;
};

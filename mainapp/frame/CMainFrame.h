// The main window: the MDI area holding the folder and search windows, the menus, the two tool bars,
// the accelerator table, the status bar and the sizing bars. Every command of the program goes
// through its router: the focused bar pane, the active view, its document, its child frame, the
// main frame (its own handlers, then its services'), the application.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "platform/mfc/MfcTypes.h"
#include "store/QRVKDINotify.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class CChildFrame;
class QAction;
class QRVKMAFrameBars;
class QRVKMAFrameServices;
class QRVKMAStatusPanes;
class QMdiArea;
class QMenu;
class QRVKMAView;
class QToolBar;

class CMainFrame : public QMainWindow, public QRVKMACmdTarget
{
    Q_OBJECT
public:
    // How often the commands' update handlers run while the program is idle.
    static constexpr int kIdleUpdateMs = 200;
    // How long a busy window puts off the program's close.
    static constexpr int kCloseRetryMs = 1000;
    // The QAction property that carries the command id.
    static constexpr const char* kCommandIdProperty = "qrvkCommandId";
    // Marks the Window menu's items that list the open windows.
    static constexpr const char* kWindowListProperty = "qrvkWindowList";

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Makes the window's parts (tool bars, menus, accelerators, status bar, sizing bars) and restores
    // their layout; false when a part could not be made, and the start ends.
    bool mfCreate();

    QMdiArea* mfGetMdiArea() const { return m_pMdiArea; }
    // The MDI child that has (or last had) the activation, null when no window is open.
    CChildFrame* mfGetActiveChild() const;
    QRVKMAView* mfGetActiveView() const;

    // The application's handlers: the last target of the chain.
    void mfSetAppCmdTarget(QRVKMACmdTarget* target) { m_pAppTarget = target; }
    // Handlers of the frame's services (status bar, sizing bars, setup), asked after the frame's
    // own; the target outlives the frame's window or is taken off first.
    void mfAddFrameCmdTarget(QRVKMACmdTarget* target);
    void mfRemoveFrameCmdTarget(QRVKMACmdTarget* target);
    // A bar pane (a widget that is also a QRVKMACmdTarget): while it is visible and holds the
    // keyboard focus, it is asked first.
    void mfAddBarPane(QWidget* pane);

    // The routing of one command, its update or the question whether anyone handles it.
    bool mfRouteCmdMsg(UINT id, Code code, QRVKMACmdUI* ui);
    // Runs the command as a menu pick would: only when its update leaves it enabled. True when a
    // handler ran.
    bool mfExecuteCommand(UINT id);
    // The state the update handlers give the command now.
    QRVKMACmdUI mfQueryCommand(UINT id);
    // The action of a command id (menus, tool bars and accelerators share it), null for none.
    QAction* mfGetCommandAction(UINT id) const;
    // Runs the update handlers of every command now.
    void mfUpdateCommandUI();
    // Tool bar 105 (index 0) or 106 (index 1).
    QToolBar* mfGetToolBar(int index) const;
    // The sizing bars and the status bar's panes.
    QRVKMAFrameBars* mfGetFrameBars() const { return m_pBars; }
    QRVKMAStatusPanes* mfGetStatusPanes() const { return m_pStatusPanes.get(); }
    // Select Source, Setup, the default folder's space, the intake thread (QRVKMAFrameServices.h).
    QRVKMAFrameServices* mfGetFrameServices() const { return m_pServices.get(); }
    // The notifier the frame broadcasts through; it receives nothing.
    QRVKDINotify& mfGetNotifier() { return m_notifier; }

    // The frame's own handlers.
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;

signals:
    // The window is going for good (its close was accepted): its single-instance mark goes.
    void mfDestroying();
    // The window has closed for good; the program ends.
    void mfClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // WM_FOLDERSIGNAL of the intake folder.
    bool event(QEvent* event) override;
    // Edit fields keep the keys of the accelerator table (Del, Ctrl+C, Ctrl+V, ...).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mfCreateActions();
    void mfCreateToolBars();
    void mfCreateMenus();
    QMenu* mfBuildMenu(const struct QRVKMAMenuItem& popup, QWidget* parent);
    void mfShowMenu(UINT menuId);
    void mfOnSubWindowActivated();
    // The program's name and the active window's title; while that window is maximised the MDI
    // area adds its title in brackets itself.
    void mfUpdateFrameTitle();
    // The Window menu's list of the open windows after its own items: one numbered item each, the
    // active one checked, that switches to it.
    void mfFillWindowList(QMenu* menu);
    void mfScheduleUpdate();
    void mfUpdateAction(QAction* action);
    QRVKMACmdTarget* mfGetFocusedBarPane() const;
    bool mfIsAnyViewBusy();
    void mfDestroyWindow();

    // The frame's services: the status bar, the sizing bars and their layout in the profile
    // (CMainFrame_statusbar.cpp, CMainFrame_bars.cpp).
    bool mfCreateStatusBar();
    bool mfCreateSizingBars();
    void mfLoadBarState();
    void mfSaveBarState();

    void OnWindowRefresh();
    void OnUpdateAlwaysEnabled(QRVKMACmdUI& ui);
    void OnViewFolder();
    void OnUpdateViewFolder(QRVKMACmdUI& ui);
    void OnViewKeyword();
    void OnUpdateViewKeyword(QRVKMACmdUI& ui);

    QMdiArea* m_pMdiArea = nullptr;
    QToolBar* m_pToolBars[2] = {};
    QRVKMAFrameBars* m_pBars = nullptr;
    std::unique_ptr<QRVKMAStatusPanes> m_pStatusPanes;
    std::map<UINT, QAction*> m_actions;
    std::map<UINT, std::vector<QMenu*>> m_menus;
    UINT m_nShownMenu = 0;
    // The active window's title and state changes, followed by the frame's title.
    QMetaObject::Connection m_childTitleChanged;
    QMetaObject::Connection m_childStateChanged;
    std::vector<QPointer<QWidget>> m_barPanes;
    std::vector<QRVKMACmdTarget*> m_frameTargets;
    QRVKMACmdTarget* m_pAppTarget = nullptr;
    QTimer m_idleUpdate;
    QTimer m_closeRetry;
    bool m_bUpdateScheduled = false;
    bool m_bDestroyed = false;
    QRVKDINotify m_notifier;
    std::unique_ptr<QRVKMAFrameServices> m_pServices;
};

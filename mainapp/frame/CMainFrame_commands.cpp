// The main frame's commands: one action per command id shared by the menus, the tool bars and the
// accelerator table, the router that hands each command along the active chain, and the update
// handlers that run when a menu opens and while the program is idle.
#include "mainapp/frame/CMainFrame.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMACommandTable.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMAModule.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <optional>

namespace {

// The picture of a command's tool button: the desktop's icon of that name, else a plain tile with
// the command's first letter, so a desktop without an icon theme still shows every button apart.
// The style's own pictures that fit a command, for desktops without an icon theme.
std::optional<QStyle::StandardPixmap> stylePicture(UINT id)
{
    using namespace QRVKMACmd;
    // Name, date and size sorting share one arrow per direction. An id without a case gives
    // nullopt, which sends commandIcon on to its drawn tile.
    switch (id) {
    case kFileOpen:
        return QStyle::SP_DialogOpenButton;
    case kEditDelete:
        return QStyle::SP_TrashIcon;
    case kViewFolder:
        return QStyle::SP_DirIcon;
    case kViewThumbnail:
        return QStyle::SP_FileDialogContentsView;
    case kViewList:
        return QStyle::SP_FileDialogListView;
    case kProperty:
        return QStyle::SP_FileDialogInfoView;
    case kSortNameAsc:
    case kSortDateAsc:
    case kSortSizeAsc:
        return QStyle::SP_ArrowUp;
    case kSortNameDesc:
    case kSortDateDesc:
    case kSortSizeDesc:
        return QStyle::SP_ArrowDown;
    case kWindowRefresh:
        return QStyle::SP_BrowserReload;
    case kHelpFinder:
        return QStyle::SP_DialogHelpButton;
    case kNewFolder:
        return QStyle::SP_FileDialogNewFolder;
    default:
        return std::nullopt;
    }
}

QIcon commandIcon(const QRVKMACommandInfo& info)
{
    if (info.icon) {
        // fromTheme gives a null icon when the theme has no picture of that name, so the search
        // goes on to the style's pictures.
        const QIcon themed = QIcon::fromTheme(info.icon);
        if (!themed.isNull()) {
            return themed;
        }
    }
    if (const auto picture = stylePicture(info.id)) {
        return QApplication::style()->standardIcon(*picture);
    }
    // The mnemonic mark is dropped before the first character is taken, so "&Open" gives "O". An
    // empty text leaves the tile without a letter.
    QString letter = QString::fromUtf8(info.text).remove('&').left(1);
    QPixmap tile(16, 16);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    // The factor 47 spreads neighbouring ids over the colour circle: id 100 gives 4700 % 360 = 20
    // and id 101 gives 67. The remainder keeps the hue within the 0 to 359 that fromHsv takes.
    painter.setBrush(QColor::fromHsv(static_cast<int>(info.id * 47 % 360), 90, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    // Text is drawn with the pen, so the NoPen set for the borderless tile has to be replaced
    // before the letter is drawn.
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(tile.rect(), Qt::AlignCenter, letter);
    painter.end();
    return QIcon(tile);
}

// Tells eventFilter which objects may keep accelerator keys for themselves. A read-only line or
// text field does not count, so the accelerators still work there, while a spin box counts in
// either state. A null object gives false, as qobject_cast passes null through.
bool isTextField(const QObject* object)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(object)) {
        return !line->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(object)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object)) {
        return !plain->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(object) != nullptr;
}

} // namespace

void CMainFrame::mfCreateActions()
{
    // The keys are gathered per command first, because one command may have several and
    // setShortcuts replaces the whole list at once.
    std::map<UINT, QList<QKeySequence>> keys;
    for (const QRVKMAAccelerator& accelerator : MfGetAcceleratorTable105()) {
        keys[accelerator.id].append(accelerator.keys);
    }
    for (const QRVKMACommandInfo& info : MfGetCommandTable()) {
        auto* action = new QAction(commandIcon(info), QString::fromUtf8(info.text), this);
        // mfUpdateAction reads the id back from this property, and the menus use its presence to
        // tell commands from separators and window items.
        action->setProperty(kCommandIdProperty, info.id);
        // The tool tip loses the mnemonic mark and the dots: "&Find..." would show as "Find".
        action->setToolTip(QString::fromUtf8(info.text).remove('&').remove("..."));
        action->setStatusTip(QString::fromUtf8(info.tip));
        action->setCheckable(info.checkable);
        if (const auto found = keys.find(info.id); found != keys.end()) {
            action->setShortcuts(found->second);
        }
        // The frame holds every action, so accelerators work whatever menu is shown, and also
        // while a floating bar (a tool window of the frame) has the activation.
        addAction(action);
        // The lambda runs long after this loop, so it captures a copy of the id and not the
        // reference to the table row.
        const UINT id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { mfExecuteCommand(id); });
        m_actions.emplace(info.id, action);
    }
}

void CMainFrame::mfCreateToolBars()
{
    const std::span<const UINT> bars[2] = {MfGetToolBar105(), MfGetToolBar106()};
    for (int index = 0; index < 2; ++index) {
        auto* bar = new QToolBar(index == 0 ? tr("Standard") : tr("View"), this);
        bar->setObjectName(index == 0 ? "ToolBar105" : "ToolBar106");
        bar->setIconSize(QSize(16, 16));
        bar->setMovable(true);
        for (const UINT id : bars[index]) {
            // Id 0 stands for a separator, and an id that has no action is left out of the bar.
            if (id == 0) {
                bar->addSeparator();
            } else if (QAction* action = mfGetCommandAction(id)) {
                bar->addAction(action);
            }
        }
        addToolBar(Qt::TopToolBarArea, bar);
        m_pToolBars[index] = bar;
    }
}

// Builds one popup and calls itself for each item that has a popupText. The nested menu gets this
// menu as its parent and is deleted with it. The actions are the shared ones from m_actions, so a
// change of state shows in menus and tool bars alike.
QMenu* CMainFrame::mfBuildMenu(const QRVKMAMenuItem& popup, QWidget* parent)
{
    auto* menu = new QMenu(QString::fromUtf8(popup.popupText), parent);
    for (const QRVKMAMenuItem& item : popup.items) {
        if (item.popupText) {
            menu->addMenu(mfBuildMenu(item, menu));
        } else if (item.id == 0) {
            menu->addSeparator();
        } else if (QAction* action = mfGetCommandAction(item.id)) {
            menu->addAction(action);
        }
    }
    // The Window menu is recognised by the refresh command among its direct items; items of nested
    // popups are not looked at.
    const bool windowMenu =
        std::any_of(popup.items.begin(), popup.items.end(),
                    [](const QRVKMAMenuItem& item) { return item.id == QRVKMACmd::kWindowRefresh; });
    // The states are worked out as the menu opens, so it does not show what the last idle update
    // left, which can be 200 ms old.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, windowMenu] {
        if (windowMenu) {
            mfFillWindowList(menu);
        }
        for (QAction* action : menu->actions()) {
            // Separators, nested popups and the window list items carry no command id and are
            // passed over.
            if (action->property(kCommandIdProperty).isValid()) {
                mfUpdateAction(action);
            }
        }
    });
    return menu;
}

void CMainFrame::mfFillWindowList(QMenu* menu)
{
    // Takes out the items of the previous opening. The loop runs over the copy that actions()
    // returns, so removing from the menu does not disturb it.
    for (QAction* action : menu->actions()) {
        if (action->property(kWindowListProperty).isValid()) {
            menu->removeAction(action);
            // removeAction only detaches the action, which still belongs to the menu; without the
            // deletion a set of dead items would pile up with each opening.
            action->deleteLater();
        }
    }
    // In creation order a window keeps its number when another one is activated; the numbers move
    // up only when an earlier window closes.
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) {
        return;
    }
    QAction* separator = menu->addSeparator();
    // The separator is marked as well, so the next filling removes it together with the items.
    separator->setProperty(kWindowListProperty, true);
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        // The first nine are reached by their digit, as the platform's window lists are.
        const QString text = number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(window->windowTitle())
                                         : QStringLiteral("%1 %2").arg(number).arg(window->windowTitle());
        QAction* item = menu->addAction(text);
        item->setProperty(kWindowListProperty, true);
        item->setCheckable(true);
        item->setChecked(window == m_pMdiArea->activeSubWindow());
        // The item stays in the menu until the next opening, and its window may be deleted before
        // then; the QPointer turns null in that case and the click does nothing.
        const QPointer<QMdiSubWindow> target(window);
        connect(item, &QAction::triggered, this, [this, target] {
            if (target) {
                m_pMdiArea->setActiveSubWindow(target);
            }
        });
    }
}

void CMainFrame::mfCreateMenus()
{
    // The menus for the three ids are built once at the start and kept. The frame is their parent,
    // so they outlive their time on the menu bar, and mfShowMenu only swaps which of them are
    // shown.
    for (const UINT menuId : {105u, 106u, 115u}) {
        std::vector<QMenu*>& menus = m_menus[menuId];
        for (const QRVKMAMenuItem& popup : MfGetMenu(menuId)) {
            menus.push_back(mfBuildMenu(popup, this));
        }
    }
}

void CMainFrame::mfShowMenu(UINT menuId)
{
    // An id without menus leaves the present bar as it is. m_nShownMenu starts at 0, so the first
    // call with 105 from mfCreate gets past this test.
    if (menuId == m_nShownMenu || !m_menus.count(menuId)) {
        return;
    }
    m_nShownMenu = menuId;
    QMenuBar* bar = menuBar();
    // This takes the menus off the bar without deleting them, so they can be put back when a
    // window of their kind is activated.
    bar->clear();
    for (QMenu* menu : m_menus[menuId]) {
        bar->addMenu(menu);
    }
}

void CMainFrame::mfOnSubWindowActivated()
{
    // 105 stays the choice when no child is active, or when the child has no view, document or
    // template.
    UINT menuId = 105;
    // The links to the previous window go first; otherwise its title changes would still reach the
    // frame, and each activation would add one more connection.
    disconnect(m_childTitleChanged);
    disconnect(m_childStateChanged);
    if (CChildFrame* child = mfGetActiveChild()) {
        QRVKMAView* view = child->GetActiveView();
        QRVKMADocument* document = view ? view->GetDocument() : nullptr;
        if (document && document->GetDocTemplate()) {
            menuId = document->GetDocTemplate()->mfGetResourceId();
        }
        m_childTitleChanged =
            connect(child, &QWidget::windowTitleChanged, this, [this] { mfUpdateFrameTitle(); });
        m_childStateChanged =
            connect(child, &QMdiSubWindow::windowStateChanged, this, [this] { mfUpdateFrameTitle(); });
    }
    mfShowMenu(menuId);
    mfUpdateFrameTitle();
    mfScheduleUpdate();
}

void CMainFrame::mfUpdateFrameTitle()
{
    const QString program = MfGetAppTitle().ToQString();
    CChildFrame* child = mfGetActiveChild();
    // With the program name "App" and a window "Docs" this gives "App - Docs". A maximised or
    // untitled window, or none, gives just "App".
    const QString title = child && !child->isMaximized() && !child->windowTitle().isEmpty()
                              ? program + " - " + child->windowTitle()
                              : program;
    // While the child is maximised, the frame may already read "App - [Docs]", the form the MDI
    // area makes. It differs from the plain "App" worked out above, but setting that would wipe
    // the window's name, so a title starting with "App - [" is left alone.
    if (windowTitle() != title &&
        !(child && child->isMaximized() && windowTitle().startsWith(program + " - ["))) {
        setWindowTitle(title);
    }
}

QAction* CMainFrame::mfGetCommandAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

QToolBar* CMainFrame::mfGetToolBar(int index) const
{
    return index == 0 || index == 1 ? m_pToolBars[index] : nullptr;
}

// Finds the bar pane that holds the focus, be it the pane itself or a widget inside it. The two
// are tested apart because isAncestorOf is false for the widget itself. Panes already deleted are
// null here and are skipped.
QRVKMACmdTarget* CMainFrame::mfGetFocusedBarPane() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return nullptr;
    }
    for (const QPointer<QWidget>& pane : m_barPanes) {
        if (pane && pane->isVisible() && (pane == focus || pane->isAncestorOf(focus))) {
            return dynamic_cast<QRVKMACmdTarget*>(pane.data());
        }
    }
    return nullptr;
}

// Asks the targets in a fixed order and stops at the first that returns true, so a focused bar
// pane takes precedence over the active view for an id both handle. The child frame passes the
// message to its view and document itself. Commands, updates and handler queries share this route,
// so the state shown comes from the same order that runs the command.
bool CMainFrame::mfRouteCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    if (QRVKMACmdTarget* pane = mfGetFocusedBarPane(); pane && pane->mfOnCmdMsg(id, code, ui)) {
        return true;
    }
    if (CChildFrame* child = mfGetActiveChild(); child && child->mfOnCmdMsg(id, code, ui)) {
        return true;
    }
    if (mfOnCmdMsg(id, code, ui)) {
        return true;
    }
    for (QRVKMACmdTarget* target : m_frameTargets) {
        if (target->mfOnCmdMsg(id, code, ui)) {
            return true;
        }
    }
    return m_pAppTarget && m_pAppTarget->mfOnCmdMsg(id, code, ui);
}

// Works out a command's state in up to two passes. The first looks for an update handler; if none
// answers, the second asks whether anyone could run the command, and a command nobody handles ends
// up disabled.
QRVKMACmdUI CMainFrame::mfQueryCommand(UINT id)
{
    QRVKMACmdUI ui(id);
    if (mfRouteCmdMsg(id, Code::Update, &ui)) {
        // An update handler that set only a check or a text has not spoken about availability, so
        // the command counts as enabled.
        if (!ui.m_bEnableChanged) {
            ui.Enable(true);
        }
    } else {
        // Without an update handler a command is available where someone handles it.
        ui.Enable(mfRouteCmdMsg(id, Code::HasHandler, nullptr));
    }
    return ui;
}

bool CMainFrame::mfExecuteCommand(UINT id)
{
    bool ran = false;
    MfCatchLadder([&] {
        // The state is asked for again here, since the enabled state shown by the action may be
        // out of date by the time the command is picked.
        if (!mfQueryCommand(id).m_bEnabled) {
            return;
        }
        ran = mfRouteCmdMsg(id, Code::Command, nullptr);
    });
    // Requested even when nothing ran, because the state just queried may differ from what the
    // actions show.
    mfScheduleUpdate();
    return ran;
}

void CMainFrame::mfUpdateAction(QAction* action)
{
    const UINT id = action->property(kCommandIdProperty).toUInt();
    QRVKMACmdUI ui(id);
    try {
        ui = mfQueryCommand(id);
    } catch (...) {
        // An update that fails leaves its command unavailable; it is not worth a box at every idle.
        ui.m_bEnabled = false;
    }
    // This also turns the command's accelerator on or off, as a disabled action does not react to
    // its shortcuts; the regular updates therefore matter even when no menu is open.
    action->setEnabled(ui.m_bEnabled);
    if (action->isCheckable()) {
        // Only the value 1 shows a check mark; other values clear it. setChecked does not emit
        // triggered, so refreshing the state does not run the command.
        action->setChecked(ui.m_nCheck == 1);
    }
    // Without a text from the handler the action keeps the one it has, be it from the command
    // table or from an earlier update.
    if (!ui.m_strText.isEmpty()) {
        action->setText(ui.m_strText);
    }
}

void CMainFrame::mfUpdateCommandUI()
{
    // Cleared before the handlers run, so a request that one of them makes through
    // mfScheduleUpdate is queued and not lost.
    m_bUpdateScheduled = false;
    for (const auto& [id, action] : m_actions) {
        mfUpdateAction(action);
    }
}

// Merges requests: however many arrive before the event loop runs again, the flag lets a single
// update through. After the window is destroyed none is queued.
void CMainFrame::mfScheduleUpdate()
{
    if (m_bUpdateScheduled || m_bDestroyed) {
        return;
    }
    m_bUpdateScheduled = true;
    // The queued call runs once the present handler has returned to the event loop, and Qt drops
    // it if the frame is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { mfUpdateCommandUI(); }, Qt::QueuedConnection);
}

// Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut, and
// accepting the event turns the key into an ordinary key press. Only keys of the accelerator table
// are claimed, and only for fields that can be edited; other events take the normal path.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isTextField(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QRVKMAAccelerator& accelerator : MfGetAcceleratorTable105()) {
            if (accelerator.keys == pressed) {
                // The field gets the key as a key press instead of the accelerator.
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    // Each row names the command id, the member that runs it and the member that sets its state.
    return MfDispatchCmd<CMainFrame>(
        this,
        {
            {QRVKMACmd::kWindowRefresh, &CMainFrame::OnWindowRefresh, &CMainFrame::OnUpdateAlwaysEnabled},
            {QRVKMACmd::kViewFolder, &CMainFrame::OnViewFolder, &CMainFrame::OnUpdateViewFolder},
            {QRVKMACmd::kViewKeyword, &CMainFrame::OnViewKeyword, &CMainFrame::OnUpdateViewKeyword},
        },
        id, code, ui);
}

void CMainFrame::OnUpdateAlwaysEnabled(QRVKMACmdUI& ui)
{
    // Refreshing does not depend on an active window, so the command stays available when none is
    // open.
    ui.Enable(true);
}

void CMainFrame::OnWindowRefresh()
{
    // The guard lives until the method returns and so covers the whole broadcast.
    const CWaitCursor wait;
    m_notifier.mfDoRefreshWindow();
}

/*
 * Joins the document list, the view and the property row into one window and routes commands
 * between them. The constructor makes no panes, so mfCreate has to run before a document is
 * loaded. mfLoadDocument replaces the member collection that the panes show, and makes them let go
 * of the old members first. Menu items and bare keys both end in mfRunCommand, which applies the
 * same test, mfIsCommandEnabled, that mfUpdateCommands uses to enable the actions.
 */
#include "viewer/CMainFrame.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "platform/win/ProgramVersion.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/CQRVKDWView.h"
#include "viewer/QRVKDWCmdIds.h"
#include "viewer/QRVKDWDocumentsDlg.h"
#include "viewer/QRVKDWFramePlace.h"
#include "viewer/QRVKDWModule.h"
#include "viewer/QRVKDWPropertyDlg.h"
#include "viewer/QRVKDWShellOpen.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/common/QRVKDWMemberNumber.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>

// m_pFiles starts as an empty collection, not as null.
CMainFrame::CMainFrame() : m_pFiles(std::make_unique<MCObCollection>())
{
    setObjectName("CMainFrame");
    resize(500, 500);
    setWindowTitle(MfDWLoadString(QRVKDW_IDS_TITLE).ToQString());
}

// Left to Qt, the child widgets would be deleted in the base destructor, after this class's
// members are gone. A widget deleted by hand leaves its parent, so the splitter does not delete
// the pane a second time.
CMainFrame::~CMainFrame()
{
    // The pane stores the comment of the file it shows while that file is still there.
    delete m_pProperty;
    // The windows that show the members go before the members.
    delete takeCentralWidget();
    delete m_pDocumentsBar;
    // Points into m_pFiles, so it is cleared before the collection goes.
    m_pCurrentFile = nullptr;
    m_pFiles.reset();
}

bool CMainFrame::mfCreate()
{
    return MfCatchLadder([&] {
        m_pDocumentsBar = new QDockWidget(this);
        m_pDocumentsBar->setObjectName(QString::number(kDocumentsBarId));
        m_pDocumentsBar->setAllowedAreas(Qt::AllDockWidgetAreas);
        // The closable feature is left out: the user can move or float the list but not close it.
        m_pDocumentsBar->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        m_pDocuments = new QRVKDINotifyOf<QRVKDWDocumentsDlg>(*this, m_pDocumentsBar);
        m_pDocuments->setMinimumHeight(80);
        m_pDocumentsBar->setWidget(m_pDocuments);
        addDockWidget(Qt::TopDockWidgetArea, m_pDocumentsBar);
        m_pDocuments->mfCreate();

        m_pSplitter = new QSplitter(Qt::Vertical, this);
        m_pView = new QRVKDINotifyOf<CQRVKDWView>(m_pSplitter);
        m_pProperty = new QRVKDINotifyOf<QRVKDWPropertyDlg>(m_pSplitter);
        m_pSplitter->addWidget(m_pView);
        m_pSplitter->addWidget(m_pProperty);
        m_pProperty->mfCreate();
        // The property row keeps its height; the view takes what the window gains or loses.
        m_pSplitter->setStretchFactor(0, 1);
        m_pSplitter->setStretchFactor(1, 0);
        // At a height of 500 the view asks for 251; at 300 it would be 51, so the floor of 100
        // applies. The splitter then fits both sizes to the room it has.
        m_pSplitter->setSizes({std::max(100, height() - 249), kPropertyRowHeight});
        setCentralWidget(m_pSplitter);
        m_pView->mfSetTitleHandler([this](const CString& path) {
            const QString title = MfDWLoadString(QRVKDW_IDS_TITLE).ToQString();
            // The whole path: documents of the same name in two folders are two windows.
            setWindowTitle(path.IsEmpty() ? title : path.ToQString() + " - " + title);
        });
        mfCreateCommands();
    });
}

// Returns 0 with the old document still shown when its markers could not be stored; otherwise the
// result is that of the catch ladder.
BOOL CMainFrame::mfLoadDocument(const CString& path, const QStringList& arguments)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on each way out, the early return included.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The document shown may be left only once its changed markers are stored.
    if (m_pCurrentFile && mfDoSaveOLEFile() == 0) {
        return 0;
    }
    return MfCatchLadder([&] {
        m_pCurrentFile = nullptr;
        // Loaded beside the old collection, so the members that the windows still point to stay
        // alive until they have let go of them.
        auto files = std::make_unique<MCObCollection>();
        QRVKDWDocumentLoader::MfLoadMembers(path, m_pDirSpace, *files);
        // The windows forget the old members before they go.
        mfDoChangeCurrentFile(nullptr);
        // The old members are destroyed here.
        m_pFiles = std::move(files);
        // Member numbers count from 1: number 3 is index 2. Zero or less picks no member.
        const int32_t n = MfMemberNumberFromArguments(arguments, m_pFiles->mfGetEntry());
        if (n > 0) {
            // A member of another type gives null, and the windows are then told that there is no
            // current file.
            m_pCurrentFile = dynamic_cast<QRVKDI_T_File*>((*m_pFiles)[n - 1]);
            if (m_pCurrentFile) {
                m_pCurrentFile->mfLoadLinkDatas(1);
            }
        }
        mfDoChangeCurrentFile(m_pCurrentFile);
    });
}

// Enters the action in m_commands under its id, where mfUpdateCommands finds it. An empty key list
// leaves the command without a shortcut.
QAction* CMainFrame::mfAddCommand(QMenu* menu, int id, const QString& text, const QList<QKeySequence>& keys)
{
    auto* action = menu->addAction(text);
    action->setData(id);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] { mfRunCommand(id); });
    m_commands[id] = action;
    return action;
}

void CMainFrame::mfCreateCommands()
{
    QMenu* file = menuBar()->addMenu("&File");
    mfAddCommand(file, ID_FILE_PRINT, "&Print...", {QKeySequence("Ctrl+P")});
    mfAddCommand(file, ID_FILE_PRINT_PREVIEW, "Print Pre&view");
    mfAddCommand(file, ID_PAGE_SETUP, "Page Set&up...");
    mfAddCommand(file, ID_FILE_PRINT_SETUP, "P&rint Setup...");
    file->addSeparator();
    mfAddCommand(file, ID_APP_EXIT, "E&xit");
    QMenu* edit = menuBar()->addMenu("&Edit");
    mfAddCommand(edit, ID_EDIT_UNDO, "&Undo", {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")});
    mfAddCommand(edit, ID_EDIT_CUT, "Cu&t", {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
    mfAddCommand(edit, ID_EDIT_COPY, "&Copy", {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")});
    mfAddCommand(edit, ID_EDIT_PASTE, "&Paste", {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
    mfAddCommand(edit, ID_EDIT_DELETE, "&Delete", {QKeySequence("Del")});
    mfAddCommand(edit, ID_EDIT_SELECT_ALL, "Select &All", {QKeySequence("Ctrl+A")});
    mfAddCommand(edit, ID_DELETE_ALL_MARKER, "Delete All &Marker");
    edit->addSeparator();
    mfAddCommand(edit, ID_TO_TOP, "To &Top");
    mfAddCommand(edit, ID_TO_BOTTOM, "To &Bottom");
    // Qt flips the check mark itself on a click; the next mfUpdateCommands sets it to what the
    // view reports.
    mfAddCommand(edit, ID_SHOW_MARKER, "&Show Marker")->setCheckable(true);
    // Keys without a menu item.
    for (const auto& [id, key] : {std::pair{ID_NEXT_PANE, QKeySequence(Qt::Key_F6)},
                                  std::pair{ID_PREV_PANE, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
                                  std::pair{ID_CANCEL_EDIT_CNTR, QKeySequence(Qt::Key_Escape)}}) {
        auto* action = new QAction(this);
        action->setData(id);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // An action that is in no menu has to be added to a widget for its shortcut to work.
        addAction(action);
        // The init-capture gives the lambda its own copy of the id, which outlives the loop.
        connect(action, &QAction::triggered, this, [this, id = id] { mfRunCommand(id); });
        m_commands[id] = action;
    }
    QMenu* help = menuBar()->addMenu("&Help");
    mfAddCommand(help, ID_HELP_FINDER, "&Help Topics");
    mfAddCommand(help, ID_APP_ABOUT, "&About...");
    for (QMenu* menu : {file, edit, help}) {
        connect(menu, &QMenu::aboutToShow, this, [this] { mfUpdateCommands(); });
    }
    // Keys reach commands whose menu is closed: their states follow the view on a short timer.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] { mfUpdateCommands(); });
    // A disabled action ignores its shortcut, so a key could be lost for up to 250 ms after a
    // command becomes available.
    idle->start(250);
}

// The property pane is asked first. If it knows the command, its answer is final even when that is
// "disabled"; the view is asked only about commands the pane does not know.
bool CMainFrame::mfIsCommandEnabled(int id)
{
    switch (id) {
    case ID_APP_EXIT:
    case ID_APP_ABOUT:
    case ID_HELP_FINDER:
        return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        // mfActivateNextPane uses both panes without testing them, so both must exist.
        return m_pView && m_pProperty;
    default:
        break;
    }
    QRVKDWCmdState state;
    if (m_pProperty && m_pProperty->mfGetCommandState(id, state)) {
        return state.enabled;
    }
    return m_pView && m_pView->mfGetCommandState(id, state) && state.enabled;
}

void CMainFrame::mfUpdateCommands()
{
    for (const auto& [id, action] : m_commands) {
        action->setEnabled(mfIsCommandEnabled(id));
        if (action->isCheckable()) {
            QRVKDWCmdState state;
            // The check mark follows the view alone, and stays as it is when the view does not
            // know the command.
            if (m_pView && m_pView->mfGetCommandState(id, state)) {
                action->setChecked(state.checked);
            }
        }
    }
}

// True means that the command was dealt with, not that it succeeded: exit returns true even if
// closeEvent keeps the window open.
bool CMainFrame::mfRunCommand(int id)
{
    switch (id) {
    case ID_APP_EXIT:
        close();
        return true;
    case ID_APP_ABOUT: {
        PromptRequest about;
        about.caption = "About " + MfDWLoadString(QRVKDW_IDS_TITLE).ToQString();
        about.text = MfDWLoadString(QRVKDW_IDS_TITLE).ToQString() + "\nVersion " +
                     QString::fromLatin1(kProgramVersion);
        about.icon = PromptIcon::Information;
        Prompter::Current().MessageBox(about);
        return true;
    }
    case ID_HELP_FINDER: {
        const CString page =
            MfPathAdd(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_PROGRAM), "help/index.html");
        if (!QFileInfo(page.ToQString()).isFile()) {
            // Named, so that a missing page can be put back.
            PromptRequest missing;
            missing.caption = MfDWLoadString(QRVKDW_IDS_TITLE).ToQString();
            missing.text = MfDWLoadString(QRVKDW_IDS_NOHELPFILE).ToQString().replace("%s", page.ToQString());
            missing.icon = PromptIcon::Information;
            Prompter::Current().MessageBox(missing);
            return true;
        }
        // A failure to open the page ends in the ladder, and the command still counts as handled.
        MfCatchLadder([&] { QRVKDWShellOpen::MfOpen(page); });
        return true;
    }
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        mfActivateNextPane(id == ID_NEXT_PANE ? 1 : -1);
        return true;
    default:
        break;
    }
    // Tested again at the moment of the call, because an action's state can be as old as the last
    // timer tick.
    if (!mfIsCommandEnabled(id)) {
        return false;
    }
    // The pane takes the commands it knows while it holds the focus; the view the rest.
    if (m_pProperty && m_pProperty->mfOnCommand(id)) {
        return true;
    }
    return m_pView->mfOnCommand(id);
}

// Moves the focus by step, 1 or -1, around the ring of panes. Adding count keeps the remainder
// from going negative: from the view (0) with -1, (0 - 1 + 2) % 2 = 1, the property row.
void CMainFrame::mfActivateNextPane(int step)
{
    QWidget* const panes[] = {m_pView, m_pProperty};
    const int count = int(std::size(panes));
    QWidget* const focus = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < count; ++i) {
        if (focus && (focus == panes[i] || panes[i]->isAncestorOf(focus))) {
            current = i;
        }
    }
    // From outside both (the documents bar) the view counts as the active pane, as it is at start.
    const int next = ((current < 0 ? 0 : current) + step + count) % count;
    QWidget* const pane = panes[next];
    // The child that last had the focus in this pane gets it back if it is visible and enabled.
    QWidget* target = pane->focusWidget();
    if (!target || !pane->isAncestorOf(target) || !target->isVisible() || !target->isEnabled()) {
        // Otherwise the first usable tab stop is taken. The chain is a ring, so the search ends
        // when it is back at the pane, which then takes the focus itself.
        target = nullptr;
        // The window's chain holds the pane's controls in their tab order, not always next to it.
        for (QWidget* w = pane->nextInFocusChain(); w != pane; w = w->nextInFocusChain()) {
            if (pane->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
        }
    }
    (target ? target : pane)->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::mfPlaceOnScreen()
{
    const QRVKDWFramePlace kept = MfLoadFramePlace();
    // The normal place is set before maximizing, so that restoring the window later returns it
    // there.
    setGeometry(MfOpeningPlace(kept, QSize(500, 500)));
    if (kept.maximized) {
        // Added to the present state, so other state flags stay set.
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A document whose markers cannot be stored closes only when the user gives them up.
    if (m_pView && !m_pView->mfQueryClose()) {
        // Ignoring the event keeps the window open, and the place is not saved.
        event->ignore();
        return;
    }
    // The next viewer opens where this one was.
    QRVKDWFramePlace place;
    // While the window is maximized or full screen its geometry is that of the large window, so
    // the normal one is kept instead.
    place.normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    place.maximized = isMaximized();
    // An invalid rectangle is not saved, which leaves the place kept earlier as it was.
    if (place.normal.isValid()) {
        MfSaveFramePlace(place);
    }
    event->accept();
}

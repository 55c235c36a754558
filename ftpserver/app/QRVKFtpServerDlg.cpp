#include "ftpserver/app/QRVKFtpServerDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "ftpserver/app/QRVKFtpLogDlg.h"
#include "ftpserver/core/QRVKFtpService.h"
#include "platform/win/ProgramVersion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

CString sessionId(double number)
{
    return CString::Formatted("%04.f", number);
}

QIcon serverIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}

// Dialog units of a font, as the window's layout was measured: a quarter of the average width of
// the letters across, an eighth of the line height down.
int horizontalUnits(const QFontMetrics& metrics, int units)
{
    const int base =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    return (units * base + 2) / 4;
}
int verticalUnits(const QFontMetrics& metrics, int units)
{
    return (units * metrics.height() + 4) / 8;
}

} // namespace

QRVKFtpServerDlg::QRVKFtpServerDlg(std::unique_ptr<QRVKFtpService> service, bool shownMode, QWidget* parent)
    : QDialog(parent), m_service(std::move(service)), m_shownMode(shownMode), m_list(new QTreeWidget(this)),
      m_shutDown(new QPushButton("ShutDown", this))
{
    setObjectName("102");
    setWindowTitle(kCaption);
    setWindowIcon(serverIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    m_list->setObjectName("1000");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({"ID", "IP", "PORT", "STATUS"});
    m_list->setIconSize(QSize(16, 16));
    const QFontMetrics metrics = m_list->fontMetrics();
    const int widths[] = {50, 100, 50, 200};
    for (int column = 0; column < 4; ++column) {
        m_list->setColumnWidth(column, horizontalUnits(metrics, widths[column]));
    }
    // The icon and four digits show whole, whatever the desktop's font and style: sessions are
    // told apart by them.
    const int textMargin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
    m_list->setColumnWidth(0, std::max(m_list->columnWidth(0), m_list->iconSize().width() + 4 * textMargin +
                                                                   metrics.horizontalAdvance("0000") + 4));
    m_list->setMinimumSize(horizontalUnits(metrics, 279), verticalUnits(metrics, 105));
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        MfCatchLadder([this] {
            if (const std::unique_ptr<QRVKFtpLogDlg> log = mfMakeLogDlg()) {
                log->exec();
            }
        });
    });

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QRVKFtpServerDlg::accept);
    m_shutDown->setObjectName("1002");
    connect(m_shutDown, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfOnShutDown(); }); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(m_shutDown);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(sizeHint());

    // The worker announces changes from its own thread; the list is filled here, later.
    connect(m_service.get(), &QRVKFtpService::mfRefresh, this, &QRVKFtpServerDlg::mfRefresh,
            Qt::QueuedConnection);
}

QRVKFtpServerDlg::~QRVKFtpServerDlg()
{
    mfEnd();
}

bool QRVKFtpServerDlg::mfInitialize()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>(serverIcon());
        m_tray->setToolTip(kTip);
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    MfCatchLadder([&] { mfOnTrayActivated(reason); });
                });
        m_tray->show();
    }
    const bool listening = m_service->mfStart();
    mfRefresh();
    if (m_shownMode) {
        showNormal();
    } else if (mfIsStandIn()) {
        // Without a tray the window is the only way to reach and end the server; it waits in the
        // task bar instead of covering the main program's window at every start. It is minimised
        // once it is on the screen: window managers take a request to minimise from a window they
        // manage, not always from one that is not mapped yet.
        showNormal();
        if (QWindow* handle = windowHandle()) {
            handle->installEventFilter(this);
        }
    } else {
        hide();
    }
    return listening;
}

void QRVKFtpServerDlg::mfRefresh()
{
    try {
        const std::optional<double> selected = mfGetSelectedSession();
        m_list->clear();
        for (const QRVKFtpSessionInfo& row : m_service->mfGetSessions()) {
            auto* item = new QTreeWidgetItem(m_list);
            item->setIcon(0, windowIcon());
            item->setText(0, sessionId(row.m_number).ToQString());
            item->setText(1, row.m_dataHost.ToQString());
            item->setText(2, QString::number(row.m_dataPort));
            item->setText(3, row.m_status.ToQString());
            // The selection survives the refreshes an upload keeps causing.
            if (selected && *selected == row.m_number) {
                item->setSelected(true);
                m_list->setCurrentItem(item);
            }
        }
        m_refreshFailed = false;
    } catch (...) {
        // Shown once, not at every refresh the uploads keep causing (nor again while its box is
        // open); the next refresh tries again, and one that fills the list clears the mark.
        if (!m_refreshFailed) {
            m_refreshFailed = true;
            MfReportCurrentException();
        }
    }
}

std::optional<double> QRVKFtpServerDlg::mfGetSelectedSession() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    if (items.isEmpty()) {
        return std::nullopt;
    }
    const CString id = CString::FromQString(items.front()->text(0));
    for (const QRVKFtpSessionInfo& row : m_service->mfGetSessions()) {
        if (id.CompareNoCase(sessionId(row.m_number)) == 0) {
            return row.m_number;
        }
    }
    return std::nullopt;
}

void QRVKFtpServerDlg::mfOnShutDown()
{
    const std::optional<double> number = mfGetSelectedSession();
    if (number) {
        // The service refuses the listening socket itself.
        m_service->mfStopSession(*number);
    }
}

std::unique_ptr<QRVKFtpLogDlg> QRVKFtpServerDlg::mfMakeLogDlg()
{
    const std::optional<double> number = mfGetSelectedSession();
    if (!number) {
        return nullptr;
    }
    return std::make_unique<QRVKFtpLogDlg>(m_service->mfGetLog(*number), this);
}

std::unique_ptr<QMenu> QRVKFtpServerDlg::mfMakeTrayMenu()
{
    auto menu = std::make_unique<QMenu>(m_shownMode ? "File" : "Normal");
    if (m_shownMode) {
        QAction* open = menu->addAction("Open");
        open->setProperty("id", kIdOpen);
        connect(open, &QAction::triggered, this, [this] { mfOnCommand(kIdOpen); });
    }
    QAction* exit = menu->addAction("Exit");
    exit->setProperty("id", kIdExit);
    connect(exit, &QAction::triggered, this, [this] { mfOnCommand(kIdExit); });
    return menu;
}

void QRVKFtpServerDlg::mfOnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    const bool menu =
        reason == QSystemTrayIcon::Context || (reason == QSystemTrayIcon::Trigger && !m_shownMode);
    if (reason == QSystemTrayIcon::DoubleClick && m_shownMode) {
        showNormal();
        activateWindow();
    }
    if (menu) {
        activateWindow();
        m_trayMenu = mfMakeTrayMenu();
        const QPoint at = QCursor::pos();
        m_trayMenu->popup(QPoint(at.x(), at.y() - m_trayMenu->sizeHint().height()));
    }
}

void QRVKFtpServerDlg::mfOnCommand(int id)
{
    MfCatchLadder([&] {
        if (id == kIdOpen && (m_shownMode || mfIsStandIn())) {
            showNormal();
            activateWindow();
        } else if (id == kIdExit) {
            // Posted, so the menu that sent it has closed before the window ends.
            QMetaObject::invokeMethod(this, &QRVKFtpServerDlg::mfClose, Qt::QueuedConnection);
        } else if (id == kIdAbout) {
            mfShowAbout();
        }
    });
}

void QRVKFtpServerDlg::mfShowAbout()
{
    MfPutMsg(CString(kTip) + " version " + kProgramVersion);
}

std::unique_ptr<QMenu> QRVKFtpServerDlg::mfMakeSystemMenu()
{
    auto menu = std::make_unique<QMenu>();
    if (mfIsStandIn()) {
        // The tray menu's commands, which have no icon to open them from.
        for (const auto& [text, id] : {std::pair{"Open", kIdOpen}, std::pair{"Exit", kIdExit}}) {
            QAction* item = menu->addAction(text);
            item->setProperty("id", id);
            connect(item, &QAction::triggered, this, [this, id = id] { mfOnCommand(id); });
        }
        menu->addSeparator();
    }
    QAction* about = menu->addAction("&About QRVKFTPS...");
    about->setProperty("id", kIdAbout);
    connect(about, &QAction::triggered, this, [this] { mfOnCommand(kIdAbout); });
    return menu;
}

void QRVKFtpServerDlg::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu = mfMakeSystemMenu();
    menu->exec(event->globalPos());
}

void QRVKFtpServerDlg::mfClose()
{
    // A hidden window gets no close event, yet it must end just the same.
    m_closing = true;
    close();
    mfEnd();
}

void QRVKFtpServerDlg::accept()
{
    mfCloseOrMinimise();
}

void QRVKFtpServerDlg::reject()
{
    mfCloseOrMinimise();
}

void QRVKFtpServerDlg::mfCloseOrMinimise()
{
    // Standing in for the icon, the window is the server's presence: OK, Escape and the close box
    // put it back into the task bar, and only Exit ends the server.
    if (mfIsStandIn()) {
        mfMinimise();
    } else {
        mfClose();
    }
}

void QRVKFtpServerDlg::mfMinimise()
{
    showMinimized();
    // Where no window manager minimises it (a bare X server), it at least leaves the main
    // program's window in view.
    lower();
}

void QRVKFtpServerDlg::closeEvent(QCloseEvent* event)
{
    if (mfIsStandIn() && !m_closing) {
        event->ignore();
        mfMinimise();
        return;
    }
    mfEnd();
    event->accept();
}

bool QRVKFtpServerDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_ended && mfIsStandIn()) {
                    mfMinimise();
                }
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void QRVKFtpServerDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Minimised into the tray; without one the window stays reachable in the task bar.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray) {
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
}

void QRVKFtpServerDlg::mfEnd()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    try {
        if (m_tray) {
            m_tray->hide();
            m_tray.reset();
        }
        hide();
        m_service->mfStop();
    } catch (...) {
        // The end goes on whatever one step raised.
    }
    emit mfEnded();
}

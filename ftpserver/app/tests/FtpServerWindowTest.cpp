// The server's windows offscreen, over a real service on loopback with real client connections.
#include "COMDLL/MCException_UserError.h"
#include "ftpserver/app/QRVKFtpLogDlg.h"
#include "ftpserver/app/QRVKFtpServerDlg.h"
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "ftpserver/core/MfFtpPassword.h"
#include "ftpserver/core/QRVKFtpService.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QStringList column(QTreeWidget* list, int index)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        texts << list->topLevelItem(row)->text(index);
    }
    return texts;
}

// A client on the control connection that has read the greeting.
std::unique_ptr<QTcpSocket> connectClient(int port)
{
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost("127.0.0.1", static_cast<quint16>(port));
    EXPECT_TRUE(client->waitForConnected(5000));
    EXPECT_TRUE(MfWaitFor([&] { return client->canReadLine(); }));
    EXPECT_TRUE(client->readLine().startsWith("220"));
    return client;
}

// One reply line to a command, waiting as long as a login may take.
QByteArray command(QTcpSocket& client, const QByteArray& line)
{
    client.write(line + "\r\n");
    EXPECT_TRUE(MfWaitFor([&] { return client.canReadLine(); }, 60000)) << line.constData();
    return client.readLine().trimmed();
}

// A session that has logged in and started uploading, its data connection held open so that the
// upload is running while the window is looked at.
struct Uploading
{
    std::unique_ptr<QTcpSocket> control;
    std::unique_ptr<QTcpSocket> data;
    QTcpServer listener; // active mode: where the server connects to
    int dataPort = 0;    // the data address's port: announced by PASV, or given by PORT
};

std::unique_ptr<Uploading> startUpload(int port, bool passive, const char* name)
{
    auto up = std::make_unique<Uploading>();
    up->control = connectClient(port);
    QTcpSocket& control = *up->control;
    EXPECT_TRUE(command(control, "USER scanner").startsWith("331"));
    EXPECT_TRUE(command(control, "PASS secret").startsWith("230"));
    if (passive) {
        const QByteArray reply = command(control, "PASV");
        const qsizetype open = reply.indexOf('(');
        const QList<QByteArray> numbers = reply.mid(open + 1, reply.indexOf(')') - open - 1).split(',');
        EXPECT_EQ(numbers.size(), 6) << reply.constData();
        up->dataPort = numbers.value(4).toInt() * 256 + numbers.value(5).toInt();
        up->data = std::make_unique<QTcpSocket>();
        up->data->connectToHost("127.0.0.1", static_cast<quint16>(up->dataPort));
        EXPECT_TRUE(up->data->waitForConnected(5000));
        EXPECT_TRUE(command(control, QByteArray("STOR ") + name).startsWith("150"));
    } else {
        EXPECT_TRUE(up->listener.listen(QHostAddress("127.0.0.1")));
        up->dataPort = up->listener.serverPort();
        EXPECT_TRUE(command(control, "PORT 127,0,0,1," + QByteArray::number(up->dataPort / 256) + "," +
                                         QByteArray::number(up->dataPort % 256))
                        .startsWith("200"));
        EXPECT_TRUE(command(control, QByteArray("STOR ") + name).startsWith("150"));
        EXPECT_TRUE(MfWaitFor([&] { return up->listener.hasPendingConnections(); }));
        up->data.reset(up->listener.nextPendingConnection());
        up->data->setParent(nullptr);
    }
    up->data->write(QByteArray(100000, 'p'));
    up->data->waitForBytesWritten(5000);
    return up;
}

class FtpServerWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        TestPrompter().Clear();
    }

    QRVKFtpSettingsReader settingsReader() const
    {
        QRVKFtpSettings settings;
        settings.m_controlPort = 0;
        settings.m_rootFolder = CString::FromQString(m_root.path() + "/");
        settings.m_user = "scanner";
        settings.m_pass = MfFtpHashPassword("secret");
        return [settings] { return settings; };
    }

    std::unique_ptr<QRVKFtpServerDlg> makeWindow(bool shownMode)
    {
        return std::make_unique<QRVKFtpServerDlg>(std::make_unique<QRVKFtpService>(settingsReader()),
                                                  shownMode);
    }

    QTreeWidget* sessionList(QRVKFtpServerDlg& window) { return window.findChild<QTreeWidget*>("1000"); }

    QTemporaryDir m_root;
};

// A real service whose session list can be made to fail, as a list that cannot be copied would.
class FailingListService : public QRVKFtpService
{
public:
    using QRVKFtpService::QRVKFtpService;
    std::vector<QRVKFtpSessionInfo> mfGetSessions() const override
    {
        if (m_failing) {
            throw MCException_UserError("The session list cannot be read.");
        }
        return QRVKFtpService::mfGetSessions();
    }
    bool m_failing = false;
};

} // namespace

TEST_F(FtpServerWindow, ARefreshThatFailsIsShownOnceUntilOneSucceeds)
{
    auto owned = std::make_unique<FailingListService>(settingsReader());
    FailingListService* service = owned.get();
    QRVKFtpServerDlg window(std::move(owned), false);
    ASSERT_TRUE(window.mfInitialize());
    QTreeWidget* list = sessionList(window);
    ASSERT_EQ(list->topLevelItemCount(), 1);

    const QStringList once{QStringLiteral("The session list cannot be read.")};
    service->m_failing = true;
    window.mfRefresh();
    window.mfRefresh();
    window.mfRefresh();
    ASSERT_EQ(TestPrompter().ShownTexts(), once);
    EXPECT_EQ(TestPrompter().Shown().back().caption, QStringLiteral("Error"));

    service->m_failing = false;
    window.mfRefresh();
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(TestPrompter().ShownTexts(), once);
    // A failure after a good refresh is news again.
    service->m_failing = true;
    window.mfRefresh();
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 2);
}

TEST_F(FtpServerWindow, ListsTwoClientsNewestFirstAndTheListenerLastAs0001)
{
    const auto window = makeWindow(false);
    ASSERT_TRUE(window->mfInitialize());
    const int port = window->mfGetService().mfGetControlPort();
    ASSERT_GT(port, 0);
    QTreeWidget* list = sessionList(*window);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(column(list, 0), QStringList{"0001"});

    const auto first = connectClient(port);
    const auto second = connectClient(port);
    ASSERT_TRUE(MfWaitFor([&] { return list->topLevelItemCount() == 3; }));
    EXPECT_EQ(column(list, 0), (QStringList{"0003", "0002", "0001"}));
    EXPECT_EQ(list->topLevelItem(2)->text(2), QString::number(port));
    EXPECT_EQ(list->headerItem()->text(0), "ID");
    EXPECT_EQ(list->headerItem()->text(3), "STATUS");
    // The greeting is each session's last message.
    EXPECT_TRUE(list->topLevelItem(0)->text(3).startsWith("220 Dossivar FTP Server"))
        << list->topLevelItem(0)->text(3).toStdString();

    // A client that leaves disappears from the list through the worker's queued refresh.
    first->disconnectFromHost();
    ASSERT_TRUE(MfWaitFor([&] { return list->topLevelItemCount() == 2; }));
    EXPECT_EQ(column(list, 0), (QStringList{"0003", "0001"}));
}

TEST_F(FtpServerWindow, ShutDownLeavesTheListenerAndTheLogShowsTheSessionsEntries)
{
    const auto window = makeWindow(false);
    ASSERT_TRUE(window->mfInitialize());
    QTreeWidget* list = sessionList(*window);
    const auto client = connectClient(window->mfGetService().mfGetControlPort());
    client->write("USER scanner\r\n");
    ASSERT_TRUE(MfWaitFor([&] { return client->canReadLine(); }));
    EXPECT_TRUE(client->readLine().startsWith("331"));
    ASSERT_TRUE(MfWaitFor(
        [&] { return list->topLevelItemCount() == 2 && list->topLevelItem(0)->text(3).startsWith("331"); }));

    // The listening socket: ShutDown does nothing, and the server keeps serving.
    list->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(window->mfGetSelectedSession(), 1.0);
    window->findChild<QPushButton*>("1002")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->mfGetService().mfIsRunning());
    EXPECT_EQ(list->topLevelItemCount(), 2);

    list->clearSelection();
    EXPECT_EQ(window->mfMakeLogDlg(), nullptr);
    list->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(window->mfGetSelectedSession(), 2.0);
    const std::unique_ptr<QRVKFtpLogDlg> log = window->mfMakeLogDlg();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->windowTitle(), "Log Viewer");
    const auto* lines = log->findChild<QListWidget*>("1003");
    ASSERT_NE(lines, nullptr);
    QStringList shown;
    for (int row = 0; row < lines->count(); ++row) {
        shown << lines->item(row)->text();
    }
    const std::vector<CString> entries = window->mfGetService().mfGetLog(2);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(shown, QRVKFtpLogDlg::mfGetLines(entries));
    // Oldest first: the greeting, then the command and its answer.
    ASSERT_GE(shown.size(), 3);
    EXPECT_TRUE(shown[0].contains("220 ")) << shown[0].toStdString();
    EXPECT_TRUE(shown.filter("] USER").size() == 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.last().contains("331 ")) << shown.last().toStdString();

    // ShutDown on a session only refreshes; the session stays.
    window->findChild<QPushButton*>("1002")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
}

TEST(FtpLogLines, EachEntrysLinesBottomUpTrimmedWithoutEmptyOnes)
{
    struct Case
    {
        std::vector<CString> log;
        QStringList lines;
    } const cases[] = {
        {{}, {}},
        {{"[01/02/26 10:00:00] USER a", "[01/02/26 10:00:01] 331 x"},
         {"[01/02/26 10:00:00] USER a", "[01/02/26 10:00:01] 331 x"}},
        {{"first\nsecond\r\n  third  "}, {"third", "second", "first"}},
        {{"\n\n  \n", "only\n\n"}, {"only"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QRVKFtpLogDlg::mfGetLines(c.log), c.lines);
    }
}

// Offscreen there is no tray. Started as the main program starts it, the window stands in for the
// icon: it waits minimised, OK, Escape and the close box put it back and the server keeps taking
// clients; its own menu holds the tray menu's Open and Exit, and Exit (or the main program's close)
// ends it. Started with "/Automation", OK ends the server as it always did.
TEST_F(FtpServerWindow, WithoutATrayTheWindowStandsInForTheIconAndOnlyExitEndsTheServer)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    const auto window = makeWindow(false);
    ASSERT_TRUE(window->mfInitialize());
    EXPECT_FALSE(window->mfHasTray());
    EXPECT_TRUE(window->mfIsStandIn());
    // Minimised as soon as it is on the screen.
    EXPECT_TRUE(MfWaitFor([&] { return window->isMinimized(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Lumivane Tressory FTP Server");
    const int port = window->mfGetService().mfGetControlPort();
    bool ended = false;
    QObject::connect(window.get(), &QRVKFtpServerDlg::mfEnded, [&] { ended = true; });

    auto* ok = window->findChild<QPushButton*>("1");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    const std::function<void()> dismissals[] = {
        [&] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &escape);
        },
        [&] { window->close(); }, // the close box
    };
    for (const auto& dismiss : dismissals) {
        window->showNormal();
        QCoreApplication::processEvents();
        dismiss();
        QCoreApplication::processEvents();
        EXPECT_FALSE(ended);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMinimized());
        EXPECT_TRUE(window->mfGetService().mfIsRunning());
        // A client is served as before.
        const auto client = connectClient(port);
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    }

    const std::unique_ptr<QMenu> menu = window->mfMakeSystemMenu();
    QStringList texts;
    QList<int> ids;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        ids << action->property("id").toInt();
    }
    EXPECT_EQ(texts, (QStringList{"Open", "Exit", "", "&About QRVKFTPS..."}));
    EXPECT_EQ(ids, (QList<int>{QRVKFtpServerDlg::kIdOpen, QRVKFtpServerDlg::kIdExit, 0,
                               QRVKFtpServerDlg::kIdAbout}));
    menu->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    menu->actions()[1]->trigger();
    ASSERT_TRUE(MfWaitFor([&] { return ended; }));
    EXPECT_FALSE(window->mfGetService().mfIsRunning());
    EXPECT_FALSE(window->isVisible());
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::Any, static_cast<quint16>(port)))
        << again.errorString().toStdString();

    // The main program's close ends a window that stands in, minimised as it waits.
    const auto closed = makeWindow(false);
    ASSERT_TRUE(closed->mfInitialize());
    bool closedEnded = false;
    QObject::connect(closed.get(), &QRVKFtpServerDlg::mfEnded, [&] { closedEnded = true; });
    closed->mfClose();
    EXPECT_TRUE(closedEnded);
    EXPECT_FALSE(closed->mfGetService().mfIsRunning());
}

TEST_F(FtpServerWindow, ShownForAutomationTheWindowOpensAndOkEndsTheServer)
{
    struct Case
    {
        const char* name;
        std::function<void(QRVKFtpServerDlg&)> dismiss;
    } const cases[] = {
        {"OK", [](QRVKFtpServerDlg& w) { w.findChild<QPushButton*>("1")->click(); }},
        {"the close box", [](QRVKFtpServerDlg& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = makeWindow(true);
        ASSERT_TRUE(window->mfInitialize());
        EXPECT_FALSE(window->mfIsStandIn());
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
        bool ended = false;
        QObject::connect(window.get(), &QRVKFtpServerDlg::mfEnded, [&] { ended = true; });
        // Minimising keeps it reachable in the task bar: there is no tray to hide into.
        window->showMinimized();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        window->showNormal();
        c.dismiss(*window);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(window->mfGetService().mfIsRunning());
        // Its own menu holds About alone.
        EXPECT_EQ(window->mfMakeSystemMenu()->actions().size(), 1);
    }
}

TEST_F(FtpServerWindow, TrayMenusFollowTheModeAndExitEndsTheServer)
{
    struct Case
    {
        bool shownMode;
        QStringList texts;
        QList<int> ids;
    } const cases[] = {
        {false, {"Exit"}, {QRVKFtpServerDlg::kIdExit}},
        {true, {"Open", "Exit"}, {QRVKFtpServerDlg::kIdOpen, QRVKFtpServerDlg::kIdExit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownMode);
        const auto window = makeWindow(c.shownMode);
        ASSERT_TRUE(window->mfInitialize());
        const int port = window->mfGetService().mfGetControlPort();
        const auto client = connectClient(port);
        bool ended = false;
        QObject::connect(window.get(), &QRVKFtpServerDlg::mfEnded, [&] { ended = true; });

        const std::unique_ptr<QMenu> menu = window->mfMakeTrayMenu();
        QStringList texts;
        QList<int> ids;
        for (QAction* action : menu->actions()) {
            texts << action->text();
            ids << action->property("id").toInt();
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(ids, c.ids);

        // Hidden, as in the tray; Exit ends it all the same.
        window->hide();
        menu->actions().last()->trigger();
        ASSERT_TRUE(MfWaitFor([&] { return ended; }));
        EXPECT_FALSE(window->mfGetService().mfIsRunning());
        EXPECT_FALSE(window->isVisible());
        // The sessions were closed and the control port is free again.
        EXPECT_TRUE(MfWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
        QTcpServer again;
        EXPECT_TRUE(again.listen(QHostAddress::Any, static_cast<quint16>(port)))
            << again.errorString().toStdString();
    }
}

TEST_F(FtpServerWindow, TrayClicksOpenTheMenuOrTheWindowAsTheModeSays)
{
    struct Case
    {
        bool shownMode;
        QSystemTrayIcon::ActivationReason reason;
        bool menu;
        bool shows;
    } const cases[] = {
        {false, QSystemTrayIcon::Trigger, true, false},
        {false, QSystemTrayIcon::Context, true, false},
        {false, QSystemTrayIcon::DoubleClick, false, false},
        {true, QSystemTrayIcon::Trigger, false, false},
        {true, QSystemTrayIcon::Context, true, false},
        {true, QSystemTrayIcon::DoubleClick, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shownMode << " " << c.reason);
        const auto window = makeWindow(c.shownMode);
        window->mfInitialize();
        window->hide();
        window->mfOnTrayActivated(c.reason);
        QCoreApplication::processEvents();
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(popup != nullptr, c.menu);
        if (popup) {
            EXPECT_EQ(popup->actions().size(), c.shownMode ? 2 : 1);
            popup->close();
        }
        EXPECT_EQ(window->isVisible(), c.shows);
    }
}

// Two sessions uploading, one passive and one active: each row's ID shows whole beside its icon in
// the font the list uses, and IP and PORT hold the address each transfer's data goes to.
TEST_F(FtpServerWindow, EachSessionShowsItsWholeIdAndItsTransfersDataAddress)
{
    const auto window = makeWindow(true);
    ASSERT_TRUE(window->mfInitialize());
    const int port = window->mfGetService().mfGetControlPort();
    QTreeWidget* list = sessionList(*window);
    const auto passive = startUpload(port, true, "passive.pdf");
    const auto active = startUpload(port, false, "active.pdf");
    ASSERT_TRUE(MfWaitFor([&] {
        return list->topLevelItemCount() == 3 && list->topLevelItem(0)->text(2) != "0" &&
               list->topLevelItem(1)->text(2) != "0";
    }));
    EXPECT_EQ(column(list, 0), (QStringList{"0003", "0002", "0001"}));
    EXPECT_EQ(column(list, 1), (QStringList{"127.0.0.1", "127.0.0.1", ""}));
    EXPECT_EQ(column(list, 2), (QStringList{QString::number(active->dataPort),
                                            QString::number(passive->dataPort), QString::number(port)}));

    // The text beside the icon, with the style's margins on either side of each, fits the column.
    const QFontMetrics metrics(list->font());
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        ASSERT_FALSE(item->icon(0).isNull());
        const int needed = list->iconSize().width() + 4 * margin + metrics.horizontalAdvance(item->text(0));
        EXPECT_LE(needed, list->columnWidth(0))
            << item->text(0).toStdString() << " in " << list->font().toString().toStdString();
        EXPECT_LE(metrics.horizontalAdvance(item->text(1)) + 2 * margin, list->columnWidth(1));
    }
    if (const char* shot = std::getenv("QRVK_FTP_WINDOW_SHOT")) {
        window->grab().save(QString::fromLocal8Bit(shot));
    }

    for (const auto* up : {passive.get(), active.get()}) {
        up->data->disconnectFromHost();
        EXPECT_TRUE(MfWaitFor([&] { return up->control->canReadLine(); }, 30000));
        EXPECT_TRUE(up->control->readLine().startsWith("226"));
    }
    // Each takes its name once its client is heard from again.
    for (const auto* up : {passive.get(), active.get()}) {
        EXPECT_TRUE(command(*up->control, "QUIT").startsWith("221"));
    }
    EXPECT_TRUE(MfWaitFor([&] {
        return QDir(m_root.path()).entryList(QDir::Files) == QStringList{"active.pdf", "passive.pdf"};
    })) << QDir(m_root.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_EQ(QFileInfo(m_root.filePath("passive.pdf")).size(), 100000);
    EXPECT_EQ(QFileInfo(m_root.filePath("active.pdf")).size(), 100000);
}

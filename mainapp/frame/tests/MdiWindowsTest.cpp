// The folder windows in the frame as a user handles them: maximised and restored, listed in the
// Window menu and switched by it, and the frame's title naming the program and the active window.
#include "mainapp/frame/tests/FrameFixtures.h"
#include "mainapp/services/QRVKMAModule.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

namespace {

QMenu* windowMenu(CMainFrame& frame)
{
    for (QAction* action : frame.menuBar()->actions()) {
        if (action->menu() && action->text() == "&Window") {
            return action->menu();
        }
    }
    return nullptr;
}

// The Window menu's items as it shows them when opened.
QStringList shownItems(CMainFrame& frame, QAction** checked = nullptr)
{
    QMenu* menu = windowMenu(frame);
    EXPECT_NE(menu, nullptr);
    if (!menu) {
        return {};
    }
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (checked && action->isChecked()) {
            *checked = action;
        }
    }
    return texts;
}

// A view that titles its document as the search window does, with a leading separator.
class TitledView : public RecordingView
{
public:
    using RecordingView::RecordingView;
    void OnInitialUpdate() override { GetDocument()->SetTitle(" - Search Result..."); }
};

} // namespace

TEST(MdiWindows, TheWindowMenuListsTheOpenWindowsAndSwitchesBetweenThem)
{
    FrameFixture fixture;
    const std::string longName = "/scans/" + std::string(200, 'x') + " Rechnungen \xC3\xA4\xC3\xB6\xC3\xBC";
    ASSERT_NE(fixture.Open("/scans/Invoices 2026"), nullptr);
    ASSERT_NE(fixture.Open(longName.c_str()), nullptr);
    QMdiArea* area = fixture.m_frame.mfGetMdiArea();
    ASSERT_EQ(area->subWindowList().size(), 2);

    QAction* checked = nullptr;
    QStringList items = shownItems(fixture.m_frame, &checked);
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items.mid(items.size() - 3),
              (QStringList{"-", "&1 /scans/Invoices 2026", "&2 " + QString::fromUtf8(longName.c_str())}));
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text().left(3), "&2 ") << "the active window is checked";

    // Choosing the first switches to it; opening the menu again lists the windows once.
    QMenu* menu = windowMenu(fixture.m_frame);
    menu->actions()[items.size() - 2]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), area->subWindowList(QMdiArea::CreationOrder).front());
    checked = nullptr;
    items = shownItems(fixture.m_frame, &checked);
    EXPECT_EQ(items.count("-"), QStringList(shownItems(fixture.m_frame)).count("-"));
    EXPECT_EQ(items.filter(QRegularExpression("^&[0-9] ")).size(), 2);
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), "&1 /scans/Invoices 2026");

    // A window that closes leaves the list.
    area->subWindowList(QMdiArea::CreationOrder).back()->close();
    EXPECT_TRUE(MfWaitFor([&] { return area->subWindowList().size() == 1; }));
    EXPECT_EQ(shownItems(fixture.m_frame).filter(QRegularExpression("^&[0-9] ")),
              QStringList{"&1 /scans/Invoices 2026"});
}

TEST(MdiWindows, RestoringAMaximisedWindowGivesEveryWindowItsSizeBack)
{
    FrameFixture fixture;
    fixture.m_frame.resize(1200, 800);
    QCoreApplication::processEvents();
    ASSERT_NE(fixture.Open("/first"), nullptr);
    QMdiArea* area = fixture.m_frame.mfGetMdiArea();
    // The first window opens maximised, as the program opens its first folder.
    area->subWindowList().front()->showMaximized();
    ASSERT_NE(fixture.Open("/second"), nullptr);
    QCoreApplication::processEvents();
    const QSize room = area->viewport()->size();
    // A window that opens while another is maximised fills the area as that one did.
    QMdiSubWindow* active = area->activeSubWindow();
    ASSERT_NE(active, nullptr);
    if (active->isMaximized()) {
        EXPECT_EQ(active->size(), room);
    }
    for (QMdiSubWindow* window : area->subWindowList()) {
        window->showNormal();
    }
    QCoreApplication::processEvents();
    for (QMdiSubWindow* window : area->subWindowList()) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_GE(window->width(), room.width() / 2);
        EXPECT_GE(window->height(), room.height() / 2);
        EXPECT_TRUE(area->viewport()->rect().contains(window->geometry().topLeft()));
    }
    // Two windows are not on top of each other.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    EXPECT_NE(windows[0]->pos(), windows[1]->pos());
}

TEST(MdiWindows, TheFramesTitleIsTheProgramsNameAndTheActiveWindows)
{
    const QString program = MfGetAppTitle().ToQString();
    std::vector<RecordingView*> views;
    FrameFixture fixture;
    QRVKMADocTemplate searches(
        115, [] { return std::make_unique<QRVKMADocument>(); },
        [&](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            auto* view = new TitledView(&document, parent, {});
            views.push_back(view);
            return view;
        });
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(), QString(program).toStdString());
    ASSERT_NE(fixture.Open("/scans/Invoices 2026"), nullptr);
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(),
              QString(program + " - /scans/Invoices 2026").toStdString());
    QMdiSubWindow* folder = fixture.m_frame.mfGetMdiArea()->activeSubWindow();
    folder->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(),
              QString(program + " - [/scans/Invoices 2026]").toStdString());
    folder->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(),
              QString(program + " - /scans/Invoices 2026").toStdString());

    ASSERT_NE(searches.OpenDocumentFile("", *fixture.m_frame.mfGetMdiArea()), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(),
              QString(program + " - Search Result...").toStdString());
    QMdiSubWindow* search = fixture.m_frame.mfGetMdiArea()->activeSubWindow();
    search->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(),
              QString(program + " - [Search Result...]").toStdString());
    search->showNormal();

    // A window's own title change (the thumbnail caption) reaches the frame's title.
    fixture.m_frame.mfGetMdiArea()->setActiveSubWindow(folder);
    QCoreApplication::processEvents();
    folder->setWindowTitle("Create thumbnail... [/scans/Invoices 2026]");
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(),
              QString(program + " - Create thumbnail... [/scans/Invoices 2026]").toStdString());
    search->close();
    folder->close();
    EXPECT_TRUE(MfWaitFor([&] { return fixture.m_frame.mfGetMdiArea()->subWindowList().isEmpty(); }));
    EXPECT_EQ(fixture.m_frame.windowTitle().toStdString(), QString(program).toStdString());
}

// The bars' context menus as the user meets them: each offers its pop-up's commands with the default
// one marked, and the command chosen runs through the frame's router as a menu pick does.
#include "mainapp/bars/tests/BarFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

struct ShownMenu
{
    std::vector<std::string> texts; // "-" for a separator
    std::string defaultText;
};

// Opens a context menu through open, reads what it offers and chooses the command with the text pick
// by the keyboard (an empty pick closes the menu with nothing chosen).
ShownMenu showMenu(const std::function<void()>& open, const std::string& pick)
{
    ShownMenu shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        watch.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            const std::string text = action->isSeparator() ? "-" : action->text().toStdString();
            shown.texts.push_back(text);
            if (!pick.empty() && text == pick) {
                chosen = action;
            }
        }
        shown.defaultText = menu->defaultAction() ? menu->defaultAction()->text().toStdString() : "";
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    watch.start();
    open();
    return shown;
}

} // namespace

TEST_F(BarsTest, TheFolderTreeBarsMenuMakesANewFolderThroughTheRouter)
{
    const CString parent = MakeFolder("Papers");
    MakeFrame();
    IQRVKTVTree* tree = Disk()->mfGetTree();
    tree->ExecCommand(SFCMDID_SELECT, 0, Variant::FromBstr(parent));
    QApplication::setActiveWindow(m_frame.get());
    tree->GetWidget()->setFocus();
    ASSERT_TRUE(tree->GetWidget()->hasFocus());

    const ShownMenu shown = showMenu([&] { Disk()->ShowContextMenu(100, 100); }, "New &Folder...");

    EXPECT_EQ(shown.texts, (std::vector<std::string>{"New &Folder...", "-", "&Delete", "&Rename"}));
    EXPECT_EQ(shown.defaultText, "");
    EXPECT_EQ(QDir(parent.ToQString()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"NewFolder"});
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
}

TEST_F(BarsTest, TheManagedFolderAndKeywordBarsMenusOfferTheirCommands)
{
    MakeFrame();
    const ShownMenu managed = showMenu([&] { Managed()->ShowContextMenu(100, 100); }, "");
    EXPECT_EQ(managed.texts,
              (std::vector<std::string>{"&Open...", "-", "New &Folder...", "&Remove Folder", "-",
                                        "&Search...", "&Acquire...", "-", "&Copy", "&Paste", "-", "&Delete",
                                        "&Rename", "-", "&Thumbnail Resolution..."}));
    EXPECT_EQ(managed.defaultText, "&Open...");

    const ShownMenu keywords = showMenu([&] { Keywords()->ShowContextMenu(100, 100); }, "");
    EXPECT_EQ(keywords.texts, (std::vector<std::string>{"&Search...", "-", "&New Keyword", "-", "&Copy",
                                                        "&Delete", "&Rename", "-", "&Asc", "&Desc"}));
    EXPECT_EQ(keywords.defaultText, "&Search...");
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
}

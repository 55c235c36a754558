// Every command's picture, as its tool button and menu item show it: the desktop's icon of the
// command's name, or the program's own where the theme has none, never a placeholder; and commands
// that sit side by side on a tool bar look different.
#include "mainapp/frame/QRVKMACommandTable.h"
#include "mainapp/frame/tests/FrameFixtures.h"
#include "platform/win/DesktopIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QToolBar>

#include <map>
#include <set>

namespace {

QImage pictureOf(const QIcon& icon)
{
    return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Puts the theme back that the application chose, whatever a test set.
class ThemeKeeper
{
public:
    ThemeKeeper() : m_theme(QIcon::themeName()) {}
    ~ThemeKeeper() { QIcon::setThemeName(m_theme); }
    ThemeKeeper(const ThemeKeeper&) = delete;
    ThemeKeeper& operator=(const ThemeKeeper&) = delete;

private:
    QString m_theme;
};

} // namespace

TEST(CommandIcons, TheApplicationUsesAnInstalledIconThemeAndTheProgramsOwnIconsBehindIt)
{
    // The tests run on a bare X server or offscreen, where no desktop names a theme.
    ASSERT_FALSE(QIcon::themeName().isEmpty());
    EXPECT_NE(QIcon::themeName(), "hicolor");
    EXPECT_TRUE(QIcon::fallbackSearchPaths().contains(kOwnIconsPath));
    // Each of the program's own icons is there, at the size the tool bars draw.
    const QStringList own = QDir(kOwnIconsPath).entryList({"*.png"});
    EXPECT_GE(own.size(), 20);
    for (const QString& file : own) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(QImage(QString(kOwnIconsPath) + "/" + file).size(), QSize(24, 24));
    }
}

TEST(CommandIcons, EveryCommandHasTheIconOfItsNameAndNeighboursOnAToolBarDiffer)
{
    const ThemeKeeper keeper;
    // With the desktop's theme, and on a desktop without any (the program's own icons then stand
    // for the names they have).
    for (const QString& theme : {QIcon::themeName(), QString("qrvk-no-such-theme")}) {
        SCOPED_TRACE(theme.toStdString());
        QIcon::setThemeName(theme);
        FrameFixture fixture;
        const bool desktop = theme != "qrvk-no-such-theme";
        for (const QRVKMACommandInfo& info : MfGetCommandTable()) {
            SCOPED_TRACE(info.text);
            ASSERT_NE(info.icon, nullptr) << "every command names its icon";
            QAction* action = fixture.m_frame.mfGetCommandAction(info.id);
            ASSERT_NE(action, nullptr);
            EXPECT_FALSE(action->icon().isNull());
            const bool own = QFileInfo::exists(QString(kOwnIconsPath) + "/" + info.icon + ".png");
            if (desktop || own) {
                EXPECT_TRUE(QIcon::hasThemeIcon(info.icon)) << info.icon;
                EXPECT_EQ(pictureOf(action->icon()), pictureOf(QIcon::fromTheme(info.icon))) << info.icon;
            }
        }
        if (!desktop) {
            continue;
        }
        // The buttons of each tool bar are told apart by their pictures.
        for (QToolBar* bar : {fixture.m_frame.mfGetToolBar(0), fixture.m_frame.mfGetToolBar(1)}) {
            ASSERT_NE(bar, nullptr);
            std::map<QString, QString> seen;
            for (QAction* action : bar->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                const QImage picture = pictureOf(action->icon());
                const QString key = QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes())
                        .toBase64());
                const auto [at, added] = seen.emplace(key, action->text());
                EXPECT_TRUE(added) << action->text().toStdString() << " looks like "
                                   << at->second.toStdString();
            }
        }
    }
}

#include "platform/win/DesktopIcons.h"

#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace {

// Themes with a picture for the common command names, most complete first.
constexpr const char* kCommonThemes[] = {"Adwaita", "breeze", "gnome", "oxygen", "Tango"};

bool installed(const QString& theme)
{
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QDir(folder).exists(theme + QStringLiteral("/index.theme"))) {
            return true;
        }
    }
    return false;
}

} // namespace

void MfUseDesktopIcons()
{
    // Some platforms (offscreen, a bare xcb session) search Qt's own resources only: the themes
    // lie in the "icons" folders of the XDG data folders.
    QStringList searched = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!searched.contains(icons) && QDir(icons).exists()) {
            searched << icons;
        }
    }
    if (searched != QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths(searched);
    }
    // "hicolor" holds programs' own icons only, no command pictures: it names no theme.
    const QString named = QIcon::themeName();
    if (named.isEmpty() || named == QStringLiteral("hicolor") || !installed(named)) {
        for (const char* theme : kCommonThemes) {
            if (installed(QString::fromLatin1(theme))) {
                QIcon::setThemeName(QString::fromLatin1(theme));
                break;
            }
        }
    }
    QStringList fallback = QIcon::fallbackSearchPaths();
    if (!fallback.contains(QString::fromLatin1(kOwnIconsPath))) {
        fallback << QString::fromLatin1(kOwnIconsPath);
        QIcon::setFallbackSearchPaths(fallback);
    }
}

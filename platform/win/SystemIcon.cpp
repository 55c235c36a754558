/*
 * Turns an index of the system image list into a QIcon, copying the entry out of the list and
 * asking the icon theme for its name. The built-in icon of the entry's kind is the fallback.
 */
#include "platform/win/SystemIcon.h"

#include "platform/win/SystemImageList.h"

#include <QFileIconProvider>

namespace {

QIcon builtIn(SystemIconKind kind)
{
    static const QFileIconProvider provider;
    switch (kind) {
    case SystemIconKind::Folder:
    case SystemIconKind::FolderOpen:
    case SystemIconKind::Home:
    case SystemIconKind::Trash:
        return provider.icon(QFileIconProvider::Folder);
    case SystemIconKind::Drive:
        return provider.icon(QFileIconProvider::Drive);
    case SystemIconKind::Network:
        return provider.icon(QFileIconProvider::Network);
    case SystemIconKind::Computer:
    case SystemIconKind::Printer:
        return provider.icon(QFileIconProvider::Computer);
    case SystemIconKind::Desktop:
        return provider.icon(QFileIconProvider::Desktop);
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case SystemIconKind::File:
        break;
    }
    return provider.icon(QFileIconProvider::File);
}

} // namespace

QIcon MfGetSystemIcon(int32_t index)
{
    SystemIconEntry entry;
    if (!MfGetSystemImageEntry(index, entry)) {
        return QIcon();
    }
    const QIcon fallback = builtIn(entry.kind);
    // An entry without a theme name skips the theme lookup.
    return entry.themeName.IsEmpty() ? fallback : QIcon::fromTheme(entry.themeName.ToQString(), fallback);
}

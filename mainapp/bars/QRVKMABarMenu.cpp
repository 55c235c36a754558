#include "mainapp/bars/QRVKMABarMenu.h"

#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACommandTable.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

std::unique_ptr<QMenu> MfMakeCommandMenu(QWidget* parent, std::span<const UINT> ids, UINT defaultId,
                                         const std::function<bool(UINT)>& enabled)
{
    auto menu = std::make_unique<QMenu>(parent);
    for (const UINT id : ids) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        const QRVKMACommandInfo* info = MfFindCommandInfo(id);
        QAction* action = menu->addAction(info ? QString::fromUtf8(info->text) : QString::number(id));
        action->setEnabled(enabled(id));
        if (id == defaultId) {
            menu->setDefaultAction(action);
        }
        action->setData(id);
    }
    return menu;
}

UINT MfTrackCommandMenu(QMenu& menu, QPoint screen)
{
    QAction* chosen = menu.exec(screen);
    return chosen ? chosen->data().toUInt() : 0;
}

void MfTrackBarMenu(CMainFrame& frame, std::initializer_list<UINT> ids, UINT defaultId, QPoint screen)
{
    const std::unique_ptr<QMenu> menu =
        MfMakeCommandMenu(&frame, std::span<const UINT>(ids.begin(), ids.size()), defaultId,
                          [&frame](UINT id) { return frame.mfQueryCommand(id).m_bEnabled; });
    // Run after the menu has gone, with the focus back where it was, so the pane that asked is the
    // one the router asks first (the window's activation may come back later than the menu goes).
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (const UINT chosen = MfTrackCommandMenu(*menu, screen)) {
        if (focused && QApplication::focusWidget() != focused) {
            QApplication::setActiveWindow(focused->window());
            focused->setFocus(Qt::PopupFocusReason);
        }
        frame.mfExecuteCommand(chosen);
    }
}

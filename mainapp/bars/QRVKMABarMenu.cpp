#include "mainapp/bars/QRVKMABarMenu.h"

#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACommandTable.h"

#include <QMenu>

void MfTrackBarMenu(CMainFrame& frame, std::initializer_list<UINT> ids, UINT defaultId, QPoint screen)
{
    QMenu menu(&frame);
    for (const UINT id : ids) {
        if (id == 0) {
            menu.addSeparator();
            continue;
        }
        const QRVKMACommandInfo* info = MfFindCommandInfo(id);
        QAction* action = menu.addAction(info ? QString::fromUtf8(info->text) : QString::number(id));
        action->setEnabled(frame.mfQueryCommand(id).m_bEnabled);
        if (id == defaultId) {
            menu.setDefaultAction(action);
        }
        action->setData(id);
    }
    // Run after the menu has gone, so the pane that asked still has the focus the router asks first.
    if (QAction* chosen = menu.exec(screen)) {
        frame.mfExecuteCommand(chosen->data().toUInt());
    }
}

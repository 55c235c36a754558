// A window, document or object that commands are routed to. The main frame asks the targets of the
// active chain in turn (the focused bar pane, the active view, its document, its child frame, the
// main frame, the application); the first that answers handles the command or its update.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QString>

#include <initializer_list>

// The state an update handler gives a command's menu item, tool button and accelerator.
class QRVKMACmdUI
{
public:
    explicit QRVKMACmdUI(UINT id) : m_nID(id) {}

    void Enable(bool on = true)
    {
        m_bEnabled = on;
        m_bEnableChanged = true;
    }
    // 0 clear, 1 checked.
    void SetCheck(int check = 1) { m_nCheck = check; }
    void SetText(const QString& text) { m_strText = text; }
    // The handler passes the update on to the next target of the chain.
    void ContinueRouting() { m_bContinueRouting = true; }

    UINT m_nID;
    bool m_bEnabled = false;
    bool m_bEnableChanged = false;
    int m_nCheck = -1; // -1: the handler said nothing
    QString m_strText; // empty: unchanged
    bool m_bContinueRouting = false;
};

class QRVKMACmdTarget
{
public:
    enum class Code
    {
        Command,   // run the command
        Update,    // run its update handler into ui
        HasHandler // only answer whether a command handler exists
    };

    virtual ~QRVKMACmdTarget() = default;
    // Handles the command (or its update, or the question) when this target has a handler for it:
    // true when it did. An update handler that calls ContinueRouting counts as not handled.
    virtual bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) { return false; }
};

// A target's handlers as a table: command id, the handler (may be null), the update handler (may be
// null). MfDispatchCmd answers mfOnCmdMsg from it.
template <class T> struct QRVKMACmdEntry
{
    UINT id;
    void (T::*onCommand)();
    void (T::*onUpdate)(QRVKMACmdUI& ui);
};

template <class T>
bool MfDispatchCmd(T* target, std::initializer_list<QRVKMACmdEntry<T>> table, UINT id,
                   QRVKMACmdTarget::Code code, QRVKMACmdUI* ui)
{
    for (const QRVKMACmdEntry<T>& entry : table) {
        if (entry.id != id) {
            continue;
        }
        switch (code) {
        case QRVKMACmdTarget::Code::Command:
            if (entry.onCommand) {
                (target->*entry.onCommand)();
                return true;
            }
            break;
        case QRVKMACmdTarget::Code::Update:
            if (entry.onUpdate && ui) {
                ui->m_bContinueRouting = false;
                (target->*entry.onUpdate)(*ui);
                if (!ui->m_bContinueRouting) {
                    return true;
                }
            }
            break;
        case QRVKMACmdTarget::Code::HasHandler:
            if (entry.onCommand) {
                return true;
            }
            break;
        }
    }
    return false;
}

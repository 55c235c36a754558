// What keeps a long operation on the user-interface thread from being re-entered while its progress
// dialog polls for Cancel: during a poll only the dialog takes input, socket notifications wait,
// and the system's own posted events (custom types, QEvent::User and up) are held back until the
// last progress dialog has gone, then posted again in their order. The system's event classes
// implement clone(), as Qt's event classes do, so a held event keeps its payload.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

class ProgressEventGate : public QObject
{
public:
    static ProgressEventGate& Instance();

    // A progress dialog opens or goes; the last one to go releases the held events.
    void mfEnter();
    void mfLeave();
    // Delivers what is waiting, input only for dialog and its children.
    void mfPoll(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    bool isInsideDialog(QObject* watched) const;

    int m_dialogs = 0;
    QPointer<QWidget> m_polling;
    std::vector<Held> m_held;
};

// Collects the messages Qt writes (warnings of the painter, the print engine, ...) for the life of
// the object, so a test can say that an operation warned of nothing; the previous handler is put
// back at the end. One collector at a time, on the thread that runs the test.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QtMessages
{
public:
    QtMessages() : m_previous(qInstallMessageHandler(&QtMessages::collect)) { current() = this; }
    ~QtMessages()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // The messages that contain text, in the order they came.
    QStringList Containing(const QString& text) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_messages.filter(text);
    }

private:
    static QtMessages*& current()
    {
        static QtMessages* collector = nullptr;
        return collector;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (QtMessages* collector = current()) {
            const QMutexLocker lock(&collector->m_mutex);
            collector->m_messages << message;
        }
    }

    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

/*
 * Polls every 10 ms for a visible active modal widget and hands it to the callback once, giving up
 * after 60 seconds.
 */
#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

void MfAnswerNextModal(const std::function<void(QWidget*)>& answer)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, started] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // The timer stops before answer runs, since a callback that spins an event loop would
            // otherwise be called again.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (started->elapsed() > 60000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog opened";
        }
    });
    timer->start();
}

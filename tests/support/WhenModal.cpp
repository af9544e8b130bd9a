/*
 * Polls with a heap-allocated timer until a modal dialog is active, then passes it to the given
 * function; timer and clock are released on the last tick.
 */
#include "support/WhenModal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

void whenModal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog && clock->elapsed() < 30000)
            return;
        // Stopped first, so that no further tick reads the deleted clock.
        poll->stop();
        poll->deleteLater();
        delete clock;
        ASSERT_TRUE(dialog) << "no modal dialog came up";
        // Answered from the dialog's own event loop, once it is running.
        QTimer::singleShot(0, dialog, [dialog, answer] { answer(dialog); });
    });
    poll->start(20);
}

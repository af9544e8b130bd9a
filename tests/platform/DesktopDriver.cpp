/*
 * Lets a test work a modal dialog from inside the call that blocks on it. The work is queued on a
 * timer beforehand, and the dialog's own event loop runs it. Real pointer and key input comes from
 * a separate xdotool process, while a polling wait keeps the program's events flowing until the
 * effect shows. Failures are recorded with the test framework, and the waits have time limits.
 */
#include "DesktopDriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace DesktopDriver {

bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(20000);
    // The condition is tested before the deadline, so one that already holds returns at once
    // without handling events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

void xdotool(const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // A fatal assertion in a void function returns from this function only; the caller carries on.
    ASSERT_FALSE(program.isEmpty()) << "xdotool is not installed";
    QProcess process;
    process.start(program, arguments);
    // This wait runs no event loop, so the program sees the input only once events are handled
    // again, in waitUntil or after the caller returns.
    ASSERT_TRUE(process.waitForFinished(20000));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void clickOn(const QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // Widget coordinates are device-independent, the X server's are pixels: at a ratio of 2, a
    // centre of (100, 50) becomes (200, 100).
    const double ratio = widget->devicePixelRatioF();
    xdotool({QStringLiteral("mousemove"), QString::number(int(centre.x() * ratio)),
             QString::number(int(centre.y() * ratio)), QStringLiteral("click"),
             QStringLiteral("1")});
}

void whenModalShown(std::function<void(QWidget* dialog)> act) {
    // Must be queued before the call that opens the dialog, since that call doesn't return until
    // the dialog ends.
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* dialog = nullptr;
        const bool shown = waitUntil([&] {
            dialog = QApplication::activeModalWidget();
            return dialog && dialog->isVisible() && dialog->windowHandle() &&
                   dialog->windowHandle()->isExposed();
        });
        const bool focused = shown && waitUntil([&] {
                                 if (!dialog->isActiveWindow())
                                     dialog->activateWindow();
                                 return dialog->isActiveWindow();
                             });
        if (!focused) {
            ADD_FAILURE() << "the dialog did not come up with the focus";
            // Still null when no modal dialog ever appeared.
            if (dialog)
                dialog->close();
            return;
        }
        act(dialog);
        // Whatever `act` did, the dialog must end, or the test would hang in it.
        if (!waitUntil([&] { return !dialog->isVisible(); })) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->close();
        }
    });
}

} // namespace DesktopDriver

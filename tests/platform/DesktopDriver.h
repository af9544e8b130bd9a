#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// Drives the private X server of a test: input through xdotool, and waiting for the program.
namespace DesktopDriver {

// Handles events until the condition holds; false when it still does not after a long while
// (a hang guard, not a measure of speed).
bool waitUntil(const std::function<bool()>& condition);

// Runs xdotool with the arguments and waits for it; fails the test when it fails.
void xdotool(const QStringList& arguments);

// Clicks button 1 at the centre of a widget, in the X server's coordinates.
void clickOn(const QWidget* widget);

// Runs `act` once the next modal dialog is on screen and has the keyboard focus; `act` ends
// the dialog. Should the dialog not come up so, or stay open after `act`, the test fails and
// the dialog is closed, so that nothing hangs.
void whenModalShown(std::function<void(QWidget* dialog)> act);

} // namespace DesktopDriver

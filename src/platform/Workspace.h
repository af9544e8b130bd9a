#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Opening applications, and the program as a whole coming to the front or stepping back.
namespace Workspace {

// Opens an app bundle: starts its Contents/MacOS/<CFBundleExecutable> (from Contents/Info.plist),
// detached, in its own session, with no standard input. Nothing on success, else the error text
// to show: "The application “Name” can't be opened." and the reason. An executable name that
// leaves Contents/MacOS (a "/" or "..") is refused with that error text too.
std::optional<QString> openApplication(const QString& bundlePath);

// The error text for an app that could not be opened: "The application “Name” can't be opened."
// and the reason, a sentence.
QString openFailure(const QString& name, const QString& reason);

// The program brought to the front (its own windows raised and activated; windows that
// hideProgram() hid are shown again) or hidden (its own top-level windows hidden, except the
// status item in the desktop's tray; the previously active window of another program gets the
// focus back).
void activateProgram();
void hideProgram();
// One of the program's own windows has the focus.
bool isProgramActive();

// Shows the file or folder selected in the file manager: through the desktop's
// org.freedesktop.FileManager1 service when a session bus runs, else by opening the folder that
// holds it with the desktop's default application. Best effort, silent.
void revealInFileManager(const QString& path);

// Opens a file or web address with the desktop's default application for it. False when no
// application took it.
bool openURL(const QUrl& url);

} // namespace Workspace

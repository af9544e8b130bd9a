#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The application registry that finds the program for a URL scheme. Here it stands in for
// Launch Services with freedesktop desktop entries and the defaults of mimeapps.list.
namespace LaunchServices {

// Registers (or refreshes) an app bundle: a desktop entry
// $XDG_DATA_HOME/applications/<CFBundleIdentifier>.desktop whose Exec runs the bundle's
// Contents/MacOS/<CFBundleExecutable> with the URLs (%U), which claims every scheme of
// CFBundleURLTypes/CFBundleURLSchemes and remembers the bundle under X-Corvella-Bundle; and for
// each of those schemes the default "x-scheme-handler/<scheme>=<id>.desktop" under
// [Default Applications] in $XDG_CONFIG_HOME/mimeapps.list, keeping every other line of that
// file byte for byte and leaving the file untouched when it already says so. Best effort, silent.
// Such an entry has NoDisplay=true. A bundle whose Info.plist has a CVDesktopComment is an app of
// the desktop instead: its entry is listed, with that Comment, the Icon
// Contents/Resources/<CFBundleIconFile>.png when that file exists, the Categories of its
// LSApplicationCategoryType, and an Exec that starts the executable as the Dock does: in the
// bundle's folder (Path) with the dropped files (%F).
void registerBundle(const QString& bundlePath);

// Removes the desktop entries of that bundle and every default that names them.
void unregisterBundle(const QString& bundlePath);

// The command line that opens a URL of the scheme: the Exec of the default handler's desktop
// entry, split into the program and its arguments. Field codes that stand alone (%u, %U, %f, %F)
// are kept for the caller to replace; %i, %c and %k are expanded (inside a double-quoted argument
// quoted for a shell, in single quotes) and "%%" is a percent sign.
// Nothing when no installed program is the scheme's default handler.
std::optional<QStringList> handlerForScheme(const QString& scheme);

} // namespace LaunchServices

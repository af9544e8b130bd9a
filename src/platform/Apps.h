#pragma once

#include "platform/App.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// The one place that knows what an app is: an app bundle, or a freedesktop desktop entry of an
// application. Every layer asks here: what a path is, and an app's name, icon, state and opening.
namespace Apps {

// The app at a path the user gave, as the groups file keeps it: a relative path taken against the
// current folder, an alias (a link) resolved, the path standardised. An app bundle is any path
// whose name has the extension "app" in any letter case, whether or not it exists. A desktop entry
// is a file with the extension "desktop" in any letter case that is a sound entry (a regular file
// of at most 1 MiB in UTF-8, with a [Desktop Entry] group; its type checked before it is opened)
// of Type=Application that is not Hidden=true. Nothing for anything else.
std::optional<App> recognise(const QString& path);

// The installed application entry with that desktop file id ("org.example.App.desktop"): looked
// for in $XDG_DATA_HOME/applications, then the applications folder of each of $XDG_DATA_DIRS,
// where "kde-foo.desktop" may also be kde/foo.desktop. The first folder that holds the id decides,
// so an entry there that is no app (a Hidden=true one) hides the others. Nothing when no folder
// holds it or it is no app.
std::optional<App> findDesktopFileId(const QString& id);

// The name a tile shows. A bundle: the file manager's name for its path, without a final ".app".
// A desktop entry: its Name for the user's locale, else its file name without ".desktop".
QString displayName(const App& app);

// A px × px icon that never fails because of the app: the file icon of the path (a bundle's
// ICNS, a desktop entry's Icon), else the generic icon.
QImage icon(const App& app, int px);

// Whether the app is no longer there to open. A bundle: nothing is at its path. A desktop entry:
// it is no longer a sound application entry that is not Hidden=true, or its TryExec program is
// not installed.
bool isMissing(const App& app);

// Opens the app, detached. Nothing on success, else the error text to show: "The application
// “Name” can't be opened." and the reason.
std::optional<QString> open(const App& app);

// The open dialog's name filter, which lists bundles and desktop entries.
QStringList openDialogNameFilters();

} // namespace Apps

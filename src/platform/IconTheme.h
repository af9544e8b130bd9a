#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Freedesktop icon themes, for the icons desktop entries name: the user's theme and the themes it
// inherits, then hicolor, then the icon and pixmaps folders themselves. Safe on any thread.
namespace IconTheme {

// The user's icon theme, as Qt has it from the desktop (QIcon::themeName()). Asked on the GUI
// thread of a QGuiApplication; other threads get the name last seen there, or none.
QString userTheme();

// Where themes live, most important first: ~/.icons, $XDG_DATA_HOME/icons and the "icons" folder
// of each of $XDG_DATA_DIRS.
QStringList baseFolders();

// The icon file for a name (no folder; a ".png", ".svg" or ".xpm" ending is dropped) at px pixels,
// as the icon theme lookup finds it: in the user's theme and those it inherits, then in hicolor,
// a folder of exactly that size first, else the nearest; then name.png, .svg or .xpm directly in
// the base folders, the "pixmaps" folder of each of $XDG_DATA_DIRS and /usr/share/pixmaps.
// Empty when there is none.
QString find(const QString& name, int px);

// The image a desktop entry's Icon value names: an absolute file, or a name found as above.
// Scalable images are drawn at px × px (aspect kept); others come at the size they have. Null
// when there is none or it cannot be read (only regular files up to 16 MiB are read).
QImage load(const QString& icon, int px);

} // namespace IconTheme

#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The icon the file manager shows for a path, as the file-icon service of the host would give it.
namespace FileIcons {

// A px × px image that never fails because of the path: an app bundle's own icon (the ICNS its
// Info.plist names), a desktop entry's (the one its Icon key names, looked up on any thread), the
// icon theme's icon for other files' types, or the generic icon.
// Theme icons are looked up only on the GUI thread of a QGuiApplication; elsewhere such files
// get the generic icon.
QImage iconForFile(const QString& path, int px);

// The same icon as it comes, unscaled: the image made for px pixels or the nearest larger one
// (else the largest), for callers that scale it themselves while drawing, as a multi-size image
// is drawn. Converted to sRGB.
QImage bestRepresentation(const QString& path, int px);

// The files whose times tell a new icon for the path: the path itself and, for an app bundle, its
// Info.plist and the ICNS that names (when it names one).
QStringList sourceFiles(const QString& path);

// The icon for a missing file or one whose icon cannot be read.
QImage genericIcon(int px);

} // namespace FileIcons

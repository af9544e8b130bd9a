#pragma once

#include <QString>

// The command line's "--make-app-icon": the program's icon as an ICNS file and, beside it, the
// 1024-pixel image as a PNG file.
namespace MakeAppIcon {

// The PNG's path: the ICNS path with its extension replaced by "png".
QString pngPath(const QString& icnsPath);

// Writes both files (a relative path is taken from the current folder). Prints nothing on
// success; on failure prints the error's text and a line feed on standard output. Returns the
// exit status, 0 or 1.
int run(const QString& path);

} // namespace MakeAppIcon

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The launcher's own bundle and its Info.plist, read without a property-list library so the
// launcher stays small.
namespace BundleInfo {

// The bundle folder: two folders up from the executable (Contents/MacOS/CorvellaLauncher).
QString ownBundle();

// The top-level dictionary of an XML property list (strings, integers, reals, booleans, dates,
// data, arrays and dictionaries). Empty when the file is missing, binary, damaged or holds no
// dictionary, when it nests arrays and dictionaries more than 512 deep, and (read) when it is no
// regular file or larger than 1 MiB.
QVariantMap read(const QString& plistPath);
QVariantMap parse(const QByteArray& xml);

} // namespace BundleInfo

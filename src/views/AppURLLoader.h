#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMimeData;
class QObject;

// Turns the files of a drop into the apps among them (bundles and applications' desktop entries).
namespace AppURLLoader {

// The file URLs a drop carries, in order; empty when it carries none (plain text, for one).
QList<QUrl> fileURLs(const QMimeData& data);

// Returns at once. Off the main thread each URL is turned into the app it is (Apps::recognise: a
// link to an app counts as the app, the path standardised) or dropped; then, on the main
// thread and only when at least one path remains and `receiver` still exists, `then` runs once
// with the paths in the order their checks ended. Repeats are left for the receiver to fold.
void loadAppURLs(const QList<QUrl>& urls, QObject* receiver,
                 std::function<void(const QStringList& paths)> then);

} // namespace AppURLLoader

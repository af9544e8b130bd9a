#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMimeData;
class QObject;

// Turns the files of a drop into the app bundles among them.
namespace AppURLLoader {

// The file URLs a drop carries, in order; empty when it carries none (plain text, for one).
QList<QUrl> fileURLs(const QMimeData& data);

// Returns at once. Off the main thread each URL is resolved (a link to an app counts as the
// app), kept when its name ends in ".app" in any letter case, and standardised; then, on the main
// thread and only when at least one path remains and `receiver` still exists, `then` runs once
// with the paths in the order their checks ended. Repeats are left for the receiver to fold.
void loadAppURLs(const QList<QUrl>& urls, QObject* receiver,
                 std::function<void(const QStringList& paths)> then);

} // namespace AppURLLoader

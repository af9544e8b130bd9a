#pragma once

#include "platform/Geometry.h"

#include <QString>
#include <QStringList>

#include <optional>

// A running Plank's items service on the session bus (net.launchpad.plank), for one dock by its
// name. Every call gives up after half a second; nothing when Plank does not answer.
namespace PlankService {

// Whether the dock's service answers.
bool running(const QString& dock);

// The launcher URIs of the dock's pinned items, in their order on screen.
std::optional<QStringList> persistentApplications(const QString& dock);

// Pins or unpins the launcher (a file URI): Plank writes or deletes the dockitem file and shows
// the item at the dock's end or takes it away. False when Plank did not do it.
bool add(const QString& dock, const QString& uri);
bool remove(const QString& dock, const QString& uri);

// Where Plank shows the launcher's tooltip, in global points: at the centre of its icon along
// the dock, just off the dock across it; and the screen edge the dock lies along ("left",
// "right", "top", "bottom").
struct Hover {
    Point point;
    QString edge;
};
std::optional<Hover> hoverPosition(const QString& dock, const QString& uri);

} // namespace PlankService

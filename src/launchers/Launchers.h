#pragma once

#include "launchers/IconRenderer.h"
#include "model/AppGroup.h"

#include <QString>

#include <optional>

// Writes, repairs, moves and trashes the small app bundles that stand for the groups (and the
// "+" button) in the Dock. Every write replaces all of a bundle's pieces, so it also repairs.
namespace Launchers {

// The version every bundle is written with; any other (or none) counts as out of date.
inline constexpr int currentVersion = 2;

QString newGroupURL();
std::optional<QString> templateBinary();

// Throw CVError with the file system's own reason, or the launcher's and icon's messages.
void write(const QString& bundle, const QString& bundleID, const QString& name,
           const std::optional<QString>& groupID, const QString& action,
           const IconRenderer::ImageMaker& icon);
void write(const AppGroup& group);
void writeNewGroup();

// Rewrite when the installed version is not the current one; never throw.
void ensure(const AppGroup& group);
void ensureNewGroup();

std::optional<int64_t> installedVersion(const QString& bundle);

// Moves the bundle at `oldBundle` to the group's current path, then rewrites it.
void relocate(const QString& oldBundle, const AppGroup& group);

// Moves the group's bundle to the Trash (or removes it); reports nothing.
void trash(const AppGroup& group);

bool sign(const QString& bundle, const QString& identifier);

} // namespace Launchers

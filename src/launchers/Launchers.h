#pragma once

#include "launchers/IconRenderer.h"
#include "model/AppGroup.h"

#include <QString>

#include <optional>

class SealLedger;

// Writes, repairs, moves and trashes the small app bundles that stand for the groups (and the
// "+" button) in the Dock. Every write replaces all of a bundle's pieces, so it also repairs.
// Each bundle's icon lies in Contents/Resources as an ICNS and, at 256 px, as a PNG of the same
// name, and its Info.plist carries a CVDesktopComment: registered, the bundle is an app of the
// desktop, listed with that picture and comment (the "+" button's too).
namespace Launchers {

// The version every bundle is written with; any other (or none) counts as out of date.
inline constexpr int currentVersion = 2;

QString newGroupURL();
std::optional<QString> templateBinary();

// Each bundle is written under a temporary name beside its place and then moved there, so the
// path holds the old bundle or the new one, whole; an interrupted write leaves only a temporary
// bundle, which removeStrays clears (the + button's, the next write of it).
// Throw CVError with the file system's own reason, or the launcher's and icon's messages.
void write(const QString& bundle, const QString& bundleID, const QString& name,
           const std::optional<QString>& groupID, const QString& action,
           const IconRenderer::ImageMaker& icon);
// With a ledger, a bundle whose seal the tool made is recorded in it as verified.
void write(const AppGroup& group, SealLedger* ledger = nullptr);
void writeNewGroup(SealLedger* ledger = nullptr);

// writeNewGroup, then write for each group, in that order, all on this (the GUI) thread, while
// their icons are drawn and compressed on all cores, each app's icon read once. A launcher that
// cannot be written is left for the next write or launch to repair.
void writeAll(const QList<AppGroup>& groups);

// Rewrite when the bundle is not complete and current: another version or none, an executable
// that is missing or empty, no PNG of its icon beside the ICNS, no seal that verifies (while a
// signing tool is there), or another group's id. With a ledger, a seal it vouches for is not
// verified again, and one that verifies (or was just made) is recorded in it.
// Never throw.
void ensure(const AppGroup& group, SealLedger* ledger = nullptr);
void ensureNewGroup(SealLedger* ledger = nullptr);

std::optional<int64_t> installedVersion(const QString& bundle);

// Moves the bundle at `oldBundle` to the group's current path, then rewrites it.
void relocate(const QString& oldBundle, const AppGroup& group);

// Moves the bundle at `bundle` to the group's temporary name in the same folder (a stale one
// there is removed first), so a batch of moves can never land on a bundle not yet moved. The
// temporary path, or nothing when there was no bundle or it could not be moved.
std::optional<QString> stepAside(const QString& bundle, const AppGroup& group);

// Clears the groups folder of what interrupted operations leave: temporary bundles (and the +
// button's, beside it), and bundles that carry one of these groups' ids under a name that is not
// that group's launcher path.
void removeStrays(const QList<AppGroup>& groups);

// Removes outright, and unregisters, every bundle in the groups folder that carries a group's
// identity (a CVGroupID and the identifier "com.qorm.corvella.group." + that id) for an id that
// none of `records` has: a create killed after writing its launcher and before saving the groups
// file leaves one. `records` are all the groups file's records, usable or not. Anything without
// that identity (the user's own files, links, the + button's bundle, a foreign or unreadable
// Info.plist) and whatever stands at a group's launcher path are left as they are.
void removeOrphans(const QList<AppGroup>& records);

// Removes the group's bundle: to the Trash, or outright while the launcher root is overridden
// (a sandbox, whose bundles must not fill the user's Trash). Only a link, or a bundle of this
// group, is ever removed; something else standing at the path is left alone. Reports nothing.
void trash(const AppGroup& group);

bool sign(const QString& bundle, const QString& identifier);

} // namespace Launchers

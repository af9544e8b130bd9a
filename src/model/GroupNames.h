#pragma once

#include <QString>

// Names derived from a group's id and name, with the current name mark unless one is given.
namespace GroupNames {

inline const QString newGroupBundleID = QStringLiteral("com.qorm.corvella.newgroup");
inline const QString newGroupName = QStringLiteral("New Group");

QString bundleID(const QString& groupID);
QString dockLabel(const QString& name);
QString launcherPath(const QString& name);
QString launcherPath(const QString& name, const QString& mark);

} // namespace GroupNames

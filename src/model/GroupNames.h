#pragma once

#include "model/AppGroup.h"

#include <QString>

// Names derived from a group's id and name, with the current name mark unless one is given.
namespace GroupNames {

inline const QString newGroupBundleID = QStringLiteral("com.qorm.corvella.newgroup");
inline const QString newGroupName = QStringLiteral("New Group");

QString bundleID(const QString& groupID);
QString dockLabel(const QString& name);
QString launcherPath(const QString& name);
QString launcherPath(const QString& name, const QString& mark);

// Characters no name may hold: control characters (line breaks among them), U+FFFE, U+FFFF and
// unpaired surrogates. XML cannot carry them, so a launcher's Info.plist would lose its group.
bool hasForbiddenCharacter(const QString& text);

// 8 lower-case hexadecimal digits, as every id is made.
bool isValidID(const QString& id);

// A name the store could have stored: not empty, not starting with ".", without "/" or a
// forbidden character, so that mark + name + ".app" is one file name inside the groups folder.
bool isSafeName(const QString& name);

// Records of a hand-edited groups file that fail these are kept in the file as they are but never
// acted on: no path is ever formed from them.
bool isActionable(const AppGroup& group);

} // namespace GroupNames

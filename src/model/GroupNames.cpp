/*
 * Builds bundle ids, Dock labels and launcher paths by joining strings, and tests the ids and
 * names that go into them. The builders test nothing themselves, so isActionable must hold for a
 * group before its path is formed. A bundle id depends on the group's id alone and survives a
 * rename, while label and path change with the name and the mark.
 */
#include "model/GroupNames.h"

#include "model/NameMark.h"
#include "model/Paths.h"

namespace GroupNames {

QString bundleID(const QString& groupID) {
    return QStringLiteral("com.qorm.corvella.group.") + groupID;
}

QString dockLabel(const QString& name) {
    return NameMark::current() + name;
}

QString launcherPath(const QString& name) {
    return launcherPath(name, NameMark::current());
}

QString launcherPath(const QString& name, const QString& mark) {
    return Paths::groups() + QLatin1Char('/') + mark + name + QStringLiteral(".app");
}

bool hasForbiddenCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.category() == QChar::Other_Control || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            return true;
        // A high surrogate followed by a low one is a single valid character, so both units are
        // skipped; a half without its partner falls through to the check below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

bool isValidID(const QString& id) {
    if (id.size() != 8)
        return false;
    for (const QChar c : id) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !letter)
            return false;
    }
    return true;
}

bool isSafeName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !hasForbiddenCharacter(name);
}

bool isActionable(const AppGroup& group) {
    return isValidID(group.id) && isSafeName(group.name);
}

} // namespace GroupNames

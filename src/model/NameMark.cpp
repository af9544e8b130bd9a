#include "model/NameMark.h"

#include "model/GroupNames.h"
#include "platform/UserDefaults.h"

#include <optional>

namespace {
const QString kKey = QStringLiteral("namePrefix");

std::optional<QString>& isolatedMark() {
    static std::optional<QString> mark;
    return mark;
}
} // namespace

namespace NameMark {

QString current() {
    if (isolatedMark())
        return *isolatedMark();
    const QString stored = UserDefaults::string(kKey).value_or(QString());
    // A hand-edited mark that could lead a bundle out of the groups folder counts as no mark.
    if (stored.contains(QLatin1Char('/')) || GroupNames::hasForbiddenCharacter(stored))
        return QString();
    return stored;
}

void store(const QString& mark) {
    if (isolatedMark())
        isolatedMark() = mark;
    else
        UserDefaults::setString(kKey, mark);
}

void isolate() {
    isolatedMark() = QString();
}

} // namespace NameMark

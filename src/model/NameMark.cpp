#include "model/NameMark.h"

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
    return UserDefaults::string(kKey).value_or(QString());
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

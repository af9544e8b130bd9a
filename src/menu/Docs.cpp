#include "menu/Docs.h"

#include "platform/AppBundle.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Docs {

std::optional<QString> folder() {
    const QString resources = AppBundle::mainBundle() + QStringLiteral("/Contents/Resources");
    if (!QFileInfo(resources).isDir())
        return std::nullopt;
    return resources + QStringLiteral("/Docs");
}

std::optional<QString> find(const QString& suffix) {
    const std::optional<QString> docs = folder();
    if (!docs)
        return std::nullopt;
    // QDir's own name order can follow the locale; the order here is the plain one.
    QStringList names = QDir(*docs).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        if (name.endsWith(suffix))
            return *docs + QLatin1Char('/') + name;
    }
    return std::nullopt;
}

} // namespace Docs

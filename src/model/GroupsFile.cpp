#include "model/GroupsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

void appendEscaped(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::optional<QString> stringMember(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

namespace GroupsFile {

QByteArray encode(const QList<AppGroup>& groups) {
    QByteArray out;
    out.reserve(256 + groups.size() * 1024);
    // An empty array is written with a blank line, like the non-empty ones' line breaks.
    out += "[\n";
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const AppGroup& group = groups[g];
        out += g == 0 ? "  {\n" : ",\n  {\n";
        out += "    \"apps\" : [\n";
        for (qsizetype a = 0; a < group.apps.size(); ++a) {
            if (a > 0)
                out += ",\n";
            out += "      ";
            appendEscaped(out, group.apps[a]);
        }
        out += "\n    ],\n    \"id\" : ";
        appendEscaped(out, group.id);
        out += ",\n    \"name\" : ";
        appendEscaped(out, group.name);
        out += "\n  }";
    }
    out += "\n]";
    return out;
}

std::optional<QList<AppGroup>> decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<AppGroup> groups;
    groups.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        auto id = stringMember(object, QLatin1String("id"));
        auto name = stringMember(object, QLatin1String("name"));
        const QJsonValue apps = object.value(QLatin1String("apps"));
        if (!id || !name || !apps.isArray())
            return std::nullopt;
        AppGroup group{std::move(*id), std::move(*name), {}};
        const QJsonArray appArray = apps.toArray();
        group.apps.reserve(appArray.size());
        for (const QJsonValue& app : appArray) {
            if (!app.isString())
                return std::nullopt;
            group.apps.append(app.toString());
        }
        groups.append(std::move(group));
    }
    return groups;
}

Loaded load(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, true};
    auto groups = decode(file.readAll());
    if (!groups)
        return {{}, true};
    return {std::move(*groups), false};
}

void save(const QList<AppGroup>& groups, const QString& path, bool setAsideExisting) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (setAsideExisting && QFile::exists(path)) {
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
        QFile::rename(path, path + QStringLiteral(".unreadable-") + stamp);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(encode(groups));
    file.commit();
}

} // namespace GroupsFile

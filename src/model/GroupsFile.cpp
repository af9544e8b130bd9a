/*
 * Turns the list of groups into JSON text and back, and moves that text between memory and disk.
 * save writes what encode builds; load hands the file's bytes to decode and reports what it can't
 * use as unreadable, with an empty list. A caller that got that flag needs setAsideExisting on its
 * next save, or the old content is replaced. Encoding is done by hand, which fixes layout and
 * escapes, while parsing is left to Qt.
 */
#include "model/GroupsFile.h"

#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

void appendUnitEscape(QByteArray& out, char16_t unit) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

void appendEscaped(QByteArray& out, const QString& text) {
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        switch (unit) {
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
            if (unit < 0x20) {
                appendUnitEscape(out, unit);
            } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                       text[i + 1].isLowSurrogate()) {
                // Both halves are converted in one call, since neither half alone has a UTF-8
                // form; the extra step of i keeps the second from being met again as unpaired.
                out += QStringView(text).mid(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(unit)) {
                // UTF-8 cannot hold an unpaired surrogate; the escape keeps a hand-edited name
                // exactly as it was read.
                appendUnitEscape(out, unit);
            } else {
                out += QStringView(text).mid(i, 1).toUtf8();
            }
        }
    }
    out += '"';
}

// A missing key gives an undefined value, which isn't a string, so absent and wrongly typed
// members end alike. An empty string counts as present.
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
        // The comma goes in front of each group after the first, so none trails the last one,
        // which JSON forbids.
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

// All or nothing: one bad element rejects the whole text, instead of giving a partial list that a
// later save would make permanent. An empty array is a valid empty list, not a failure. Extra
// members are ignored, so encode won't write them back, and neither the form of an id nor its
// uniqueness is checked here.
std::optional<QList<AppGroup>> decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() > maxGroups)
        return std::nullopt;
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
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone looks like a missing file; the second
    // test sends it on to the read instead of letting it pass as an empty, readable list.
    if (!info.exists() && !info.isSymLink())
        return {};
    const std::optional<QByteArray> bytes = FileSystem::readFile(path);
    if (!bytes)
        return {{}, true};
    auto groups = decode(*bytes);
    if (!groups)
        return {{}, true};
    return {std::move(*groups), false};
}

std::optional<QString> save(const QList<AppGroup>& groups, const QString& path,
                            bool setAsideExisting) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (setAsideExisting && QFile::exists(path)) {
        // Milliseconds keep the names of two files set aside within the same second apart.
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
        QFile::rename(path, path + QStringLiteral(".unreadable-") + stamp);
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // step leaves what is at the path by then as it was.
    QSaveFile file(path);
    const QByteArray bytes = encode(groups);
    // Unbuffered, so a short write (a full disk, a file size limit) shows here instead of being
    // committed as a cut-off file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    return QStringLiteral("Couldn't write “%1”: %2").arg(path, file.errorString());
}

} // namespace GroupsFile

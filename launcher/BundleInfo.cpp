#include "BundleInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QVariantList>
#include <QXmlStreamReader>

#include <optional>

namespace {

std::optional<QVariant> readValue(QXmlStreamReader& xml);

std::optional<QVariant> readDict(QXmlStreamReader& xml) {
    QVariantMap dict;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return std::nullopt;
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement())
            return std::nullopt;
        std::optional<QVariant> value = readValue(xml);
        if (!value)
            return std::nullopt;
        dict.insert(key, *value);
    }
    if (xml.hasError())
        return std::nullopt;
    return dict;
}

std::optional<QVariant> readArray(QXmlStreamReader& xml) {
    QVariantList list;
    while (xml.readNextStartElement()) {
        std::optional<QVariant> value = readValue(xml);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
    if (xml.hasError())
        return std::nullopt;
    return list;
}

// Reads the element the reader stands on, leaving the reader on its end.
std::optional<QVariant> readValue(QXmlStreamReader& xml) {
    const QStringView name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml);
    if (name == QLatin1String("array"))
        return readArray(xml);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return QVariant(value);
    }
    const QString tag = name.toString();
    const QString text = xml.readElementText();
    if (xml.hasError())
        return std::nullopt;
    bool ok = true;
    if (tag == QLatin1String("string"))
        return QVariant(text);
    if (tag == QLatin1String("integer")) {
        const qlonglong value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional(QVariant(value)) : std::nullopt;
    }
    if (tag == QLatin1String("real")) {
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional(QVariant(value)) : std::nullopt;
    }
    if (tag == QLatin1String("date"))
        return QVariant(QDateTime::fromString(text.trimmed(), Qt::ISODate));
    if (tag == QLatin1String("data"))
        return QVariant(QByteArray::fromBase64(text.toLatin1()));
    return std::nullopt;
}

} // namespace

namespace BundleInfo {

QString ownBundle() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
}

QVariantMap read(const QString& plistPath) {
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

QVariantMap parse(const QByteArray& xmlText) {
    QXmlStreamReader xml(xmlText);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return {};
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return {};
    std::optional<QVariant> dict = readDict(xml);
    if (!dict)
        return {};
    // Whatever follows must still be well-formed, or the whole file counts as damaged.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    return dict->toMap();
}

} // namespace BundleInfo

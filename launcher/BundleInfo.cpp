#include "BundleInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QVariantList>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

// Real Info.plists nest a few levels; the bound keeps a hostile file from using up the stack.
constexpr int kMaxDepth = 512;
// Ours are about a kilobyte.
constexpr qint64 kMaxSize = 1024 * 1024;

std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth);

// `depth` counts the arrays and dictionaries open around the one being read, itself included.
std::optional<QVariant> readDict(QXmlStreamReader& xml, int depth) {
    if (depth > kMaxDepth)
        return std::nullopt;
    QVariantMap dict;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return std::nullopt;
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement())
            return std::nullopt;
        std::optional<QVariant> value = readValue(xml, depth);
        if (!value)
            return std::nullopt;
        dict.insert(key, *value);
    }
    if (xml.hasError())
        return std::nullopt;
    return dict;
}

std::optional<QVariant> readArray(QXmlStreamReader& xml, int depth) {
    if (depth > kMaxDepth)
        return std::nullopt;
    QVariantList list;
    while (xml.readNextStartElement()) {
        std::optional<QVariant> value = readValue(xml, depth);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
    if (xml.hasError())
        return std::nullopt;
    return list;
}

// Reads the element the reader stands on, inside `depth` open containers, leaving the reader on
// its end.
std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth) {
    const QStringView name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml, depth + 1);
    if (name == QLatin1String("array"))
        return readArray(xml, depth + 1);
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
    // Not blocking in open() on a FIFO, and only a regular file of sensible size is read: the
    // launcher must quit within seconds whatever lies in its bundle.
    const int fd =
        ::open(QFile::encodeName(plistPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat status;
    QFile file;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxSize &&
        file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        // One byte more than allowed tells a file that grew since fstat.
        bytes = file.read(kMaxSize + 1);
        file.close();
    }
    ::close(fd);
    return bytes.size() > kMaxSize ? QVariantMap() : parse(bytes);
}

QVariantMap parse(const QByteArray& xmlText) {
    QXmlStreamReader xml(xmlText);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return {};
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return {};
    std::optional<QVariant> dict = readDict(xml, 1);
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

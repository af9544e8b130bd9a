#include "BundleSeal.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <system_error>

namespace {

const QString kFormat = QStringLiteral("corvella-codesign 1");

QString digestOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The link's own text, not where it leads: QFileInfo only offers the resolved path.
QString linkText(const QString& path) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(
        std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return {};
    return QFile::decodeName(QByteArray::fromStdString(target.native()));
}

} // namespace

BundleSeal BundleSeal::scan(const QString& bundle) {
    BundleSeal seal;
    const QString contents = bundle + QStringLiteral("/Contents");
    QDirIterator it(contents, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = path.mid(contents.size() + 1);
        if (relative == sealPath())
            continue;
        if (info.isSymLink())
            seal.entries[relative] = {Entry::Kind::Link, linkText(path)};
        else if (info.isDir())
            continue;
        else if (info.isFile())
            seal.entries[relative] = {Entry::Kind::File, digestOf(path)};
        else
            seal.entries[relative] = {Entry::Kind::Other, {}};
    }
    return seal;
}

std::optional<BundleSeal> BundleSeal::fromBytes(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != kFormat)
        return std::nullopt;
    const QJsonValue identifier = root.value(QLatin1String("identifier"));
    const QJsonValue files = root.value(QLatin1String("files"));
    const QJsonValue links = root.value(QLatin1String("links"));
    if (!identifier.isString() || identifier.toString().isEmpty() || !files.isObject() ||
        !links.isObject())
        return std::nullopt;

    BundleSeal seal;
    seal.identifier = identifier.toString();
    const auto take = [&seal](const QJsonObject& table, Entry::Kind kind) {
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (!it.value().isString() || seal.entries.contains(it.key()))
                return false;
            seal.entries[it.key()] = {kind, it.value().toString()};
        }
        return true;
    };
    if (!take(files.toObject(), Entry::Kind::File) || !take(links.toObject(), Entry::Kind::Link))
        return std::nullopt;
    return seal;
}

QByteArray BundleSeal::toBytes() const {
    QJsonObject files;
    QJsonObject links;
    for (const auto& [path, entry] : entries)
        (entry.kind == Entry::Kind::Link ? links : files).insert(path, entry.value);
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormat);
    root.insert(QLatin1String("identifier"), identifier);
    root.insert(QLatin1String("files"), files);
    root.insert(QLatin1String("links"), links);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

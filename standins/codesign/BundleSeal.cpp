/*
 * Records a bundle's contents as a map from path to digest or link target, and turns that map into
 * JSON and back. scan fills the entries through walk but leaves the identifier empty; it must be
 * set before toBytes, since fromBytes refuses an empty one. Seals from scan and fromBytes key
 * their entries by the same raw path bytes, so the two maps can be compared directly. A problem
 * anywhere ends the scan or the parse with no partial seal returned.
 */
#include "BundleSeal.h"

#include "RegularFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// fromBytes compares this exactly, so changing it makes seals already written unreadable.
const QString kFormat = QStringLiteral("corvella-codesign 1");

QByteArray bytesOf(const fs::path& path) {
    return QByteArray::fromStdString(path.native());
}

// JSON text holds only valid UTF-8, so a name or link target that is not goes into the seal's
// "raw" tables in hex instead, keeping its exact bytes.
bool isText(const QByteArray& bytes) {
    // An invalid byte decodes to U+FFFD, so 0xFF comes back as EF BF BD and the comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Lower-case hex digits, two per byte; nothing for anything else.
std::optional<QByteArray> fromHex(const QString& text) {
    // QByteArray::fromHex skips characters it does not know, so the text is checked first. Upper
    // case is refused too, which leaves each path one spelling.
    if (text.isEmpty() || text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

// Adds the entries of the folder `relative` (empty: Contents itself) in name order; the first
// problem found, or nothing.
std::optional<QByteArray> walk(const fs::path& contents, const std::string& relative,
                               BundleSeal& seal) {
    const fs::path folder = relative.empty() ? contents : contents / relative;
    std::error_code error;
    std::vector<std::string> names;
    // A failed increment makes the iterator equal to end, so the error is tested again after the
    // loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().native());
    if (error)
        return "unable to read: " + bytesOf(folder);
    // Directory order is unspecified; sorting makes the first problem reported the same on each
    // run.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + '/' + name;
        // The seal cannot hold its own digest. Other files in its folder are recorded as usual.
        if (path == BundleSeal::sealPath())
            continue;
        const fs::path full = contents / path;
        const QByteArray unreadable = "unable to read: " + bytesOf(full);
        // Looks at the entry itself, so a link to a folder is recorded and not walked.
        const fs::file_status status = fs::symlink_status(full, error);
        if (error)
            return unreadable;
        switch (status.type()) {
        case fs::file_type::symlink: {
            const fs::path target = fs::read_symlink(full, error);
            if (error || target.empty())
                return unreadable;
            // A link that dangles is kept by its text; one whose chain never ends cannot be read.
            if (fs::status(full, error).type() == fs::file_type::none &&
                error == std::errc::too_many_symbolic_link_levels)
                return unreadable;
            // A dangling link leaves the error set here; the next symlink_status call overwrites
            // it.
            seal.entries[QByteArray::fromStdString(path)] = {BundleSeal::Entry::Kind::Link,
                                                             bytesOf(target)};
            break;
        }
        case fs::file_type::directory:
            // A folder gets no entry of its own: only files and links below it count.
            if (auto problem = walk(contents, path, seal))
                return problem;
            break;
        case fs::file_type::regular: {
            const auto digest = RegularFiles::sha256(full);
            if (!digest)
                return unreadable;
            seal.entries[QByteArray::fromStdString(path)] = {BundleSeal::Entry::Kind::File,
                                                             *digest};
            break;
        }
        default:
            return "unsupported file type: " + bytesOf(full);
        }
    }
    return std::nullopt;
}

} // namespace

std::variant<BundleSeal, QByteArray> BundleSeal::scan(const fs::path& bundle) {
    BundleSeal seal;
    if (auto problem = walk(bundle / "Contents", {}, seal))
        return *problem;
    return seal;
}

std::optional<BundleSeal> BundleSeal::fromBytes(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    // Broken JSON gives an empty object, whose missing format reads as an empty string and fails
    // here.
    if (root.value(QLatin1String("format")).toString() != kFormat)
        return std::nullopt;
    const QJsonValue identifier = root.value(QLatin1String("identifier"));
    const QJsonValue files = root.value(QLatin1String("files"));
    const QJsonValue links = root.value(QLatin1String("links"));
    const QJsonValue rawFiles = root.value(QLatin1String("rawFiles"));
    const QJsonValue rawLinks = root.value(QLatin1String("rawLinks"));
    // toBytes leaves out the raw tables when they are empty, so they may be absent; files and
    // links must be there.
    if (!identifier.isString() || identifier.toString().isEmpty() || !files.isObject() ||
        !links.isObject() || !(rawFiles.isUndefined() || rawFiles.isObject()) ||
        !(rawLinks.isUndefined() || rawLinks.isObject()))
        return std::nullopt;

    BundleSeal seal;
    seal.identifier = identifier.toString();
    const auto take = [&seal](const QJsonObject& table, Entry::Kind kind, bool raw) {
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (!it.value().isString())
                return false;
            const QString text = it.value().toString();
            const auto path = raw ? fromHex(it.key()) : std::optional(it.key().toUtf8());
            // A raw file's value stays as text because it is a digest, already hex; a raw link's
            // target is decoded.
            const auto value =
                raw && kind == Entry::Kind::Link ? fromHex(text) : std::optional(text.toUtf8());
            // One path may appear once across the four tables, so a name listed both as file and
            // link is refused.
            if (!path || !value || seal.entries.contains(*path))
                return false;
            seal.entries[*path] = {kind, *value};
        }
        return true;
    };
    // Absent raw tables convert to empty objects and pass.
    if (!take(files.toObject(), Entry::Kind::File, false) ||
        !take(links.toObject(), Entry::Kind::Link, false) ||
        !take(rawFiles.toObject(), Entry::Kind::File, true) ||
        !take(rawLinks.toObject(), Entry::Kind::Link, true))
        return std::nullopt;
    return seal;
}

QByteArray BundleSeal::toBytes() const {
    QJsonObject files;
    QJsonObject links;
    QJsonObject rawFiles;
    QJsonObject rawLinks;
    for (const auto& [path, entry] : entries) {
        const bool link = entry.kind == Entry::Kind::Link;
        // One bad part sends the whole link to rawLinks: a link named a with target byte 0xFF is
        // stored as 61 and ff.
        if (isText(path) && (!link || isText(entry.value)))
            (link ? links : files).insert(QString::fromUtf8(path), QString::fromUtf8(entry.value));
        else
            (link ? rawLinks : rawFiles)
                .insert(QString::fromLatin1(path.toHex()),
                        QString::fromLatin1(link ? entry.value.toHex() : entry.value));
    }
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormat);
    root.insert(QLatin1String("identifier"), identifier);
    root.insert(QLatin1String("files"), files);
    root.insert(QLatin1String("links"), links);
    if (!rawFiles.isEmpty())
        root.insert(QLatin1String("rawFiles"), rawFiles);
    if (!rawLinks.isEmpty())
        root.insert(QLatin1String("rawLinks"), rawLinks);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

// What a seal records about a bundle: every entry below Contents/ (the seal file itself aside),
// keyed by its path relative to Contents/; files by the SHA-256 of their bytes, symbolic links by
// their target text.
class BundleSeal {
  public:
    struct Entry {
        enum class Kind { File, Link, Other };
        Kind kind = Kind::Other;
        // Lower-case hex digest for a file (empty when it could not be read), the target text
        // for a link, empty for anything else (sockets, pipes, devices).
        QString value;
        bool operator==(const Entry&) const = default;
    };

    // Where the seal lives, relative to Contents/.
    static QString sealPath() { return QStringLiteral("_CodeSignature/CodeResources"); }

    // The current state of `bundle`'s Contents folder. Symbolic links are never followed.
    static BundleSeal scan(const QString& bundle);

    // Nothing when the bytes are not a seal this tool wrote.
    static std::optional<BundleSeal> fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    QString identifier;
    std::map<QString, Entry> entries;
};

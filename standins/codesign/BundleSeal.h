#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

// What a seal records about a bundle: every entry below Contents/ (the seal file itself aside),
// keyed by its path relative to Contents/ in the file system's own bytes; files by the SHA-256 of
// their bytes, symbolic links by their target text.
class BundleSeal {
  public:
    struct Entry {
        enum class Kind { File, Link };
        Kind kind = Kind::File;
        // Lower-case hex digest for a file, the target's bytes for a link.
        QByteArray value;
        bool operator==(const Entry&) const = default;
    };

    // Where the seal lives, relative to Contents/.
    static std::string sealPath() { return "_CodeSignature/CodeResources"; }

    // The current state of `bundle`'s Contents folder, or why it cannot be sealed: an entry that
    // cannot be read (an unreadable file or folder, a link loop) or that is no file, folder or
    // link (a pipe, socket or device). Symbolic links are never followed.
    static std::variant<BundleSeal, QByteArray> scan(const std::filesystem::path& bundle);

    // Nothing when the bytes are not a seal this tool wrote.
    static std::optional<BundleSeal> fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    QString identifier;
    std::map<QByteArray, Entry> entries;
};

/*
 * Reads and writes one property-list file through an in-memory dictionary and a map of unsaved
 * changes. Setting a value touches only the map, and lookups consult the map before the
 * dictionary. Synchronizing reloads the dictionary if the file's stamp changed; when changes wait,
 * it then takes the lock, checks the stamp again, merges the map and replaces the file. The
 * outcome of the last load decides whether that write may happen.
 */
#include "platform/PreferencesDomain.h"

#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

PreferencesDomain& PreferencesDomain::named(const QString& domain) {
    static std::map<QString, std::unique_ptr<PreferencesDomain>> domains;
    // An entry is created on first request and never erased, so the returned reference stays valid
    // until static destruction.
    auto& slot = domains[domain];
    if (!slot)
        slot = std::make_unique<PreferencesDomain>(domain);
    return *slot;
}

PreferencesDomain::PreferencesDomain(QString domain) : name(std::move(domain)) {}

QString PreferencesDomain::filePath() const {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/") + name +
           QStringLiteral(".plist");
}

// Only the outermost hold touches the lock: if a caller already has one, the count goes from 1 to
// 2 inside synchronize() and back to 1, and the lock stays taken.
PreferencesDomain::Hold::Hold(PreferencesDomain& domain) : held(domain) {
    if (held.holds++ == 0)
        held.lock = std::make_unique<FileLock>(held.filePath() + QStringLiteral(".lock"));
}

PreferencesDomain::Hold::~Hold() {
    if (--held.holds == 0)
        held.lock.reset();
}

FileStamp PreferencesDomain::refresh(const QString& path) {
    FileStamp now = FileStamp::of(path);
    if (!(now == seen))
        reload(now);
    return now;
}

void PreferencesDomain::reload(const FileStamp& stamp) {
    // The stamp predates the read, so a change made during the read shows as a differing stamp at
    // the next refresh.
    seen = stamp;
    stored = Stored::Usable;
    contents = Plist::dictionary();
    if (!stamp.exists)
        return;
    const std::optional<QByteArray> bytes = FileSystem::readFile(stamp.path);
    if (!bytes) {
        stored = Stored::LeftAlone;
        return;
    }
    if (bytes->isEmpty())
        return;
    bool refused = false;
    std::optional<Plist> parsed = Plist::parse(*bytes, &refused);
    // A top-level array parses but is LeftAlone, as is a refused list; bytes that are neither
    // become Damaged.
    if (parsed && parsed->type() == PLIST_DICT)
        contents = std::move(*parsed);
    else
        stored = parsed || refused ? Stored::LeftAlone : Stored::Damaged;
}

bool PreferencesDomain::keepUnreadableCopy(const QString& path) const {
    // A file that is no property list is set aside rather than overwritten, so nothing of it is
    // lost.
    const QString stampText =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    return QFile::rename(path, path + QStringLiteral(".unreadable-") + stampText);
}

void PreferencesDomain::synchronize() {
    const QString path = filePath();
    refresh(path);
    if (pending.empty())
        return;
    // Writing would replace values that could not be read, or not kept as they are. Checked
    // before the lock too, so a domain left alone gains no lock file either.
    if (stored == Stored::LeftAlone) {
        pending.clear();
        return;
    }
    const Hold hold(*this);
    // Another process may have written between the first check and getting the lock; merging into
    // the older contents would undo its write.
    const FileStamp now = refresh(path);
    if (stored == Stored::LeftAlone) {
        pending.clear();
        return;
    }

    for (auto& [key, value] : pending) {
        const QByteArray utf8 = key.toUtf8();
        if (value)
            PlistNode::setMember(contents.get(), utf8.constData(), std::move(*value));
        else if (plist_dict_get_item(contents.get(), utf8.constData()))
            plist_dict_remove_item(contents.get(), utf8.constData());
    }
    pending.clear();

    if (stored == Stored::Damaged && now.exists && !keepUnreadableCopy(path)) {
        seen = FileStamp(); // read the file again next time, without the changes
        return;
    }
    if (!now.exists)
        QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    const QByteArray bytes = contents.toBinary();
    // A short write is never committed: the file keeps its last whole contents.
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && out.write(bytes) == bytes.size())
        out.commit();
    stored = Stored::Usable;
    seen = FileStamp::of(path);
}

Plist PreferencesDomain::copyValue(const QString& key) const {
    return Plist::copyOf(value(key));
}

plist_t PreferencesDomain::value(const QString& key) const {
    // A pending removal is an entry without a value; returning null for it keeps the file's old
    // value from showing through.
    if (auto it = pending.find(key); it != pending.end())
        return it->second ? it->second->get() : nullptr;
    return plist_dict_get_item(contents.get(), key.toUtf8().constData());
}

void PreferencesDomain::setValue(const QString& key, std::optional<Plist> value) {
    pending[key] = std::move(value);
}

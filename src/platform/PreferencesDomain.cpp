#include "platform/PreferencesDomain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <memory>

PreferencesDomain& PreferencesDomain::named(const QString& domain) {
    static std::map<QString, std::unique_ptr<PreferencesDomain>> domains;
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

PreferencesDomain::FileStamp PreferencesDomain::stampOf(const QString& path) {
    FileStamp stamp;
    stamp.path = path;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = static_cast<long long>(info.st_ino);
    stamp.size = static_cast<long long>(info.st_size);
    stamp.modifiedNs =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.changedNs =
        static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
    return stamp;
}

void PreferencesDomain::reload(const FileStamp& stamp) {
    seen = stamp;
    contentsDamaged = false;
    contents = Plist::dictionary();
    if (!stamp.exists)
        return;
    QFile file(stamp.path);
    if (!file.open(QIODevice::ReadOnly)) {
        contentsDamaged = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return;
    auto parsed = Plist::parse(bytes);
    if (parsed && parsed->type() == PLIST_DICT)
        contents = std::move(*parsed);
    else
        contentsDamaged = true;
}

void PreferencesDomain::keepUnreadableCopy(const QString& path) const {
    // A file we cannot read is set aside rather than overwritten, so nothing of it is lost.
    const QString stampText =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QFile::rename(path, path + QStringLiteral(".unreadable-") + stampText);
}

void PreferencesDomain::synchronize() {
    const QString path = filePath();
    FileStamp now = stampOf(path);
    if (!(now == seen))
        reload(now);
    if (pending.empty())
        return;

    for (auto& [key, value] : pending) {
        const QByteArray utf8 = key.toUtf8();
        if (value)
            PlistNode::setMember(contents.get(), utf8.constData(), std::move(*value));
        else if (plist_dict_get_item(contents.get(), utf8.constData()))
            plist_dict_remove_item(contents.get(), utf8.constData());
    }
    pending.clear();

    if (contentsDamaged && now.exists)
        keepUnreadableCopy(path);
    if (!now.exists)
        QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(contents.toBinary());
        out.commit();
    }
    contentsDamaged = false;
    seen = stampOf(path);
}

Plist PreferencesDomain::copyValue(const QString& key) const {
    if (auto it = pending.find(key); it != pending.end())
        return it->second ? it->second.value() : Plist();
    return Plist::copyOf(plist_dict_get_item(contents.get(), key.toUtf8().constData()));
}

void PreferencesDomain::setValue(const QString& key, std::optional<Plist> value) {
    pending[key] = std::move(value);
}

/*
 * Remembers, for each bundle path, one line of text describing the bundle's files as they stood
 * when it was recorded, so an unchanged bundle can be recognised without verifying its seal again.
 * The constructor loads these lines from a JSON file, and vouchesFor compares the stored line with
 * a freshly made one. Recording and forgetting touch only memory and mark the ledger as changed;
 * save must follow for the edits to reach the disk.
 */
#include "launchers/SealLedger.h"

#include "model/Paths.h"
#include "platform/FileStamp.h"
#include "platform/Plist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <utility>

namespace {

const QString kFormat = QStringLiteral("corvella-seal-ledger-1");
// A seal is a small file; a bigger one is never read whole for its hash.
constexpr qint64 kMaxSealBytes = 16 * 1024 * 1024;

// A missing file gives "-" rather than an error, so a piece that later appears or vanishes alters
// the line just as an edited one does.
QString stampText(const QString& path) {
    const FileStamp stamp = FileStamp::of(path);
    if (!stamp.exists)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2:%3:%4")
        .arg(stamp.inode)
        .arg(stamp.size)
        .arg(stamp.modifiedNs)
        .arg(stamp.changedNs);
}

// The bundle's pieces as they are now, in one line; empty when there is no seal to vouch for.
QString describe(const QString& bundle) {
    const QString contents = bundle + QStringLiteral("/Contents");
    const QString seal = contents + QStringLiteral("/_CodeSignature/CodeResources");
    QFile sealFile(seal);
    if (QFileInfo(seal).size() > kMaxSealBytes || !sealFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray sealBytes = sealFile.readAll();
    const QString info = contents + QStringLiteral("/Info.plist");
    const std::optional<Plist> plist = Plist::readFile(info);
    const QString iconName =
        plist ? PlistNode::string(PlistNode::member(plist->get(), "CFBundleIconFile"))
                    .value_or(QString())
              : QString();
    // The name comes from the bundle's own Info.plist; a slash in it could lead the icon path out
    // of Resources.
    if (iconName.isEmpty() || iconName.contains(QLatin1Char('/')))
        return {};
    const QString icon = contents + QStringLiteral("/Resources/") + iconName;
    return QStringList{stampText(info),
                       stampText(contents + QStringLiteral("/MacOS/CorvellaLauncher")),
                       stampText(icon + QStringLiteral(".icns")),
                       stampText(icon + QStringLiteral(".png")),
                       stampText(seal),
                       QString::fromLatin1(
                           QCryptographicHash::hash(sealBytes, QCryptographicHash::Sha256).toHex())}
        .join(QLatin1Char(' '));
}

} // namespace

// A file that cannot be opened or parsed, or has another format, leaves the ledger without
// entries, so it vouches for no bundle.
SealLedger::SealLedger(QString at) : path(std::move(at)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value(QLatin1String("format")).toString() != kFormat)
        return;
    const QJsonObject bundles = root.value(QLatin1String("bundles")).toObject();
    for (auto it = bundles.begin(); it != bundles.end(); ++it) {
        // An empty entry must not get in: describe returns an empty string for a bundle without a
        // seal, and vouchesFor would take the two as equal.
        if (it.value().isString() && !it.value().toString().isEmpty())
            entries.insert(it.key(), it.value().toString());
    }
}

QString SealLedger::defaultPath() {
    return Paths::supportFolder() + QStringLiteral("/launcher-seals.json");
}

bool SealLedger::vouchesFor(const QString& bundle) const {
    const auto found = entries.constFind(bundle);
    return found != entries.cend() && *found == describe(bundle);
}

// Does not check the seal itself, so call it only once the seal is known to be good.
void SealLedger::record(const QString& bundle) {
    const QString now = describe(bundle);
    if (now.isEmpty()) {
        forget(bundle);
        return;
    }
    auto& entry = entries[bundle];
    // For a new path, entries[bundle] has just inserted an empty string, which differs from the
    // non-empty line and so counts as a change.
    changed = changed || entry != now;
    entry = now;
}

void SealLedger::forget(const QString& bundle) {
    // The removal stands first because || would skip it once changed is true.
    changed = entries.remove(bundle) > 0 || changed;
}

bool SealLedger::save() {
    if (!changed)
        return true;
    QJsonObject bundles;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        bundles.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                                       {QStringLiteral("bundles"), bundles}})
                                 .toJson(QJsonDocument::Compact);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old ledger only on commit; after a failure the old file remains and
    // changed stays set, so a later save tries again.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    changed = false;
    return true;
}

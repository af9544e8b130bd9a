#include "launchers/Launchers.h"

#include "launchers/IconBatch.h"
#include "launchers/SealLedger.h"

#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "platform/CodeSigning.h"
#include "platform/FileSystem.h"
#include "platform/LaunchServices.h"
#include "platform/Plist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <filesystem>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString kExecutableName = QStringLiteral("CorvellaLauncher");
const QString kQuarantine = QStringLiteral("com.apple.quarantine");
const QString kTemporaryPrefix = QStringLiteral(".cv-rename-");
// A bundle being written, and the one it replaces while the new one moves into place.
const QString kWritingPrefix = QStringLiteral(".cv-write-");
const QString kReplacedPrefix = QStringLiteral(".cv-replaced-");
const QString kSeal = QStringLiteral("/Contents/_CodeSignature/CodeResources");
// The icon's size that also lies beside the ICNS as a PNG, the picture the desktop's app list
// shows for the bundle.
constexpr int kPicturePixels = 256;
const QString kNewGroupComment = QStringLiteral("Create a new group");

fs::path native(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// File-system failures reach the user with the system's own reason.
[[noreturn]] void fail(const QString& what, const QString& path, const std::error_code& error) {
    throw CVError(QStringLiteral("Couldn't %1 “%2”: %3")
                      .arg(what, path, QString::fromLocal8Bit(error.message().c_str())));
}

bool existsAt(const QString& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(native(path), error));
}

void removeItem(const QString& path) {
    std::error_code error;
    // remove_all takes a link itself away, never what it points to.
    fs::remove_all(native(path), error);
    if (error)
        fail(QStringLiteral("remove"), path, error);
}

// Something that is not a real folder (a link to another app, a file) standing where one of the
// bundle's folders goes is removed, so nothing is ever written through it into somewhere else.
void makeFolder(const QString& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(native(path), error);
    if (fs::exists(status) && !fs::is_directory(status))
        removeItem(path);
    fs::create_directories(native(path), error);
    if (error)
        fail(QStringLiteral("create the folder"), path, error);
}

void removeQuietly(const QString& path) {
    std::error_code ignored;
    fs::remove_all(native(path), ignored);
}

// Likewise for a file of the bundle: a link or a folder in its place goes first.
void clearForFile(const QString& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(native(path), error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        removeItem(path);
}

void moveItem(const QString& from, const QString& to) {
    std::error_code error;
    fs::rename(native(from), native(to), error);
    if (error)
        fail(QStringLiteral("move"), from, error);
}

void writeFile(const QString& path, const QByteArray& bytes, bool atomically) {
    if (atomically) {
        QSaveFile file(path);
        // Unbuffered: a short write fails here rather than being committed cut off.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
            file.write(bytes) == bytes.size() && file.commit())
            return;
        throw CVError(QStringLiteral("Couldn't write “%1”: %2").arg(path, file.errorString()));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return;
    throw CVError(QStringLiteral("Couldn't write “%1”: %2").arg(path, file.errorString()));
}

void removeOldIcons(const QString& resources) {
    const QStringList entries = QDir(resources).entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1String("Icon")) &&
            (entry.endsWith(QLatin1String(".icns")) || entry.endsWith(QLatin1String(".png")))) {
            std::error_code ignored;
            fs::remove_all(native(resources + QLatin1Char('/') + entry), ignored);
        }
    }
}

Plist infoDictionary(const QString& bundleID, const QString& name, const QString& comment,
                     const std::optional<QString>& groupID, const QString& action,
                     const QString& iconName) {
    Plist info = Plist::dictionary();
    const auto set = [&](const char* key, Plist value) {
        PlistNode::setMember(info.get(), key, std::move(value));
    };
    const auto text = [](const char* value) { return Plist::string(QString::fromUtf8(value)); };
    set("CFBundleExecutable", Plist::string(kExecutableName));
    set("CFBundleIdentifier", Plist::string(bundleID));
    set("CFBundleName", Plist::string(name));
    set("CFBundleDisplayName", Plist::string(name));
    set("CFBundlePackageType", text("APPL"));
    set("CFBundleIconFile", Plist::string(iconName));
    set("CFBundleInfoDictionaryVersion", text("6.0"));
    set("CFBundleShortVersionString", text("1.0"));
    set("CFBundleVersion", Plist::string(QString::number(Launchers::currentVersion)));
    set("LSMinimumSystemVersion", text("14.0"));
    set("LSUIElement", Plist::boolean(true));
    set("NSHighResolutionCapable", Plist::boolean(true));
    set("CVAction", Plist::string(action));
    // These make the bundle an app of the desktop, listed with its icon and this comment.
    set("CVDesktopComment", Plist::string(comment));
    set("LSApplicationCategoryType", text("public.app-category.utilities"));
    set("CVLauncherVersion", Plist::integer(Launchers::currentVersion));

    Plist contentTypes = Plist::array();
    plist_array_append_item(contentTypes.get(), text("com.apple.application-bundle").release());
    plist_array_append_item(contentTypes.get(), text("com.apple.alias-file").release());
    Plist documentType = Plist::dictionary();
    PlistNode::setMember(documentType.get(), "CFBundleTypeName", text("Application"));
    PlistNode::setMember(documentType.get(), "CFBundleTypeRole", text("Viewer"));
    PlistNode::setMember(documentType.get(), "LSHandlerRank", text("Alternate"));
    PlistNode::setMember(documentType.get(), "LSItemContentTypes", std::move(contentTypes));
    Plist documentTypes = Plist::array();
    plist_array_append_item(documentTypes.get(), documentType.release());
    set("CFBundleDocumentTypes", std::move(documentTypes));

    if (groupID)
        set("CVGroupID", Plist::string(*groupID));
    return info;
}

} // namespace

namespace Launchers {

QString newGroupURL() {
    return Paths::launcherRoot() + QStringLiteral("/New Group.app");
}

std::optional<QString> templateBinary() {
    const QString resource =
        AppBundle::mainBundle() + QStringLiteral("/Contents/Resources/") + kExecutableName;
    if (QFileInfo::exists(resource))
        return resource;
    const QString executable = AppBundle::mainExecutable();
    if (executable.isEmpty())
        return std::nullopt;
    const QFileInfo beside(QFileInfo(executable).absolutePath() + QLatin1Char('/') +
                           kExecutableName);
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
    return std::nullopt;
}

namespace {

// Writes the bundle's icon file at the path given and returns its elements, one PNG per size
// in the order of IconRenderer::sizes.
using IconWriter = std::function<QList<QByteArray>(const QString& path)>;

QString groupComment(const QString& name) {
    return QStringLiteral("Open the group ") + name;
}

// Where a bundle is written before it is moved into place, and where the bundle it replaces
// waits meanwhile: beside it, under the group's id (the + button's own name), so that an
// interrupted write leaves the old bundle or the new one at the path, never a mixture.
QString besidePath(const QString& bundle, const QString& prefix,
                   const std::optional<QString>& groupID) {
    const QFileInfo place(bundle);
    return place.absolutePath() + QLatin1Char('/') + prefix +
           (groupID ? *groupID + QStringLiteral(".app") : place.fileName());
}

// The written bundle takes the place of whatever stands at `bundle`: an old bundle steps aside
// first and is removed after, anything else (a link, a file) goes before.
void putInPlace(const QString& written, const QString& bundle,
                const std::optional<QString>& groupID) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(native(bundle), error);
    std::optional<QString> replaced;
    if (fs::is_directory(status)) {
        replaced = besidePath(bundle, kReplacedPrefix, groupID);
        if (existsAt(*replaced))
            removeItem(*replaced);
        moveItem(bundle, *replaced);
    } else if (fs::exists(status)) {
        removeItem(bundle);
    }
    moveItem(written, bundle);
    if (replaced)
        removeQuietly(*replaced);
}

void writeBundle(const QString& bundle, const QString& bundleID, const QString& name,
                 const QString& comment, const std::optional<QString>& groupID,
                 const QString& action, const IconWriter& writeIcon, SealLedger* ledger) {
    std::error_code error;
    fs::create_directories(native(QFileInfo(bundle).absolutePath()), error);
    if (error)
        fail(QStringLiteral("create the folder"), bundle, error);
    const QString writing = besidePath(bundle, kWritingPrefix, groupID);
    if (existsAt(writing))
        removeItem(writing);
    // What else the old bundle holds stays: the new one starts as its copy (links as links).
    if (fs::is_directory(fs::symlink_status(native(bundle), error))) {
        fs::copy(native(bundle), native(writing),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error)
            removeQuietly(writing);
    }
    try {
        const QString contents = writing + QStringLiteral("/Contents");
        const QString resources = contents + QStringLiteral("/Resources");
        makeFolder(writing);
        makeFolder(contents);
        makeFolder(contents + QStringLiteral("/MacOS"));
        makeFolder(resources);

        const auto source = templateBinary();
        if (!source)
            throw CVError(
                QStringLiteral("Corvella's launcher is missing. Download Corvella again."));
        const QString executable = contents + QStringLiteral("/MacOS/") + kExecutableName;
        if (existsAt(executable))
            removeItem(executable);
        std::error_code copyError;
        fs::copy_file(native(*source), native(executable), copyError);
        if (copyError)
            fail(QStringLiteral("copy the launcher to"), executable, copyError);

        FileSystem::removeExtendedAttribute(executable, kQuarantine);
        FileSystem::removeExtendedAttribute(writing, kQuarantine);

        removeOldIcons(resources);
        const QString iconName =
            QStringLiteral("Icon-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QByteArray picture = IconRenderer::elementOfSize(
            writeIcon(resources + QLatin1Char('/') + iconName + QStringLiteral(".icns")),
            kPicturePixels);
        if (picture.isEmpty())
            throw CVError(QStringLiteral("Couldn't write the icon file"));
        // The same image as in the ICNS, under the same name, before the seal covers both.
        writeFile(resources + QLatin1Char('/') + iconName + QStringLiteral(".png"), picture, true);

        const Plist info = infoDictionary(bundleID, name, comment, groupID, action, iconName);
        for (const char* file : {"/Info.plist", "/PkgInfo"})
            clearForFile(contents + QLatin1String(file));
        writeFile(contents + QStringLiteral("/Info.plist"), info.toXml(), true);
        writeFile(contents + QStringLiteral("/PkgInfo"), QByteArrayLiteral("APPL????"), false);

        const bool sealed = sign(writing, bundleID);
        putInPlace(writing, bundle, groupID);
        // A seal the tool has just made over these very files needs no verifying.
        if (ledger && sealed)
            ledger->record(bundle);
        else if (ledger)
            ledger->forget(bundle);
    } catch (...) {
        removeQuietly(writing);
        throw;
    }
    FileSystem::setModificationDate(bundle, QDateTime::currentDateTimeUtc());
    if (!Paths::rootOverride())
        LaunchServices::registerBundle(bundle);
}

void writeGroupBundle(const AppGroup& group, const IconWriter& writeIcon,
                      SealLedger* ledger = nullptr) {
    if (!GroupNames::isActionable(group))
        throw CVError(QStringLiteral("That group's name or id can't be used for its launcher"));
    writeBundle(GroupNames::launcherPath(group.name), GroupNames::bundleID(group.id),
                GroupNames::dockLabel(group.name), groupComment(group.name), group.id,
                QStringLiteral("show"), writeIcon, ledger);
}

void writeNewGroupBundle(const IconWriter& writeIcon, SealLedger* ledger = nullptr) {
    writeBundle(Launchers::newGroupURL(), GroupNames::newGroupBundleID, GroupNames::newGroupName,
                kNewGroupComment, std::nullopt, QStringLiteral("new"), writeIcon, ledger);
}

} // namespace

void write(const QString& bundle, const QString& bundleID, const QString& name,
           const std::optional<QString>& groupID, const QString& action,
           const IconRenderer::ImageMaker& icon) {
    writeBundle(
        bundle, bundleID, name,
        action == QLatin1String("new") ? kNewGroupComment : groupComment(name), groupID, action,
        [&icon](const QString& path) { return IconRenderer::writeICNS(path, icon); }, nullptr);
}

void write(const AppGroup& group, SealLedger* ledger) {
    const QStringList apps = group.apps;
    writeGroupBundle(
        group,
        [&apps](const QString& path) {
            return IconRenderer::writeICNS(
                path, [&apps](int px) { return IconRenderer::groupIcon(apps, px); });
        },
        ledger);
}

void writeNewGroup(SealLedger* ledger) {
    writeNewGroupBundle(
        [](const QString& path) { return IconRenderer::writeICNS(path, IconRenderer::plusIcon); },
        ledger);
}

void writeAll(const QList<AppGroup>& groups) {
    IconBatch icons;
    const qsizetype plus = icons.add(IconRenderer::plusIcon);
    QList<qsizetype> groupIcons;
    for (const AppGroup& group : groups)
        groupIcons.append(GroupNames::isActionable(group) ? icons.addGroup(group.apps) : -1);

    const auto writeTaken = [&icons](qsizetype icon) {
        return [&icons, icon](const QString& path) {
            QList<QByteArray> elements = icons.take(icon);
            IconRenderer::writeICNS(path, IconRenderer::icnsFile(elements));
            return elements;
        };
    };
    const auto bestEffort = [](const auto& operation) {
        try {
            operation();
        } catch (const std::exception&) {
            // Repaired at the next write or launch.
        }
    };
    bestEffort([&] { writeNewGroupBundle(writeTaken(plus)); });
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groupIcons[i] < 0)
            continue;
        bestEffort([&] { writeGroupBundle(groups[i], writeTaken(groupIcons[i])); });
    }
}

std::optional<int64_t> installedVersion(const QString& bundle) {
    const auto info = Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return std::nullopt;
    return PlistNode::integer(PlistNode::member(info->get(), "CVLauncherVersion"));
}

namespace {

std::optional<Plist> bundleInfo(const QString& bundle) {
    return Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
}

std::optional<QString> infoString(const std::optional<Plist>& info, const char* key) {
    return info ? PlistNode::string(PlistNode::member(info->get(), key)) : std::nullopt;
}

// An interrupted write can leave the current version's Info.plist beside an empty or missing
// executable, a file half replaced or an old icon removed under the last seal, or no seal at all;
// such a bundle is written again, as is one written before its icon had a PNG beside it. With a
// signing tool, only a seal that verifies will do, or one the ledger saw verify whose pieces are
// all exactly as they were then.
bool isComplete(const QString& bundle, const std::optional<QString>& groupID, SealLedger* ledger) {
    const std::optional<Plist> info = bundleInfo(bundle);
    if (!info ||
        PlistNode::integer(PlistNode::member(info->get(), "CVLauncherVersion")) != currentVersion)
        return false;
    if (groupID && infoString(info, "CVGroupID") != *groupID)
        return false;
    const QFileInfo executable(bundle + QStringLiteral("/Contents/MacOS/") + kExecutableName);
    if (!executable.isFile() || executable.size() == 0)
        return false;
    const QString iconName = infoString(info, "CFBundleIconFile").value_or(QString());
    const QFileInfo picture(bundle + QStringLiteral("/Contents/Resources/") + iconName +
                            QStringLiteral(".png"));
    if (iconName.isEmpty() || iconName.contains(QLatin1Char('/')) || !picture.isFile() ||
        picture.size() == 0)
        return false;
    const QFileInfo signingTool(AppBundle::codesignTool());
    const bool canSign = signingTool.isFile() && signingTool.isExecutable();
    if (!canSign)
        return true;
    if (ledger && ledger->vouchesFor(bundle))
        return true;
    const bool verified = QFileInfo(bundle + kSeal).isFile() && CodeSigning::verify(bundle);
    if (ledger) {
        if (verified)
            ledger->record(bundle);
        else
            ledger->forget(bundle);
    }
    return verified;
}

// Writes the bundle again unless it is complete.
template <typename Write>
void ensureBundle(const QString& bundle, const std::optional<QString>& groupID, SealLedger* ledger,
                  Write writeAgain) {
    if (isComplete(bundle, groupID, ledger))
        return;
    try {
        writeAgain();
    } catch (const std::exception&) {
        // Repaired at the next write or launch.
    }
}

QString temporaryPath(const QString& folder, const QString& id) {
    return folder + QLatin1Char('/') + kTemporaryPrefix + id + QStringLiteral(".app");
}

// A bundle stepped aside for a rename, or one an interrupted write left half written or
// replaced, of a group's id.
bool isTemporaryName(const QString& name) {
    for (const QString& prefix : {kTemporaryPrefix, kWritingPrefix, kReplacedPrefix}) {
        if (name.startsWith(prefix) && name.endsWith(QLatin1String(".app")) &&
            GroupNames::isValidID(name.mid(prefix.size(), name.size() - prefix.size() - 4)))
            return true;
    }
    return false;
}

// A bundle this program wrote for the group (or one whose writing stopped before its
// Info.plist): its identifier is the group's, or it has no readable identifier and holds our
// launcher program or nothing yet.
bool belongsTo(const QString& bundle, const QString& bundleID) {
    const std::optional<Plist> info = bundleInfo(bundle);
    if (const auto identifier = infoString(info, "CFBundleIdentifier"))
        return *identifier == bundleID;
    return !QFileInfo::exists(bundle + QStringLiteral("/Contents")) ||
           QFileInfo::exists(bundle + QStringLiteral("/Contents/MacOS/") + kExecutableName);
}

bool isLink(const QString& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(native(path), error));
}

// The group id a bundle in the groups folder stands for: its CVGroupID, when that is an id and
// the bundle's identifier is that group's.
std::optional<QString> carriedGroupID(const QString& bundle) {
    const std::optional<Plist> info = bundleInfo(bundle);
    const auto id = infoString(info, "CVGroupID");
    if (!id || !GroupNames::isValidID(*id) ||
        infoString(info, "CFBundleIdentifier") != GroupNames::bundleID(*id))
        return std::nullopt;
    return id;
}

// The bundles below the groups folder that may be strays or orphans: named as bundles, not
// links, and not the launcher of one of these groups (ensure rewrites that one, whatever it
// holds).
QStringList candidateBundles(const QList<AppGroup>& groups) {
    const QString folder = Paths::groups();
    QSet<QString> launcherPaths;
    for (const AppGroup& group : groups) {
        if (GroupNames::isActionable(group))
            launcherPaths.insert(GroupNames::launcherPath(group.name));
    }
    QStringList bundles;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1String(".app")) && !launcherPaths.contains(path) && !isLink(path))
            bundles.append(path);
    }
    return bundles;
}

} // namespace

void ensure(const AppGroup& group, SealLedger* ledger) {
    if (GroupNames::isActionable(group))
        ensureBundle(GroupNames::launcherPath(group.name), group.id, ledger,
                     [&group, ledger] { write(group, ledger); });
}

void ensureNewGroup(SealLedger* ledger) {
    ensureBundle(newGroupURL(), std::nullopt, ledger, [ledger] { writeNewGroup(ledger); });
}

void relocate(const QString& oldBundle, const AppGroup& group) {
    const QString newBundle = GroupNames::launcherPath(group.name);
    if (oldBundle != newBundle && existsAt(oldBundle)) {
        makeFolder(QFileInfo(newBundle).absolutePath());
        if (QString::compare(oldBundle, newBundle, Qt::CaseInsensitive) != 0) {
            if (existsAt(newBundle))
                removeItem(newBundle);
            moveItem(oldBundle, newBundle);
        } else {
            // A rename that only changes letter case goes through a temporary name, since on a
            // case-insensitive volume the old and new names are the same file. A temporary
            // bundle left by an interrupted rename would block the move: it goes first.
            const QString temporary = temporaryPath(QFileInfo(oldBundle).absolutePath(), group.id);
            if (existsAt(temporary))
                removeItem(temporary);
            moveItem(oldBundle, temporary);
            moveItem(temporary, newBundle);
        }
    }
    write(group);
}

std::optional<QString> stepAside(const QString& bundle, const AppGroup& group) {
    if (!GroupNames::isActionable(group) || !existsAt(bundle))
        return std::nullopt;
    const QString temporary = temporaryPath(QFileInfo(bundle).absolutePath(), group.id);
    try {
        if (existsAt(temporary))
            removeItem(temporary);
        moveItem(bundle, temporary);
    } catch (const CVError&) {
        return std::nullopt;
    }
    return temporary;
}

void removeStrays(const QList<AppGroup>& groups) {
    const QString folder = Paths::groups();
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (isTemporaryName(entry))
            removeQuietly(folder + QLatin1Char('/') + entry);
    }
    // The + button's bundle is written beside it, outside the groups folder.
    for (const QString& prefix : {kWritingPrefix, kReplacedPrefix})
        removeQuietly(besidePath(newGroupURL(), prefix, std::nullopt));
    QHash<QString, QString> launcherOfID;
    for (const AppGroup& group : groups) {
        if (GroupNames::isActionable(group))
            launcherOfID.insert(group.id, GroupNames::launcherPath(group.name));
    }
    for (const QString& path : candidateBundles(groups)) {
        const auto id = carriedGroupID(path);
        if (!id || !launcherOfID.contains(*id))
            continue;
        if (!Paths::rootOverride())
            LaunchServices::unregisterBundle(path);
        removeQuietly(path);
        // The stray may have been the registered copy of the group's launcher.
        const QString current = launcherOfID.value(*id);
        if (!Paths::rootOverride() && existsAt(current))
            LaunchServices::registerBundle(current);
    }
}

void removeOrphans(const QList<AppGroup>& records) {
    QSet<QString> ids;
    for (const AppGroup& record : records)
        ids.insert(record.id);
    for (const QString& path : candidateBundles(records)) {
        const auto id = carriedGroupID(path);
        if (!id || ids.contains(*id))
            continue;
        // Removed outright, as strays are: the bundle is only what a create wrote for a group
        // that never came to be, nothing the user made or deleted.
        if (!Paths::rootOverride())
            LaunchServices::unregisterBundle(path);
        removeQuietly(path);
    }
}

void trash(const AppGroup& group) {
    if (!GroupNames::isActionable(group))
        return;
    const QString bundle = GroupNames::launcherPath(group.name);
    if (!existsAt(bundle))
        return;
    if (isLink(bundle)) {
        removeQuietly(bundle);
        return;
    }
    if (!belongsTo(bundle, GroupNames::bundleID(group.id)))
        return;
    if (Paths::rootOverride()) {
        removeQuietly(bundle);
        return;
    }
    LaunchServices::unregisterBundle(bundle);
    FileSystem::moveToTrash(bundle);
}

bool sign(const QString& bundle, const QString& identifier) {
    return CodeSigning::sign(bundle, identifier);
}

} // namespace Launchers

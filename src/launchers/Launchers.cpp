#include "launchers/Launchers.h"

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
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString kExecutableName = QStringLiteral("CorvellaLauncher");
const QString kQuarantine = QStringLiteral("com.apple.quarantine");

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

void makeFolder(const QString& path) {
    std::error_code error;
    fs::create_directories(native(path), error);
    if (error)
        fail(QStringLiteral("create the folder"), path, error);
}

void removeItem(const QString& path) {
    std::error_code error;
    fs::remove_all(native(path), error);
    if (error)
        fail(QStringLiteral("remove"), path, error);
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
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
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
        if (entry.startsWith(QLatin1String("Icon")) && entry.endsWith(QLatin1String(".icns"))) {
            std::error_code ignored;
            fs::remove_all(native(resources + QLatin1Char('/') + entry), ignored);
        }
    }
}

Plist infoDictionary(const QString& bundleID, const QString& name,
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

void write(const QString& bundle, const QString& bundleID, const QString& name,
           const std::optional<QString>& groupID, const QString& action,
           const IconRenderer::ImageMaker& icon) {
    const QString contents = bundle + QStringLiteral("/Contents");
    const QString resources = contents + QStringLiteral("/Resources");
    makeFolder(contents + QStringLiteral("/MacOS"));
    makeFolder(resources);

    const auto source = templateBinary();
    if (!source)
        throw CVError(QStringLiteral("Corvella's launcher is missing. Download Corvella again."));
    const QString executable = contents + QStringLiteral("/MacOS/") + kExecutableName;
    if (existsAt(executable))
        removeItem(executable);
    std::error_code copyError;
    fs::copy_file(native(*source), native(executable), copyError);
    if (copyError)
        fail(QStringLiteral("copy the launcher to"), executable, copyError);

    FileSystem::removeExtendedAttribute(executable, kQuarantine);
    FileSystem::removeExtendedAttribute(bundle, kQuarantine);

    removeOldIcons(resources);
    const QString iconName =
        QStringLiteral("Icon-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    IconRenderer::writeICNS(resources + QLatin1Char('/') + iconName + QStringLiteral(".icns"),
                            icon);

    const Plist info = infoDictionary(bundleID, name, groupID, action, iconName);
    writeFile(contents + QStringLiteral("/Info.plist"), info.toXml(), true);
    writeFile(contents + QStringLiteral("/PkgInfo"), QByteArrayLiteral("APPL????"), false);

    sign(bundle, bundleID);
    FileSystem::setModificationDate(bundle, QDateTime::currentDateTimeUtc());
    if (!Paths::rootOverride())
        LaunchServices::registerBundle(bundle);
}

void write(const AppGroup& group) {
    const QStringList apps = group.apps;
    write(GroupNames::launcherPath(group.name), GroupNames::bundleID(group.id),
          GroupNames::dockLabel(group.name), group.id, QStringLiteral("show"),
          [apps](int px) { return IconRenderer::groupIcon(apps, px); });
}

void writeNewGroup() {
    write(newGroupURL(), GroupNames::newGroupBundleID, GroupNames::newGroupName, std::nullopt,
          QStringLiteral("new"), [](int px) { return IconRenderer::plusIcon(px); });
}

std::optional<int64_t> installedVersion(const QString& bundle) {
    const auto info = Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return std::nullopt;
    return PlistNode::integer(PlistNode::member(info->get(), "CVLauncherVersion"));
}

void ensure(const AppGroup& group) {
    if (installedVersion(GroupNames::launcherPath(group.name)) == currentVersion)
        return;
    try {
        write(group);
    } catch (const std::exception&) {
        // Repaired at the next write or launch.
    }
}

void ensureNewGroup() {
    if (installedVersion(newGroupURL()) == currentVersion)
        return;
    try {
        writeNewGroup();
    } catch (const std::exception&) {
        // Repaired at the next write or launch.
    }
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
            // case-insensitive volume the old and new names are the same file.
            const QString temporary = QFileInfo(oldBundle).absolutePath() +
                                      QStringLiteral("/.cv-rename-") + group.id +
                                      QStringLiteral(".app");
            moveItem(oldBundle, temporary);
            moveItem(temporary, newBundle);
        }
    }
    write(group);
}

void trash(const AppGroup& group) {
    const QString bundle = GroupNames::launcherPath(group.name);
    if (!existsAt(bundle))
        return;
    LaunchServices::unregisterBundle(bundle);
    FileSystem::moveToTrash(bundle);
}

bool sign(const QString& bundle, const QString& identifier) {
    return CodeSigning::sign(bundle, identifier);
}

} // namespace Launchers

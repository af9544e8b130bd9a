// The floor for `Corvella --create`: starts like the program's command-line modes and writes the
// same group (launcher program copy, Info.plist, PkgInfo, groups file, Dock tile) without drawing
// an icon or sealing the bundle.
#include "dock/DockPrefs.h"
#include "model/GroupNames.h"
#include "model/GroupsFile.h"
#include "model/Paths.h"
#include "store/Store.h"
#include "platform/Plist.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

int main(int argc, char** argv) {
    // Must come before QGuiApplication, whose constructor picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype flag = args.indexOf(QStringLiteral("--create"));
    // Catches a missing flag (-1) and a flag with no name after it, before anything is written. An
    // empty app list is accepted.
    if (flag < 0 || flag + 1 >= args.size())
        return 1;
    const QString name = Store::cleanName(args[flag + 1]);
    // The id is the first 8 hex digits of a random UUID: "3fa85f64-..." gives "3fa85f64". The same
    // id goes into the plist, the groups file and the Dock tile, which ties them together.
    const AppGroup group{QUuid::createUuid().toString(QUuid::WithoutBraces).left(8), name,
                         Store::unique(args.mid(flag + 2))};

    const QString bundle = GroupNames::launcherPath(name);
    // The folders come first because QFile::copy does not create them.
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    QFile::copy(QStringLiteral(CORVELLA_BUNDLE_DIR "/Contents/MacOS/CorvellaLauncher"),
                bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"));
    Plist info = Plist::dictionary();
    PlistNode::setMember(info.get(), "CFBundleIdentifier",
                         Plist::string(GroupNames::bundleID(group.id)));
    PlistNode::setMember(info.get(), "CFBundleName", Plist::string(name));
    PlistNode::setMember(info.get(), "CVGroupID", Plist::string(group.id));
    PlistNode::setMember(info.get(), "CVLauncherVersion", Plist::integer(2));
    QSaveFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    plist.open(QIODevice::WriteOnly);
    plist.write(info.toXml());
    // QSaveFile writes to a temporary file; the plist appears under its real name only with this
    // commit.
    plist.commit();
    QFile pkgInfo(bundle + QStringLiteral("/Contents/PkgInfo"));
    pkgInfo.open(QIODevice::WriteOnly);
    // Eight bytes that may sit in QFile's buffer until pkgInfo is destroyed when main returns;
    // leaving through exit() would skip that.
    pkgInfo.write("APPL????");

    // The whole list is read and written back for one new group, so this step grows with the
    // groups that earlier rounds left in the home.
    QList<AppGroup> groups = GroupsFile::load(Paths::groupsFile()).groups;
    groups.append(group);
    GroupsFile::save(groups, Paths::groupsFile());
    // Comes after the bundle has been written, as the tile points at its path.
    DockPrefs::insert(bundle, GroupNames::dockLabel(name), GroupNames::bundleID(group.id),
                      GroupNames::newGroupBundleID);
    std::printf("Created %s\n", qPrintable(name));
    return 0;
}

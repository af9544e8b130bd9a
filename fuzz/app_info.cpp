// The readers of an app bundle's Info.plist: opening the app, registering it as a URL handler, its
// icon, and the launcher program's own small reader.
#include "FuzzSupport.h"

#include "BundleInfo.h"
#include "platform/FileIcons.h"
#include "platform/LaunchServices.h"
#include "platform/Workspace.h"

#include <QDirIterator>
#include <QGuiApplication>

namespace {

// The bundle has no Contents/MacOS, so no input can make opening it start a program.
QString bundle() {
    return FuzzSupport::scratch() + QStringLiteral("/Fuzz.app");
}

QString applications() {
    return FuzzSupport::scratch() + QStringLiteral("/home/.local/share/applications");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    FuzzSupport::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    FuzzSupport::writeFile(bundle() + QStringLiteral("/Contents/Info.plist"), bytes);

    const std::optional<QString> failure = Workspace::openApplication(bundle());
    if (!failure || !failure->startsWith(QStringLiteral("The application “Fuzz” can't be opened.")))
        FuzzSupport::fail("an app without Contents/MacOS was opened, or failed without a reason");

    LaunchServices::registerBundle(bundle());
    LaunchServices::unregisterBundle(bundle());
    if (QDirIterator(applications(), {QStringLiteral("*.desktop")}, QDir::Files).hasNext())
        FuzzSupport::fail("a desktop entry of the bundle outlived its unregistering");

    if (FileIcons::bestRepresentation(bundle(), 64).isNull())
        FuzzSupport::fail("the file-icon service gave no image");

    BundleInfo::parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return 0;
}

// The readers of desktop entries and icon themes behind the app service: what a path is, its
// name, its missing state and its icon. The input is both files: the desktop entry "fuzz.desktop"
// up to the first NUL byte, hicolor's index.theme after it. Nothing is ever opened.
#include "FuzzSupport.h"

#include "platform/Apps.h"
#include "platform/FileIcons.h"
#include "platform/IconTheme.h"

#include <QGuiApplication>

namespace {

QString entry() {
    return FuzzSupport::scratch() + QStringLiteral("/home/fuzz.desktop");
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
    const qsizetype split = bytes.indexOf('\0');
    FuzzSupport::writeFile(entry(), split < 0 ? bytes : bytes.left(split));
    FuzzSupport::writeFile(FuzzSupport::scratch() +
                               QStringLiteral("/share/icons/hicolor/index.theme"),
                           split < 0 ? QByteArray() : bytes.mid(split + 1));

    const std::optional<App> app = Apps::recognise(entry());
    if (app && *app != App{App::Kind::DesktopEntry, entry()})
        FuzzSupport::fail("an entry was recognised as another app than the file read");
    const App stored = App::fromStoredPath(entry());
    if (!app && !Apps::isMissing(stored))
        FuzzSupport::fail("an entry that is no app was not missing");
    if (Apps::displayName(stored).isEmpty())
        FuzzSupport::fail("an entry got no name to show");
    if (FileIcons::bestRepresentation(entry(), 48).isNull())
        FuzzSupport::fail("the file-icon service gave no image");
    IconTheme::find(QStringLiteral("fuzz"), 48);
    return 0;
}

// The ICNS reader, and the file-icon service choosing an app bundle's image from an ICNS that
// holds the input.
#include "FuzzSupport.h"

#include "icns/IcnsFile.h"
#include "platform/FileIcons.h"

#include <QGuiApplication>

namespace {

// A null image measures 0 by 0 and passes, so callers that need a picture check isNull() as well.
bool withinBound(const QImage& image) {
    return image.width() <= IcnsFile::maxImageSide && image.height() <= IcnsFile::maxImageSide;
}

QString bundle() {
    return FuzzSupport::scratch() + QStringLiteral("/Icon.app");
}

} // namespace

// The bundle's Info.plist is written once and names "Icon" as its icon file; after that each input
// only replaces Icon.icns. The platform must be set before the application object is made, because
// its constructor reads it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    FuzzSupport::writeFile(bundle() + QStringLiteral("/Contents/Info.plist"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\"><dict>"
                           "<key>CFBundleIconFile</key><string>Icon</string>"
                           "</dict></plist>\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = FuzzSupport::bytes(data, size);

    const std::optional<QList<IcnsFile::Element>> elements = IcnsFile::readElements(file);
    // The magic and a length make an ICNS header; anything shorter is no ICNS.
    if (elements.has_value() != (file.startsWith("icns") && file.size() >= 8))
        FuzzSupport::fail("ICNS recognised by something other than its header");
    if (elements) {
        // Starts at 8 for the file header, and each element adds 8 for its type and length.
        // Elements of 10 and 20 bytes give 8 + 18 + 28 = 54, so the file must hold at least 54
        // bytes. Bytes left over are allowed.
        qsizetype total = 8;
        for (const IcnsFile::Element& element : *elements) {
            if (element.type.size() != 4)
                FuzzSupport::fail("an element type that is not four bytes");
            total += 8 + element.data.size();
        }
        if (total > file.size())
            FuzzSupport::fail("elements larger than the file");
    }
    if (!elements && IcnsFile::imageCount(file) != 0)
        FuzzSupport::fail("images counted in something that is no ICNS");

    // Getting no list back is accepted for any input; only images that are actually returned are
    // held to the checks.
    if (const auto images = IcnsFile::decodeImages(file)) {
        for (const QImage& image : *images) {
            if (image.isNull() || !withinBound(image))
                FuzzSupport::fail("a decoded image that is null or beyond the bound");
        }
    }
    // A null result passes here, since an input may hold no usable image at all.
    for (const int px : {16, 256, 2048}) {
        if (!withinBound(IcnsFile::bestImage(file, px)))
            FuzzSupport::fail("a best image beyond the bound");
    }

    FuzzSupport::writeFile(bundle() + QStringLiteral("/Contents/Resources/Icon.icns"), file);
    // Unlike bestImage above, the service must give an image for every input, even when the ICNS
    // is broken or empty.
    const QImage chosen = FileIcons::bestRepresentation(bundle(), 64);
    if (chosen.isNull() || !withinBound(chosen))
        FuzzSupport::fail("the file-icon service gave no image, or one beyond the bound");
    if (FileIcons::iconForFile(bundle(), 32).size() != QSize(32, 32))
        FuzzSupport::fail("the icon for a file is not of the size asked for");
    return 0;
}

#include "icns/IcnsFile.h"

#include "icns/Jpeg2000.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QColorSpace>
#include <QImageReader>
#include <QSysInfo>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype headerSize = 8;

constexpr QByteArrayView pngSignature("\x89PNG\r\n\x1a\n", 8);

// PNG element types, one per size. The 1x types of the Retina era are what ImageIO writes and
// what Pillow reads; libicns 0.8 lists only ic08 to ic10 with their sizes.
constexpr std::array<std::pair<int, const char*>, 7> pngTypes{{{16, "icp4"},
                                                               {32, "icp5"},
                                                               {64, "icp6"},
                                                               {128, "ic07"},
                                                               {256, "ic08"},
                                                               {512, "ic09"},
                                                               {1024, "ic10"}}};

// Elements that hold no image of their own: masks of the legacy icons and metadata.
bool holdsNoImage(QByteArrayView type) {
    static constexpr std::array<const char*, 10> others{"s8mk", "l8mk", "h8mk", "t8mk", "TOC ",
                                                        "icnV", "name", "info", "sbtp", "slct"};
    return std::any_of(others.begin(), others.end(),
                       [type](const char* other) { return type == QByteArrayView(other, 4); });
}

// An element inside bytes held elsewhere.
struct ElementView {
    QByteArrayView type;
    QByteArrayView data;
};

std::optional<QList<ElementView>> walk(QByteArrayView file) {
    if (file.size() < headerSize || !file.startsWith("icns"))
        return std::nullopt;
    // A header that claims more than the file holds belongs to a cut-off file: read what is
    // there. One that claims less ends the file early.
    const qsizetype end =
        std::min<qsizetype>(file.size(), qFromBigEndian<quint32>(file.data() + 4));
    QList<ElementView> elements;
    qsizetype at = headerSize;
    while (end - at >= headerSize) {
        const qsizetype length = qFromBigEndian<quint32>(file.data() + at + 4);
        if (length < headerSize || length > end - at)
            break;
        elements.append({file.sliced(at, 4), file.sliced(at + headerSize, length - headerSize)});
        at += length;
    }
    return elements;
}

std::optional<QList<ElementView>> icnsElements(const QByteArray& file) {
    if (!file.startsWith("icns"))
        return std::nullopt;
    return walk(file);
}

bool isPng(QByteArrayView data) {
    return data.startsWith(pngSignature);
}

// Size from the PNG header (IHDR comes first), without decoding; invalid when there is none or
// it is beyond maxImageSide.
QSize pngSize(QByteArrayView data) {
    if (!isPng(data) || data.size() < 24 || data.sliced(12, 4) != QByteArrayView("IHDR", 4))
        return {};
    const quint32 width = qFromBigEndian<quint32>(data.data() + 16);
    const quint32 height = qFromBigEndian<quint32>(data.data() + 20);
    const auto side = static_cast<quint32>(IcnsFile::maxImageSide);
    if (width == 0 || height == 0 || width > side || height > side)
        return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// Null when the header declares an image beyond maxImageSide, which is then never allocated.
QImage decodePng(QByteArrayView data) {
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The signature says PNG; guessing would load every image-format plugin to ask each.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > IcnsFile::maxImageSide ||
        size.height() > IcnsFile::maxImageSide)
        return {};
    return reader.read();
}

// The legacy elements: 24-bit RGB with an 8-bit mask in an element of its own, or ARGB.
struct LegacyType {
    const char* type;
    int side;
    const char* mask;      // null: the element is ARGB and carries its own alpha
    QByteArrayView prefix; // what the element starts with before its pixels
};

constexpr QByteArrayView argbPrefix("ARGB", 4);

constexpr std::array<LegacyType, 7> legacyTypes{
    {{"is32", 16, "s8mk", {}},
     {"il32", 32, "l8mk", {}},
     {"ih32", 48, "h8mk", {}},
     {"it32", 128, "t8mk", QByteArrayView("\0\0\0\0", 4)},
     {"ic04", 16, nullptr, argbPrefix},
     {"ic05", 32, nullptr, argbPrefix},
     {"icsb", 18, nullptr, argbPrefix}}};

const LegacyType* legacyType(QByteArrayView type) {
    const auto found =
        std::find_if(legacyTypes.begin(), legacyTypes.end(), [type](const LegacyType& legacy) {
            return type == QByteArrayView(legacy.type, 4);
        });
    return found == legacyTypes.end() ? nullptr : &*found;
}

// One channel of out.size() bytes, packed as the legacy elements pack them: a control byte c
// below 0x80 is followed by c + 1 literal bytes; from 0x80 up, by one byte that repeats
// c - 0x80 + 3 times. Advances `at`; false when the data ends early or a run passes the end of
// the channel.
bool unpackChannel(QByteArrayView data, qsizetype& at, std::span<quint8> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        if (at >= data.size())
            return false;
        const auto control = static_cast<quint8>(data[at++]);
        if (control < 0x80) {
            const size_t count = control + 1u;
            if (count > out.size() - filled || count > static_cast<size_t>(data.size() - at))
                return false;
            std::copy_n(data.data() + at, count, out.begin() + static_cast<qsizetype>(filled));
            at += static_cast<qsizetype>(count);
            filled += count;
        } else {
            const size_t count = control - 0x80u + 3u;
            if (count > out.size() - filled || at >= data.size())
                return false;
            std::fill_n(out.begin() + static_cast<qsizetype>(filled), count,
                        static_cast<quint8>(data[at++]));
            filled += count;
        }
    }
    return true;
}

// A legacy element's image, alpha from its mask (opaque without one); null when the element or
// its mask is damaged.
QImage decodeLegacy(const LegacyType& legacy, QByteArrayView data,
                    std::optional<QByteArrayView> mask) {
    const qsizetype count = qsizetype(legacy.side) * legacy.side;
    const bool argb = legacy.mask == nullptr;
    if (!data.startsWith(legacy.prefix))
        return {};
    data = data.sliced(legacy.prefix.size());
    if (mask && mask->size() != count)
        return {};
    const int channels = argb ? 4 : 3;
    std::vector<quint8> planes(static_cast<size_t>(channels * count));
    if (!argb && data.size() == 3 * count) {
        // Stored uncompressed, RGB per pixel.
        for (qsizetype i = 0; i < 3 * count; ++i)
            planes[static_cast<size_t>((i % 3) * count + i / 3)] = static_cast<quint8>(data[i]);
    } else {
        qsizetype at = 0;
        for (int channel = 0; channel < channels; ++channel) {
            if (!unpackChannel(data, at,
                               std::span(planes).subspan(static_cast<size_t>(channel * count),
                                                         static_cast<size_t>(count))))
                return {};
        }
    }
    const quint8* red = planes.data() + (argb ? count : 0);
    const quint8* green = red + count;
    const quint8* blue = green + count;
    QImage image(legacy.side, legacy.side, QImage::Format_ARGB32);
    for (int y = 0; y < legacy.side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < legacy.side; ++x) {
            const qsizetype i = qsizetype(y) * legacy.side + x;
            const int alpha = argb   ? planes[static_cast<size_t>(i)]
                              : mask ? static_cast<quint8>((*mask)[i])
                                     : 255;
            line[x] = qRgba(red[i], green[i], blue[i], alpha);
        }
    }
    return image;
}

// An element that holds an image we can decode, with that image's size from the header.
struct Candidate {
    QSize size;
    int rank; // among images of one width, the lower is drawn: PNG and JPEG 2000 before legacy
    QByteArrayView data;
    const LegacyType* legacy = nullptr;
    std::optional<QByteArrayView> mask;
};

QImage decode(const Candidate& candidate) {
    if (candidate.legacy)
        return decodeLegacy(*candidate.legacy, candidate.data, candidate.mask);
    if (isPng(candidate.data))
        return decodePng(candidate.data);
    return Jpeg2000::decode(candidate.data, IcnsFile::maxImageSide);
}

// The elements holding images we could decode, in file order, with their sizes from the headers.
// PNG and JPEG 2000 payloads are recognised by their signatures whatever the element's type.
std::vector<Candidate> candidates(const QList<ElementView>& elements) {
    std::vector<Candidate> found;
    for (const ElementView& element : elements) {
        if (isPng(element.data)) {
            if (const QSize size = pngSize(element.data); size.isValid())
                found.push_back({size, 0, element.data, nullptr, std::nullopt});
        } else if (Jpeg2000::isJpeg2000(element.data)) {
            if (const QSize size = Jpeg2000::size(element.data, IcnsFile::maxImageSide);
                size.isValid())
                found.push_back({size, 0, element.data, nullptr, std::nullopt});
        } else if (const LegacyType* legacy = legacyType(element.type)) {
            std::optional<QByteArrayView> mask;
            if (legacy->mask) {
                const auto withMask = std::find_if(
                    elements.begin(), elements.end(), [legacy](const ElementView& other) {
                        return other.type == QByteArrayView(legacy->mask, 4);
                    });
                if (withMask != elements.end())
                    mask = withMask->data;
            }
            found.push_back({QSize(legacy->side, legacy->side), 1, element.data, legacy, mask});
        }
    }
    return found;
}

} // namespace

namespace IcnsFile {

QByteArray elementType(int px) {
    for (const auto& [size, type] : pngTypes) {
        if (size == px)
            return QByteArray(type);
    }
    return {};
}

// Written with libpng itself: Qt's image writer loads every image-format plugin there is (JPEG,
// GIF, SVG, ...) to ask each whether it would rather write PNG, and the menu-bar program would
// keep their libraries resident for nothing.
QByteArray pngData(const QImage& image) {
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    // Sixteen bits a component stay sixteen bits, as Qt's writer keeps them.
    const bool deep = image.depth() == 64 || image.format() == QImage::Format_Grayscale16;
    const QImage pixels =
        image.convertToFormat(deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                   : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888));
    // The colour space goes along as an ICC profile, as Qt's writer puts it.
    const QByteArray profile =
        image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    // Everything with a destructor is made before libpng may jump back to here.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QByteArray bytes;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp out, png_bytep data, size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(out))
                ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()),
                 static_cast<png_uint_32>(pixels.height()), deep ? 16 : 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!profile.isEmpty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(profile.constData()),
                     static_cast<png_uint_32>(profile.size()));
    png_write_info(png, info);
    // The rows in memory: an unused fourth component without alpha, host-order 16-bit words.
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (deep && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    for (int y = 0; y < pixels.height(); ++y)
        png_write_row(png, pixels.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QByteArray assemble(const QList<Element>& elements) {
    qsizetype total = headerSize;
    for (const Element& element : elements)
        total += headerSize + element.data.size();
    QByteArray file;
    file.reserve(total);
    const auto appendLength = [&file](qsizetype length) {
        char bigEndian[4];
        qToBigEndian(static_cast<quint32>(length), bigEndian);
        file.append(bigEndian, 4);
    };
    file.append("icns", 4);
    appendLength(total);
    for (const Element& element : elements) {
        file.append(element.type.leftJustified(4, ' ', true));
        appendLength(headerSize + element.data.size());
        file.append(element.data);
    }
    return file;
}

std::optional<QList<Element>> readElements(const QByteArray& file) {
    const std::optional<QList<ElementView>> views = walk(file);
    if (!views)
        return std::nullopt;
    QList<Element> elements;
    for (const ElementView& view : *views)
        elements.append({view.type.toByteArray(), view.data.toByteArray()});
    return elements;
}

QByteArray encode(const QList<QImage>& images) {
    QList<Element> elements;
    for (const QImage& image : images) {
        const QByteArray type =
            image.width() == image.height() ? elementType(image.width()) : QByteArray();
        const QByteArray png = type.isEmpty() ? QByteArray() : pngData(image);
        if (png.isEmpty())
            return {};
        elements.append({type, png});
    }
    return assemble(elements);
}

std::optional<QList<QImage>> decodeImages(const QByteArray& file) {
    const std::optional<QList<ElementView>> elements = icnsElements(file);
    if (!elements)
        return std::nullopt;
    QList<QImage> images;
    for (const Candidate& candidate : candidates(*elements)) {
        QImage image = decode(candidate);
        if (!image.isNull())
            images.append(std::move(image));
    }
    return images;
}

int imageCount(const QByteArray& file) {
    const std::optional<QList<ElementView>> elements = icnsElements(file);
    if (!elements)
        return 0;
    return static_cast<int>(
        std::count_if(elements->begin(), elements->end(),
                      [](const ElementView& element) { return !holdsNoImage(element.type); }));
}

QImage bestImage(const QByteArray& file, int px) {
    const std::optional<QList<ElementView>> elements = icnsElements(file);
    if (!elements)
        return {};
    // Sizes come from the headers, so only the chosen image is decoded, and the next one only
    // when that fails.
    std::vector<Candidate> ranked = candidates(*elements);
    // Images at least px wide first, smallest first; then the smaller ones, largest first.
    std::stable_sort(ranked.begin(), ranked.end(), [px](const Candidate& a, const Candidate& b) {
        const int aWidth = a.size.width();
        const int bWidth = b.size.width();
        const bool aBig = aWidth >= px;
        const bool bBig = bWidth >= px;
        if (aBig != bBig)
            return aBig;
        if (aWidth != bWidth)
            return aBig ? aWidth < bWidth : aWidth > bWidth;
        return a.rank < b.rank;
    });
    for (const Candidate& candidate : ranked) {
        QImage image = decode(candidate);
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace IcnsFile

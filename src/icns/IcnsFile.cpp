#include "icns/IcnsFile.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <array>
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

// Width from the PNG header (IHDR comes first), without decoding; 0 when there is none.
int pngWidth(QByteArrayView data) {
    if (!isPng(data) || data.size() < 24 || data.sliced(12, 4) != QByteArrayView("IHDR", 4))
        return 0;
    const quint32 width = qFromBigEndian<quint32>(data.data() + 16);
    return width > 0 && width <= IcnsFile::maxImageSide ? static_cast<int>(width) : 0;
}

// Null when the header declares an image beyond maxImageSide, which is then never allocated.
QImage decodePng(QByteArrayView data) {
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > IcnsFile::maxImageSide ||
        size.height() > IcnsFile::maxImageSide)
        return {};
    return reader.read();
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

QByteArray pngData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (image.isNull() || !writer.write(image))
        return {};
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
    for (const ElementView& element : *elements) {
        if (!isPng(element.data))
            continue;
        QImage image = decodePng(element.data);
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
    // Sizes come from the PNG headers, so only the chosen image is decoded.
    struct Candidate {
        int width;
        QByteArrayView data;
    };
    std::vector<Candidate> candidates;
    for (const ElementView& element : *elements) {
        if (const int width = pngWidth(element.data))
            candidates.push_back({width, element.data});
    }
    // Images at least px wide first, smallest first; then the smaller ones, largest first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [px](const Candidate& a, const Candidate& b) {
                         const bool aBig = a.width >= px;
                         const bool bBig = b.width >= px;
                         if (aBig != bBig)
                             return aBig;
                         return aBig ? a.width < b.width : a.width > b.width;
                     });
    for (const Candidate& candidate : candidates) {
        QImage image = decodePng(candidate.data);
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace IcnsFile

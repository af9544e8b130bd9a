#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Our own ICNS writer and reader: a big-endian container of typed elements, written with one
// PNG-compressed element per image, read in every image encoding a Mac draws: PNG, JPEG 2000 and
// the legacy packed RGB elements (is32, il32, ih32, it32 with their 8-bit masks; ARGB ic04, ic05,
// icsb).
namespace IcnsFile {

struct Element {
    QByteArray type; // four bytes, such as "ic08"
    QByteArray data; // the payload without the element's 8-byte header
};

// The largest image ICNS has a type for (ic10). A file is another program's: an element that
// declares a larger image is skipped undecoded, so its header cannot make us allocate gigabytes.
inline constexpr int maxImageSide = 1024;

// The element type for a square image of px pixels, or empty when ICNS has none.
QByteArray elementType(int px);

// The image as PNG bytes, or empty when it cannot be encoded. Safe to call from any thread.
QByteArray pngData(const QImage& image);

// A whole ICNS file holding the elements in the given order.
QByteArray assemble(const QList<Element>& elements);

// The elements of an ICNS file in file order; nothing when the bytes are not ICNS. A damaged
// file gives the elements before the damage.
std::optional<QList<Element>> readElements(const QByteArray& file);

// One PNG-compressed element per image, in the given order; empty when an image is null, not
// square of a size ICNS has a type for, or cannot be encoded.
QByteArray encode(const QList<QImage>& images);

// The readers take a whole file's bytes; reading it (safely: it comes from other programs) is the
// caller's business.

// Every decodable image, in file order, skipping masks, metadata, damaged elements and images
// wider or taller than maxImageSide (those are never decoded); nothing when the bytes are not
// ICNS.
std::optional<QList<QImage>> decodeImages(const QByteArray& file);

// The number of image elements the file holds (everything but masks and metadata such as
// "TOC ", "icnV", "name" and "info"), 0 when it is not ICNS.
int imageCount(const QByteArray& file);

// The decodable image best suited for drawing at px pixels: the smallest at least px wide, else
// the largest; of two as wide, a PNG or JPEG 2000 one before a legacy one. Only that one is
// decoded, and when it turns out damaged the next best. Null when the file holds none.
QImage bestImage(const QByteArray& file, int px);

} // namespace IcnsFile

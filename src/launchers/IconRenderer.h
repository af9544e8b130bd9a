#pragma once

#include "platform/Appearance.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Draws the group, "+" and program icons from the pixel size alone and writes them as ICNS and
// PNG files. Drawing happens in pixels with the origin at the bottom-left and y growing upward.
namespace IconRenderer {

// The sizes written into every ICNS file, in this order.
inline constexpr std::array<int, 7> sizes{16, 32, 64, 128, 256, 512, 1024};

inline const QColor frostTop = QColor::fromRgbF(0.98f, 0.98f, 0.98f, 0.8f);
inline const QColor frostBottom = QColor::fromRgbF(0.86f, 0.86f, 0.86f, 0.8f);
// The frost's counterparts for icons shown in the dark appearance (the menu's and the panel's;
// icon files stay light, for any Dock).
inline const QColor darkFrostTop = QColor::fromRgbF(0.34f, 0.34f, 0.34f, 0.8f);
inline const QColor darkFrostBottom = QColor::fromRgbF(0.20f, 0.20f, 0.20f, 0.8f);

using ImageMaker = std::function<QImage(int px)>;

// A px × px bitmap: sRGB, 8 bits per component, premultiplied RGBA, fully transparent.
QImage makeSurface(int px);
// Points the painter at the surface with the origin at its bottom-left corner and y growing
// upward, antialiased, with smooth image scaling.
void beginDrawing(QPainter& painter, QImage& surface);
// Draws the whole image upright into a rectangle given in the painter's y-up coordinates.
void drawImage(QPainter& painter, const QRectF& rect, const QImage& image);

// The shared rounded tile with its shadow, gradient and (from 64 px) rim; the painter must be set
// up by beginDrawing on a surface of s × s pixels.
void drawTile(QPainter& painter, double s, const QColor& top, const QColor& bottom);

// The program's icon: an orange tile with four coloured squares.
QImage appIcon(int px);
// The icon of the new-group launcher.
QImage plusIcon(int px);
// The same in an appearance: on the dark frost its bars are light.
QImage plusIconFor(Appearance::Scheme scheme, int px);
// A group's icon: the frosted tile with up to nine of the apps' icons, in the given order; the
// dark frost, and lighter placeholders, for the dark appearance.
QImage groupIcon(const QStringList& apps, int px,
                 Appearance::Scheme scheme = Appearance::Scheme::Light);

// How many of a group's apps its icon shows (the first ones).
inline constexpr qsizetype shownApps = 9;
// The size each shown app's icon is read for in the icon of px pixels of a group of appCount apps.
int appIconPixels(qsizetype appCount, int px);
// The frosted tile alone, which every group icon of px pixels starts from.
QImage groupTile(int px, Appearance::Scheme scheme = Appearance::Scheme::Light);
// groupIcon from what it reads, for drawing many: `tile` is groupTile of the icon's size and
// `shown` the icons of the group's first shownApps apps, as FileIcons::bestRepresentation gives
// them for appIconPixels. Uses no icon service, so it may run on any thread.
QImage groupIcon(qsizetype appCount, const QList<QImage>& shown, const QImage& tile,
                 Appearance::Scheme scheme = Appearance::Scheme::Light);

// Writes one PNG-compressed image per size, calling make on this thread in the order of sizes,
// and replaces the file only once it is complete. Returns those elements, one PNG file per size
// in the order of sizes, for a caller that wants one of them as a picture of its own.
// Throws CVError("Couldn't write the icon file").
QList<QByteArray> writeICNS(const QString& path, const ImageMaker& make);
// The same file made in pieces elsewhere: the element for px pixels (the image, scaled to px when
// it has another size, compressed on this thread; empty when there is no image or it cannot be
// compressed), the file of one element per size in the order of sizes (throws as writeICNS when
// an element is empty), and that file written as writeICNS writes it.
QByteArray icnsElement(const QImage& image, int px);
QByteArray icnsFile(const QList<QByteArray>& elements);
void writeICNS(const QString& path, const QByteArray& icns);
// Throws CVError("Couldn't write the picture").
void writePNG(const QImage& image, const QString& path);
// The element of px pixels among one per size in the order of sizes: a complete PNG file. Empty
// when px is not one of the sizes.
QByteArray elementOfSize(const QList<QByteArray>& elements, int px);

} // namespace IconRenderer

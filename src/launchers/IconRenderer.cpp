#include "launchers/IconRenderer.h"

#include "icns/IcnsFile.h"
#include "model/CVError.h"
#include "platform/FileIcons.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QPainterPath>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <vector>

namespace {

// The square that all three icons share, in y-up pixels.
struct TileGeometry {
    explicit TileGeometry(double s) : m(s * 100 / 1024), w(s - 2 * m) {}
    double m;
    double w;
    double left() const { return m; }
    double bottom() const { return m; }
    double top() const { return m + w; }
    QRectF rect() const { return {m, m, w, w}; }
};

QPainterPath roundedSquare(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Slot `index` of a grid of equal squares that starts at the top-left corner (left, top) of its
// inner square and fills left to right, then top to bottom; in y-up pixels.
QRectF gridSlot(double left, double top, double cell, double gap, int columns, int index) {
    const int column = index % columns;
    const int row = index / columns;
    return {left + column * (cell + gap), top - (row + 1) * cell - row * gap, cell, cell};
}

// Where a group icon of s pixels puts the icons of a group of `count` apps.
struct GroupLayout {
    GroupLayout(qsizetype count, double s)
        : tile(s), columns(count < 5 ? 2 : 3), margin((count < 5 ? 0.14 : 0.11) * tile.w),
          gap((count < 5 ? 0.07 : 0.045) * tile.w),
          cell((tile.w - 2 * margin - (columns - 1) * gap) / columns) {}
    TileGeometry tile;
    int columns;
    double margin;
    double gap;
    double cell;
    QRectF slot(int index) const {
        return gridSlot(tile.left() + margin, tile.top() - margin, cell, gap, columns, index);
    }
    // An app's icon overhangs its slot: icons leave a transparent margin of their own.
    QRectF iconRect(int index) const {
        const double grow = 0.11 * cell;
        return slot(index).adjusted(-grow, -grow, grow, grow);
    }
};

struct Shadow {
    QPointF offset; // y-up pixels
    double blur;    // as CoreGraphics takes it: a Gaussian of standard deviation blur / 2
    QColor color;
};

// A sampled, normalised Gaussian out to three deviations.
std::vector<float> gaussianKernel(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double v = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<size_t>(i + radius)] = static_cast<float>(v);
        total += v;
    }
    for (float& v : kernel)
        v = static_cast<float>(v / total);
    return kernel;
}

void convolveRows(const std::vector<float>& in, std::vector<float>& out, int w, int h,
                  const std::vector<float>& kernel) {
    const int radius = static_cast<int>(kernel.size() / 2);
    for (int y = 0; y < h; ++y) {
        const float* src = in.data() + static_cast<size_t>(y) * w;
        float* dst = out.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = std::max(-radius, -x); k <= std::min(radius, w - 1 - x); ++k)
                sum += kernel[static_cast<size_t>(k + radius)] * src[x + k];
            dst[x] = sum;
        }
    }
}

// Whole rows at a time, so memory is read in order.
void convolveColumns(const std::vector<float>& in, std::vector<float>& out, int w, int h,
                     const std::vector<float>& kernel) {
    const int radius = static_cast<int>(kernel.size() / 2);
    std::fill(out.begin(), out.end(), 0.0f);
    for (int y = 0; y < h; ++y) {
        float* dst = out.data() + static_cast<size_t>(y) * w;
        for (int k = std::max(-radius, -y); k <= std::min(radius, h - 1 - y); ++k) {
            const float weight = kernel[static_cast<size_t>(k + radius)];
            const float* src = in.data() + static_cast<size_t>(y + k) * w;
            for (int x = 0; x < w; ++x)
                dst[x] += weight * src[x];
        }
    }
}

// Separable Gaussian blur of a w × h coverage buffer, with zero outside it.
void gaussianBlur(std::vector<float>& buffer, int w, int h, double sigma) {
    if (sigma <= 0)
        return;
    const std::vector<float> kernel = gaussianKernel(sigma);
    std::vector<float> scratch(buffer.size());
    convolveRows(buffer, scratch, w, h, kernel);
    convolveColumns(scratch, buffer, w, h, kernel);
}

// Draws the shadow that the path would cast, as CoreGraphics does: the shape's coverage blurred
// by a Gaussian, offset and tinted, composited under whatever is drawn next. Wide blurs are
// worked out on a grid `step` pixels apart and scaled up smoothly: at that width the shadow is
// smooth anyway, and the cost stops growing with the icon's size. Nothing is drawn inside
// `hidden`, which the caller covers opaquely next.
void drawShadow(QPainter& painter, const QPainterPath& path, const Shadow& shadow,
                const QRectF& hidden) {
    const QTransform toDevice = painter.combinedTransform();
    const QPointF offset = toDevice.map(shadow.offset) - toDevice.map(QPointF(0, 0));
    const double sigma = std::max(0.0, shadow.blur / 2);
    const int step = std::max(1, static_cast<int>(sigma / 1.5));
    // Averaging over a grid cell already adds step² / 12 to the variance.
    const double gridSigma = std::sqrt(std::max(0.0, sigma * sigma - step * step / 12.0)) / step;
    const QPainterPath shape = toDevice.map(path).translated(offset);
    const int pad = (static_cast<int>(std::ceil(3 * gridSigma)) + 2) * step;
    const QRect area = shape.boundingRect().toAlignedRect().adjusted(-pad, -pad, pad, pad);
    const int w = (area.width() + step - 1) / step;
    const int h = (area.height() + step - 1) / step;
    if (w <= 0 || h <= 0)
        return;

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.scale(1.0 / step, 1.0 / step);
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    std::vector<float> coverage(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            coverage[static_cast<size_t>(y) * w + x] = line[x] / 255.0f;
    }
    gaussianBlur(coverage, w, h, gridSigma);

    QImage tinted(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor color = shadow.color.toRgb();
    const float r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    const auto level = [](float v) { return static_cast<int>(v * 255 + 0.5f); };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float alpha =
                std::clamp(coverage[static_cast<size_t>(y) * w + x], 0.0f, 1.0f) * a;
            line[x] = qRgba(level(r * alpha), level(g * alpha), level(b * alpha), level(alpha));
        }
    }
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(area.x(), area.y(), w * step, h * step);
    const QRectF covered = toDevice.mapRect(hidden);
    const QRect inside(QPoint(static_cast<int>(std::ceil(covered.left())),
                              static_cast<int>(std::ceil(covered.top()))),
                       QPoint(static_cast<int>(std::floor(covered.right())) - 1,
                              static_cast<int>(std::floor(covered.bottom())) - 1));
    if (hidden.isEmpty() || !area.contains(inside) || inside.isEmpty()) {
        painter.drawImage(target, tinted);
    } else {
        // Four bands around the hidden part, each drawn through a rectangular clip.
        const QRect bands[] = {
            QRect(QPoint(area.left(), area.top()), QPoint(area.right(), inside.top() - 1)),
            QRect(QPoint(area.left(), inside.bottom() + 1), QPoint(area.right(), area.bottom())),
            QRect(QPoint(area.left(), inside.top()), QPoint(inside.left() - 1, inside.bottom())),
            QRect(QPoint(inside.right() + 1, inside.top()), QPoint(area.right(), inside.bottom()))};
        for (const QRect& band : bands) {
            if (band.isEmpty())
                continue;
            painter.save();
            painter.setClipRect(band, Qt::IntersectClip);
            painter.drawImage(target, tinted);
            painter.restore();
        }
    }
    painter.restore();
}

// A rounded rectangle in an opaque colour, with its shadow.
void fillWithShadow(QPainter& painter, const QRectF& rect, double radius, const QColor& opaque,
                    const Shadow& shadow) {
    const QPainterPath path = roundedSquare(rect, radius);
    // The fill hides the shadow inside the square inscribed between the corners' arcs, less a
    // pixel for the antialiased edge.
    const double inset = radius * (1 - std::sqrt(0.5)) + 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawShadow(painter, path, shadow, rect.adjusted(inset, inset, -inset, -inset));
    painter.fillPath(path, opaque);
    painter.restore();
}

// An ICNS element compressed on a thread of its own, or on this one when no thread can be had.
std::future<QByteArray> compressLater(QImage image, int px) {
    const auto compress = [image = std::move(image), px] {
        return IconRenderer::icnsElement(image, px);
    };
    try {
        return std::async(std::launch::async, compress);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, compress);
    }
}

// The icons are drawn in Qt's fastest format and handed out in the surface format, which holds
// the same premultiplied values in another byte order.
QImage workSurface(int px) {
    QImage surface(px, px, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    return surface;
}

QImage finish(QPainter& painter, QImage& surface) {
    painter.end();
    surface.convertTo(QImage::Format_RGBA8888_Premultiplied);
    surface.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return surface;
}

} // namespace

namespace IconRenderer {

QImage makeSurface(int px) {
    QImage surface(px, px, QImage::Format_RGBA8888_Premultiplied);
    surface.setColorSpace(QColorSpace(QColorSpace::SRgb));
    surface.fill(Qt::transparent);
    return surface;
}

void beginDrawing(QPainter& painter, QImage& surface) {
    painter.begin(&surface);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The one flip between Qt's top-left origin and ours.
    painter.translate(0, surface.height());
    painter.scale(1, -1);
}

void drawImage(QPainter& painter, const QRectF& rect, const QImage& image) {
    painter.save();
    // rect.y() is the lower edge here: put the image's first row at the upper one.
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), image);
    painter.restore();
}

void drawTile(QPainter& painter, double s, const QColor& top, const QColor& bottom) {
    const TileGeometry tile(s);
    const QPainterPath shape = roundedSquare(tile.rect(), 0.225 * tile.w);

    // The tile's shadow, without the black shape that cast it.
    fillWithShadow(painter, tile.rect(), 0.225 * tile.w, Qt::black,
                   {QPointF(0, -0.012 * s), 0.03 * s, QColor::fromRgbF(0, 0, 0, 0.3f)});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(shape, Qt::black);
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(QPointF(0, tile.top()), QPointF(0, tile.bottom()));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillPath(shape, gradient);
    painter.restore();

    if (s >= 64) {
        // The stroke of the rounded square `rim` with line width `line`, drawn as the two convex
        // fills that bound it (the offsets of a rounded square are rounded squares): the rim's
        // colour over its outer edge, then the gradient again inside its inner edge.
        const double line = std::max(0.004 * s, 1.0);
        const QRectF rim = tile.rect().adjusted(line / 2, line / 2, -line / 2, -line / 2);
        const double radius = 0.225 * rim.width();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedSquare(tile.rect(), radius + line / 2),
                         QColor::fromRgbF(1, 1, 1, 0.6f));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillPath(roundedSquare(rim.adjusted(line / 2, line / 2, -line / 2, -line / 2),
                                       radius - line / 2),
                         gradient);
        painter.restore();
    }
}

QImage appIcon(int px) {
    QImage surface = workSurface(px);
    QPainter painter;
    beginDrawing(painter, surface);
    const double s = px;
    drawTile(painter, s, QColor::fromRgbF(0.99f, 0.80f, 0.42f),
             QColor::fromRgbF(0.93f, 0.50f, 0.22f));

    const TileGeometry tile(s);
    const double inset = 0.17 * tile.w;
    const double gap = 0.075 * tile.w;
    const double cell = (tile.w - 2 * inset - gap) / 2;
    const QColor colors[] = {
        QColor::fromRgbF(0.22f, 0.54f, 0.87f), QColor::fromRgbF(0.50f, 0.47f, 0.87f),
        QColor::fromRgbF(0.11f, 0.62f, 0.46f), QColor::fromRgbF(0.98f, 0.97f, 0.94f)};
    for (int i = 0; i < 4; ++i) {
        const QRectF square = gridSlot(tile.left() + inset, tile.top() - inset, cell, gap, 2, i);
        fillWithShadow(painter, square, 0.24 * cell, colors[i],
                       {QPointF(0, -0.006 * s), 0.012 * s, QColor::fromRgbF(0, 0, 0, 0.25f)});
    }
    return finish(painter, surface);
}

QImage plusIcon(int px) {
    return plusIconFor(Appearance::Scheme::Light, px);
}

QImage plusIconFor(Appearance::Scheme scheme, int px) {
    const bool dark = scheme == Appearance::Scheme::Dark;
    QImage surface = workSurface(px);
    QPainter painter;
    beginDrawing(painter, surface);
    const double s = px;
    drawTile(painter, s, dark ? darkFrostTop : frostTop, dark ? darkFrostBottom : frostBottom);

    const TileGeometry tile(s);
    const double length = 0.44 * tile.w;
    const double thickness = 0.085 * tile.w;
    const QPointF centre = tile.rect().center();
    const QColor grey =
        dark ? QColor::fromRgbF(0.88f, 0.88f, 0.88f) : QColor::fromRgbF(0.36f, 0.36f, 0.36f);
    painter.fillPath(roundedSquare(QRectF(centre.x() - length / 2, centre.y() - thickness / 2,
                                          length, thickness),
                                   thickness / 2),
                     grey);
    painter.fillPath(roundedSquare(QRectF(centre.x() - thickness / 2, centre.y() - length / 2,
                                          thickness, length),
                                   thickness / 2),
                     grey);
    return finish(painter, surface);
}

QImage groupIcon(const QStringList& apps, int px, Appearance::Scheme scheme) {
    const int iconPx = appIconPixels(apps.size(), px);
    QList<QImage> shown;
    for (const QString& app : apps.first(std::min(apps.size(), shownApps)))
        shown.append(FileIcons::bestRepresentation(app, iconPx));
    return groupIcon(apps.size(), shown, groupTile(px, scheme), scheme);
}

int appIconPixels(qsizetype appCount, int px) {
    return static_cast<int>(std::ceil(GroupLayout(appCount, px).iconRect(0).width()));
}

QImage groupTile(int px, Appearance::Scheme scheme) {
    const bool dark = scheme == Appearance::Scheme::Dark;
    QImage surface = workSurface(px);
    QPainter painter;
    beginDrawing(painter, surface);
    drawTile(painter, px, dark ? darkFrostTop : frostTop, dark ? darkFrostBottom : frostBottom);
    painter.end();
    return surface;
}

QImage groupIcon(qsizetype appCount, const QList<QImage>& shown, const QImage& tile,
                 Appearance::Scheme scheme) {
    // Faint placeholders: a shade of black on the light frost, of white on the dark one.
    const QColor placeholder = scheme == Appearance::Scheme::Dark
                                   ? QColor::fromRgbF(1, 1, 1, 0.12f)
                                   : QColor::fromRgbF(0, 0, 0, 0.08f);
    // Painting detaches the copy; the tile itself stays as it is for other threads.
    QImage surface = tile;
    QPainter painter;
    beginDrawing(painter, surface);
    const GroupLayout layout(appCount, surface.width());
    for (int i = 0; i < layout.columns * layout.columns; ++i) {
        if (i < appCount)
            drawImage(painter, layout.iconRect(i), shown.value(i));
        else if (appCount == 0)
            painter.fillPath(roundedSquare(layout.slot(i), 0.22 * layout.cell), placeholder);
    }
    return finish(painter, surface);
}

QList<QByteArray> writeICNS(const QString& path, const ImageMaker& make) {
    const CVError failure(QStringLiteral("Couldn't write the icon file"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure;
    // Drawing stays on this thread (the maker may use the GUI thread's icon services); each
    // finished image is compressed on a thread of its own meanwhile.
    std::vector<std::future<QByteArray>> encoded;
    for (const int px : sizes) {
        QImage image = make(px);
        if (image.isNull())
            throw failure;
        encoded.push_back(compressLater(std::move(image), px));
    }
    QList<QByteArray> elements;
    for (std::future<QByteArray>& element : encoded)
        elements.append(element.get());
    const QByteArray bytes = icnsFile(elements);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw failure;
    return elements;
}

QByteArray icnsElement(const QImage& image, int px) {
    if (image.isNull())
        return {};
    // Each element's type names its size, so the image must have it.
    if (image.size() != QSize(px, px))
        return IcnsFile::pngData(
            image.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return IcnsFile::pngData(image);
}

QByteArray icnsFile(const QList<QByteArray>& elements) {
    QList<IcnsFile::Element> typed;
    for (qsizetype i = 0; i < elements.size() && i < qsizetype(sizes.size()); ++i) {
        if (elements[i].isEmpty())
            throw CVError(QStringLiteral("Couldn't write the icon file"));
        typed.append({IcnsFile::elementType(sizes[static_cast<size_t>(i)]), elements[i]});
    }
    return IcnsFile::assemble(typed);
}

void writeICNS(const QString& path, const QByteArray& icns) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(icns) != icns.size() || !file.commit())
        throw CVError(QStringLiteral("Couldn't write the icon file"));
}

void writePNG(const QImage& image, const QString& path) {
    const CVError failure(QStringLiteral("Couldn't write the picture"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure;
    const QByteArray png = IcnsFile::pngData(image);
    if (png.isEmpty() || file.write(png) != png.size() || !file.commit())
        throw failure;
}

QByteArray elementOfSize(const QList<QByteArray>& elements, int px) {
    const auto size = std::find(sizes.begin(), sizes.end(), px);
    return size == sizes.end() ? QByteArray() : elements.value(size - sizes.begin());
}

} // namespace IconRenderer

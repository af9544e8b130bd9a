/*
 * Computes where each tile lies along the shelf, at rest and grown around the pointer. The metrics
 * come first, since they fix the sizes; the resting spans follow from them, and those spans,
 * unchanged, are the input for each magnified layout. Nothing is kept between calls, so a caller
 * must pass the same metrics throughout.
 */
#include "DockLayout.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace DockLayout {

namespace {

// A tile of 48 gets a pad of 8 (7.68 rounded) and a gap of 6 (5.76 rounded).
Metrics sized(int tile, int large) {
    Metrics m;
    m.tile = tile;
    m.large = std::max(tile, large);
    m.pad = std::max(4, int(std::lround(tile * 0.16)));
    m.gap = std::max(3, int(std::lround(tile * 0.12)));
    return m;
}

qreal baseSize(const ShownTile& tile, const Metrics& m) {
    return tile.half ? m.tile / 2.0 : m.tile;
}

} // namespace

// Large keeps its set size while the tile shrinks, so it can exceed the tile even with
// magnification off. Shrinking stops at 8, where a long row may still exceed the room.
Metrics metrics(const QList<ShownTile>& tiles, const DockSettings& settings, int room) {
    const int large = settings.magnification ? settings.largeSize : settings.tileSize;
    Metrics m = sized(settings.tileSize, large);
    // Like the real Dock, tiles shrink rather than run off the screen.
    while (m.tile > 8 && restingLength(resting(tiles, m), m) > room)
        m = sized(m.tile - 1, std::max(m.tile - 1, large));
    return m;
}

QList<Span> resting(const QList<ShownTile>& tiles, const Metrics& m) {
    QList<Span> spans;
    qreal at = m.pad;
    for (const ShownTile& tile : tiles) {
        const qreal size = baseSize(tile, m);
        spans.append({at, size, tile.kind != TileKind::Spacer});
        at += size + m.gap;
    }
    return spans;
}

int restingLength(const QList<Span>& spans, const Metrics& m) {
    if (spans.isEmpty())
        return m.tile + 2 * m.pad;
    return int(std::ceil(spans.last().end())) + m.pad;
}

QList<Span> magnified(const QList<Span>& rest, const Metrics& m, qreal pointer, qreal amount) {
    if (rest.isEmpty() || amount <= 0 || m.large <= m.tile)
        return rest;
    // Each tile owns the half gaps beside it, so the layout moves smoothly as the pointer crosses
    // from one tile to the next.
    const qreal half = m.gap / 2.0;
    const qreal growBy = qreal(m.large) / m.tile - 1;
    QList<qreal> sizes;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // Measured from resting centres, so growth does not feed back into itself; closeness falls
        // from 1 at the centre to 0 at the reach.
        const qreal distance = std::abs(pointer - (rest[i].start + rest[i].size / 2));
        const qreal closeness =
            distance >= m.reach() ? 0 : (std::cos(M_PI * distance / m.reach()) + 1) / 2;
        sizes.append(rest[i].grows ? rest[i].size * (1 + amount * growBy * closeness)
                                   : rest[i].size);
    }
    qsizetype anchor = 0;
    while (anchor + 1 < rest.size() && pointer > rest[anchor].end() + half)
        ++anchor;
    const qreal cellStart = rest[anchor].start - half;
    const qreal cellSize = rest[anchor].size + m.gap;
    const qreal within = std::clamp((pointer - cellStart) / cellSize, 0.0, 1.0);

    QList<Span> spans(rest.size());
    // With tile 48, gap 6, large 128, amount 1 and the pointer at 32, the middle of the first
    // tile, within is 0.5 and the start is 32 - 67 + 3 = -32, so the centre stays at 32. Negative
    // starts are normal here.
    spans[anchor] = {pointer - within * (sizes[anchor] + m.gap) + half, sizes[anchor],
                     rest[anchor].grows};
    for (qsizetype i = anchor + 1; i < rest.size(); ++i)
        spans[i] = {spans[i - 1].end() + m.gap, sizes[i], rest[i].grows};
    for (qsizetype i = anchor - 1; i >= 0; --i)
        spans[i] = {spans[i + 1].start - m.gap - sizes[i], sizes[i], rest[i].grows};
    return spans;
}

// For tile 48, gap 6 and large 128 this gives ceil(2.5) + 1 = 4 tiles and 4 * 80 = 320.
int growth(const Metrics& m, int tileCount) {
    if (m.large <= m.tile || tileCount == 0)
        return 0;
    // Tiles within reach on one side, each grown at most to the large size.
    const int within = std::min(tileCount, int(std::ceil(m.reach() / (m.tile + m.gap))) + 1);
    return within * (m.large - m.tile);
}

QRectF toWindow(DockEdge edge, QSize window, qreal along, qreal alongSize, qreal across,
                qreal acrossSize) {
    switch (edge) {
    case DockEdge::Left:
        return {across, along, acrossSize, alongSize};
    case DockEdge::Right:
        return {window.width() - across - acrossSize, along, acrossSize, alongSize};
    case DockEdge::Bottom:
        break;
    }
    return {along, window.height() - across - acrossSize, alongSize, acrossSize};
}

} // namespace DockLayout

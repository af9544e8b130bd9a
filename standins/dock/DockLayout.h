#pragma once

#include "DockTiles.h"

#include <QList>
#include <QRectF>
#include <QSize>

// Where the shelf and its tiles go, along the shelf ("along", from its start) and across it (from
// the side away from the screen's edge). Stateless; sizes in logical pixels.
namespace DockLayout {

struct Metrics {
    int tile = 48;
    int large = 48; // the largest a tile grows to under the pointer
    int pad = 8;    // around the tiles, inside the shelf
    int gap = 6;    // between tiles
    int thickness() const { return tile + 2 * pad; }
    // How far tiles under the pointer reach to each side.
    qreal reach() const { return 2.5 * (tile + gap); }
};

// A tile's stretch along the shelf.
struct Span {
    qreal start = 0;
    qreal size = 0;
    bool grows = true; // spacers keep their size
    qreal end() const { return start + size; }
};

// The metrics for that tile size, shrunk so the shelf fits in `room` along the edge.
Metrics metrics(const QList<ShownTile>& tiles, const DockSettings& settings, int room);

// The tiles at rest; the first starts at `pad`.
QList<Span> resting(const QList<ShownTile>& tiles, const Metrics& metrics);
// The shelf's length at rest (at least one tile's worth when empty).
int restingLength(const QList<Span>& spans, const Metrics& metrics);

// The tiles grown around the pointer at `pointer` (resting coordinates along the shelf), by
// `amount` from 0 (at rest) to 1 (fully grown). The tile under the pointer keeps the pointer at
// the same place within it, and the others move away from it.
QList<Span> magnified(const QList<Span>& rest, const Metrics& metrics, qreal pointer, qreal amount);
// The room the shelf can grow by at each end while magnified.
int growth(const Metrics& metrics, int tileCount);

// A window-local rectangle from a stretch along and across the shelf, in a window `window` big
// whose shelf lies along `edge`; `across` counts from the screen's edge.
QRectF toWindow(DockEdge edge, QSize window, qreal along, qreal alongSize, qreal across,
                qreal acrossSize);

} // namespace DockLayout

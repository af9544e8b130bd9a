/*
 * Turns the stored Dock preferences into plain tiles and settings that layout and drawing can use
 * without touching the property list again. Tiles keep their stored order, and what a file tile is
 * gets decided by looking at the disk at the moment of reading, so a later change there shows only
 * after another read. The text helpers turn the results into one-line records.
 */
#include "DockTiles.h"

#include "dock/DockPrefs.h"
#include "platform/Plist.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Clamps before rounding, so a huge stored number cannot overflow the int: 300 becomes 128 and 0
// becomes 16. NaN and the infinities take the fallback instead.
int pointSize(double value, int fallback) {
    if (!std::isfinite(value))
        return fallback;
    return static_cast<int>(std::lround(
        std::clamp(value, double(DockTiles::kMinimumSize), double(DockTiles::kMaximumSize))));
}

ShownTile fileTile(plist_t tile) {
    ShownTile result;
    const auto label =
        PlistNode::string(PlistNode::member(PlistNode::member(tile, "tile-data"), "file-label"));
    const auto path = DockPrefs::path(tile);
    // Without an absolute path there is nothing to look up on disk, so the tile is kept as Other
    // rather than dropped, and its label may be empty.
    if (!path || !QDir::isAbsolutePath(*path)) {
        result.kind = TileKind::Other;
        result.label = label.value_or(QString());
        // As stored, so the odd entry can be found in the file.
        result.path = PlistNode::string(
                          PlistNode::member(
                              PlistNode::member(PlistNode::member(tile, "tile-data"), "file-data"),
                              "_CFURLString"))
                          .value_or(QString());
        return result;
    }
    result.path = *path;
    const QFileInfo info(*path);
    // This test comes first because the directory tests are false for a path that does not exist,
    // which would make it Other.
    if (!info.exists())
        result.kind = TileKind::Missing;
    else if (info.isDir() && info.suffix().compare(QStringLiteral("app"), Qt::CaseInsensitive) == 0)
        result.kind = TileKind::App;
    else if (info.isDir())
        result.kind = TileKind::Folder;
    else
        result.kind = TileKind::Other;
    // An empty stored label counts as none. "Notes.app" then gives "Notes", while a name such as
    // ".config" has an empty base name and falls through to the full file name.
    result.label = label && !label->isEmpty() ? *label : info.completeBaseName();
    if (result.label.isEmpty())
        result.label = info.fileName();
    return result;
}

} // namespace

namespace DockTiles {

QList<ShownTile> read() {
    const Plist list = DockPrefs::tiles();
    QList<ShownTile> tiles;
    for (uint32_t i = 0; i < plist_array_get_size(list.get()); ++i) {
        // The item still belongs to the list, so the list must outlive the loop. Skipped elements
        // make positions in the result differ from those in the array.
        const plist_t tile = plist_array_get_item(list.get(), i);
        if (!PlistNode::isDictionary(tile))
            continue;
        const QString type =
            PlistNode::string(PlistNode::member(tile, "tile-type")).value_or(QString());
        if (type == QStringLiteral("spacer-tile") || type == QStringLiteral("small-spacer-tile") ||
            type == QStringLiteral("flex-spacer-tile")) {
            ShownTile spacer;
            spacer.kind = TileKind::Spacer;
            spacer.half = type == QStringLiteral("small-spacer-tile");
            tiles.append(spacer);
            continue;
        }
        tiles.append(fileTile(tile));
    }
    return tiles;
}

DockSettings settings() {
    DockSettings result;
    result.tileSize = pointSize(DockPrefs::tileSize(), 48);
    // This may come out smaller than the tile size; the layout raises it to the tile size.
    result.largeSize = pointSize(DockPrefs::largeSize(), kMaximumSize);
    const QString orientation = DockPrefs::orientation();
    if (orientation == QStringLiteral("left"))
        result.edge = DockEdge::Left;
    else if (orientation == QStringLiteral("right"))
        result.edge = DockEdge::Right;
    result.autohide = DockPrefs::autohide();
    result.magnification = DockPrefs::magnification();
    return result;
}

QString kindName(TileKind kind) {
    switch (kind) {
    case TileKind::App:
        return QStringLiteral("app");
    case TileKind::Folder:
        return QStringLiteral("folder");
    case TileKind::Missing:
        return QStringLiteral("missing");
    case TileKind::Spacer:
        return QStringLiteral("spacer");
    case TileKind::Other:
        break;
    }
    return QStringLiteral("other");
}

QString edgeName(DockEdge edge) {
    switch (edge) {
    case DockEdge::Left:
        return QStringLiteral("left");
    case DockEdge::Right:
        return QStringLiteral("right");
    case DockEdge::Bottom:
        break;
    }
    return QStringLiteral("bottom");
}

// The backslash is escaped too, so a tab (\t) stays distinct from a real backslash followed by t
// (\\t). Other control characters become two hex digits, as 0x1b becomes \x1b.
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString listLine(const ShownTile& tile) {
    return kindName(tile.kind) + QLatin1Char('\t') + escaped(tile.label) + QLatin1Char('\t') +
           escaped(tile.path);
}

} // namespace DockTiles

#pragma once

#include <QList>
#include <QString>

// What a tile in "persistent-apps" stands for, as the Dock shows it.
enum class TileKind { App, Folder, Missing, Spacer, Other };

enum class DockEdge { Bottom, Left, Right };

struct ShownTile {
    TileKind kind = TileKind::Other;
    QString label;
    // Absolute and cleaned for apps, folders and missing paths; for others the URL string as stored
    // (or empty).
    QString path;
    // Small spacers take half a tile.
    bool half = false;
};

// The Dock's settings, made safe to lay out with: sizes are whole points in the Dock's own range.
struct DockSettings {
    int tileSize = 48;
    int largeSize = 128;
    DockEdge edge = DockEdge::Bottom;
    bool autohide = false;
    bool magnification = false;
};

// The Dock's preferences read once, through the program's own reader, which never writes while
// the Dock runs.
namespace DockTiles {

inline constexpr int kMinimumSize = 16;
inline constexpr int kMaximumSize = 128;

// Elements of "persistent-apps" that are not dictionaries are no tiles and are left out.
QList<ShownTile> read();
DockSettings settings();

QString kindName(TileKind kind);
QString edgeName(DockEdge edge);
// Backslashes, tabs, line breaks and other control characters as escapes, so one text is one
// field of one line.
QString escaped(const QString& text);
// "kind<TAB>label<TAB>path".
QString listLine(const ShownTile& tile);

} // namespace DockTiles

#pragma once

#include "platform/Appearance.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class PanelRoot;

// Pictures of the floating panel's content for documentation, drawn from two sample groups
// ("Everyday" with some of the system's own apps, and the empty "Video Tools") without the
// user's groups and without touching anything on disk but the picture.
namespace Snapshot {

// The panel's root view in a borderless window far off every screen, shown without activation,
// and the size it asked for, in points.
struct Staged {
    std::unique_ptr<QWidget> window;
    PanelRoot* root;
    QSize fitting;
};

// Puts the sample groups (and, for "dock", the sample Dock) in place of the user's and shows the
// root view for `mode`: "new", "empty", "dock", or the "Everyday" group for anything else.
// Saving, launcher writes and Dock changes stay off for the rest of the process.
Staged stage(const QString& mode);

// Renders `mode` at the screen's pixel ratio into the PNG file `out`, in `appearance` or else the
// desktop's, and prints "Wrote <out> <W>x<H>" with the size in points; on a failed write prints
// the system's reason.
bool run(const QString& out, const QString& mode,
         std::optional<Appearance::Scheme> appearance = std::nullopt);

} // namespace Snapshot

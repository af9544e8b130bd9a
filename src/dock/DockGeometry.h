#pragma once

#include "platform/Geometry.h"

#include <QString>

#include <optional>

// Where a dock sits and how much room it takes, as the panel's placement needs it.
struct DockGeometry {
    // The tiles' size, and the size a magnifying dock grows them to.
    double tileSize = 48;
    bool magnification = false;
    double largeSize = 128;
    // A dock that hides leaves the visible frame whole; the panel still keeps clear of it.
    bool autohide = false;
    // The screen edge the dock lies along: "bottom", "left", "right" or "top"; empty when the
    // dock does not say (no window of its own, or a display server that hides it), and the
    // placement then goes by the pointer and the visible frame.
    QString orientation = QStringLiteral("bottom");
    // The dock's window on screen, in global points, when the dock has one: the panel goes on
    // the screen side of it.
    std::optional<Rect> window;

    friend bool operator==(const DockGeometry&, const DockGeometry&) = default;
};

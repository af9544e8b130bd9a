#pragma once

#include <QString>

// One app as a group keeps it: an app bundle or a freedesktop desktop entry, by its absolute,
// standardised path.
struct App {
    enum class Kind { Bundle, DesktopEntry };

    Kind kind = Kind::Bundle;
    QString path;

    // The app a stored path stands for, told from the path alone (the file need not exist): a
    // desktop entry when the name ends in ".desktop" in any letter case, otherwise a bundle, as
    // every stored path was before desktop entries (".app" in any letter case among them).
    static App fromStoredPath(const QString& path) {
        const bool entry = path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
        return {entry ? Kind::DesktopEntry : Kind::Bundle, path};
    }

    friend bool operator==(const App&, const App&) = default;
};

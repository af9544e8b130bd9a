#pragma once

#include <QHash>
#include <QString>

// One app the user keeps in the Dock.
struct DockApp {
    QString path;
    QString label;

    friend bool operator==(const DockApp&, const DockApp&) = default;
};

inline size_t qHash(const DockApp& app, size_t seed = 0) {
    return qHashMulti(seed, app.path, app.label);
}

#pragma once

#include <QString>
#include <QStringList>

// One group of apps: a fixed id, a cleaned display name and standardised app bundle paths.
struct AppGroup {
    QString id;
    QString name;
    QStringList apps;

    friend bool operator==(const AppGroup&, const AppGroup&) = default;
};

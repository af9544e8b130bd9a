#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The main program's command-line face: picks one mode from the arguments and runs it.
namespace CommandLine {

enum class Mode {
    MakeAppIcon,
    SelfTest,
    Create,
    Rename,
    Delete,
    Snapshot,
    Dock,
    Export,
    Import,
    MenuBar
};

// The argument after the first one equal to `flag`, or nothing.
std::optional<QString> arg(const QStringList& args, const QString& flag);

Mode chooseMode(const QStringList& args);

// Runs a command-line mode (not the menu-bar program) and returns the exit status.
int run(Mode mode, const QStringList& args);

// A path from the command line or a launcher URL turned into an app path for a group: a relative
// one taken from the current folder (as the command line's app arguments are; a launcher URL's
// paths are absolute, LauncherUrl::paths), aliases resolved, anything that is no app (Apps::
// recognise: a bundle or an application's desktop entry) dropped, the result standardised.
std::optional<QString> appPath(const QString& path);

} // namespace CommandLine

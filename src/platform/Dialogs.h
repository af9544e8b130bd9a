#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The modal dialogs the program shows: the open and save panels and alerts.
namespace Dialogs {

// A modal open panel choosing apps (application bundles, folders whose name ends in ".app",
// entered as files, never browsed into, and applications' desktop entries), several at once; starts
// in `startFolder`, or in the home folder when that does not exist. The chosen absolute paths in
// the order given, or nothing when cancelled.
std::optional<QStringList> chooseApps(const QString& title, const QString& prompt,
                                      const QString& startFolder);

// A modal open panel choosing one existing file whose name matches `filter` (as QFileDialog
// takes it: "Groups backups (*.json)"); starts in `startFolder`. Its absolute path, or nothing
// when cancelled.
std::optional<QString> chooseFile(const QString& title, const QString& startFolder,
                                  const QString& filter);

// A modal save panel for one file, proposing `suggested` (a path: its folder and name), whose
// suffix is added to a name typed without one; asks before replacing a file. The absolute path,
// or nothing when cancelled.
std::optional<QString> chooseSaveFile(const QString& title, const QString& suggested,
                                      const QString& filter);

// A modal alert telling what was done (an information icon, one OK button).
void showNotice(const QString& text);

// A modal alert with the buttons in order; the first may be marked destructive (shown in the
// destructive style). Answers 1000 for the first button, 1001 for the second, …; Escape or
// closing answers the last button.
int runAlert(const QString& message, const QString& informative, const QStringList& buttons,
             bool firstIsDestructive);

// The system's alert for an error: a modal alert with the text and one OK button.
void showError(const QString& text);

// The system beep (QApplication::beep()).
void beep();

} // namespace Dialogs

#pragma once

#include <QString>

// Where the running main program's bundle is: two folders up from Contents/MacOS.
namespace AppBundle {

// The path of the main program's executable. Programs that embed the libraries without
// being the bundle's own executable (tests, benchmarks) name the bundle's executable here.
QString mainExecutable();
void setMainExecutable(const QString& path);

// The bundle folder ("…/Corvella.app"), derived from the executable.
QString mainBundle();

// The codesign tool: the configured absolute path, or the stand-in in Contents/Helpers.
QString codesignTool();

} // namespace AppBundle

#pragma once

#include <QString>

// Ad-hoc signing and strict verification of app bundles through the codesign tool
// (AppBundle::codesignTool()).
namespace CodeSigning {

// Ad-hoc signs the bundle with the given identifier; the tool's output is discarded. True when
// the tool exited with status 0; false also when it could not be started.
bool sign(const QString& bundlePath, const QString& identifier);

// Runs "--verify --strict" on the bundle; the tool's standard error is discarded, its standard
// output goes to ours. True exactly when the tool exited with status 0.
bool verify(const QString& bundlePath);

} // namespace CodeSigning

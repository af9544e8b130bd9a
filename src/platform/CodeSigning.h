#pragma once

#include <QString>

// Ad-hoc signing and strict verification of app bundles through the codesign tool
// (AppBundle::codesignTool()).
namespace CodeSigning {

// How long a run of the tool may take, its start included, on a loaded machine; a run that takes
// longer is killed and counts as a failure.
inline constexpr int defaultLimitMs = 10000;

// Ad-hoc signs the bundle with the given identifier; the tool's output is discarded. True when
// the tool exited with status 0 in time; false also when it could not be started.
bool sign(const QString& bundlePath, const QString& identifier, int limitMs = defaultLimitMs);

// Runs "--verify --strict" on the bundle; the tool's standard error is discarded, its standard
// output goes to ours. True exactly when the tool exited with status 0 in time.
bool verify(const QString& bundlePath, int limitMs = defaultLimitMs);

} // namespace CodeSigning

#pragma once

#include "model/AppGroup.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// The program's own end-to-end check of the store, launcher writer, icon renderer and Dock
// reader, run in a sandbox that leaves the user's launchers, groups file, Dock and mark alone.
namespace SelfTest {

// Prints each check as it is made ("PASS name" / "FAIL name") and remembers the outcome.
class Report {
  public:
    explicit Report(std::FILE* stream = stdout) : out(stream) {}
    void check(const QString& name, bool passed);
    void unexpected(const QString& description);
    void print(const QString& line);

    bool passed() const { return allPassed; }
    const QStringList& lines() const { return printed; }

  private:
    std::FILE* out;
    bool allPassed = true;
    QStringList printed;
};

bool run();
bool verify(const QString& bundle);

// The checks of a freshly written group launcher: executable, Info.plist keys, icon, signature.
void checkLauncherBundle(Report& report, const QString& bundle, const AppGroup& group);

} // namespace SelfTest

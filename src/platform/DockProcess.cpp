#include "platform/DockProcess.h"

#include <QProcess>
#include <QStringList>

namespace DockProcess {

void restart() {
    QProcess killall;
    killall.setProgram(QStringLiteral("/usr/bin/killall"));
    killall.setArguments({QStringLiteral("Dock")});
    killall.setStandardOutputFile(QProcess::nullDevice());
    killall.setStandardErrorFile(QProcess::nullDevice());
    killall.startDetached();
}

} // namespace DockProcess

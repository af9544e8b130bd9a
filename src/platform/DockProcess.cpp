#include "platform/DockProcess.h"

#include <QProcess>
#include <QStringList>

namespace DockProcess {

void restart() {
    QProcess::startDetached(QStringLiteral("/usr/bin/killall"), {QStringLiteral("Dock")});
}

} // namespace DockProcess

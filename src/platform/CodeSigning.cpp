/*
 * Runs the codesign tool and waits for it: signing and verifying each choose where the tool's
 * output goes, then share one runner that turns the way it ended into a bool.
 */
#include "platform/CodeSigning.h"

#include "platform/AppBundle.h"

#include <QProcess>

namespace {

// Both waits have no time limit, so the calling thread is blocked for as long as the tool runs.
bool runTool(QProcess& process, const QStringList& arguments) {
    process.setProgram(AppBundle::codesignTool());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash counts as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

namespace CodeSigning {

bool sign(const QString& bundlePath, const QString& identifier) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return runTool(process,
                   {QStringLiteral("--force"), QStringLiteral("--sign"), QStringLiteral("-"),
                    QStringLiteral("--identifier"), identifier, bundlePath});
}

bool verify(const QString& bundlePath) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());
    return runTool(process, {QStringLiteral("--verify"), QStringLiteral("--strict"), bundlePath});
}

} // namespace CodeSigning

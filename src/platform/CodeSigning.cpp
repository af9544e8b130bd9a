/*
 * Runs the codesign tool as a child process and reduces each run to a bool. The two public
 * functions differ only in their arguments and in where the tool's output goes; both hand their
 * prepared QProcess to runTool, which starts it, bounds the waiting and judges the exit.
 */
#include "platform/CodeSigning.h"

#include "platform/AppBundle.h"

#include <QProcess>

namespace {

bool runTool(QProcess& process, const QStringList& arguments, int limitMs) {
    process.setProgram(AppBundle::codesignTool());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(limitMs))
        return false;
    if (!process.waitForFinished(limitMs)) {
        // A tool that hangs must not hang the program with it: killed, it counts as a failure.
        process.kill();
        // Waits for the killed process to be gone, since a QProcess must not be destroyed while
        // its child still runs.
        process.waitForFinished(-1);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

namespace CodeSigning {

bool sign(const QString& bundlePath, const QString& identifier, int limitMs) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // "-" is the ad-hoc identity, and "--force" replaces a signature the bundle already has, which
    // codesign would otherwise refuse to do.
    return runTool(process,
                   {QStringLiteral("--force"), QStringLiteral("--sign"), QStringLiteral("-"),
                    QStringLiteral("--identifier"), identifier, bundlePath},
                   limitMs);
}

bool verify(const QString& bundlePath, int limitMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());
    return runTool(process, {QStringLiteral("--verify"), QStringLiteral("--strict"), bundlePath},
                   limitMs);
}

} // namespace CodeSigning

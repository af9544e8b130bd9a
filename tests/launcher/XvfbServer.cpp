/*
 * Starts Xvfb as a child process and reads from its standard output which display it took. The
 * display name is set only once that number has been parsed, so running() stays false after any
 * failed step. The destructor ends the child.
 */
#include "XvfbServer.h"

#include <QStandardPaths>

XvfbServer::XvfbServer(int width, int height, const QStringList& serverArguments) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // -displayfd: the server picks a free display itself and prints its number when ready.
    process.setProgram(xvfb);
    process.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                     QStringLiteral("%1x%2x24").arg(width).arg(height)} +
                         serverArguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000))
        return;
    QByteArray output;
    // The number can arrive in pieces, so reading goes on until its newline; a silence of 10
    // seconds or the server's exit ends the loop too, and the empty text then fails to parse.
    while (!output.contains('\n') && process.waitForReadyRead(10000))
        output += process.readAllStandardOutput();
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (ok)
        displayName = QLatin1Char(':') + QString::number(number);
}

XvfbServer::~XvfbServer() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

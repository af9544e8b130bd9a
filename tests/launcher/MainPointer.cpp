// Prints the pointer as the main program reads it (Screens::pointer(), in the program's points)
// on the display named by DISPLAY, so tests can hold the launcher's conversion against it.
#include "platform/Screens.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // The tests' own platform is offscreen; the main program's screens come from X.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const Point pointer = Screens::pointer();
    std::printf("%s %s\n", QByteArray::number(pointer.x).constData(),
                QByteArray::number(pointer.y).constData());
    return 0;
}

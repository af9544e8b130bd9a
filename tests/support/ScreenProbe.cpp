// A test program that prints the primary screen's geometry and available geometry as Qt sees
// them, "x y w h x y w h", and exits.
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QRect frame = screen->geometry();
    const QRect available = screen->availableGeometry();
    std::printf("%d %d %d %d %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height(),
                available.x(), available.y(), available.width(), available.height());
    return 0;
}

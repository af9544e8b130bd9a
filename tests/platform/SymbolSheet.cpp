// Writes sheets of every system symbol, at several sizes, weights and colours, at 1× and 2×, to
// look at: symbol-sheet-1x.png and symbol-sheet-2x.png (and 4× magnified copies) in the folder
// given, else in the build folder.
#include "platform/SystemSymbols.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// One line of the sheet, in which each symbol is drawn alike. With two colours the first is for
// the mark and the second for the circle behind it.
struct Row {
    double points;
    QFont::Weight weight;
    QColor background;
    QList<QColor> colors;
};

QImage sheet(qreal ratio) {
    const QColor white(Qt::white);
    const QColor grey(0x8e, 0x8e, 0x93);
    const QColor light(0xd8, 0xd8, 0xdc);
    const QList<Row> rows = {
        {12, QFont::Normal, white, {Qt::black}},
        {15, QFont::Normal, white, {Qt::black}},
        {18, QFont::Normal, white, {Qt::black}},
        {15, QFont::Bold, white, {Qt::black}},
        {12, QFont::Normal, grey, {white}},
        {15, QFont::Normal, grey, {white}},
        {18, QFont::Normal, grey, {white}},
        {15, QFont::Normal, light, {white, grey}},
        {18, QFont::Normal, light, {white, grey}},
        {18, QFont::Normal, white, {QColor(0, 0, 0, 110)}},
    };
    const QStringList names = SystemSymbols::names();
    const int cell = 26;
    // Cells are in logical units: nine symbols and ten rows give 234 by 260, which is 468 by 520
    // pixels at a ratio of 2.
    QImage image(QSize(int(names.size()) * cell, int(rows.size()) * cell) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that it takes logical coordinates; otherwise a 2× sheet
    // would be drawn on only in its top left quarter.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int r = 0; r < rows.size(); ++r) {
        const Row& row = rows.at(r);
        painter.fillRect(QRect(0, r * cell, int(names.size()) * cell, cell), row.background);
        for (int c = 0; c < names.size(); ++c) {
            const QPixmap symbol =
                SystemSymbols::pixmap(names.at(c), row.points, row.weight, row.colors, ratio);
            const QSizeF size = symbol.deviceIndependentSize();
            // Whole offsets keep the symbol's pixels on the image's own, without blurring: a 15
            // wide symbol is moved by 5, not 5.5.
            painter.drawPixmap(QPointF(c * cell + int((cell - size.width()) / 2),
                                       r * cell + int((cell - size.height()) / 2)),
                               symbol);
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QGuiApplication, which picks its platform when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1])
                               : QStringLiteral(CORVELLA_SYMBOL_SHEET_DIR));
    for (const int ratio : {1, 2}) {
        const QImage image = sheet(ratio);
        const QString name = QStringLiteral("symbol-sheet-%1x").arg(ratio);
        // Four times for 1× and twice for 2× make both copies equally large, and the fast
        // transformation keeps hard pixel edges.
        QImage big = image.scaled(image.size() * (ratio == 1 ? 4 : 2), Qt::IgnoreAspectRatio,
                                  Qt::FastTransformation);
        if (!image.save(folder.filePath(name + QStringLiteral(".png"))) ||
            !big.save(folder.filePath(name + QStringLiteral("-magnified.png")))) {
            // Either image may have failed, so the name goes without its ending.
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder.filePath(name)));
            return 1;
        }
        std::printf("%s\n", qPrintable(folder.filePath(name + QStringLiteral(".png"))));
    }
    return 0;
}

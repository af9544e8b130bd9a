/*
 * Renders symbols through SystemSymbols and judges the pixels themselves, so no reference pictures
 * are kept. Three parameterised suites take their rows from tables: one checks size, tint and
 * centring, one the thickness of a bar, and one how one or two colours paint a mark on a circle.
 * Two plain tests pin the list of names and the result for an unknown name. No state passes
 * between the tests; inkBox reduces a picture to the box of its painted pixels, which serves both
 * the centring and the nothing-drawn checks.
 */
#include "platform/SystemSymbols.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The pixels that have any ink, as a box.
QRect inkBox(const QImage& image) {
    // Uniting with a null box gives the other box, so the first inked pixel sets it and an image
    // without ink returns null.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct SymbolCase {
    const char* name;
    // Pixels at 15 points, at 1× and at 2×.
    QSize at1x;
    // Not always twice at1x: the plus is 14 wide at 1× and 27 at 2×, so both are listed.
    QSize at2x;
};

void PrintTo(const SymbolCase& c, std::ostream* os) {
    *os << c.name;
}

class SymbolPixmap : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolPixmap, IsCentredInItsBoxInTheTintAlone) {
    const SymbolCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // Translucent, so that a part painted twice would show.
        const QColor tint(255, 0, 0, 200);
        const QPixmap pixmap = SystemSymbols::pixmap(name, 15, QFont::Normal, {tint}, ratio);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), ratio == 1 ? c.at1x : c.at2x);
        EXPECT_EQ(pixmap.devicePixelRatio(), ratio);

        const QImage image = pixmap.toImage();
        int full = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                if (color.alpha() == 0)
                    continue;
                // Channels of 255 and 0 come back exact from premultiplied storage at any alpha
                // above 0, so equality holds on faint edge pixels too.
                ASSERT_EQ(color.red(), 255) << x << "," << y;
                ASSERT_EQ(color.green(), 0) << x << "," << y;
                ASSERT_EQ(color.blue(), 0) << x << "," << y;
                // Two overlapping coats at alpha 200 would give about 200 + 200 × 55 / 255 = 243,
                // above the limit.
                ASSERT_LE(color.alpha(), tint.alpha()) << x << "," << y;
                full += color.alpha() == tint.alpha();
            }
        }
        EXPECT_GT(full, 0);

        // Centred within a device pixel, and filling at least half the box each way.
        const QRect ink = inkBox(image);
        // QRect::right() is the last column inside the box, hence the 1 taken off: ink from 1 to
        // 25 in a width of 27 leaves 1 on the left and 27 - 1 - 25 = 1 on the right.
        EXPECT_LE(std::abs(ink.left() - (image.width() - 1 - ink.right())), 1)
            << ink.left() << " " << ink.right();
        EXPECT_LE(std::abs(ink.top() - (image.height() - 1 - ink.bottom())), 1)
            << ink.top() << " " << ink.bottom();
        // Doubling the ink avoids integer halving: 4 of 9 pixels fails as 8 < 9, while 9 / 2 = 4
        // would let it pass.
        EXPECT_GE(ink.width() * 2, image.width());
        EXPECT_GE(ink.height() * 2, image.height());
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, SymbolPixmap,
                         ::testing::Values(SymbolCase{"plus", {14, 14}, {27, 27}},
                                           SymbolCase{"dock.rectangle", {18, 15}, {36, 29}},
                                           SymbolCase{"pencil", {15, 15}, {29, 29}},
                                           SymbolCase{"trash", {13, 15}, {26, 30}},
                                           SymbolCase{"xmark.circle.fill", {15, 15}, {30, 30}},
                                           SymbolCase{"chevron.left", {9, 15}, {18, 30}},
                                           SymbolCase{"checkmark.circle.fill", {15, 15}, {30, 30}},
                                           SymbolCase{"square.grid.2x2", {15, 15}, {30, 30}},
                                           SymbolCase{"square.grid.2x2.fill", {15, 15}, {30, 30}},
                                           SymbolCase{"arrow.up.forward.app", {15, 15}, {29, 29}}),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so square.grid.2x2 becomes square_grid_2x2.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(SystemSymbolsTest, NamesAreTheDrawableSymbolsInOrder) {
    EXPECT_EQ(SystemSymbols::names(),
              QStringLiteral("plus dock.rectangle pencil trash xmark.circle.fill chevron.left "
                             "checkmark.circle.fill square.grid.2x2 square.grid.2x2.fill "
                             "arrow.up.forward.app")
                  .split(u' '));
}

struct StrokeCase {
    const char* name;
    double points;
    qreal ratio;
    QFont::Weight weight;
    // Device pixels across the plus's bar.
    int thickness;
};

void PrintTo(const StrokeCase& c, std::ostream* os) {
    *os << c.name;
}

class PlusStroke : public ::testing::TestWithParam<StrokeCase> {};

// The bar lies on whole pixels: every pixel across it is fully inked or empty.
TEST_P(PlusStroke, IsWholePixelsThickForItsWeight) {
    const StrokeCase& c = GetParam();
    const QImage image =
        SystemSymbols::pixmap(QStringLiteral("plus"), c.points, c.weight, {Qt::black}, c.ratio)
            .toImage();
    ASSERT_FALSE(image.isNull());
    // A quarter of the way across, the column misses the plus's upright and crosses only the level
    // bar: in a picture 27 wide it is column 6, while the middle is 13.
    const int x = image.width() / 4;
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        const int alpha = image.pixelColor(x, y).alpha();
        EXPECT_TRUE(alpha == 0 || alpha == 255) << "row " << y << " alpha " << alpha;
        inked += alpha == 255;
    }
    EXPECT_EQ(inked, c.thickness);
}

// The last two rows differ in weight alone, so a weight left unused would fail one of them.
INSTANTIATE_TEST_SUITE_P(Sizes, PlusStroke,
                         ::testing::Values(StrokeCase{"Regular12At1x", 12, 1, QFont::Normal, 1},
                                           StrokeCase{"Regular18At1x", 18, 1, QFont::Normal, 2},
                                           StrokeCase{"Regular15At2x", 15, 2, QFont::Normal, 3},
                                           StrokeCase{"Bold15At2x", 15, 2, QFont::Bold, 4}),
                         [](const auto& test) { return std::string(test.param.name); });

struct LayerCase {
    const char* name;
    // A point on the mark and one on the circle clear of it, as fractions of the box.
    QPointF onMark;
    QPointF onCircle;
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class LayeredSymbol : public ::testing::TestWithParam<LayerCase> {};

TEST_P(LayeredSymbol, TwoColoursLayTheMarkOnTheCircleAndOneCutsItOut) {
    const LayerCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    const QColor mark(Qt::white);
    const QColor circle(0x8e, 0x8e, 0x93);
    // Fractions must stay below 1 to land in the image, and the product is cut down: 0.15 of 72 is
    // 10.8, so row 10.
    const auto at = [](const QImage& image, QPointF fraction) {
        return image.pixelColor(int(fraction.x() * image.width()),
                                int(fraction.y() * image.height()));
    };

    const QImage layered =
        SystemSymbols::pixmap(name, 36, QFont::Normal, {mark, circle}, 2).toImage();
    ASSERT_EQ(layered.size(), QSize(72, 72));
    EXPECT_EQ(at(layered, c.onMark), mark);
    EXPECT_EQ(at(layered, c.onCircle), circle);

    // With a single colour the circle takes it and the mark is a hole, so the point on the mark
    // has alpha 0.
    const QImage single = SystemSymbols::pixmap(name, 36, QFont::Normal, {circle}, 2).toImage();
    EXPECT_EQ(at(single, c.onMark).alpha(), 0);
    EXPECT_EQ(at(single, c.onCircle), circle);
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, LayeredSymbol,
    ::testing::Values(LayerCase{"xmark.circle.fill", {0.5, 0.5}, {0.5, 0.15}},
                      LayerCase{"checkmark.circle.fill", {0.44, 0.67}, {0.5, 0.15}}),
    [](const auto& test) { return std::string(test.param.name).substr(0, 5); });

TEST(SystemSymbolsTest, UnknownNameHasNoSizeAndDrawsNothing) {
    const QString name = QStringLiteral("folder.badge.plus");
    EXPECT_TRUE(SystemSymbols::size(name, 15).isEmpty());
    EXPECT_TRUE(SystemSymbols::pixmap(name, 15, QFont::Normal, {Qt::black}, 2).isNull());

    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this, inkBox could find ink that draw never
    // made.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SystemSymbols::draw(painter, QRectF(0, 0, 20, 20), name, QFont::Normal, {Qt::black});
    painter.end();
    EXPECT_TRUE(inkBox(image).isNull());
}

} // namespace

/*
 * Draws icons through IconRenderer and compares single pixels with colours and alpha ranges worked
 * out from the icons' geometry. A Probe names an icon, a size and a pixel; the IconPixels test
 * fetches the drawing from a cache shared by the probes and reads that pixel with alpha divided
 * out. Separate tests check the pixel format of finished icons at each supported size. The group
 * tests first create app bundles of known solid colours in a temporary HOME, then look for those
 * colours in the slots of the drawn group, so the order of the palette and of the apps must stay
 * the same.
 */
#include "launchers/IconRenderer.h"

#include "launchers/IconFixtures.h"
#include "platform/FileIcons.h"
#include "support/TempHome.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Selects the drawing made in rendered(). A new enumerator needs its own case there; without one
// the image stays null and the size check in the pixel test fails.
enum class Icon { FrostTile, Plus, App, DarkPlus, DarkEmptyGroup };

// Draws the frost tile with nothing on top of it, so probes can look at rim, corner and shadow
// without bars or slots in the way. The painter is ended explicitly, so that drawing is finished
// before the surface is handed out.
QImage frostTile(int px) {
    QImage surface = IconRenderer::makeSurface(px);
    QPainter painter;
    IconRenderer::beginDrawing(painter, surface);
    IconRenderer::drawTile(painter, px, IconRenderer::frostTop, IconRenderer::frostBottom);
    painter.end();
    return surface;
}

// Each icon is drawn once per size for all the probes that look at it.
const QImage& rendered(Icon icon, int px) {
    // Lives as long as the test program. References into a std::map stay valid when other entries
    // are added, so a caller can keep the returned image while more icons are drawn.
    static std::map<std::pair<Icon, int>, QImage> cache;
    // The subscript inserts a null image for a new pair of icon and size, and being null is the
    // sign that it still has to be drawn.
    QImage& image = cache[{icon, px}];
    if (image.isNull()) {
        switch (icon) {
        case Icon::FrostTile:
            image = frostTile(px);
            break;
        case Icon::Plus:
            image = IconRenderer::plusIcon(px);
            break;
        case Icon::App:
            image = IconRenderer::appIcon(px);
            break;
        case Icon::DarkPlus:
            image = IconRenderer::plusIconFor(Appearance::Scheme::Dark, px);
            break;
        case Icon::DarkEmptyGroup:
            // An empty list of apps gives the group with placeholders in its slots.
            image = IconRenderer::groupIcon({}, px, Appearance::Scheme::Dark);
            break;
        }
    }
    return image;
}

// Sets the alpha to 255, which has no effect on a probe: the alpha of an expected colour is not
// compared, just its red, green and blue.
QColor grey(int level) {
    return QColor(level, level, level);
}

} // namespace

// One pixel of a drawn icon, in image coordinates (row 0 at the top). Colours are without
// premultiplication; 204 is the frost's alpha of 0.8.
struct Probe {
    // Becomes part of the test's name through CaseName, so it must be unique within its suite and
    // hold just ASCII letters, digits and underscores.
    const char* name;
    Icon icon;
    int px;
    int x;
    int y;
    // Both limits are inclusive, and equal limits demand one exact value. For example,
    // ShadowBelow1024 reads row 940, whose centre is 940.5: (936.288 − 940.5) / 15.36 is −0.274, Φ
    // of that is 0.392, and 0.3 × 0.392 × 255 gives about 30, inside 26 to 34.
    int alphaMin;
    int alphaMax;
    // Left out where the alpha alone settles the question, as at pixels the tile covers partly.
    std::optional<QColor> colour = std::nullopt; // each component within 3
};

class IconPixels : public testing::TestWithParam<Probe> {};

TEST_P(IconPixels, MatchTheGeometryAndColours) {
    const Probe& probe = GetParam();
    const QImage& image = rendered(probe.icon, probe.px);
    // Stops the test here on a wrong size, because the probe's coordinates would then point at
    // another part of the icon or outside it.
    ASSERT_EQ(image.size(), QSize(probe.px, probe.px));
    const QColor actual = pixelAt(image, probe.x, probe.y);
    EXPECT_GE(actual.alpha(), probe.alphaMin);
    EXPECT_LE(actual.alpha(), probe.alphaMax);
    if (probe.colour) {
        EXPECT_NEAR(actual.red(), probe.colour->red(), 3);
        EXPECT_NEAR(actual.green(), probe.colour->green(), 3);
        EXPECT_NEAR(actual.blue(), probe.colour->blue(), 3);
    }
}

// Tile at s = 1024: inset 100, side 824, corner radius 185.4, rim 4.096 wide; shadow 12.288
// lower, a Gaussian of deviation 15.36 at alpha 0.3. At 16: inset 1.5625, side 12.875; at 64:
// inset 6.25, rim 1 wide; at 256: inset 25, rim 1.024 wide.
INSTANTIATE_TEST_SUITE_P(
    Tile, IconPixels,
    testing::Values(
        Probe{"Corner1024TopLeft", Icon::FrostTile, 1024, 0, 0, 0, 0},
        Probe{"Corner1024BottomRight", Icon::FrostTile, 1024, 1023, 1023, 0, 0},
        Probe{"LeftOfEdge1024", Icon::FrostTile, 1024, 99, 512, 30, 45},
        Probe{"Rim1024", Icon::FrostTile, 1024, 101, 512, 232, 238, grey(248)},
        Probe{"InsideRim1024", Icon::FrostTile, 1024, 106, 512, 202, 206, grey(235)},
        Probe{"TopColour1024", Icon::FrostTile, 1024, 512, 106, 202, 206, grey(250)},
        Probe{"BottomColour1024", Icon::FrostTile, 1024, 512, 917, 202, 206, grey(220)},
        Probe{"CornerCutAway1024", Icon::FrostTile, 1024, 152, 152, 0, 40},
        Probe{"CornerInside1024", Icon::FrostTile, 1024, 158, 158, 202, 206},
        // Shadow profile 0.3 × Φ((936.288 − y) / 15.36) below the tile, and thinner above it.
        Probe{"ShadowUnderBottomEdge1024", Icon::FrostTile, 1024, 512, 924, 55, 64, grey(0)},
        Probe{"ShadowBelow1024", Icon::FrostTile, 1024, 512, 940, 26, 34, grey(0)},
        Probe{"ShadowFarBelow1024", Icon::FrostTile, 1024, 512, 955, 6, 10, grey(0)},
        Probe{"ShadowAbove1024", Icon::FrostTile, 1024, 512, 99, 12, 19, grey(0)},
        Probe{"Corner16TopLeft", Icon::FrostTile, 16, 0, 0, 0, 0},
        Probe{"Corner16BottomRight", Icon::FrostTile, 16, 15, 15, 0, 0},
        Probe{"OutsideLeft16", Icon::FrostTile, 16, 0, 8, 0, 3},
        Probe{"PartlyCoveredLeft16", Icon::FrostTile, 16, 1, 8, 80, 150},
        Probe{"InsideLeft16", Icon::FrostTile, 16, 2, 8, 202, 206},
        Probe{"OutsideRight16", Icon::FrostTile, 16, 15, 8, 0, 3},
        Probe{"PartlyCoveredRight16", Icon::FrostTile, 16, 14, 8, 80, 150},
        Probe{"InsideRight16", Icon::FrostTile, 16, 13, 8, 202, 206},
        Probe{"CornerCutAway16", Icon::FrostTile, 16, 1, 1, 0, 10},
        Probe{"CornerInside16", Icon::FrostTile, 16, 3, 3, 202, 206},
        Probe{"TopColour16", Icon::FrostTile, 16, 8, 2, 202, 206, grey(248)},
        Probe{"BottomColour16", Icon::FrostTile, 16, 8, 13, 202, 206, grey(222)},
        // The edge pixel with and without a rim: 64 has one (alpha about 210, 173 without),
        // 32 none (about 187, 223 with one).
        Probe{"NoRimAt32", Icon::FrostTile, 32, 3, 16, 175, 200},
        Probe{"RimAt64", Icon::FrostTile, 64, 6, 32, 195, 225},
        Probe{"OutsideLeft64", Icon::FrostTile, 64, 5, 32, 10, 24},
        Probe{"InsideLeft64", Icon::FrostTile, 64, 8, 32, 202, 206},
        Probe{"CornerCutAway64", Icon::FrostTile, 64, 8, 8, 0, 25},
        Probe{"CornerInside64", Icon::FrostTile, 64, 11, 11, 202, 206},
        Probe{"Corner64BottomLeft", Icon::FrostTile, 64, 0, 63, 0, 0},
        Probe{"RimAt256", Icon::FrostTile, 256, 25, 128, 230, 239},
        Probe{"InsideRim256", Icon::FrostTile, 256, 27, 128, 202, 206}),
    CaseName());

// The dark frost (grey 0.34 to 0.20 at alpha 0.8) with light bars (grey 0.88); an empty group's
// placeholders are white at 0.12 over it: the first slot's centre (349, 349) lies 0.302 down the
// gradient, frost grey 76, so 102 at alpha 0.824.
INSTANTIATE_TEST_SUITE_P(
    DarkAppearance, IconPixels,
    testing::Values(
        Probe{"PlusBarCentre", Icon::DarkPlus, 1024, 512, 512, 255, 255, grey(224)},
        Probe{"PlusTopColour", Icon::DarkPlus, 1024, 512, 106, 202, 206, grey(87)},
        Probe{"PlusBottomColour", Icon::DarkPlus, 1024, 512, 917, 202, 206, grey(52)},
        Probe{"PlusCorner", Icon::DarkPlus, 1024, 0, 0, 0, 0},
        Probe{"EmptyGroupPlaceholder", Icon::DarkEmptyGroup, 1024, 349, 349, 208, 213, grey(102)},
        Probe{"EmptyGroupBetweenSlots", Icon::DarkEmptyGroup, 1024, 512, 349, 202, 206, grey(76)}),
    CaseName());

// Inner square 240.08 to 783.92, cells 241.02 wide with a gap of 61.8; at 64 a sixteenth.
INSTANTIATE_TEST_SUITE_P(
    ProgramIcon, IconPixels,
    testing::Values(
        Probe{"TopLeftBlue", Icon::App, 1024, 360, 360, 255, 255, QColor(56, 138, 222)},
        Probe{"TopRightPurple", Icon::App, 1024, 663, 360, 255, 255, QColor(128, 120, 222)},
        Probe{"BottomLeftGreen", Icon::App, 1024, 360, 663, 255, 255, QColor(28, 158, 117)},
        Probe{"BottomRightCream", Icon::App, 1024, 663, 663, 255, 255, QColor(250, 247, 240)},
        Probe{"TileTop", Icon::App, 1024, 512, 106, 255, 255, QColor(252, 204, 107)},
        Probe{"TileBottom", Icon::App, 1024, 512, 917, 255, 255, QColor(237, 128, 56)},
        Probe{"TileBetweenCells", Icon::App, 1024, 512, 360, 255, 255, QColor(248, 180, 91)},
        Probe{"TopLeftBlueAt64", Icon::App, 64, 22, 22, 255, 255, QColor(56, 138, 222)},
        Probe{"BottomRightCreamAt64", Icon::App, 64, 41, 41, 255, 255, QColor(250, 247, 240)},
        Probe{"Corner", Icon::App, 1024, 0, 0, 0, 0}),
    CaseName());

// Bars 362.56 long and 70.04 thick around the centre (512, 512).
INSTANTIATE_TEST_SUITE_P(
    PlusIcon, IconPixels,
    testing::Values(Probe{"Centre", Icon::Plus, 1024, 512, 512, 255, 255, grey(92)},
                    Probe{"HorizontalBar", Icon::Plus, 1024, 340, 512, 255, 255, grey(92)},
                    Probe{"BeyondHorizontalBar", Icon::Plus, 1024, 320, 512, 202, 206},
                    Probe{"VerticalBar", Icon::Plus, 1024, 512, 680, 255, 255, grey(92)},
                    Probe{"BeyondVerticalBar", Icon::Plus, 1024, 512, 700, 202, 206},
                    Probe{"BesideTheBar", Icon::Plus, 1024, 400, 470, 202, 206},
                    Probe{"OnTheBarsEdge", Icon::Plus, 1024, 400, 480, 255, 255, grey(92)},
                    Probe{"BetweenTheArms", Icon::Plus, 1024, 462, 462, 202, 206}),
    CaseName());

class IconSurface : public testing::TestWithParam<int> {};

TEST_P(IconSurface, IsPremultipliedSrgbOfThePixelSize) {
    const int px = GetParam();
    // The path in the group names no app, so these checks need no bundle on disk. The three icons
    // are drawn afresh here rather than taken from the cache, which holds other variants too.
    for (const QImage& image : {IconRenderer::appIcon(px), IconRenderer::plusIcon(px),
                                IconRenderer::groupIcon({QStringLiteral("/nowhere.app")}, px)}) {
        EXPECT_EQ(image.size(), QSize(px, px));
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    }
}

// Takes the sizes from the renderer itself, so a size added there is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Sizes, IconSurface, testing::ValuesIn(IconRenderer::sizes));

// Ten apps, each with an icon of its own solid colour.
class GroupIcon : public testing::Test {
  protected:
    // The position in this list is the link between an app and its slot: app i gets colour i and
    // is expected in slot i. The colours must differ from each other, and the tenth must not occur
    // in a drawing of the other nine.
    static inline const QList<QColor> palette{
        QColor(255, 0, 0),   QColor(0, 200, 0),    QColor(0, 0, 255),   QColor(255, 255, 0),
        QColor(255, 0, 255), QColor(0, 255, 255),  QColor(255, 128, 0), QColor(128, 0, 255),
        QColor(0, 100, 0),   QColor(255, 128, 192)};

    // Makes App0.app to App9.app in palette order. GoogleTest builds a new fixture for each test,
    // so the list starts out empty.
    void SetUp() override {
        for (qsizetype i = 0; i < palette.size(); ++i)
            apps.append(makeSolidIconBundle(home.path() + QStringLiteral("/Applications"),
                                            QStringLiteral("App%1").arg(i), palette[i]));
    }

    TempHome home;
    QStringList apps;
};

// The count is how many of the fixture's ten apps, taken from the front, go into the group.
struct GridCase {
    const char* name;
    int apps;
};

class GroupGrid : public GroupIcon, public testing::WithParamInterface<GridCase> {};

// At 256 px the 2 × 2 slots are centred on 87 and 168, the 3 × 3 ones on 71, 128 and 184.
TEST_P(GroupGrid, FillsSlotsFromTheTopLeftByAppCount) {
    const int n = GetParam().apps;
    const QImage icon = IconRenderer::groupIcon(apps.mid(0, n), 256);
    // Up to four apps share a 2 × 2 grid; from five on the grid is 3 × 3. Four apps therefore fill
    // their grid, while five leave four slots empty.
    const bool small = n < 5;
    const QList<int> centres = small ? QList<int>{87, 168} : QList<int>{71, 128, 184};
    const int columns = static_cast<int>(centres.size());
    // Slots are numbered row by row. In the 3 × 3 grid slot 4 is column 4 % 3 = 1 and row 4 / 3 =
    // 1, so the pixel is (128, 128). With ten apps the loop still ends at slot 8.
    for (int slot = 0; slot < columns * columns; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const QColor actual = pixelAt(icon, centres[slot % columns], centres[slot / columns]);
        if (slot < n) {
            EXPECT_EQ(actual, palette[slot]);
        } else if (n == 0) {
            // A placeholder: black at 0.08 over the frost, so a little darker and denser than
            // the frost in the gap beside it.
            const QColor frost = pixelAt(icon, 128, centres[slot / columns]);
            // Black at 0.08 over frost at 0.8 has alpha 0.08 + 0.8 × 0.92 = 0.816, which is 208 of
            // 255.
            EXPECT_NEAR(actual.alpha(), 208, 2);
            EXPECT_NEAR(frost.alpha(), 204, 2);
            // The frost's share of the mixed colour is 0.8 × 0.92 / 0.816 = 0.902, and black adds
            // nothing to it.
            EXPECT_NEAR(actual.red(), frost.red() * 0.902, 3);
        } else {
            // Once a group has an app, its free slots show plain frost; placeholders belong to the
            // empty group.
            EXPECT_NEAR(actual.alpha(), 204, 2);
        }
    }
    if (n > 9) {
        // The tenth app's colour appears nowhere.
        const QColor tenth = palette[9];
        // An assertion ends the search at the first match, where an expectation could report up to
        // 65536 pixels.
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x)
                ASSERT_NE(pixelAt(icon, x, y), tenth) << x << "," << y;
        }
    }
}

// The counts sit on both sides of each change in layout: none and one, four and five for the grid,
// nine and ten for the limit.
INSTANTIATE_TEST_SUITE_P(Counts, GroupGrid,
                         testing::Values(GridCase{"Empty", 0}, GridCase{"One", 1},
                                         GridCase{"Four", 4}, GridCase{"Five", 5},
                                         GridCase{"Nine", 9}, GridCase{"Ten", 10}),
                         CaseName());

TEST_F(GroupIcon, DrawsAppIconsUpright) {
    const QString app = makeIconBundle(home.path(), QStringLiteral("TwoTone"),
                                       IcnsFile::encode({twoToneImage(256, Qt::red, Qt::blue)}));
    // The slot's middle is near row 87, so row 67 must show the red upper half and row 107 the
    // blue lower half. An icon drawn upside down would swap them.
    const QImage icon = IconRenderer::groupIcon({app}, 256);
    // Slot 0 spans rows 53.84 to 120.79.
    EXPECT_EQ(pixelAt(icon, 87, 67), QColor(Qt::red));
    EXPECT_EQ(pixelAt(icon, 87, 107), QColor(Qt::blue));
}

TEST_F(GroupIcon, DrawsTheGenericIconForPathsThatAreGone) {
    const QImage icon = IconRenderer::groupIcon({QStringLiteral("/nowhere/Gone.app")}, 256);
    // The middle pixel is compared, so this image need not have the slot's size of about 67
    // pixels.
    const QImage generic = FileIcons::genericIcon(82);
    // The generic page is light and opaque in the middle of slot 0.
    EXPECT_EQ(pixelAt(icon, 87, 87), pixelAt(generic, 41, 41));
}

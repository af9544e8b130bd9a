// The panel in the light and the dark appearance: the contrast of its text, and a real panel
// whose colours change when the stand-in desktop portal announces another colour scheme.
#include "panel/CVPanel.h"
#include "panel/PanelState.h"
#include "platform/Appearance.h"
#include "support/PortalBus.h"
#include "views/ElidedLabel.h"
#include "views/NewGroupView.h"
#include "views/PanelRoot.h"
#include "views/ViewFixtures.h"
#include "views/ViewStyle.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

using Scheme = Appearance::Scheme;
using Tone = ViewStyle::Tone;

// WCAG 2's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    // Undoes the sRGB curve for one channel from 0 to 1: a straight line near black and a power
    // above it. Both ends stay put, as (1 + 0.055) / 1.055 is 1.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    // The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

// The order of the colours does not matter. White on black gives 1.05 / 0.05, or 21, the highest
// ratio; two equal colours give 1, the lowest.
double contrast(const QColor& a, const QColor& b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

struct ContrastCase {
    const char* name;
    Scheme scheme;
    Tone tone;
};

void PrintTo(const ContrastCase& tested, std::ostream* out) {
    *out << tested.name;
}

class TextContrast : public testing::TestWithParam<ContrastCase> {};

TEST_P(TextContrast, ReadsAtFourAndAHalfToOneOnThePanel) {
    const QPalette palette = ViewStyle::palette(GetParam().scheme);
    // Checks that the palette is recognised as belonging to its own scheme, since the tone's
    // colour below is chosen from the palette alone.
    EXPECT_EQ(ViewStyle::isDark(palette), GetParam().scheme == Scheme::Dark);
    const double ratio =
        contrast(ViewStyle::color(GetParam().tone, palette), palette.color(QPalette::Window));
    // 4.5 is WCAG's AA minimum for text of normal size.
    EXPECT_GE(ratio, 4.5) << "contrast " << ratio << ":1";
}

INSTANTIATE_TEST_SUITE_P(
    Tones, TextContrast,
    testing::Values(ContrastCase{"LightPrimary", Scheme::Light, Tone::Primary},
                    ContrastCase{"LightSecondary", Scheme::Light, Tone::Secondary},
                    ContrastCase{"LightError", Scheme::Light, Tone::Error},
                    ContrastCase{"DarkPrimary", Scheme::Dark, Tone::Primary},
                    ContrastCase{"DarkSecondary", Scheme::Dark, Tone::Secondary},
                    ContrastCase{"DarkError", Scheme::Dark, Tone::Error}),
    [](const auto& row) { return std::string(row.param.name); });

// Matches the whole text exactly and returns null when no label has it.
QLabel* labelShowing(QWidget* view, const QString& text) {
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// What the panel's window shows halfway down its left edge, where only its background is.
QColor background(CVPanel& panel) {
    const QImage picture = panel.grab().toImage();
    // Both coordinates are pixels of the picture, so the height comes from the picture too; on a
    // scaled screen it differs from the panel's own height.
    return picture.pixelColor(4, picture.height() / 2);
}

// Returns nothing because ASSERT_TRUE needs a void function; a failure leaves only this helper,
// and the calling test goes on.
void savePicture(CVPanel& panel, const QString& name) {
    const QString folder = QStringLiteral(CORVELLA_PICTURES);
    QDir().mkpath(folder);
    ASSERT_TRUE(panel.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Has to match the view's wording letter for letter, as the label is found by it.
const QString kHint =
    QStringLiteral("Drop apps on this group's Dock icon or here, or use Add Apps or From Dock.");

TEST(DarkAppearance, ThePanelSwitchesWhenTheDesktopDoes) {
    PortalBus& bus = PortalBus::shared();
    ASSERT_TRUE(bus.startPortal(2));
    // The later checks are about changes, so the test stops here unless it starts out light.
    ASSERT_EQ(Appearance::shared().scheme(), Scheme::Light);
    const QPalette light = ViewStyle::palette(Scheme::Light);
    const QPalette dark = ViewStyle::palette(Scheme::Dark);

    // A group without apps, whose view shows the hint looked up below.
    const AppGroup group = makeGroup({});
    PanelState state;
    state.setMode(PanelState::Mode::group(group.id));
    // Declared after the state, so the panel and the view inside it are destroyed first.
    CVPanel panel;
    panel.setContent(new PanelRoot(state, false));
    panel.show();
    settle();
    panel.resize(panel.sizeHint());
    // Both widgets are looked up once and checked again after the switch, so the view has to
    // recolour them in place and not build new ones.
    QLabel* hint = labelShowing(&panel, kHint);
    auto* name = panel.findChild<ElidedLabel*>();
    ASSERT_TRUE(hint);
    ASSERT_TRUE(name);
    EXPECT_EQ(panel.palette().color(QPalette::Window), light.color(QPalette::Window));
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), ViewStyle::secondary(light));
    // Lightness runs from 0 to 255. The loose bounds, above 200 and below 60, test what is really
    // painted, where the palette checks only show what was set.
    EXPECT_GT(background(panel).lightness(), 200);
    savePicture(panel, QStringLiteral("appearance-panel-light"));

    // In the portal's colour-scheme setting 1 prefers dark, 2 prefers light and 0 states no
    // preference.
    bus.setScheme(1);
    // The change arrives over the bus, so it is waited for; settling afterwards gives the widgets
    // inside the panel time to follow.
    ASSERT_TRUE(waitFor(
        [&] { return panel.palette().color(QPalette::Window) == dark.color(QPalette::Window); }));
    settle();
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), ViewStyle::secondary(dark));
    EXPECT_EQ(name->palette().color(QPalette::WindowText), ViewStyle::primary(dark));
    EXPECT_LT(background(panel).lightness(), 60);
    savePicture(panel, QStringLiteral("appearance-panel-dark"));

    // And back, with no preference over a light Qt palette.
    bus.setScheme(0);
    ASSERT_TRUE(waitFor(
        [&] { return panel.palette().color(QPalette::Window) == light.color(QPalette::Window); }));
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), ViewStyle::secondary(light));
    // The bus is shared by the whole program, so the portal is not left running for later tests.
    bus.stopPortal();
}

struct FormCase {
    const char* name;
    Scheme scheme;
};

void PrintTo(const FormCase& tested, std::ostream* out) {
    *out << tested.name;
}

class FormColours : public testing::TestWithParam<FormCase> {};

// The form's default button keeps the accent and its message the red of the appearance shown,
// also after a switch.
TEST_P(FormColours, FollowTheSwitch) {
    viewsHome();
    // Starts from the opposite scheme, so that setting the wanted one is a real change: the "Dark"
    // case builds its form in light.
    const Scheme other = GetParam().scheme == Scheme::Dark ? Scheme::Light : Scheme::Dark;
    Appearance::shared().setOverride(other);
    PanelState state;
    state.setMode(PanelState::Mode::newGroup());
    PanelRoot root(state, false);
    auto* form = qobject_cast<NewGroupView*>(root.content());
    ASSERT_TRUE(form);
    // Creating with the name still empty brings up the "Enter a name first" message. It is done
    // before the switch, so the message already on show has to change colour.
    form->create();
    settle();

    Appearance::shared().setOverride(GetParam().scheme);
    settle();
    const QPalette shown = ViewStyle::palette(GetParam().scheme);
    // Expected colours come from the palette of the scheme switched to; a widget that kept the
    // colours it was built with would fail.
    EXPECT_EQ(root.palette().color(QPalette::Window), shown.color(QPalette::Window));
    EXPECT_EQ(form->createButton()->palette().color(QPalette::Button), ViewStyle::accent(shown));
    QLabel* message = labelShowing(form, QStringLiteral("Enter a name first"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->palette().color(QPalette::WindowText), ViewStyle::errorRed(shown));
    writePicture(root, QStringLiteral("appearance-new-") + Appearance::word(GetParam().scheme));
}

INSTANTIATE_TEST_SUITE_P(Schemes, FormColours,
                         testing::Values(FormCase{"Dark", Scheme::Dark},
                                         FormCase{"Light", Scheme::Light}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace

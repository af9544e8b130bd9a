// The From-Dock picker on the offscreen platform, with real app bundles, a real Dock preferences
// file, the real store and the program's real defaults in a temporary home.
#include "views/FromDockView.h"

#include "dock/DockPrefs.h"
#include "dock/NullDock.h"
#include "launchers/IconFixtures.h"
#include "model/Paths.h"
#include "panel/CVPanel.h"
#include "panel/PanelState.h"
#include "platform/AppBundle.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "support/StandInDock.h"
#include "views/DockPickCell.h"
#include "views/ViewStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The name gives both the bundle's name and, by its first letter, the drawing on the icon. The two
// colours are the ends of the icon's vertical gradient.
struct SampleApp {
    const char* name;
    QColor top, bottom;
};

// Apps as they might sit in a Dock, each with an icon of its own colours.
const SampleApp kSamples[] = {
    {"Mail", QColor(0x5a, 0xc8, 0xfa), QColor(0x00, 0x7a, 0xff)},
    {"Safari", QColor(0x64, 0xd2, 0xff), QColor(0x0a, 0x84, 0xff)},
    {"Notes", QColor(0xff, 0xe0, 0x66), QColor(0xff, 0xb3, 0x00)},
    {"Calendar", QColor(0xff, 0x6b, 0x6b), QColor(0xe0, 0x24, 0x24)},
    {"Music", QColor(0xff, 0x5e, 0x8a), QColor(0xfa, 0x23, 0x3b)},
    {"Photos", QColor(0xff, 0xa6, 0x4d), QColor(0xff, 0x6a, 0x00)},
    {"Maps", QColor(0x7e, 0xe0, 0x8a), QColor(0x2f, 0xb3, 0x4a)},
    {"Pages", QColor(0xff, 0xb8, 0x5c), QColor(0xf0, 0x8a, 0x00)},
    {"Numbers", QColor(0x6c, 0xe0, 0x7a), QColor(0x1e, 0xa4, 0x46)},
    {"Keynote", QColor(0x6e, 0xa8, 0xff), QColor(0x23, 0x5c, 0xe0)},
    {"Terminal", QColor(0x5b, 0x5f, 0x66), QColor(0x22, 0x24, 0x28)},
    {"Preview", QColor(0x9e, 0xc9, 0xff), QColor(0x4a, 0x8e, 0xf0)},
    {"Books", QColor(0xff, 0xa3, 0x3a), QColor(0xf2, 0x6b, 0x00)},
    {"Xcode", QColor(0x8f, 0xb8, 0xff), QColor(0x2b, 0x66, 0xd9)},
};
// Cases print by name.
using ::PrintTo;

// The number of distinct samples, 14. Indexes from here on start over at the first sample's icon,
// under a numbered name.
constexpr int kSampleCount = int(std::size(kSamples));
// The tile width handed to every picker and tile here. The expected widths and pixel positions in
// the tests are worked out from it, so changing it means working them out again.
constexpr double kCell = 66;
// The defaults key under which the picker keeps its take-out box. It has to match the key the view
// itself writes, or the test of the remembered choice reads nothing.
const QString kTakeOutKey = QStringLiteral("takeOutOfDock");

// An app icon as the system draws them: a rounded square on the icon grid with a soft shadow, a
// vertical gradient and a white letter.
QImage sampleIcon(int px, const SampleApp& app) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area around the rounded square has to be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin scales with the size: at 256 px it is 25, which leaves a square of 206; at 128 px
    // it is 12.5, which leaves 103.
    const double inset = px * 100.0 / 1024;
    const QRectF shape(inset, inset, px - 2 * inset, px - 2 * inset);
    const double radius = shape.width() * 0.225;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    // The shadow goes down first and the square is painted over it, so only the part pushed out
    // below stays visible, about 3 px at 256.
    painter.drawRoundedRect(shape.translated(0, px * 0.012), radius, radius);
    QLinearGradient fill(shape.topLeft(), shape.bottomLeft());
    fill.setColorAt(0, app.top);
    fill.setColorAt(1, app.bottom);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
    QFont font = QApplication::font();
    // Pixel sizes are whole numbers, so the fraction is dropped: a square of 206 gives 115.36 and
    // a letter of 115 px.
    font.setPixelSize(int(shape.height() * 0.56));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(shape, Qt::AlignCenter, QString::fromLatin1(app.name).left(1));
    return image;
}

// Finds the first label below the view whose text is exactly this one. Null means that no label
// has it, which the layout test uses to show that a line is absent.
QLabel* labelWithText(const QWidget& view, const QString& text) {
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// Turns the picker's rows into their lengths, so that nine apps in two rows compare as {7, 2}.
QList<int> rowSizes(const FromDockView& view) {
    QList<int> sizes;
    for (const QList<DockApp>& row : view.rows())
        sizes.append(int(row.size()));
    return sizes;
}

// The path is built anew at each call, so it follows whichever home folder is in force at that
// moment.
QString dockFile() {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

// The group's apps as the groups file holds them.
QStringList appsInGroupsFile(const QString& id) {
    // Content that does not parse as a JSON array gives an empty array here, so the search ends
    // with an empty list instead of an error.
    const QJsonArray groups = QJsonDocument::fromJson(readAll(Paths::groupsFile())).array();
    for (const QJsonValue& group : groups) {
        if (group[QStringLiteral("id")].toString() != id)
            continue;
        QStringList apps;
        for (const QJsonValue& app : group[QStringLiteral("apps")].toArray())
            apps.append(app.toString());
        return apps;
    }
    // An unknown group and a group without apps look the same to the caller. Only a comparison
    // with a list that is not empty proves that the group was written.
    return {};
}

// Sets the scene for each picker test: sample apps are pinned through DockPrefs, a group is made
// in the shared store, and a picker is shown on both. Pin the apps and set the demo before showing
// the picker, as it takes its apps from there. The tests then read the result from the panel
// state, the store and the files.
class FromDockViewTest : public ::testing::Test {
  protected:
    // The home member is constructed before this runs, so with the path overrides cleared the
    // program works out its paths with that home already in place.
    void SetUp() override {
        Paths::setRootOverride(std::nullopt);
        Paths::setSupportOverride(std::nullopt);
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
        // The demo is static and shared by all pickers. One left over from another test would
        // replace the Dock's apps, so it is cleared both before and after each test.
        FromDockView::demo().reset();
    }
    void TearDown() override { FromDockView::demo().reset(); }

    // The bundle of sample app `index`, made on first use.
    DockApp sample(int index) {
        // Icons repeat after the last sample but names must not, since the name decides the
        // bundle's path. Index 14 takes the colours of Mail and the name "Mail 2", from 14 / 14 +
        // 1.
        const SampleApp& app = kSamples[index % kSampleCount];
        QString name = QString::fromLatin1(app.name);
        if (index >= kSampleCount)
            name += QStringLiteral(" %1").arg(index / kSampleCount + 1);
        const QString path = home.file(QStringLiteral("Apps/") + name + QStringLiteral(".app"));
        // A bundle that is already there is kept, so asking for the same index twice gives the
        // same path and label without drawing the icons again.
        if (!QFile::exists(path))
            makeIconBundle(home.file(QStringLiteral("Apps")), name,
                           IcnsFile::encode({sampleIcon(128, app), sampleIcon(256, app)}));
        return DockApp{path, name};
    }

    // The picker for the group in a panel window of its own, shown and asked for the keyboard.
    FromDockView* showInPanel(CVPanel& panel, const AppGroup& group) {
        // Uses the fixture's own state, so that a change of mode made by the view can be read from
        // the test.
        auto* view = new FromDockView(group, state, kCell);
        panel.setContent(view);
        panel.resize(view->sizeHint());
        panel.show();
        // This only asks for activation. A test that sends keys has to wait until the window is
        // active before the first one.
        panel.activateWindow();
        return view;
    }

    // Puts the first `count` sample apps into the Dock, in order, and returns them.
    QList<DockApp> keepInDock(int count) {
        QList<DockApp> apps;
        for (int i = 0; i < count; ++i) {
            const DockApp app = sample(i);
            // Each app gets a bundle identifier of its own from its index. The tests take the
            // order of these calls as the order of the Dock, so dock[i] matches cells()[i].
            DockPrefs::insert(app.path, app.label, QStringLiteral("com.example.app%1").arg(i),
                              std::nullopt);
            apps.append(app);
        }
        return apps;
    }

    // A new group in the store. Its launcher stays out of the Dock, so no restart is queued.
    AppGroup makeGroup(const QStringList& apps = {}) {
        Store::shared().useDock(std::make_unique<NullDock>());
        // The counter goes up before it is used, so the first group is "Work 1" and no two groups
        // in a run share a name.
        const AppGroup group = Store::shared().create(QStringLiteral("Work %1").arg(++made), apps);
        Store::shared().useDock(nullptr);
        // Starts in the picker's mode, so a later change to the group's mode shows that the picker
        // closed itself, and no change shows that it did nothing.
        state.setMode(PanelState::Mode::fromDock(group.id));
        return group;
    }

    // Shows the picker as a window of its own at its size hint and waits until it is exposed, so
    // positions and clicks meet a finished layout. The caller owns it, and letting go of the
    // pointer closes it.
    std::unique_ptr<FromDockView> showPicker(const AppGroup& group) {
        auto view = std::make_unique<FromDockView>(group, state, kCell);
        view->resize(view->sizeHint());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Without a position QTest clicks the middle of the widget.
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Google Test makes a new fixture for each test, so every test starts with its own home and no
    // pinned apps from the one before.
    TempHome home;
    PanelState state;
    // Static, so it keeps counting across tests. After makeGroup it holds the number in the newest
    // group's name, which the layout test uses to build the hint it expects.
    static inline int made = 0;
};

// One number of Dock apps with the widths and rows it must lead to.
struct LayoutCase {
    const char* name;
    int apps;
    // The width worked out from the columns: 66 per tile, 2 between tiles and 14 of padding on
    // either side. Four columns give 264 + 6 + 28 = 298.
    double contentWidth;
    // The width in the size hint. It equals the content width from five columns up, but is 300
    // where the content would be 298.
    int fittingWidth;
    QList<int> rows;
};

class PickerLayout : public FromDockViewTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PickerLayout, FitsTheColumnsOfTheDocksApps) {
    const LayoutCase& c = GetParam();
    // The apps have to be pinned before the picker is made, as the counts below come from what it
    // finds in the Dock.
    keepInDock(c.apps);
    const auto view = showPicker(makeGroup());
    // This is the view's own width, not the one from QWidget: the window was resized to the hint
    // of 300 while this still says 298 for a narrow picker.
    EXPECT_EQ(view->width(), c.contentWidth);
    EXPECT_EQ(view->sizeHint().width(), c.fittingWidth);
    EXPECT_EQ(rowSizes(*view), c.rows);
    EXPECT_EQ(view->cells().size(), c.apps);
    const QLabel* empty =
        labelWithText(*view, QStringLiteral("There are no apps kept in your Dock."));
    // Exactly one of the two lines shows: the empty-Dock line with no apps, the hint with one or
    // more.
    const QLabel* hint =
        labelWithText(*view, QStringLiteral("Click the apps to put in Work %1.").arg(made));
    EXPECT_EQ(empty != nullptr, c.apps == 0);
    EXPECT_EQ(hint != nullptr, c.apps > 0);
    EXPECT_EQ(view->findChildren<DockPickCell*>().size(), c.apps);
    // A full Dock changes nothing here: until something is picked, the button is off and carries
    // no count.
    EXPECT_FALSE(view->actionButton()->isEnabled());
    EXPECT_EQ(view->actionButton()->text(), QStringLiteral("Add"));
}

// Up to four apps share the width of four columns. Five to seven widen the picker by 68 each, from
// 298 to 366, 434 and 502. After seven the width stays and the rows wrap, so nine apps give rows
// of seven and two.
INSTANTIATE_TEST_SUITE_P(
    Apps, PickerLayout,
    ::testing::Values(LayoutCase{"None", 0, 298, 300, {}}, LayoutCase{"One", 1, 298, 300, {1}},
                      LayoutCase{"Two", 2, 298, 300, {2}}, LayoutCase{"Three", 3, 298, 300, {3}},
                      LayoutCase{"Four", 4, 298, 300, {4}}, LayoutCase{"Five", 5, 366, 366, {5}},
                      LayoutCase{"Six", 6, 434, 434, {6}}, LayoutCase{"Seven", 7, 502, 502, {7}},
                      LayoutCase{"Nine", 9, 502, 502, {7, 2}},
                      LayoutCase{"Fourteen", 14, 502, 502, {7, 7}}),
    CaseName());

TEST_F(FromDockViewTest, EmptyDockLeavesTheLineAndTheControls) {
    const auto view = showPicker(makeGroup());
    const QLabel* empty =
        labelWithText(*view, QStringLiteral("There are no apps kept in your Dock."));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->font().pixelSize(), 12);
    EXPECT_EQ(empty->palette().color(QPalette::WindowText), ViewStyle::secondary(view->palette()));
    // With nothing to pick, the ways back still have to work; only adding is off.
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_TRUE(view->takeOutBox()->isVisible());
    EXPECT_TRUE(view->cancelButton()->isEnabled());
    EXPECT_FALSE(view->actionButton()->isEnabled());
}

// Where every piece sits: padding 14, stack spacing 10, a header 22 high, rows 4 apart and
// tiles 2 apart.
TEST_F(FromDockViewTest, PlacesEveryPieceAtItsSpacing) {
    // Nine apps fill one row and start a second, so the gaps between tiles and between rows can
    // both be measured.
    keepInDock(9);
    const AppGroup group = makeGroup();
    const auto view = showPicker(group);
    // Every position below counts on the window having exactly its preferred size. Should the
    // platform give another one, the test stops here instead of failing on each piece.
    ASSERT_EQ(view->size(), view->sizeHint());
    // Gives a widget's rectangle in the picker's coordinates, however deeply it is nested.
    const auto at = [&view](const QWidget* widget) {
        return QRect(widget->mapTo(view.get(), QPoint()), widget->size());
    };
    const QList<DockPickCell*>& cells = view->cells();
    ASSERT_EQ(cells.size(), 9);

    const QRect back = at(view->backButton());
    const QRect header = at(view->backButton()->parentWidget());
    EXPECT_EQ(header.topLeft(), QPoint(14, 14));
    EXPECT_EQ(header.height(), 22);
    // The padding of 14 and a further 4 that the header keeps at its side.
    EXPECT_EQ(back.left(), 18);
    EXPECT_EQ(back.center().y(), header.center().y());
    const QLabel* title = labelWithText(*view, QStringLiteral("Add from Dock"));
    ASSERT_TRUE(title);
    // QRect's right() and bottom() name the last pixel inside, so the first one outside is 1
    // further. The 6 after that is the gap between button and title.
    EXPECT_EQ(at(title).left(), back.right() + 1 + 6);

    const QLabel* hint = labelWithText(*view, QStringLiteral("Click the apps to put in ") +
                                                  group.name + QLatin1Char('.'));
    ASSERT_TRUE(hint);
    EXPECT_EQ(at(hint).top(), header.bottom() + 1 + 10);
    EXPECT_EQ(hint->contentsMargins(), QMargins(4, 0, 4, 0));

    // The metrics can be fractional while a widget's height is whole, so the caption's line is
    // rounded up.
    const int lineHeight = int(std::ceil(QFontMetricsF(ViewStyle::font(10)).height()));
    // From the top, a tile holds 5 of padding, the icon of 42, a gap of 2, the caption's line and
    // 5 of padding again.
    EXPECT_EQ(at(cells[0]), QRect(14, at(hint).bottom() + 1 + 10, 66, 5 + 42 + 2 + lineHeight + 5));
    EXPECT_EQ(at(cells[1]).left(), 14 + 66 + 2);
    // Each column starts 68 after the last, the tile and its gap. The seventh starts at 14 + 408 =
    // 422 and ends at 488, which leaves the padding of 14 in a width of 502.
    EXPECT_EQ(at(cells[6]).left(), 14 + 6 * 68);
    EXPECT_EQ(at(cells[7]).topLeft(), at(cells[0]).bottomLeft() + QPoint(0, 1 + 4));
    EXPECT_EQ(at(cells[8]).left(), 14 + 66 + 2);

    const QRect box = at(view->takeOutBox());
    EXPECT_EQ(box.left(), 14 + 4);
    EXPECT_EQ(box.top(), at(cells[7]).bottom() + 1 + 10);
    const QRect add = at(view->actionButton());
    // The base class is named because the view's own width() hides it, and here the real size of
    // the window is needed.
    EXPECT_EQ(add.right() + 1, view->QWidget::width() - 14);
    EXPECT_EQ(add.bottom() + 1, view->QWidget::height() - 14);
    EXPECT_LT(at(view->cancelButton()).right(), add.left());
}

TEST_F(FromDockViewTest, ShowsItsTextsInTheirFonts) {
    keepInDock(2);
    const AppGroup group = makeGroup();
    const auto view = showPicker(group);
    EXPECT_EQ(view->backButton()->toolTip(), QStringLiteral("Back to ") + group.name);
    const QLabel* title = labelWithText(*view, QStringLiteral("Add from Dock"));
    ASSERT_TRUE(title);
    // The fonts are set in pixels. A font set in points would report -1 here.
    EXPECT_EQ(title->font().pixelSize(), 15);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    const QLabel* hint = labelWithText(*view, QStringLiteral("Click the apps to put in ") +
                                                  group.name + QLatin1Char('.'));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->font().pixelSize(), 11);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), ViewStyle::secondary(view->palette()));
    EXPECT_EQ(view->takeOutBox()->text(), QStringLiteral("Take them out of the Dock"));
    EXPECT_EQ(view->takeOutBox()->font().pixelSize(), 12);
    EXPECT_EQ(view->takeOutBox()->toolTip(),
              QStringLiteral("The apps leave the Dock and live in this group instead. The Dock "
                             "blinks once."));
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(view->actionButton()->isDefault());
    EXPECT_EQ(view->cells()[0]->font().pixelSize(), 10);
}

TEST_F(FromDockViewTest, ActionLabelCountsThePickedApps) {
    keepInDock(5);
    const AppGroup group = makeGroup();
    const auto view = showPicker(group);
    const QList<DockPickCell*>& cells = view->cells();
    QPushButton* action = view->actionButton();
    // Each click turns one tile over, so clicking the same tiles again takes the count from three
    // to one and then to none.
    click(cells[0]);
    click(cells[2]);
    click(cells[4]);
    EXPECT_EQ(action->text(), QStringLiteral("Add 3 Apps"));
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(cells[2]->picked());
    click(cells[0]);
    click(cells[2]);
    // A single app takes the singular.
    EXPECT_EQ(action->text(), QStringLiteral("Add 1 App"));
    EXPECT_FALSE(cells[2]->picked());
    click(cells[4]);
    EXPECT_EQ(action->text(), QStringLiteral("Add"));
    EXPECT_FALSE(action->isEnabled());
    // Calls the action directly, past the disabled button, to show that it also refuses an empty
    // choice by itself.
    view->add();
    EXPECT_EQ(state.mode(), PanelState::Mode::fromDock(group.id)) << "nothing chosen, nothing done";
    EXPECT_TRUE(Store::shared().group(group.id)->apps.isEmpty());
}

TEST_F(FromDockViewTest, AddPutsTheChosenAppsIntoTheGroupInDockOrder) {
    const QList<DockApp> dock = keepInDock(5);
    // Lies beyond the five pinned samples, so the group starts with an app that has no tile in the
    // picker.
    const DockApp held = sample(10);
    const AppGroup group = makeGroup({held.path});
    const auto view = showPicker(group);
    // The box starts checked. With it off, adding must leave the Dock's file alone, which the
    // comparison of bytes further down proves.
    click(view->takeOutBox());
    ASSERT_FALSE(view->takeOutBox()->isChecked());
    const QByteArray dockBefore = readAll(dockFile());
    const QList<DockPickCell*>& cells = view->cells();
    // Clicked out of order on purpose: the result has to follow the Dock, 0, 2, 3, and not the
    // clicks, 3, 0, 2.
    click(cells[3]);
    click(cells[0]);
    click(cells[2]);
    const QStringList expected = {dock[0].path, dock[2].path, dock[3].path};
    EXPECT_EQ(view->chosen(), expected);

    click(view->actionButton());
    // New apps go after those the group already holds.
    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList{held.path} + expected);
    // The store's memory alone would not show that the change was saved, so the file is read as
    // well.
    EXPECT_EQ(appsInGroupsFile(group.id), QStringList{held.path} + expected);
    EXPECT_EQ(readAll(dockFile()), dockBefore) << "with the box off the Dock stays as it was";
    EXPECT_EQ(state.mode(), PanelState::Mode::group(group.id));
}

TEST_F(FromDockViewTest, TakingOutRemovesTheTilesAndRestartsTheDockOnce) {
    const QList<DockApp> dock = keepInDock(4);
    const AppGroup group = makeGroup();
    StandInDock running(home);
    ASSERT_TRUE(running.running());
    const auto view = showPicker(group);
    ASSERT_TRUE(view->takeOutBox()->isChecked());
    // Picked last to first, so the group's order again shows that the Dock's order counts.
    click(view->cells()[3]);
    click(view->cells()[1]);
    click(view->actionButton());

    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList({dock[1].path, dock[3].path}));
    // The two tiles that were not picked stay, in their old order.
    EXPECT_EQ(DockPrefs::pinnedApps(), QList<DockApp>({dock[0], dock[2]}));
    EXPECT_EQ(state.mode(), PanelState::Mode::group(group.id));
    EXPECT_TRUE(running.ends());
    // Restarts come at least 2 seconds apart: a second one would show by then.
    spin(2500);
    EXPECT_EQ(running.docks().size(), 2) << "one Add restarts the Dock once";
    EXPECT_TRUE(StandInDock::alive(running.docks().last()));
}

TEST_F(FromDockViewTest, NoRestartWhenNoneOfTheAppsWasStillInTheDock) {
    const QList<DockApp> dock = keepInDock(3);
    const AppGroup group = makeGroup();
    StandInDock running(home);
    const auto view = showPicker(group);
    click(view->cells()[1]);
    // The user took it out of the Dock by hand while the picker was open.
    DockPrefs::remove(QSet<QString>{dock[1].path});
    // Taken after the removal by hand, so any difference found later comes from the picker.
    const QByteArray dockBefore = readAll(dockFile());
    click(view->actionButton());

    // The pick still counts although its tile has left the Dock: the app joins the group, and only
    // the restart is left out.
    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList({dock[1].path}));
    EXPECT_EQ(readAll(dockFile()), dockBefore);
    EXPECT_EQ(state.mode(), PanelState::Mode::group(group.id));
    // A restart would not show at once, so the test gives it a second before checking that the
    // same Dock still runs.
    spin(1000);
    EXPECT_TRUE(running.running());
}

TEST_F(FromDockViewTest, TakeOutChoiceIsRememberedAndStartsOn) {
    keepInDock(2);
    const AppGroup group = makeGroup();
    {
        // The block ends the first picker before the second one is made, so the choice can only
        // come back through the stored defaults.
        const auto view = showPicker(group);
        EXPECT_TRUE(view->takeOutBox()->isChecked());
        // Showing the box checked writes nothing. A missing value stands for on, and the key
        // appears with the first click.
        EXPECT_EQ(UserDefaults::boolean(kTakeOutKey), std::nullopt);
        click(view->takeOutBox());
        EXPECT_EQ(UserDefaults::boolean(kTakeOutKey), false);
    }
    EXPECT_TRUE(
        QFile::exists(home.file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist"))));
    const auto again = showPicker(group);
    EXPECT_FALSE(again->takeOutBox()->isChecked());
    click(again->takeOutBox());
    // Turning the box on again stores true instead of removing the key.
    EXPECT_EQ(UserDefaults::boolean(kTakeOutKey), true);
}

TEST_F(FromDockViewTest, AppAlreadyInTheGroupIsMarkedAndCannotBePicked) {
    const QList<DockApp> dock = keepInDock(3);
    // The second sample is both in the Dock and in the group, so its tile is shown but marked.
    const auto view = showPicker(makeGroup({dock[1].path}));
    const QList<DockPickCell*>& cells = view->cells();
    EXPECT_TRUE(cells[1]->inGroup());
    EXPECT_EQ(cells[1]->caption(), QStringLiteral("In group"));
    EXPECT_EQ(cells[1]->toolTip(), QStringLiteral("Safari is already in this group"));
    EXPECT_FALSE(cells[0]->inGroup());
    EXPECT_EQ(cells[0]->caption(), QStringLiteral("Mail"));
    EXPECT_EQ(cells[0]->toolTip(), QStringLiteral("Mail"));
    // The click must leave no trace: neither the tile nor the list of picks changes, and so the
    // button stays off.
    click(cells[1]);
    EXPECT_FALSE(cells[1]->picked());
    EXPECT_TRUE(view->picked().isEmpty());
    EXPECT_FALSE(view->actionButton()->isEnabled());
}

TEST_F(FromDockViewTest, LongNameIsCutAtTheTailToTheTileLessSix) {
    // The label differs from the bundle's name, which shows that the tile takes its caption from
    // the DockApp.
    const DockApp app{sample(0).path, QStringLiteral("Visual Studio Code Insiders")};
    const DockPickCell cell(app, kCell, false, false, {});
    const QString shown = cell.shownCaption();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Visual"))) << shown.toStdString();
    // The character is the ellipsis that Qt puts where it cuts a text.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The caption may take at most 66 - 6 = 60 pixels. The tooltip keeps the whole name.
    EXPECT_LE(QFontMetricsF(cell.font()).horizontalAdvance(shown), kCell - 6);
    EXPECT_EQ(cell.toolTip(), app.label);
}

TEST_F(FromDockViewTest, ComingOnScreenReadsTheDockAgainAndKeepsThePicks) {
    const QList<DockApp> dock = keepInDock(2);
    const auto view = showPicker(makeGroup());
    // Picked before the picker is hidden, so the refresh has a choice to carry over.
    click(view->cells()[0]);
    view->hide();
    const DockApp added = sample(2);
    DockPrefs::insert(added.path, added.label, QStringLiteral("com.example.new"), std::nullopt);
    view->show();
    EXPECT_EQ(view->apps(), QList<DockApp>({dock[0], dock[1], added}));
    ASSERT_EQ(view->cells().size(), 3);
    EXPECT_TRUE(view->cells()[0]->picked());
    // A child added to a parent that is already visible stays hidden until it is shown, so a
    // rebuilt tile can exist without being seen.
    EXPECT_TRUE(view->cells()[2]->isVisible());
    EXPECT_EQ(view->actionButton()->text(), QStringLiteral("Add 1 App"));
}

TEST_F(FromDockViewTest, DemoShowsItsAppsAndPicksWithoutReadingTheDock) {
    // The Dock holds the first three samples and the demo two others, so any app read from the
    // Dock would stand out.
    keepInDock(3);
    const DockApp pages = sample(7);
    const DockApp numbers = sample(8);
    // Set before the picker is made. The second list holds the paths that start out picked.
    FromDockView::demo() = FromDockView::Demo{{pages, numbers}, {numbers.path}};
    const auto view = showPicker(makeGroup());
    EXPECT_EQ(view->apps(), QList<DockApp>({pages, numbers}));
    ASSERT_EQ(view->cells().size(), 2);
    EXPECT_FALSE(view->cells()[0]->picked());
    EXPECT_TRUE(view->cells()[1]->picked());
    EXPECT_EQ(view->actionButton()->text(), QStringLiteral("Add 1 App"));

    view->hide();
    // Changes the Dock while the picker is hidden. Coming back on screen would normally read it
    // again, but with a demo both the apps and the picks have to stay.
    DockPrefs::insert(sample(9).path, QStringLiteral("Keynote"), QStringLiteral("com.example.k"),
                      std::nullopt);
    view->show();
    EXPECT_EQ(view->apps(), QList<DockApp>({pages, numbers}));
    EXPECT_EQ(view->cells().size(), 2);
    EXPECT_EQ(view->chosen(), QStringList{numbers.path});
}

TEST_F(FromDockViewTest, CancelAndBackGoBackToTheGroupUnchanged) {
    keepInDock(2);
    const AppGroup group = makeGroup();
    for (const bool useBack : {false, true}) {
        // The first round ends in the group's mode, so the picker's mode is set again; otherwise
        // the second round would pass without the button doing anything.
        state.setMode(PanelState::Mode::fromDock(group.id));
        const auto view = showPicker(group);
        // Something has to be picked, or leaving without adding would prove nothing.
        click(view->cells()[0]);
        click(useBack ? view->backButton() : view->cancelButton());
        EXPECT_EQ(state.mode(), PanelState::Mode::group(group.id));
        EXPECT_TRUE(Store::shared().group(group.id)->apps.isEmpty());
    }
}

TEST_F(FromDockViewTest, ReturnInThePanelRunsAddOnlyWhileEnabled) {
    const QList<DockApp> dock = keepInDock(3);
    const AppGroup group = makeGroup();
    CVPanel panel;
    FromDockView* view = showInPanel(panel, group);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // Keeps the later Add from touching the Dock; only the key's effect on the group matters here.
    click(view->takeOutBox());

    // The key goes to the window and not to the button, so it takes the way of a real key press
    // through the panel. With the button disabled nothing may happen.
    QTest::keyClick(panel.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(state.mode(), PanelState::Mode::fromDock(group.id)) << "nothing chosen yet";

    click(view->cells()[2]);
    QTest::keyClick(panel.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(state.mode(), PanelState::Mode::group(group.id));
    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList({dock[2].path}));
}

TEST_F(FromDockViewTest, ArrowsMoveOverTheTilesSpacePicksAndReturnAdds) {
    const QList<DockApp> dock = keepInDock(9);
    // The second tile belongs to an app in the group, so the test can put the focus on a tile that
    // refuses to be picked.
    const AppGroup group = makeGroup({dock[1].path});
    CVPanel panel;
    FromDockView* view = showInPanel(panel, group);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    click(view->takeOutBox());
    QCoreApplication::processEvents();
    // Rows of seven and two; the keyboard starts on the first tile.
    const auto focused = [&] {
        // With the focus outside the tiles the cast gives null, which is not in the list, so the
        // index is -1.
        return view->cells().indexOf(qobject_cast<DockPickCell*>(QApplication::focusWidget()));
    };
    // The focus is put there explicitly, so the moves start from a known tile whatever the clicks
    // before did.
    view->cells().first()->setFocus();
    ASSERT_EQ(focused(), 0);
    const auto press = [&](Qt::Key key) { QTest::keyClick(panel.windowHandle(), key); };
    press(Qt::Key_Down);
    // Down keeps the column: from the first tile of a row of seven to the first of the next, 0 +
    // 7.
    EXPECT_EQ(focused(), 7);
    press(Qt::Key_Right);
    EXPECT_EQ(focused(), 8);
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), 8) << "no row below";
    press(Qt::Key_Up);
    // Up from the second tile of the short row leads to the second tile above it, 8 - 7.
    EXPECT_EQ(focused(), 1);
    // The group holds that one: Space leaves it unpicked.
    press(Qt::Key_Space);
    EXPECT_TRUE(view->picked().isEmpty());
    // End goes to the last tile, 8, and Home to the first, 0. The choice below confirms both and
    // lists them in the Dock's order, although the last one was picked first.
    press(Qt::Key_End);
    press(Qt::Key_Space);
    press(Qt::Key_Home);
    press(Qt::Key_Space);
    EXPECT_EQ(view->chosen(), QStringList({dock[0].path, dock[8].path}));
    // The focus is still on the first tile, so a second Space takes its pick back.
    press(Qt::Key_Space);
    EXPECT_EQ(view->chosen(), QStringList({dock[8].path}));
    // Return adds although a tile has the focus, not the button.
    press(Qt::Key_Return);
    EXPECT_EQ(state.mode(), PanelState::Mode::group(group.id));
    EXPECT_EQ(Store::shared().group(group.id)->apps, QStringList({dock[1].path, dock[8].path}));
}

// How a tile paints itself: its background by state, and a dimmed icon when the group holds it.
struct PaintCase {
    const char* name;
    // The states are given separately because they can meet, and the cases say which of them
    // decides the background.
    bool inGroup, picked, hovered;
    // The background expected for the state: nothing, the faint hover shade or the accent.
    enum class Fill { None, Hover, Accent } fill;
};

class TilePaint : public FromDockViewTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(TilePaint, FillsTheBackgroundAndDimsTheIcon) {
    const PaintCase& c = GetParam();
    // An icon of one colour makes any change in opacity readable from a single pixel.
    const QString path = makeSolidIconBundle(home.file(QStringLiteral("Apps")),
                                             QStringLiteral("Red"), QColor(255, 0, 0));
    DockPickCell cell(DockApp{path, QStringLiteral("Red")}, kCell, c.inGroup, c.picked, {});
    if (c.hovered) {
        // The tile is never shown, so no real pointer can reach it. The event is made up and sent
        // directly.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&cell, &enter);
    }
    // A tile the group holds also notes that the pointer is over it; it just does not paint the
    // hover shade.
    EXPECT_EQ(cell.hovered(), c.hovered);
    QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without the flag for the window's background, only what the tile paints itself reaches the
    // clear image, so its alpha can be measured.
    cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Halfway across the tile and above the icon, which starts at 5, so only the background is
    // hit.
    const QColor background = pixelAt(image, 33, 2);
    switch (c.fill) {
    case PaintCase::Fill::None:
        EXPECT_EQ(background.alpha(), 0);
        break;
    case PaintCase::Fill::Hover:
        // 0.08 * 255 is 20.4, and a stored alpha is whole, hence the tolerance of 1.
        EXPECT_NEAR(background.alpha(), 0.08 * 255, 1);
        break;
    case PaintCase::Fill::Accent: {
        EXPECT_NEAR(background.alpha(), 0.18 * 255, 1);
        const QColor accent = ViewStyle::accent(cell.palette());
        // Premultiplied colours at an alpha of about 46 keep only some 46 steps, so reading one
        // back can be off by about 255 / 46, or 5.5. The tolerance of 6 covers that.
        EXPECT_NEAR(background.red(), accent.red(), 6);
        EXPECT_NEAR(background.green(), accent.green(), 6);
        EXPECT_NEAR(background.blue(), accent.blue(), 6);
        break;
    }
    }
    // The icon's middle: red, at 0.35 opacity when the group holds the app.
    const QColor icon = pixelAt(image, 33, 5 + 21);
    // For an app in the group 0.35 * 255 is about 89. The colour itself stays pure red, so the
    // dimming lies in the opacity alone.
    EXPECT_NEAR(icon.alpha(), c.inGroup ? 0.35 * 255 : 255, 2);
    EXPECT_EQ(icon.red(), 255);
    EXPECT_EQ(icon.green(), 0);
    // Corners stay clear: the background is a rounded tile.
    EXPECT_EQ(pixelAt(image, 0, 0).alpha(), 0);
}

// The accent wins over the hover shade when both apply, and a tile the group holds stays without a
// background even under the pointer.
INSTANTIATE_TEST_SUITE_P(
    States, TilePaint,
    ::testing::Values(PaintCase{"Plain", false, false, false, PaintCase::Fill::None},
                      PaintCase{"Hovered", false, false, true, PaintCase::Fill::Hover},
                      PaintCase{"Picked", false, true, false, PaintCase::Fill::Accent},
                      PaintCase{"PickedAndHovered", false, true, true, PaintCase::Fill::Accent},
                      PaintCase{"InGroup", true, false, false, PaintCase::Fill::None},
                      PaintCase{"InGroupHovered", true, false, true, PaintCase::Fill::None}),
    CaseName());

// Draws the picker at 2× into the build folder, to be looked at: nine apps, two picked, one
// already in the group.
TEST_F(FromDockViewTest, DrawsThePickerForLooking) {
    const QList<DockApp> dock = keepInDock(9);
    // The demo supplies the two picks without any clicks, so the picture does not depend on mouse
    // events.
    FromDockView::demo() = FromDockView::Demo{dock, {dock[1].path, dock[7].path}};
    const auto view = showPicker(makeGroup({dock[4].path}));
    const QSize size = view->sizeHint();
    // Twice the pixels with a device pixel ratio of 2 keeps the layout in its usual coordinates
    // and draws it at double sharpness.
    QPixmap picture(size * 2);
    picture.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels, and the half-clear accent needs the window's colour
    // beneath it for the blend checked below.
    picture.fill(view->palette().color(QPalette::Window));
    view->render(&picture);
    const QString file = QStringLiteral(CORVELLA_PICTURES "/picker.png");
    ASSERT_TRUE(picture.save(file));

    // Read back from disk, so the check covers the file that was saved. Its pixels are counted
    // singly, so positions in the view are doubled to find them.
    const QImage saved(file);
    EXPECT_EQ(saved.size(), size * 2);
    // Inside the picked tile, above its icon: the accent at 0.18 over the window.
    const QPoint tile = view->cells()[1]->mapTo(view.get(), QPoint(33, 2)) * 2;
    const QColor window = view->palette().color(QPalette::Window);
    const QColor accent = ViewStyle::accent(view->palette());
    const QColor seen = saved.pixelColor(tile);
    // The blend of both colours: 0.18 of the accent and the remaining 0.82 of the window.
    EXPECT_NEAR(seen.red(), window.red() * 0.82 + accent.red() * 0.18, 2);
    EXPECT_NEAR(seen.green(), window.green() * 0.82 + accent.green() * 0.18, 2);
    EXPECT_NEAR(seen.blue(), window.blue() * 0.82 + accent.blue() * 0.18, 2);
}

} // namespace

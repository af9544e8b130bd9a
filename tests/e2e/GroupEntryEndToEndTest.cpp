// A group started from the desktop's own app list: its registered desktop entry, launched by
// gio as a desktop launches it, opens the group's panel at the pointer as a Dock click does.
#include "e2e/PanelEndToEnd.h"
#include "model/GroupNames.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST_F(PanelEndToEnd, TheGroupsDesktopEntryOpensItsPanelAtThePointer) {
    const QString entry = home.file(QStringLiteral(".local/share/applications/") +
                                    GroupNames::bundleID(groupID) + QStringLiteral(".desktop"));
    ASSERT_TRUE(readAll(entry).contains("\nName=Work\n")) << entry.toStdString();
    EXPECT_FALSE(readAll(entry).contains("NoDisplay")) << "kept out of the desktop's app list";

    xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("895")});
    EXPECT_EQ(run({QStringLiteral("launch"), entry}, QStringLiteral("/usr/bin/gio")), 0);
    ASSERT_TRUE(panel());
    const auto launched = settledPanel();
    ASSERT_TRUE(launched);
    EXPECT_EQ(*launched, expectedFrame(launched->size(), {300, 5}));
    EXPECT_NE(launched->width(), 260) << "the missing group's panel";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(panelGone());

    // The same frame as the show URL a Dock click sends from that pointer gives.
    QThread::msleep(1000);
    deliver(showUrl(300, 5));
    ASSERT_TRUE(panel());
    const auto shown = settledPanel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*launched, *shown);
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace

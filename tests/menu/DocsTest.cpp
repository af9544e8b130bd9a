/*
 * Tests how bundled documents are found: the running program's path leads to its bundle's Docs
 * folder, where a file is picked by the end of its name. Each test gets a fresh home and a bundle
 * holding just an empty executable, then adds the folders and files it needs.
 */
#include "menu/Docs.h"

#include "platform/AppBundle.h"
#include "support/TempHome.h"

#include "launcher/Printers.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The program runs from a bundle in a temporary home.
class DocsTest : public ::testing::Test {
  protected:
    // The body runs after the members below are initialised in their declared order, so home must
    // stay before bundle, and bundle before docs.
    DocsTest() {
        AppBundle::setMainExecutable(bundle + QStringLiteral("/Contents/MacOS/Corvella"));
        writeAll(AppBundle::mainExecutable(), "");
    }
    // The executable's path is shared state that outlives the fixture, so it is cleared here.
    ~DocsTest() override { AppBundle::setMainExecutable(QString()); }

    void addDoc(const QString& name) { writeAll(docs + QLatin1Char('/') + name, "doc\n"); }

    TempHome home;
    const QString bundle = home.file(QStringLiteral("Corvella.app"));
    const QString docs = bundle + QStringLiteral("/Contents/Resources/Docs");
};

TEST_F(DocsTest, NoResourcesFolderMeansNoDocs) {
    EXPECT_EQ(Docs::folder(), std::nullopt);
    EXPECT_EQ(Docs::find(QStringLiteral("Manual.html")), std::nullopt);
}

TEST_F(DocsTest, MissingDocsFolderFindsNothing) {
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
    // The folder is reported once Resources exists, even without Docs inside it.
    EXPECT_EQ(Docs::folder(), docs);
    EXPECT_EQ(Docs::find(QStringLiteral("Manual.html")), std::nullopt);
}

TEST_F(DocsTest, FirstFileByNameWithTheSuffix) {
    addDoc(QStringLiteral("B Manual.html"));
    addDoc(QStringLiteral("A Manual.html"));
    addDoc(QStringLiteral("AI Guide.md"));
    addDoc(QStringLiteral("Manual.html.txt"));
    // A folder is not a document, even when its name sorts first.
    ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/0 Manual.html")));

    EXPECT_EQ(Docs::find(QStringLiteral("Manual.html")), docs + QStringLiteral("/A Manual.html"));
    EXPECT_EQ(Docs::find(QStringLiteral("AI Guide.md")), docs + QStringLiteral("/AI Guide.md"));
    EXPECT_EQ(Docs::find(QStringLiteral("Guide.html")), std::nullopt);
}

TEST_F(DocsTest, NamesSortAsPlainText) {
    // Capitals come before small letters in plain order, unlike in a dictionary.
    addDoc(QStringLiteral("b Manual.html"));
    addDoc(QStringLiteral("C Manual.html"));
    EXPECT_EQ(Docs::find(QStringLiteral("Manual.html")), docs + QStringLiteral("/C Manual.html"));
}

} // namespace

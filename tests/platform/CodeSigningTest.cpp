// Signing and verifying through the codesign stand-in built into the test bundle.
#include "platform/CodeSigning.h"
#include "platform/AppBundle.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

class CodeSigningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
        // A tool outside the bundle means the build was set up for another one, whose results
        // these tests do not describe. A tool inside it that cannot be run is a failure, not a
        // skip.
        if (!AppBundle::codesignTool().startsWith(AppBundle::mainBundle()))
            GTEST_SKIP() << "built with another codesign tool";
        ASSERT_TRUE(QFileInfo(AppBundle::codesignTool()).isExecutable());
        writeAll(bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "launcher");
    }
    // The main executable is static state that outlasts the fixture, so it is cleared for the next
    // test. This runs after a skip as well.
    void TearDown() override { AppBundle::setMainExecutable({}); }

    QString seal() const {
        return bundle + QStringLiteral("/Contents/_CodeSignature/CodeResources");
    }

    // Declared before `bundle`, whose initialiser needs its path; members are initialised in order
    // of declaration.
    TempHome home;
    const QString bundle = makeAppBundle(home.path(), QStringLiteral("★ Video"));
};

TEST_F(CodeSigningTest, SignsWithIdentifierAndVerifiesUntilChanged) {
    EXPECT_FALSE(CodeSigning::verify(bundle));

    ASSERT_TRUE(CodeSigning::sign(bundle, QStringLiteral("com.qorm.corvella.group.0a1b2c3d")));
    EXPECT_EQ(QJsonDocument::fromJson(readAll(seal())).object().value(QLatin1String("identifier")),
              QStringLiteral("com.qorm.corvella.group.0a1b2c3d"));
    EXPECT_TRUE(CodeSigning::verify(bundle));

    // "changed!" has eight bytes like "launcher", so the size of the file does not give the change
    // away.
    writeAll(bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher"), "changed!");
    EXPECT_FALSE(CodeSigning::verify(bundle));

    // Signing again replaces the old seal.
    ASSERT_TRUE(CodeSigning::sign(bundle, QStringLiteral("com.qorm.corvella.newgroup")));
    EXPECT_TRUE(CodeSigning::verify(bundle));
}

TEST_F(CodeSigningTest, FailureOfTheToolIsFalse) {
    EXPECT_FALSE(CodeSigning::sign(home.file(QStringLiteral("Gone.app")), QStringLiteral("x")));
    // An empty identifier is refused although the bundle is there, and no seal is left behind.
    EXPECT_FALSE(CodeSigning::sign(bundle, QString()));
    EXPECT_FALSE(QFileInfo::exists(seal()));
    EXPECT_FALSE(CodeSigning::verify(home.file(QStringLiteral("Gone.app"))));
}

TEST_F(CodeSigningTest, MissingToolIsFalse) {
    // No such bundle exists, so the tool looked for inside it cannot be started.
    AppBundle::setMainExecutable(home.file(QStringLiteral("Nowhere.app/Contents/MacOS/Corvella")));
    EXPECT_FALSE(CodeSigning::sign(bundle, QStringLiteral("x")));
    EXPECT_FALSE(CodeSigning::verify(bundle));
    EXPECT_FALSE(QFileInfo::exists(seal()));
}

// A tool that never ends is killed when its time is up, and the run counts as failed.
TEST_F(CodeSigningTest, HangingToolIsKilledAndFails) {
    const QString tools = home.file(QStringLiteral("Hanging.app"));
    const QString started = home.file(QStringLiteral("started"));
    // The script appends its process id, giving one line for each run. `exec` keeps that id for
    // the sleep, so the id recorded is that of the process that hangs.
    writeAll(tools + QStringLiteral("/Contents/Helpers/codesign"),
             "#!/bin/sh\necho $$ >> '" + QFile::encodeName(started) + "'\nexec sleep 600\n");
    QFile::setPermissions(tools + QStringLiteral("/Contents/Helpers/codesign"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppBundle::setMainExecutable(tools + QStringLiteral("/Contents/MacOS/Corvella"));

    EXPECT_FALSE(CodeSigning::verify(bundle, 300));
    EXPECT_FALSE(CodeSigning::sign(bundle, QStringLiteral("x"), 300));
    const QList<QByteArray> pids = readAll(started).trimmed().split('\n');
    // Two ids prove that both runs did start the tool, so the failures above do not come from a
    // script that could not be run.
    ASSERT_EQ(pids.size(), 2);
    // Signal 0 only asks whether the process exists. A killed child that nobody has waited for
    // still does, so the tool must have been reaped as well.
    for (const QByteArray& pid : pids)
        EXPECT_NE(::kill(pid.toInt(), 0), 0) << pid.toStdString();
    EXPECT_FALSE(QFileInfo::exists(seal()));
}

} // namespace

// Reading property lists from outside: what is read, what is refused, what is no property list.
#include "platform/Plist.h"
#include "platform/HostilePlists.h"
#include "platform/PlistLimits.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class HostileDockFiles : public testing::TestWithParam<HostileDockFile> {};

TEST_P(HostileDockFiles, ParseReadsRefusesOrRejects) {
    const HostileDockFile& file = GetParam();
    // Starts as true so that parse() has to clear it when a file is read or is no property list at
    // all.
    bool refused = true;
    const std::optional<Plist> parsed = Plist::parse(file.bytes(), &refused);
    ASSERT_EQ(parsed.has_value(), file.outcome == HostileDockFile::Read);
    EXPECT_EQ(refused, file.outcome == HostileDockFile::Refused);
    // Refused and rejected files have nothing further to compare.
    if (!parsed)
        return;
    const plist_t tileData = PlistNode::member(
        plist_array_get_item(PlistNode::member(parsed->get(), "persistent-apps"), 0), "tile-data");
    EXPECT_EQ(PlistNode::string(PlistNode::member(tileData, "bundle-identifier")),
              QString::fromLatin1(keptBundleID));
    EXPECT_EQ(PlistNode::string(PlistNode::member(tileData, "file-label")), keptLabel);
    // What is read can be written and read again as it was.
    const std::optional<Plist> reread = Plist::parse(parsed->toBinary());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->toXml(), parsed->toXml());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileDockFiles, testing::ValuesIn(hostileDockFiles()),
                         [](const auto& tested) { return tested.param.name; });

// The node budget counts every value as libplist would build it, keys included.
TEST(PlistLimits, NodeBudgetHoldsExactly) {
    // The leaf is stored once and referenced maxNodes - 1 times, so the file stays small in
    // objects while its values, with the array itself, come to exactly maxNodes.
    BinaryPlist atLimit;
    const int leaf = atLimit.ascii("x");
    const QByteArray binaryAtLimit =
        atLimit.file(atLimit.array(QList<int>(PlistLimits::maxNodes - 1, leaf)));
    BinaryPlist overLimit;
    const int other = overLimit.ascii("x");
    // One reference more: maxNodes leaves and the array make maxNodes + 1.
    const QByteArray binaryOverLimit =
        overLimit.file(overLimit.array(QList<int>(PlistLimits::maxNodes, other)));
    // The count of values includes the array, so xml(3) holds two true elements.
    const auto xml = [](qint64 values) {
        return "<plist version=\"1.0\"><array>" + QByteArray("<true/>").repeated(values - 1) +
               "</array></plist>";
    };

    // One flag serves all four calls, so each must set it afresh: it has to go from true to false,
    // then back to true, and stay true.
    bool refused = true;
    EXPECT_TRUE(Plist::parse(binaryAtLimit, &refused));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(Plist::parse(xml(PlistLimits::maxNodes), &refused));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(Plist::parse(binaryOverLimit, &refused));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(Plist::parse(xml(PlistLimits::maxNodes + 1), &refused));
    EXPECT_TRUE(refused);
}

// Property lists written by real Macs are never refused.
TEST(PlistLimits, RealFilesAreRead) {
    const QDir realworld(QStringLiteral(CORVELLA_TEST_DATA "/realworld"));
    const QStringList files = realworld.entryList({QStringLiteral("*.plist")});
    // A wrong folder would give an empty list, and the loop below would then pass without reading
    // a thing.
    ASSERT_EQ(files.size(), 10);
    for (const QString& name : files) {
        bool refused = true;
        EXPECT_TRUE(Plist::readFile(realworld.filePath(name))) << name.toStdString();
        // Parsing the bytes repeats the read through the call that reports refusal, which
        // readFile() is not asked for here.
        EXPECT_TRUE(Plist::parse(readAll(realworld.filePath(name)), &refused));
        EXPECT_FALSE(refused) << name.toStdString();
    }
}

} // namespace

// Replays one fuzz target's inputs through its LLVMFuzzerTestOneInput: each kept finding, seed and
// real file is a case. A target reports a broken promise by aborting, so a failing case ends the
// program with the input's name in the log.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only the targets that need one define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

struct Input {
    std::string name; // "<kind>_<file>", letters, digits and underscores only
    QString path;
    friend void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }
};

std::string caseName(const QString& kind, const QString& file) {
    std::string name = kind.toStdString() + '_';
    for (const QChar c : file)
        name += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.unicode()) : '_';
    return name;
}

void addFolder(std::vector<Input>& inputs, const QString& kind, const QString& folder,
               const QStringList& patterns = {}) {
    const QFileInfoList files =
        QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files)
        inputs.push_back({caseName(kind, file.fileName()), file.filePath()});
}

std::vector<Input> inputs() {
    std::vector<Input> all;
    addFolder(all, QStringLiteral("finding"), QStringLiteral(FUZZ_FINDINGS));
    addFolder(all, QStringLiteral("seed"), QStringLiteral(FUZZ_CORPUS));
    const QString patterns = QStringLiteral(FUZZ_REALWORLD_PATTERNS);
    if (!patterns.isEmpty())
        addFolder(all, QStringLiteral("realworld"), QStringLiteral(FUZZ_REALWORLD),
                  patterns.split(QLatin1Char(':')));
    return all;
}

class Replay : public ::testing::TestWithParam<Input> {};

TEST_P(Replay, PassesTheTargetsChecks) {
    QFile file(GetParam().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << GetParam().path.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     static_cast<size_t>(bytes.size())),
              0);
}

INSTANTIATE_TEST_SUITE_P(FUZZ_TARGET_NAME, Replay, ::testing::ValuesIn(inputs()),
                         [](const auto& test) { return test.param.name; });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    return RUN_ALL_TESTS();
}

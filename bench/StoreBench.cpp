// The groups file and the Dock's preferences against the bare libraries underneath, each pair
// measured in the same run so the ratio is what matters: loading 1,000 groups of 20 apps against
// QJsonDocument parsing alone, saving against QJsonDocument::toJson plus one atomic write, and a
// Dock insert on 100 tiles against a plain libplist read and write of the same file.
#include "dock/DockPrefs.h"
#include "model/GroupsFile.h"
#include "platform/Plist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The same 1,000 groups come out on each call, 20,000 paths in all, so every benchmark that uses
// them works on equal data.
QList<AppGroup> sampleGroups() {
    QList<AppGroup> groups;
    for (int g = 0; g < 1000; ++g) {
        // The id is the index in hexadecimal, padded with zeros to eight digits: group 255 gets
        // "000000ff". That keeps the ids distinct and of equal length.
        AppGroup group{QStringLiteral("%1").arg(g, 8, 16, QLatin1Char('0')),
                       QStringLiteral("Group %1").arg(g),
                       {}};
        for (int a = 0; a < 20; ++a)
            group.apps.append(
                QStringLiteral("/Applications/Some Folder/App Number %1-%2.app").arg(g).arg(a));
        groups.append(group);
    }
    return groups;
}

// Builds the plain JSON tree for the saving baseline, with the three fields of each group and no
// code from GroupsFile.
QJsonArray asJson(const QList<AppGroup>& groups) {
    QJsonArray array;
    for (const AppGroup& group : groups) {
        QJsonObject object;
        object.insert(QStringLiteral("apps"), QJsonArray::fromStringList(group.apps));
        object.insert(QStringLiteral("id"), group.id);
        object.insert(QStringLiteral("name"), group.name);
        array.append(object);
    }
    return array;
}

// QSaveFile collects the bytes in a temporary file, and only commit() renames it over the target.
// Without the commit the target would stay as it was.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.commit();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Members are initialised in the order they are declared, so `dir` must stay ahead of
// `groupsFile`, which takes its path from it. The constructor body runs last, when both the groups
// and the path exist.
struct Fixture {
    QTemporaryDir dir;
    QList<AppGroup> groups = sampleGroups();
    QString groupsFile = dir.path() + QStringLiteral("/groups.json");
    Fixture() { writeAtomically(groupsFile, GroupsFile::encode(groups)); }
};

// Built on the first call and kept until the process ends, so the four groups-file benchmarks
// share one folder and one list.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void GroupsFileLoad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GroupsFile::load(fixture().groupsFile));
}

// The file is read again in each iteration, since GroupsFile::load also starts from a path;
// parsing bytes kept in memory would leave the reading out of this side.
void QJsonDocumentParseOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(readFile(fixture().groupsFile)));
}

// Taking the path before the loop also builds the fixture there, so its setup stays out of the
// measured time.
void GroupsFileSave(benchmark::State& state) {
    const QString path = fixture().dir.path() + QStringLiteral("/saved.json");
    for (auto _ : state)
        GroupsFile::save(fixture().groups, path);
}

// The tree is built inside the loop because a save starts from the group list too, not from
// finished JSON.
void QJsonDocumentToJsonAndAtomicWrite(benchmark::State& state) {
    const QString path = fixture().dir.path() + QStringLiteral("/plain.json");
    for (auto _ : state)
        writeAtomically(path, QJsonDocument(asJson(fixture().groups)).toJson());
}

// A Dock of 100 app tiles, each with the keys a real Dock keeps (a bookmark blob among them).
QByteArray dockOf100() {
    Plist root = Plist::dictionary();
    Plist tiles = Plist::array();
    const QByteArray book(600, 'b');
    for (int i = 0; i < 100; ++i) {
        Plist tile = DockPrefs::makeTile(QStringLiteral("/Applications/App %1.app").arg(i),
                                         QStringLiteral("App %1").arg(i),
                                         QStringLiteral("com.example.app%1").arg(i));
        // This node stays part of the tile, so the two members set on it below end up in the tile
        // and it needs no freeing here.
        const plist_t data = PlistNode::member(tile.get(), "tile-data");
        PlistNode::setMember(
            data, "book",
            Plist(plist_new_data(book.constData(), static_cast<uint64_t>(book.size()))));
        // The value is beyond a signed 32-bit integer, whose largest is 2147483647, so the sum has
        // to be made in 64 bits.
        PlistNode::setMember(data, "file-mod-date", Plist::integer(3700000000LL + i));
        PlistNode::setMember(tile.get(), "GUID", Plist::integer(100000 + i));
        // The array takes ownership of the node, hence release(): with get() both the array and
        // `tile` would free it. Nothing may be set through `tile` after this.
        plist_array_append_item(tiles.get(), tile.release());
    }
    PlistNode::setMember(root.get(), "persistent-apps", std::move(tiles));
    PlistNode::setMember(root.get(), "tilesize", Plist::real(48));
    return root.toBinary();
}

// The path follows HOME, which main points at a temporary folder before any benchmark runs.
// Calling this repeatedly is harmless, as mkpath succeeds on a folder that exists.
QString dockFile() {
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Library/Preferences"));
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

// Each iteration starts from the same 100 tiles, restored while the clock is stopped. Otherwise an
// insert would start from the file the previous one left.
void DockInsertOn100Tiles(benchmark::State& state) {
    const QByteArray dock = dockOf100();
    for (auto _ : state) {
        state.PauseTiming();
        writeAtomically(dockFile(), dock); // the Dock wrote last: every insert reads the file anew
        state.ResumeTiming();
        DockPrefs::insert(QStringLiteral("/Users/me/Applications/Corvella/Groups/Work.app"),
                          QStringLiteral("Work"),
                          QStringLiteral("com.qorm.corvella.group.1a2b3c4d"),
                          QStringLiteral("com.qorm.corvella.newgroup"));
    }
}

void LibplistReadAndWriteOf100Tiles(benchmark::State& state) {
    const QByteArray dock = dockOf100();
    for (auto _ : state) {
        state.PauseTiming();
        writeAtomically(dockFile(), dock);
        state.ResumeTiming();
        const QByteArray bytes = readFile(dockFile());
        plist_t root = nullptr;
        plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &out, &length);
        // QByteArray copies the bytes, so libplist's buffer can be freed right after the write.
        // The buffer and the node tree are separate allocations and each needs its own free.
        writeAtomically(dockFile(), QByteArray(out, length));
        plist_to_bin_free(out);
        plist_free(root);
    }
}

BENCHMARK(GroupsFileLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(QJsonDocumentParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupsFileSave)->Unit(benchmark::kMillisecond);
BENCHMARK(QJsonDocumentToJsonAndAtomicWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(DockInsertOn100Tiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibplistReadAndWriteOf100Tiles)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Declared first, so the folder is removed last, after the application object is gone.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

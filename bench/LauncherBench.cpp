// A Dock click through the whole launcher process, from its start until the handler has the
// URL, against the floor: a trivial program that only starts the same handler with the same URL.
// Both run in the same iteration, so the ratio compares like with like. The launcher's 0.1 s
// quit delay falls after the handler has the URL and is not measured. Also reports the
// launcher's peak resident set size, read from /proc during that delay: wait4's figure would not
// do, since a process started by posix_spawn (vfork) carries its parent's peak, this
// benchmark's, into its own across exec.
//
// Targets: launcher at most 2x the floor; peak RSS at most 4 MB.
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AgainstFloor.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUrlStart = "corvella://show?x=";

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A temporary home with a group launcher bundle and the recorder registered as the handler of
// "corvella"; the recorder writes into a FIFO the benchmark reads, so the moment the handler has
// the URL is seen at once.
class Setup {
  public:
    Setup() {
        const QString home = dir.path();
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home + QStringLiteral("/.system-config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/.system-share")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home));
        qunsetenv("XDG_CURRENT_DESKTOP");
        if (!qEnvironmentVariableIsSet("DISPLAY")) {
            xvfb = std::make_unique<XvfbServer>();
            qputenv("DISPLAY", xvfb->display().toLocal8Bit());
        }

        bundle = home + QStringLiteral("/Applications/Corvella/Groups/Video.app");
        write(
            bundle + QStringLiteral("/Contents/Info.plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>CFBundleExecutable</key>\n\t<string>CorvellaLauncher</string>\n"
            "\t<key>CFBundleIdentifier</key>\n\t<string>com.qorm.corvella.group.3fa85f64</string>\n"
            "\t<key>CVAction</key>\n\t<string>show</string>\n"
            "\t<key>CVGroupID</key>\n\t<string>3fa85f64</string>\n"
            "\t<key>CVLauncherVersion</key>\n\t<integer>2</integer>\n"
            "</dict>\n</plist>\n");
        launcher = bundle + QStringLiteral("/Contents/MacOS/CorvellaLauncher");
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        QFile::copy(QStringLiteral(CORVELLA_LAUNCHER), launcher);

        write(home + QStringLiteral("/.config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/corvella=com.qorm.corvella.desktop\n");
        write(home + QStringLiteral("/.local/share/applications/com.qorm.corvella.desktop"),
              "[Desktop Entry]\nType=Application\nName=Corvella\nNoDisplay=true\nExec=" +
                  QByteArray(CORVELLA_URL_RECORDER) + " %U\n");

        const QByteArray fifo = QFile::encodeName(home + QStringLiteral("/received"));
        mkfifo(fifo.constData(), 0600);
        qputenv("CORVELLA_RECORD_FILE", fifo);
        // Opened for writing too, so reads wait for data instead of seeing an end of file.
        records = open(fifo.constData(), O_RDWR | O_CLOEXEC);
    }
    ~Setup() {
        if (records >= 0)
            close(records);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    bool ready() const { return records >= 0 && QFile::exists(launcher); }

    // Starts the program and returns the seconds until the handler has written its URL, which
    // goes to `url`; the program's own peak RSS in kilobytes goes to `peakKb` (-1 when it had
    // ended before it could be read).
    double measure(const std::vector<std::string>& command, std::string& url, long& peakKb) const {
        std::vector<char*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        const bool received = readLine(url);
        const auto end = Clock::now();
        peakKb = ownPeakKb(pid);

        int status = 0;
        waitpid(pid, &status, 0);
        if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        return std::chrono::duration<double>(end - start).count();
    }

    std::string launcherPath() const { return QFile::encodeName(launcher).toStdString(); }

  private:
    // VmHWM: the peak of the process's own memory since its exec; -1 once it has ended.
    static long ownPeakKb(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string field;
        while (status >> field) {
            long kb = 0;
            if (field == "VmHWM:" && status >> kb)
                return kb;
        }
        return -1;
    }

    bool readLine(std::string& line) const {
        line.clear();
        char buffer[512];
        while (line.find('\n') == std::string::npos) {
            pollfd wait{records, POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1)
                return false;
            const ssize_t count = read(records, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            line.append(buffer, static_cast<size_t>(count));
        }
        line.pop_back();
        return line.rfind(kUrlStart, 0) == 0 && line.find('\n') == std::string::npos;
    }

    QTemporaryDir dir;
    std::unique_ptr<XvfbServer> xvfb;
    QString bundle;
    QString launcher;
    int records = -1;
};

void BM_LauncherClickAgainstFloor(benchmark::State& state) {
    Setup setup;
    if (!setup.ready()) {
        state.SkipWithError("could not lay out the launcher bundle");
        return;
    }
    const std::vector<std::string> launcher{setup.launcherPath()};
    std::vector<double> launcherTimes;
    std::vector<double> floorTimes;
    long peakKb = 0;
    for (auto _ : state) {
        long launcherKb = 0;
        long floorKb = 0;
        std::string url;
        std::string floorUrl;
        const double launcherSeconds = setup.measure(launcher, url, launcherKb);
        // The floor sends the very URL the launcher sent.
        const double floorSeconds =
            setup.measure({CORVELLA_LAUNCH_FLOOR, CORVELLA_URL_RECORDER, url}, floorUrl, floorKb);
        if (launcherSeconds < 0 || floorSeconds < 0) {
            state.SkipWithError("the handler did not receive the URL");
            return;
        }
        state.SetIterationTime(launcherSeconds);
        launcherTimes.push_back(launcherSeconds);
        floorTimes.push_back(floorSeconds);
        peakKb = std::max(peakKb, launcherKb);
    }
    // A launcher kept from the CPU past its quit delay is gone before its memory is read; one
    // reading is enough for the peak.
    if (peakKb <= 0) {
        state.SkipWithError("the launcher ended before its memory could be read");
        return;
    }
    // Medians: on a shared machine a few starts wait for the CPU far longer than the rest.
    const double launcherMedian = median(launcherTimes);
    const double floorMedian = median(floorTimes);
    state.counters["launcher_ms"] = launcherMedian * 1000;
    state.counters["floor_ms"] = floorMedian * 1000;
    state.counters["ratio"] = launcherMedian / floorMedian;
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024;
}
BENCHMARK(BM_LauncherClickAgainstFloor)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Opening a desktop entry's application, from Apps::open until the program runs (its first write
// to a FIFO), against the floor: posix_spawn of the same program with the same argument until the
// same write. Both run in the same iteration, so the ratio compares like with like. The entry is
// read, checked and handed to GIO, which forks twice so the program is never ours to reap.
#include "platform/Apps.h"

#include <QCoreApplication>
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
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A temporary home with a FIFO and an application entry whose Exec writes into it.
class Setup {
  public:
    Setup() {
        const QString home = dir.path();
        qputenv("HOME", QFile::encodeName(home));
        fifo = QFile::encodeName(home + QStringLiteral("/started"));
        mkfifo(fifo.constData(), 0600);
        // Opened for writing too, so reads wait for data instead of seeing an end of file.
        signals = open(fifo.constData(), O_RDWR | O_CLOEXEC);
        entry = home + QStringLiteral("/signal.desktop");
        QFile file(entry);
        if (file.open(QIODevice::WriteOnly))
            file.write("[Desktop Entry]\nType=Application\nName=Signal\nExec=" CORVELLA_BENCH_SIGNAL
                       " " +
                       fifo + '\n');
    }
    ~Setup() {
        if (signals >= 0)
            close(signals);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    bool ready() const { return signals >= 0 && QFile::exists(entry); }

    // Seconds from opening the entry until its program has written; negative on failure.
    double openEntry() const {
        const auto start = Clock::now();
        if (Apps::open(App{App::Kind::DesktopEntry, entry}))
            return -1;
        return started() ? seconds(start) : -1;
    }

    // Seconds from posix_spawn of the same command until it has written; negative on failure.
    double spawnFloor() const {
        char* argv[] = {const_cast<char*>(CORVELLA_BENCH_SIGNAL), const_cast<char*>(fifo.data()),
                        nullptr};
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            return -1;
        const bool ok = started();
        const double taken = seconds(start);
        int status = 0;
        waitpid(pid, &status, 0);
        return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? taken : -1;
    }

  private:
    static double seconds(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    bool started() const {
        pollfd wait{signals, POLLIN, 0};
        char byte = 0;
        return poll(&wait, 1, 5000) == 1 && read(signals, &byte, 1) == 1;
    }

    QTemporaryDir dir;
    QByteArray fifo;
    QString entry;
    int signals = -1;
};

void BM_OpenDesktopEntryAgainstSpawn(benchmark::State& state) {
    Setup setup;
    if (!setup.ready()) {
        state.SkipWithError("could not lay out the entry and its FIFO");
        return;
    }
    measureAgainstFloor(
        state, "entry", [&] { return setup.openEntry(); }, [&] { return setup.spawnFloor(); },
        "the program did not start");
}
BENCHMARK(BM_OpenDesktopEntryAgainstSpawn)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

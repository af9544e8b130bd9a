// Stands in for the main program as the handler of the "corvella" scheme in tests and
// benchmarks: appends each argument it was started with, one per line, to the file named by
// CORVELLA_RECORD_FILE, in one write so records of concurrent starts do not interleave. Plain
// C++ and POSIX, so its own start costs next to nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* path = std::getenv("CORVELLA_RECORD_FILE");
    if (!path)
        return 2;
    std::string record;
    for (int i = 1; i < argc; ++i)
        record.append(argv[i]).append("\n");
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    const bool written =
        write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    close(fd);
    return written ? 0 : 1;
}

// The program the benchmarks of starting programs start: writes one byte to the FIFO named by its
// argument, the sign that it runs, and ends.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const int fd = open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    const bool written = write(fd, "x", 1) == 1;
    close(fd);
    return written ? 0 : 1;
}

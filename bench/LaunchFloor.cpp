// The floor for the launcher benchmark: does nothing but start a handler program with a URL,
// detached, the least any launcher must do. Arguments: the handler's path, then the URL.
#include <spawn.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    pid_t pid = 0;
    char* arguments[] = {argv[1], argv[2], nullptr};
    return posix_spawn(&pid, argv[1], nullptr, nullptr, arguments, environ) == 0 ? 0 : 1;
}

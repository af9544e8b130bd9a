#pragma once

#include <sys/resource.h>

// While it lives, no file this process writes grows past `bytes`: writes beyond come back short
// (SIGXFSZ is ignored meanwhile), as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

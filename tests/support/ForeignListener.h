#pragma once

#include <QByteArray>

#include <sys/types.h>

// A listener at a socket path in our folder that runs as another user (uid and gid 65534): the
// child binds as us, drops to that user and waits for one connection. Needs root.
class ForeignListener {
  public:
    // Returns once the child listens; `answer` is what it sends back when bytes arrive.
    ForeignListener(const QByteArray& socketPath, const QByteArray& answer);
    ~ForeignListener();
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    bool started() const { return child > 0; }
    // 0 when its one connection ended without a byte, 1 when bytes came, 2 when nobody
    // connected, 3 when it could not listen as the other user, -1 when it did not end normally.
    int outcome();

  private:
    pid_t child = -1;
};

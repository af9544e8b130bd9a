#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

class QSocketNotifier;

// The menu-bar program is the only instance per user. It listens on a local socket in a private
// folder; a later start hands its URLs (or a reopen request) to it and exits.
//
// The wire format, the folder rules and the limits are an interface shared with the launcher
// program, which speaks it without this code: docs/url-handover.md.
class InstanceChannel : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;
    // Hands the URLs to the running instance, one message each, in order; with no URLs, asks it
    // to reopen. True when an instance took every message.
    static bool handOver(const QStringList& urls);
    // Becomes the instance and listens. False when it does not listen: another start is the
    // instance (anotherInstance), or this one is, without a channel (no private folder for the
    // socket can be had). The instance's lock is held for the life of the object either way.
    bool listen();
    // Whether the last listen found another start of the user holding the instance.
    bool anotherInstance() const { return otherInstance; }
    // The socket's path: instance.sock in the first of these folders that is a real folder (not
    // a link) owned by the user with mode 0700, made so when missing:
    // $XDG_RUNTIME_DIR/corvella when XDG_RUNTIME_DIR is a folder owned by the user without group
    // or other access, <tmp>/corvella-<uid>, ~/Library/Application Support/Corvella/Instance.
    static std::optional<QString> socketPath();

    // What became of a hand-over.
    enum class Delivery {
        Taken,      // the instance answered every message
        NoInstance, // nothing of ours listens, or no private folder: nothing was taken
        NotTaken,   // the instance closed without answering a message (it dropped it), or the
                    // message could not be sent whole
        Unanswered, // a message went out whole but no answer came in time: the instance is busy
                    // and takes it once it reads
    };
    // handOver, saying what happened when not every message was taken.
    static Delivery deliver(const QStringList& urls);

    // The largest URL a message carries, in bytes of UTF-8.
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    // The most bytes one connection may send, headers included.
    static constexpr qint64 maxConnectionBytes = 1024 * 1024;
    // A connection that does not complete a message within this is closed.
    static constexpr int idleTimeoutMs = 2000;

    // The front of what one connection has sent so far, judged by the rules above.
    struct Frame {
        enum Status {
            Incomplete, // no whole message yet, and nothing seen so far is refused
            Refused,    // the connection is dropped
            Url,
            Reopen,
        } status = Incomplete;
        QString url;
        qint64 bytes = 0; // of a Url or Reopen message, header included
    };
    // `taken` counts the bytes of the connection's earlier messages. Touches no socket.
    static Frame nextFrame(QByteArrayView buffer, qint64 taken);

  Q_SIGNALS:
    void urlReceived(const QString& url); // one per accepted message, in arrival order
    void reopenRequested();

  private:
    class Connection;

    void accept();
    void serve(Connection* connection);
    bool take(Connection* connection);
    void close(Connection* connection);
    void deliverPending();

    QByteArray path;
    int userLock = -1;   // the user's, in the home folder
    int folderLock = -1; // beside the socket, when that is another folder
    bool otherInstance = false;
    int listener = -1;
    QSocketNotifier* notifier = nullptr;
    int connections = 0;
    // Accepted messages not yet announced, oldest first; nothing stands for a reopen.
    std::deque<std::optional<QString>> pending;
    bool delivering = false;
};

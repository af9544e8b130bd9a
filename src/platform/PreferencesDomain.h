#pragma once

#include "platform/FileLock.h"
#include "platform/FileStamp.h"
#include "platform/Plist.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

// A preferences domain kept as one property-list file, $HOME/Library/Preferences/<domain>.plist.
// Values are read from the contents seen at the last synchronisation; values set are held back
// until the next synchronisation, which merges them into what the file holds at that moment and
// writes the whole file atomically in binary form. Keys the program never sets are written back
// exactly as they were read. A file that is no property list at all is set aside (renamed to
// "<file>.unreadable-<time>") before the write. A file that cannot be read (not a regular file,
// or open or read fails), or that is a property list Plist::parse refuses or whose top value is
// not a dictionary, reads as empty and is never written: changes to the domain are dropped while
// it stays like that. Each write happens holding the domain's lock file ("<file>.lock" beside
// it), with the file read again inside that hold, so writers of the domain in other processes
// wait for each other. Main thread only.
class PreferencesDomain {
  public:
    // Holds the domain's lock for its life; holds nest. Taken around a read of values, the change
    // made from them and the synchronisation that writes it, so no other process's write falls
    // in between. A lock that cannot be taken (no lock file can be made) is gone without.
    class Hold {
      public:
        explicit Hold(PreferencesDomain& domain);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        PreferencesDomain& held;
    };

    // The one object of a domain for this process.
    static PreferencesDomain& named(const QString& domain);

    explicit PreferencesDomain(QString domain);

    QString filePath() const;

    // Flushes pending changes, then makes the latest file contents visible to reads.
    void synchronize();

    // A copy of the value under the key (a pending change included), or a null Plist.
    Plist copyValue(const QString& key) const;

    // The same value borrowed, without a copy: valid until the next synchronisation or setValue.
    // For readers that look at a large value (or several) right after one synchronisation.
    plist_t value(const QString& key) const;

    // Sets (or, with nothing, removes) a key; written at the next synchronisation.
    void setValue(const QString& key, std::optional<Plist> value);

  private:
    // Reads the file again when it changed since it was last read or written.
    FileStamp refresh(const QString& path);
    void reload(const FileStamp& stamp);
    bool keepUnreadableCopy(const QString& path) const;

    // What the file seen at the last synchronisation allows.
    enum class Stored {
        Usable,    // missing, empty or a dictionary: written over
        Damaged,   // no property list: set aside, then written
        LeftAlone, // unreadable or refused: never written
    };

    QString name;
    Plist contents = Plist::dictionary();
    Stored stored = Stored::Usable;
    FileStamp seen;
    std::map<QString, std::optional<Plist>> pending;
    int holds = 0;
    std::unique_ptr<FileLock> lock;
};

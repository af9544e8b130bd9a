#pragma once

#include "platform/Plist.h"

#include <QString>

#include <map>
#include <optional>

// A preferences domain kept as one property-list file, $HOME/Library/Preferences/<domain>.plist.
// Values are read from the contents seen at the last synchronisation; values set are held back
// until the next synchronisation, which merges them into what the file holds at that moment and
// writes the whole file atomically in binary form. Keys the program never sets are written back
// exactly as they were read. A file that is no property list at all is set aside (renamed to
// "<file>.unreadable-<time>") before the write. A file that cannot be read (not a regular file,
// or open or read fails), or that is a property list Plist::parse refuses or whose top value is
// not a dictionary, reads as empty and is never written: changes to the domain are dropped while
// it stays like that. Main thread only.
class PreferencesDomain {
  public:
    // The one object of a domain for this process.
    static PreferencesDomain& named(const QString& domain);

    explicit PreferencesDomain(QString domain);

    QString filePath() const;

    // Flushes pending changes, then makes the latest file contents visible to reads.
    void synchronize();

    // A copy of the value under the key (a pending change included), or a null Plist.
    Plist copyValue(const QString& key) const;

    // Sets (or, with nothing, removes) a key; written at the next synchronisation.
    void setValue(const QString& key, std::optional<Plist> value);

  private:
    struct FileStamp {
        QString path;
        bool exists = false;
        long long inode = 0, size = 0, modifiedNs = 0, changedNs = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    static FileStamp stampOf(const QString& path);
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
};

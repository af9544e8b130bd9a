#pragma once

#include "platform/Plist.h"

#include <QString>

#include <map>
#include <optional>

// A preferences domain kept as one property-list file, $HOME/Library/Preferences/<domain>.plist.
// Values are read from the contents seen at the last synchronisation; values set are held back
// until the next synchronisation, which merges them into what the file holds at that moment and
// writes the whole file atomically in binary form. Keys the program never sets are written back
// exactly as they were read. Main thread only.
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
    void keepUnreadableCopy(const QString& path) const;

    QString name;
    Plist contents = Plist::dictionary();
    bool contentsDamaged = false;
    FileStamp seen;
    std::map<QString, std::optional<Plist>> pending;
};

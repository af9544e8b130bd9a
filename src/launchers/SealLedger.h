#pragma once

#include <QHash>
#include <QString>

// What the codesign tool last verified of each launcher bundle: the inode, size and times of the
// pieces a seal covers (Info.plist, the executable, the icon's ICNS and PNG, the seal itself) and
// the seal's hash. A bundle whose pieces are all still exactly as recorded needs no verification
// at the next start. Kept in one file of the support folder, written atomically; a damaged or
// foreign file counts as empty, so everything is verified again.
class SealLedger {
  public:
    // Reads the ledger at that path (nothing there or unreadable: an empty ledger).
    explicit SealLedger(QString path);

    // The ledger of the current support folder.
    static QString defaultPath();

    // True when the bundle's pieces are exactly as they were when it was recorded.
    bool vouchesFor(const QString& bundle) const;
    // Records the bundle as it is now, after its seal verified.
    void record(const QString& bundle);
    void forget(const QString& bundle);

    // Writes the ledger when it changed since it was read or saved; false when that failed.
    bool save();

  private:
    QString path;
    QHash<QString, QString> entries;
    bool changed = false;
};

// The groups file reader: decoding any bytes, loading them from a file, and writing back what it
// read unchanged.
#include "FuzzSupport.h"

#include "model/GroupsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const std::optional<QList<AppGroup>> groups = GroupsFile::decode(bytes);

    const QString path = FuzzSupport::scratch() + QStringLiteral("/groups.json");
    FuzzSupport::writeFile(path, bytes);
    const GroupsFile::Loaded loaded = GroupsFile::load(path);
    if (loaded.unreadable != !groups || (groups && loaded.groups != *groups))
        FuzzSupport::fail("loading the file differs from decoding its bytes");
    if (!groups)
        return 0;
    if (groups->size() > GroupsFile::maxGroups)
        FuzzSupport::fail("more groups than the bound");

    // What was read is written so that it reads back the same, and writes the same again.
    const QByteArray encoded = GroupsFile::encode(*groups);
    const std::optional<QList<AppGroup>> again = GroupsFile::decode(encoded);
    if (!again || *again != *groups)
        FuzzSupport::fail("the written file does not read back as it was read");
    if (GroupsFile::encode(*again) != encoded)
        FuzzSupport::fail("writing is not stable");
    return 0;
}

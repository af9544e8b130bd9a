// The preferences-domain reader: our screening and parsing of a property list, and a domain whose
// file holds the input being read, changed and written back.
#include "FuzzSupport.h"

#include "platform/Plist.h"
#include "platform/PreferencesDomain.h"

namespace {

const QString kDomain = QStringLiteral("com.qorm.fuzz");
constexpr const char* kKey = "fuzz-key";

QString preferences() {
    return FuzzSupport::scratch() + QStringLiteral("/home/Library/Preferences");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another file than the domain's own in the folder: the set-aside copy of a damaged one.
QStringList setAside() {
    return QDir(preferences())
        .entryList({kDomain + QStringLiteral(".plist.unreadable-*")}, QDir::Files);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    bool refused = false;
    const std::optional<Plist> parsed = Plist::parse(bytes, &refused);
    if (parsed && refused)
        FuzzSupport::fail("a property list both parsed and refused");
    if (parsed) {
        // What is accepted is carried intact: written and read again it is the same.
        const std::optional<Plist> again = Plist::parse(parsed->toBinary());
        if (!again || again->toXml() != parsed->toXml())
            FuzzSupport::fail("an accepted property list does not survive a binary round trip");
    }

    QDir(preferences()).removeRecursively();
    const QString file = preferences() + QLatin1Char('/') + kDomain + QStringLiteral(".plist");
    FuzzSupport::writeFile(file, bytes);
    PreferencesDomain domain(kDomain);
    if (domain.filePath() != file)
        FuzzSupport::fail("the domain's file is not where the input was written");
    domain.synchronize();
    const bool hadKey = bool(domain.copyValue(QString::fromLatin1(kKey)));
    domain.setValue(QString::fromLatin1(kKey), Plist::integer(7));
    domain.synchronize();

    const QByteArray after = readAll(file);
    const QStringList kept = setAside();
    const bool dictionary = bytes.isEmpty() || (parsed && parsed->type() == PLIST_DICT);
    if (!dictionary && (parsed || refused)) {
        // Unreadable as it is, or not a dictionary: never written.
        if (after != bytes || !kept.isEmpty())
            FuzzSupport::fail("a refused or non-dictionary file was changed");
        return 0;
    }
    if (!dictionary) {
        // No property list: set aside whole, then replaced.
        if (kept.size() != 1 || readAll(preferences() + QLatin1Char('/') + kept.front()) != bytes)
            FuzzSupport::fail("a damaged file was not set aside whole");
    } else if (!kept.isEmpty()) {
        FuzzSupport::fail("a readable file was set aside");
    }
    const std::optional<Plist> written = Plist::parse(after);
    if (!written || written->type() != PLIST_DICT)
        FuzzSupport::fail("the written file is no dictionary");
    if (PlistNode::integer(PlistNode::member(written->get(), kKey)) != 7)
        FuzzSupport::fail("the value set is not in the written file");
    const uint32_t before = dictionary && parsed ? plist_dict_get_size(parsed->get()) : 0;
    if (plist_dict_get_size(written->get()) != before + (hadKey ? 0 : 1))
        FuzzSupport::fail("keys of the file were lost or added");
    return 0;
}

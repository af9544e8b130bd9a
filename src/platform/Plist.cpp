/*
 * Wraps libplist's reading, writing and node access in owning and optional types. Input passes the
 * screening of PlistLimits before libplist sees it, and the screened bytes, not the original ones,
 * are parsed. The PlistNode functions check a node's type before reading it, because libplist's
 * getters report no error, and they leave ownership with the tree except in setMember.
 */
#include "platform/Plist.h"

#include "platform/FileSystem.h"
#include "platform/PlistLimits.h"

#include <cstdlib>
#include <limits>

Plist Plist::string(const QString& value) {
    return Plist(plist_new_string(value.toUtf8().constData()));
}

Plist Plist::integer(int64_t value) {
    // libplist keeps integers as 64-bit patterns; negative values round-trip through the cast.
    return Plist(plist_new_uint(static_cast<uint64_t>(value)));
}

std::optional<Plist> Plist::parse(const QByteArray& bytes, bool* refused) {
    if (refused)
        *refused = false;
    // Keeps the length within what the 32-bit size parameter of libplist can carry.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const PlistLimits::Screened screened = PlistLimits::screen(bytes);
    if (refused)
        *refused = screened.verdict == PlistLimits::Screened::Refuse;
    if (screened.verdict != PlistLimits::Screened::Parse || screened.bytes.isEmpty())
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(screened.bytes.constData(), static_cast<uint32_t>(screened.bytes.size()),
                      &parsed);
    if (!parsed)
        return std::nullopt;
    // Takes ownership before the next check, so that its early return frees the tree.
    Plist plist(parsed);
    // Text with losses is turned down only after it has parsed: that way `refused` is set for a
    // real property list and stays false for bytes that are none.
    if (screened.lossyText) {
        if (refused)
            *refused = true;
        return std::nullopt;
    }
    return plist;
}

std::optional<Plist> Plist::readFile(const QString& path) {
    const std::optional<QByteArray> bytes = FileSystem::readFile(path);
    return bytes ? parse(*bytes) : std::nullopt;
}

QByteArray Plist::toBinary() const {
    if (!node)
        return {};
    // Stays null with length 0 if the conversion fails, which gives an empty array.
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &data, &length);
    QByteArray bytes(data, static_cast<qsizetype>(length));
    plist_to_bin_free(data);
    return bytes;
}

QByteArray Plist::toXml() const {
    if (!node)
        return {};
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &data, &length);
    QByteArray bytes(data, static_cast<qsizetype>(length));
    plist_to_xml_free(data);
    return bytes;
}

namespace PlistNode {

std::optional<QString> string(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    // libplist allocates a copy of the text, which the caller must free.
    plist_get_string_val(node, &value);
    QString text = QString::fromUtf8(value);
    std::free(value);
    return text;
}

std::optional<int64_t> integer(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Undoes the cast in Plist::integer: -1 is stored as 2^64 - 1 and comes back as -1.
    return static_cast<int64_t>(value);
}

std::optional<double> number(plist_t node) {
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    // Integers beyond 2^53 in size may be rounded here, as a double cannot hold each of them.
    if (auto value = integer(node))
        return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<bool> boolean(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

plist_t member(plist_t dict, const char* key) {
    if (!isDictionary(dict))
        return nullptr;
    // The result is borrowed: it lives as long as the dictionary keeps it and must not be freed or
    // adopted by a Plist.
    return plist_dict_get_item(dict, key);
}

bool isDictionary(plist_t node) {
    return node && plist_get_node_type(node) == PLIST_DICT;
}

bool isArray(plist_t node) {
    return node && plist_get_node_type(node) == PLIST_ARRAY;
}

void setMember(plist_t dict, const char* key, Plist value) {
    // release() empties the value, so its destructor does not free the node the dictionary now
    // owns. An earlier member under this key is replaced and freed, which ends pointers borrowed
    // from it.
    plist_dict_set_item(dict, key, value.release());
}

} // namespace PlistNode

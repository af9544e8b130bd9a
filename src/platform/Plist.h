#pragma once

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <cstdint>
#include <optional>
#include <utility>

// Owns one libplist node tree. Copies are deep; a null Plist holds no node.
class Plist {
  public:
    Plist() = default;
    explicit Plist(plist_t adopted) : node(adopted) {}
    Plist(const Plist& other) : node(other.node ? plist_copy(other.node) : nullptr) {}
    Plist(Plist&& other) noexcept : node(other.release()) {}
    Plist& operator=(Plist other) noexcept {
        std::swap(node, other.node);
        return *this;
    }
    ~Plist() {
        if (node)
            plist_free(node);
    }

    static Plist dictionary() { return Plist(plist_new_dict()); }
    static Plist array() { return Plist(plist_new_array()); }
    static Plist string(const QString& value);
    static Plist integer(int64_t value);
    static Plist real(double value) { return Plist(plist_new_real(value)); }
    static Plist boolean(bool value) { return Plist(plist_new_bool(value ? 1 : 0)); }
    // A deep copy of a node owned elsewhere (null stays null).
    static Plist copyOf(plist_t borrowed) {
        return Plist(borrowed ? plist_copy(borrowed) : nullptr);
    }

    // Binary, or XML in UTF-8 or UTF-16; nothing when the bytes are not a property list, or are
    // one that is refused (see PlistLimits: too deep, too large once shared values are copied,
    // or holding values libplist would not keep as they are). `refused`, when given, tells the
    // two apart.
    static std::optional<Plist> parse(const QByteArray& bytes, bool* refused = nullptr);
    // Nothing when the file cannot be read (FileSystem::readFile) or parsed.
    static std::optional<Plist> readFile(const QString& path);

    QByteArray toBinary() const;
    QByteArray toXml() const;

    plist_t get() const { return node; }
    plist_t release() { return std::exchange(node, nullptr); }
    explicit operator bool() const { return node != nullptr; }
    plist_type type() const { return node ? plist_get_node_type(node) : PLIST_NONE; }

  private:
    plist_t node = nullptr;
};

// Typed reads of borrowed nodes; each gives nothing for a null node or one of another type.
namespace PlistNode {
std::optional<QString> string(plist_t node);
std::optional<int64_t> integer(plist_t node);
// An integer or a real, as a floating-point value.
std::optional<double> number(plist_t node);
std::optional<bool> boolean(plist_t node);
// The member of a dictionary node, or null when the node is not a dictionary or lacks it.
plist_t member(plist_t dict, const char* key);
bool isDictionary(plist_t node);
bool isArray(plist_t node);
// Sets a member, taking ownership of the value.
void setMember(plist_t dict, const char* key, Plist value);
} // namespace PlistNode

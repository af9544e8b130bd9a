#pragma once

#include <QByteArray>

// What a property list must keep to before libplist is given it. libplist recurses once per
// nesting level while parsing binary files and while copying, writing and freeing any tree, writes
// an object referenced from several places once per reference, and keeps strings as C strings.
// Files beyond these limits are refused rather than parsed.
namespace PlistLimits {

// Nested arrays and dictionaries, the outermost counted. Real Dock files and Info.plists nest
// fewer than 10 deep.
inline constexpr int maxDepth = 100;
// Values of the tree as libplist would build it, keys included. A Dock with a hundred tiles holds
// a few thousand.
inline constexpr qint64 maxNodes = 250'000;

struct Screened {
    enum Verdict {
        Parse,     // give `bytes` to libplist
        Refuse,    // a property list it would crash on, blow up, or not carry intact
        NotAPlist, // no property list: what libplist makes of it does not matter
    } verdict = NotAPlist;
    // Binary files unchanged; XML as UTF-8 without byte-order mark and document type declaration,
    // whose internal subset libplist mistakes for the document when it holds a lone quote.
    QByteArray bytes;
    // XML text that libplist reads but does not keep as written (a NUL byte, bytes that are not
    // UTF-8, a UTF-16 file with a lone surrogate): refused when it parses, else not a plist.
    bool lossyText = false;
};

// Checks the bytes of a binary or XML (UTF-8 or UTF-16) property list without building anything.
Screened screen(const QByteArray& bytes);

} // namespace PlistLimits

/*
 * Builds comparison keys for names and tests text for characters that mislead the eye, all with
 * ICU's Unicode data. A key is made in a chain of passes, each returning a new string: ignorable
 * characters are dropped, then the rest is normalized, folded and normalized again. The tests walk
 * the text by code point and stop as soon as the answer is settled. No state is kept between
 * calls.
 */
#include "platform/NameKey.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace {

// The casts between QString's units and ICU's rely on this equal size.
static_assert(sizeof(UChar) == sizeof(char16_t));

const UChar* units(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Runs an ICU transformation that writes UTF-16 into a buffer, growing it once when too small.
template <typename Transform> QString transformed(const QString& text, Transform transform) {
    // Room for threefold growth, so the second pass is rare: a name of 4 units gets a buffer of
    // 28.
    std::vector<UChar> buffer(static_cast<size_t>(text.size()) * 3 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = transform(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the full length needed; the extra unit leaves room for its
        // terminating zero. The status must be reset, since ICU functions return at once when
        // handed a failure.
        buffer.resize(static_cast<size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length = transform(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    }
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

QString nfc(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return text;
    return transformed(text, [&](UChar* out, int32_t capacity, UErrorCode* error) {
        return unorm2_normalize(normalizer, units(text), static_cast<int32_t>(text.size()), out,
                                capacity, error);
    });
}

QString folded(const QString& text) {
    return transformed(text, [&](UChar* out, int32_t capacity, UErrorCode* error) {
        return u_strFoldCase(out, capacity, units(text), static_cast<int32_t>(text.size()),
                             U_FOLD_CASE_DEFAULT, error);
    });
}

// Calls `visit` with each code point of the text and the index of its first unit; an unpaired
// surrogate is a code point of its own.
template <typename Visit> void forEachCodePoint(const QString& text, Visit visit) {
    const UChar* data = units(text);
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves i past the code point, by two units for a surrogate pair, so i - start is its
        // size.
        U16_NEXT(data, i, length, c);
        if (!visit(c, start, i - start))
            return;
    }
}

bool isIgnorable(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

QString withoutIgnorables(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c, int32_t start, int32_t size) {
        if (!isIgnorable(c))
            kept.append(QStringView(text).mid(start, size));
        return true;
    });
    return kept;
}

} // namespace

namespace NameKey {

QString of(const QString& name) {
    // Ignorables go first: a zero-width space between "e" and a combining accent would otherwise
    // keep the two from composing.
    return nfc(folded(nfc(withoutIgnorables(name))));
}

bool same(const QString& a, const QString& b) {
    return a == b || of(a) == of(b);
}

bool isInvisible(const QString& text) {
    bool invisible = true;
    forEachCodePoint(text, [&](UChar32 c, int32_t, int32_t) {
        // The last value assigned is the result, so the walk must end at the first visible
        // character.
        invisible = QChar::isSpace(static_cast<char32_t>(c)) || isIgnorable(c);
        return invisible;
    });
    return invisible;
}

bool hasBidiControl(const QString& text) {
    bool found = false;
    forEachCodePoint(text, [&](UChar32 c, int32_t, int32_t) {
        found = u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
        return !found;
    });
    return found;
}

} // namespace NameKey

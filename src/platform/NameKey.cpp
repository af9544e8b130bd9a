#include "platform/NameKey.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

static_assert(sizeof(UChar) == sizeof(char16_t));

const UChar* units(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Runs an ICU transformation that writes UTF-16 into a buffer, growing it once when too small.
template <typename Transform> QString transformed(const QString& text, Transform transform) {
    std::vector<UChar> buffer(static_cast<size_t>(text.size()) * 3 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = transform(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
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

} // namespace

namespace NameKey {

QString of(const QString& name) {
    return nfc(folded(nfc(name)));
}

bool same(const QString& a, const QString& b) {
    return a == b || of(a) == of(b);
}

} // namespace NameKey

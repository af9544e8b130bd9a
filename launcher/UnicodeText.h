#pragma once

#include <string_view>

// UTF-8 text as Qt's QString treated it for the launcher.
namespace UnicodeText {

// Without white space at either end, where white space is what QChar::isSpace counts: ASCII
// white space and Unicode's space separators, U+0085 and U+00A0 among them.
std::string_view trimmed(std::string_view text);

} // namespace UnicodeText

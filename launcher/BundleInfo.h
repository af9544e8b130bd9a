#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// The launcher's own bundle and its Info.plist, read with expat rather than a property-list
// library so the launcher stays small.
namespace BundleInfo {

// The top-level dictionary's text values by key; values of other kinds are left out.
using Strings = std::map<std::string, std::string, std::less<>>;

// The bundle folder: two folders up from the executable (Contents/MacOS/CorvellaLauncher).
std::string ownBundle();

// The top-level dictionary of an XML property list (strings, integers, reals, booleans, dates,
// data, arrays and dictionaries), in UTF-8, or Latin-1 or ASCII as its declaration says. Empty when
// the file is missing, binary, damaged or holds no dictionary, when it nests arrays and
// dictionaries more than 512 deep, and (read) when it is no regular file or larger than 1 MiB.
Strings read(const std::string& plistPath);
Strings parse(std::string_view xml);

} // namespace BundleInfo

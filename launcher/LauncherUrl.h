#pragma once

#include "Pointer.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Query items in the order they go into the URL: name, then value, both unencoded.
using QueryItems = std::vector<std::pair<std::string, std::string>>;

// The launcher URL that reaches the main program: "corvella://<host>?<items>".
namespace LauncherUrl {

inline constexpr std::string_view scheme = "corvella";

// The items "x" and "y" of a point in global screen points, each truncated toward zero and
// written as a plain decimal integer.
QueryItems pointerItems(Pointer::Point point);

// The bytes percent-encoded as URLs carry them: all but ASCII letters, digits and "-._~".
std::string percentEncoded(std::string_view bytes);

// Scheme "corvella", the host, an empty path and the items in the given order. Names and values
// (UTF-8) are percent-encoded in full (also "+", "/" and "%"), so any query decoder gives back
// the same texts. Empty when the host is no plain lower-case name.
std::string make(std::string_view host, const QueryItems& items);

} // namespace LauncherUrl

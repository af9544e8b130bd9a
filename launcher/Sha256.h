#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// SHA-256 (FIPS 180-4) of a few bytes, for the hand-over socket's name; a crypto library would
// cost the launcher's start more than the whole hash.
namespace Sha256 {

std::array<std::uint8_t, 32> digest(std::string_view bytes);

} // namespace Sha256

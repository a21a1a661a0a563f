#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvex {

// The known name closest to `name` by edit distance (insertions, deletions and substitutions of
// one character, compared without case); the first of equally close names; empty when `known`
// is. A mistyped key is then reported with the name that was meant.
std::string NearestName(std::string_view name, std::span<const std::string_view> known);

}  // namespace orvex

#pragma once

#include <string_view>

namespace korvex {

/// `text` without the spaces at either end; other white space (tab, line ends, zero bytes)
/// stays.
constexpr std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

static_assert(trimSpaces("  08 03 ") == "08 03");
static_assert(trimSpaces("\t08 03") == "\t08 03");
static_assert(trimSpaces("   ").empty());

} // namespace korvex

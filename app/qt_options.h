#pragma once

#include "bus/long_options.h"
#include "bus/parse_result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// A command line parted into Qt's standard options and the program's own words.
struct QtOptionSplit {
    /// The program's own words, in order.
    std::vector<std::string> own;
    /// Qt's standard options with their values, in order, for QApplication.
    std::vector<std::string> qt;
};

/// Takes Qt's standard options (-platform NAME, -style STYLE, -display DISPLAY, -reverse, ...,
/// with one dash or two, and -style=STYLE, -stylesheet=FILE) out of `arguments`. A value of one
/// of `own` options stays with it, by the rule LongOptionReader reads it by (the next word
/// unless that starts with "--"), even where it looks like a Qt option. A Qt option that takes
/// a value takes the next word, as Qt does; at the end of the line it is an error.
ParseResult<QtOptionSplit> splitQtOptions(const std::vector<std::string>& arguments,
                                          std::span<const LongOption> own);

/// Whether `qtOptions` (the qt part of a split) gives the Qt option `name` ("-platform").
bool hasQtOption(const std::vector<std::string>& qtOptions, std::string_view name);

/// The value `qtOptions` gives the Qt option `name` ("-display"); the last one when it is
/// given more than once, nothing when it is not given.
std::optional<std::string> qtOptionValue(const std::vector<std::string>& qtOptions,
                                         std::string_view name);

} // namespace korvex

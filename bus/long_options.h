#pragma once

#include "bus/parse_result.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// One option of a command line, by its long name ("--name").
struct LongOption {
    std::string_view name;
    bool takesValue = false;
    /// May be given more than once.
    bool repeatable = false;
};

/// One option read from a command line: its place in the table and its value (empty for an
/// option that takes none).
struct OptionWord {
    std::size_t index = 0;
    std::string value;
};

/// Reads a command line of long options one at a time: "--name", "--name=value" or
/// "--name value" (the next word, unless it starts with "--"). next() gives the option's
/// place in the table and its value, or the reason the word is refused: an unknown option,
/// an unexpected argument, an option given again that is not repeatable, a value for an
/// option that takes none, a missing or empty value. Reasons quote what was typed, control
/// bytes written as \xHH.
class LongOptionReader {
public:
    /// `arguments` without the program name; both outlive the reader.
    LongOptionReader(const std::vector<std::string>& arguments,
                     std::span<const LongOption> options);

    bool atEnd() const { return m_next >= m_arguments.size(); }
    /// The next option; only while !atEnd().
    ParseResult<OptionWord> next();

private:
    const std::vector<std::string>& m_arguments;
    std::span<const LongOption> m_options;
    std::vector<bool> m_seen;
    std::size_t m_next = 0;
};

/// A ParseError whose reason is `message` with control bytes written as \xHH.
ParseError optionError(std::string_view message);

/// What a command line asks for besides its options: to run, or to show the help or the
/// version and exit.
enum class CommandAction { Run, Help, Version };

/// What a command line read into `options` (a struct whose `action` is a CommandAction) asks
/// for, or why it was refused.
template <typename Options>
ParseResult<CommandAction> commandActionOf(const ParseResult<Options>& options) {
    if (!options)
        return ParseError{options.error()};
    return options->action;
}

/// Ends a program's reading of its command line: for a refusal prints "PROGRAM: REASON" and
/// `usage` to `err` and gives the exit status 2; for Help prints `usage`, for Version
/// `versionLine` and a line end, to `out`, and gives 0; for Run prints nothing and gives
/// std::nullopt (the program goes on). `usage` ends in a line end.
std::optional<int> finishCommandAction(const ParseResult<CommandAction>& action,
                                       std::string_view program, std::string_view usage,
                                       std::string_view versionLine, std::ostream& out,
                                       std::ostream& err);

} // namespace korvex

/*
 * Reads command-line words against a table of options, and turns the outcome into output and an
 * exit status. LongOptionReader walks the words with m_next and keeps one seen flag per table
 * entry; a call of next() consumes one word, or two when the value stands apart. Refusals are
 * worded through optionError, and finishCommandAction prints them before the usage.
 */
#include "bus/long_options.h"

#include "bus/printable_text.h"

#include <ostream>

namespace korvex {

LongOptionReader::LongOptionReader(const std::vector<std::string>& arguments,
                                   std::span<const LongOption> options)
    : m_arguments(arguments)
    , m_options(options)
    , m_seen(options.size(), false) {}

ParseResult<OptionWord> LongOptionReader::next() {
    // m_next moves on before the checks, so below it already points at the word that may be the
    // value.
    const std::string& argument = m_arguments[m_next++];
    // The first equals sign splits the word: "--name=a=b" has the value "a=b". Without one, substr
    // takes the whole word.
    const auto equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // The table size stands for "not found"; a word such as "-x" is not looked up and keeps it.
    std::size_t index = m_options.size();
    if (argument.starts_with("--")) {
        for (std::size_t i = 0; i < m_options.size(); ++i)
            if (m_options[i].name == name)
                index = i;
    }
    if (index == m_options.size()) {
        if (argument.starts_with("-"))
            return optionError("unknown option '" + name + "'");
        return optionError("unexpected argument '" + argument + "'");
    }
    const LongOption& option = m_options[index];
    if (m_seen[index] && !option.repeatable)
        return optionError(std::string(option.name) + " given more than once");
    m_seen[index] = true;

    OptionWord word{index, {}};
    if (!option.takesValue) {
        if (equals != std::string::npos)
            return optionError(std::string(option.name) + " takes no value");
        return word;
    }
    // Only an attached value may start with "--"; a separate "-5" is accepted.
    if (equals != std::string::npos)
        word.value = argument.substr(equals + 1);
    else if (m_next < m_arguments.size() && !m_arguments[m_next].starts_with("--"))
        word.value = m_arguments[m_next++];
    else
        return optionError(std::string(option.name) + " needs a value");
    // Catches both "--name=" and an empty word after "--name".
    if (word.value.empty())
        return optionError(std::string(option.name) + " needs a value, not an empty one");
    return word;
}

ParseError optionError(std::string_view message) {
    return ParseError{printableText(message)};
}

std::optional<int> finishCommandAction(const ParseResult<CommandAction>& action,
                                       std::string_view program, std::string_view usage,
                                       std::string_view versionLine, std::ostream& out,
                                       std::ostream& err) {
    if (!action) {
        err << program << ": " << action.error() << '\n' << usage;
        return 2;
    }
    switch (*action) {
    case CommandAction::Run:
        return std::nullopt;
    case CommandAction::Help:
        out << usage;
        return 0;
    case CommandAction::Version:
        out << versionLine << '\n';
        return 0;
    }
    return 2;
}

} // namespace korvex

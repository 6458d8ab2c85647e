/*
 * Parts Qt's options from the program's own words by one table of names, and looks options up
 * again in the Qt part. The split and both lookups rely on qtOption to recognise a word and on the
 * same rule for its value: the rest after '=', else the next word. Each loop must step over that
 * next word, or a value that looks like an option would be taken for one.
 */
#include "app/qt_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace korvex {

namespace {

struct QtOption {
    std::string_view name;
    bool takesValue;
    /// Qt reads "-name=value" too.
    bool equalsForm = false;
};

// What QApplication and its X11 platform take out of the command line.
constexpr std::array<QtOption, 20> kQtOptions{{
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-session", true},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-reverse", false},
    {"-widgetcount", false},
    {"-display", true},
    {"-geometry", true},
    {"-title", true},
    {"-name", true},
    {"-icon", true},
    {"-visual", true},
    {"-nograb", false},
    {"-dograb", false},
}};

const QtOption* qtOption(std::string_view word) {
    // Two dashes are cut to one, so --style finds the -style entry.
    if (word.starts_with("--"))
        word.remove_prefix(1);
    const auto equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const auto found = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                    [&](const QtOption& option) { return option.name == name; });
    // An '=' is accepted only where the table allows it: -style=fusion matches, while
    // -platform=xcb gives null and stays among the program's own words.
    if (found == kQtOptions.end() || (equals != std::string_view::npos && !found->equalsForm))
        return nullptr;
    return &*found;
}

bool ownOptionTakingNextWord(std::string_view word, std::span<const LongOption> own) {
    // A word with '=' already carries its value, so --log-file=x claims nothing more.
    return word.find('=') == std::string_view::npos &&
           std::any_of(own.begin(), own.end(), [&](const LongOption& option) {
               return option.takesValue && option.name == word;
           });
}

} // namespace

ParseResult<QtOptionSplit> splitQtOptions(const std::vector<std::string>& arguments,
                                          std::span<const LongOption> own) {
    QtOptionSplit split;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Asked before the Qt lookup, so that the value of an own option is passed over
        // unexamined.
        if (ownOptionTakingNextWord(word, own)) {
            split.own.push_back(word);
            // A next word starting with "--" is left for the next round; the option then stands
            // without a value, for the reader of the own words to judge.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--"))
                split.own.push_back(arguments[++i]);
            continue;
        }
        const QtOption* option = qtOption(word);
        if (!option) {
            split.own.push_back(word);
            continue;
        }
        split.qt.push_back(word);
        if (option->takesValue && word.find('=') == std::string::npos) {
            // Unlike an own option, a Qt option takes even a word with two dashes: "-title --help"
            // sets the title to --help.
            if (i + 1 == arguments.size())
                return optionError(word + " needs a value");
            split.qt.push_back(arguments[++i]);
        }
    }
    return split;
}

bool hasQtOption(const std::vector<std::string>& qtOptions, std::string_view name) {
    for (std::size_t i = 0; i < qtOptions.size(); ++i) {
        const QtOption* option = qtOption(qtOptions[i]);
        if (!option)
            continue;
        if (option->name == name)
            return true;
        // Steps over the value: in "-title -platform" the second word is a title, and -platform
        // counts as not given.
        if (option->takesValue && qtOptions[i].find('=') == std::string::npos)
            ++i;
    }
    return false;
}

std::optional<std::string> qtOptionValue(const std::vector<std::string>& qtOptions,
                                         std::string_view name) {
    std::optional<std::string> value;
    for (std::size_t i = 0; i < qtOptions.size(); ++i) {
        const QtOption* option = qtOption(qtOptions[i]);
        if (!option || !option->takesValue)
            continue;
        const auto equals = qtOptions[i].find('=');
        std::string given;
        // The value is fetched for every option that takes one, whatever its name, because
        // fetching also moves past it. Later matches overwrite earlier ones: "-display :0 -display
        // :1" gives ":1".
        if (equals != std::string::npos)
            given = qtOptions[i].substr(equals + 1);
        else if (++i < qtOptions.size())
            given = qtOptions[i];
        if (option->name == name)
            value = std::move(given);
    }
    return value;
}

} // namespace korvex

#include "tools/korvex-board-sim/scenario_file.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvex {

namespace {

constexpr std::string_view kPauseKeyword = "pause ";
constexpr long kLongestPauseMs = 600000;

std::string lineError(std::size_t number, const std::string& what) {
    return "line " + std::to_string(number) + ": " + what;
}

} // namespace

Scenario parseScenario(std::string_view text) {
    Scenario steps;
    std::optional<std::chrono::milliseconds> pause;
    std::size_t pauseLine = 0;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.substr(0, kPauseKeyword.size()) == kPauseKeyword) {
            const std::string_view value = line.substr(kPauseKeyword.size());
            long ms = -1;
            const auto [rest, error] = std::from_chars(value.begin(), value.end(), ms);
            if (error != std::errc() || rest != value.end() || ms < 0 || ms > kLongestPauseMs)
                throw std::invalid_argument(
                    lineError(number, "pause needs milliseconds from 0 to 600000"));
            pause = std::chrono::milliseconds(ms);
            pauseLine = number;
            continue;
        }
        steps.push_back({pause.value_or(kDefaultPause), std::string(line)});
        pause.reset();
    }
    if (pause)
        throw std::invalid_argument(lineError(pauseLine, "pause with no report below it"));
    if (steps.empty())
        throw std::invalid_argument("no reports in the scenario");
    return steps;
}

} // namespace korvex

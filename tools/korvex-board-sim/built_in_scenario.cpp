/*
 * Supplies a fixed scenario of seven steps, each pairing a string of hex bytes with a time in
 * milliseconds.
 */
#include "scenario_file.h"

namespace korvex {

std::vector<ScenarioStep> builtInScenario() {
    using std::chrono::milliseconds;
    return {
        {"08 50 00", milliseconds(400)}, {"08 51 08", milliseconds(300)},
        {"30 80 09", milliseconds(500)}, {"08 0A", milliseconds(250)},
        {"08 50 05", milliseconds(300)}, {"30 03", milliseconds(350)},
        {"30 0F", milliseconds(400)},
    };
}

} // namespace korvex

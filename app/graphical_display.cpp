#include "app/graphical_display.h"

#include "app/qt_options.h"

#include <cstdlib>

namespace korvex {

namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool graphicalDisplayGiven(const std::vector<std::string>& qtOptions) {
    return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") ||
           environmentSet("WAYLAND_DISPLAY") || hasQtOption(qtOptions, "-platform") ||
           hasQtOption(qtOptions, "-display");
}

std::string noDisplayText() {
    return "korvex: the window needs a graphical display, and neither DISPLAY nor "
           "WAYLAND_DISPLAY is set\n"
           "korvex: to record the boards without a display, use korvex-record "
           "(korvex-record --port PORT --log-file FILE; see korvex-record --help)\n";
}

} // namespace korvex

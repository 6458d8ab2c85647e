/*
 * Decides from the environment and Qt's options, before any QApplication exists, whether a window
 * can be shown. graphicalDisplayGiven only looks for a sign of a display; unreachableDisplayText
 * goes further and tries the X connection. The texts for both failures end with the same hint.
 */
#include "app/graphical_display.h"

#include "app/qt_options.h"
#include "bus/printable_text.h"

#include <cstdlib>

#ifdef KORVEX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace korvex {

namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as not set.
    return value && *value;
}

constexpr const char* kRecorderHint =
    "korvex: to record the boards without a display, use korvex-record "
    "(korvex-record --port PORT --log-file FILE; see korvex-record --help)\n";

} // namespace

bool graphicalDisplayGiven(const std::vector<std::string>& qtOptions) {
    return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") ||
           environmentSet("WAYLAND_DISPLAY") || hasQtOption(qtOptions, "-platform") ||
           hasQtOption(qtOptions, "-display");
}

std::string noDisplayText() {
    return "korvex: the window needs a graphical display, and neither DISPLAY nor "
           "WAYLAND_DISPLAY is set\n" +
           std::string(kRecorderHint);
}

std::optional<std::string> unreachableDisplayText(const std::vector<std::string>& qtOptions) {
#ifdef KORVEX_HAVE_XCB
    // With another platform asked for, the window may never touch X, so a dead DISPLAY must not
    // stop the program.
    if (environmentSet("QT_QPA_PLATFORM") || environmentSet("WAYLAND_DISPLAY") ||
        hasQtOption(qtOptions, "-platform"))
        return std::nullopt;
    std::string name;
    // An explicit -display goes before the environment, as it does in Qt.
    if (const std::optional<std::string> given = qtOptionValue(qtOptions, "-display"))
        name = *given;
    else if (const char* display = std::getenv("DISPLAY"))
        name = display;
    // Qt would abort with a report about its platform plugins; the X connection is tried
    // here first, as Qt's would be.
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect gives an object even when it fails, so it is released in both cases, after its
    // error has been read.
    xcb_disconnect(connection);
    if (error == 0)
        return std::nullopt;
    return "korvex: cannot connect to the X display " + printableText(name) +
           ": is its X server running, and may this user use it (xhost, XAUTHORITY)?\n" +
           std::string(kRecorderHint);
#else
    static_cast<void>(qtOptions);
    return std::nullopt;
#endif
}

} // namespace korvex

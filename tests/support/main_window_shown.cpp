/*
 * Asks xdotool for visible windows with the exact title and takes any printed window id as a yes.
 */
#include "tests/support/main_window_shown.h"

#include <QProcess>
#include <QStringList>

namespace korvex::test {

bool mainWindowShown() {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^TRIVANE Interface $")});
    // waitForFinished() also gives false when xdotool could not be started.
    if (!search.waitForFinished(5000))
        return false;
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace korvex::test

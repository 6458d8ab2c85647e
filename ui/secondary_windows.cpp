/*
 * Keeps at most one window of each of three kinds in QPointers, which turn null when their window
 * is deleted, so that the next request makes a new one.
 */
#include "ui/secondary_windows.h"

#include "ui/connector_window.h"
#include "ui/led_jump_window.h"
#include "ui/splash_window.h"
#include "ui/task_bar.h"

#include <QPointer>

namespace korvex {

namespace {

QPointer<SplashWindow> s_splash;
QPointer<ConnectorWindow> s_connector;
QPointer<LedJumpWindow> s_ledJump;

template <typename Window> Window* showSingle(QPointer<Window>& window) {
    if (window.isNull())
        window = new Window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace

SplashWindow* showSplash() {
    if (s_splash.isNull()) {
        // Made here and not in showSingle, so that keepOffTaskBar is applied before the window is
        // first shown.
        s_splash = new SplashWindow;
        keepOffTaskBar(*s_splash);
    }
    return showSingle(s_splash);
}

ConnectorWindow* showConnectorWindow() {
    return showSingle(s_connector);
}

LedJumpWindow* showLedJumpWindow() {
    return showSingle(s_ledJump);
}

void deleteSecondaryWindows() {
    delete s_splash;
    delete s_connector;
    delete s_ledJump;
}

} // namespace korvex

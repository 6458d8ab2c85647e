#include "ui/secondary_windows.h"

#include "ui/connector_window.h"
#include "ui/led_jump_window.h"
#include "ui/splash_window.h"
#include "ui/task_bar.h"

#include <QPointer>

namespace korvex {

namespace {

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
    static QPointer<SplashWindow> splash;
    if (splash.isNull()) {
        splash = new SplashWindow;
        keepOffTaskBar(*splash);
    }
    return showSingle(splash);
}

ConnectorWindow* showConnectorWindow() {
    static QPointer<ConnectorWindow> window;
    return showSingle(window);
}

LedJumpWindow* showLedJumpWindow() {
    static QPointer<LedJumpWindow> window;
    return showSingle(window);
}

} // namespace korvex

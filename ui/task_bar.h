#pragma once

class QWidget;

namespace korvex {

/// Asks the window manager to show no task-bar entry for the top-level `window`. Creates the
/// native window if needed; call it before the window is first shown. Does nothing on a
/// platform other than X11 (offscreen, Wayland), and in a build without libxcb
/// (task_bar_none.cpp).
void keepOffTaskBar(QWidget& window);

} // namespace korvex

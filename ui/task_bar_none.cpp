#include "ui/task_bar.h"

namespace korvex {

// Built without libxcb: there is no X11 request to make.
void keepOffTaskBar(QWidget&) {}

} // namespace korvex

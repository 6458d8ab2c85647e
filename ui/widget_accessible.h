#pragma once

namespace korvex {

/// Gives assistive technology (Qt's accessibility interfaces, AT-SPI on Linux) what the
/// program's own widgets are: the bus monitor and the connector window are windows (a plain
/// top-level widget is otherwise a "filler"); a combo box with an accessible name is named by it
/// (Qt on Linux names a combo box by its current text) and keeps its choices as its child, its
/// current text as its value and its "show menu" action. Safe to call more than once.
void installWidgetAccessibility();

} // namespace korvex

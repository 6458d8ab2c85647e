#pragma once

namespace korvex {

/// Makes the program's own item views readable by assistive technology (Qt's accessibility
/// interfaces, AT-SPI on Linux): `List1`'s view (EventLogView) as a list whose items are named
/// by the lines as shown, the bus monitor's table (BusMonitorView) as a table of cells named by
/// their text, each cell with its column's header cell. Items and cells have the text
/// interface (read only). The views tell of new rows as they come (UniformRowView). The
/// interfaces are made only for the rows asked for, so a view of ten million rows costs nothing
/// until a reader looks. Safe to call more than once.
void installItemViewAccessibility();

} // namespace korvex

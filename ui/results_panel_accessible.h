#pragma once

namespace korvex {

/// Gives assistive technology (Qt's accessibility interfaces, AT-SPI on Linux) the results
/// panel (ResultsPanel) as a panel named by its accessible name whose children are its values
/// alone, in its reading order: each a read-only static text named by valueName ("Quarter
/// counted: 3", "Status" for an empty status) at its place on the screen. The headings and the
/// names beside the values are not children: each value is read once, after its field. The panel
/// tells of a changed value (NameChanged) only while assistive technology listens. Safe to call
/// more than once.
void installResultsPanelAccessibility();

} // namespace korvex

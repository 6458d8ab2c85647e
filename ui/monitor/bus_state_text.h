#pragma once

#include <QString>

namespace korvex {

class BusState;

/// The bus state as the monitor shows it beside its table, in plain text: where the value
/// tables came from (a SETUP reply's fields, or korvex's assumed table); per coin type its
/// value, last tube count, tallies by routing and how many were counted into a total; per bill
/// type the same; the session's money (one secure total per currency with its source, escrow
/// pending, items of unknown value, vend tokens); each device's condition, the repeating
/// statuses that continue and those that ended, and when. Types with nothing known are left
/// out.
QString busStateText(const BusState& state);

} // namespace korvex

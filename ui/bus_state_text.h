#pragma once

#include <QString>

namespace korvex {

class BusState;

/// The bus state as the monitor shows it beside its table, in plain text: where the value
/// tables came from (a SETUP reply's fields, or korvex's assumed table); per coin type its
/// value, last tube count and tallies by routing; per bill type its value and tallies; the
/// session's money (secure total with its "assumed" mark, escrow pending, items of unknown
/// value, vend tokens); each device's condition. Types with nothing known are left out.
QString busStateText(const BusState& state);

} // namespace korvex

#pragma once

#include "bus/code_tables.h"
#include "bus/decoder.h"

#include <QFrame>
#include <QPointer>
#include <array>
#include <optional>
#include <string>

class QLabel;

namespace korvex {

class BusTraffic;
class FrameGate;

/// `fraResults`: the read-only results panel in the main window's free area, below the
/// debugging frame and right of the port selection. It shows the decoder's status text, its
/// ten denomination rows (coins, then bills) each with the name, the fixed decoder's row text
/// and its count under "fixed rows", and under "counted" how many coins or bills of that type
/// (Nickel coin type 0, Dime 1, Quarter 2, Canadian Dollar 4, Canadian Two Dollar 5; $1 bill
/// type 0 to $20 type 4) the bus state counted into the secure totals, and the totals, one per
/// currency with its source: the counted tallies and the totals come from the same reports.
/// It takes no focus and holds no keys. For assistive technology it is a panel of its values
/// alone (widget_accessible.h), each label named "FIELD: VALUE" after its text. What changed is
/// shown at most once per display frame, and only the labels whose text changed repaint.
class ResultsPanel : public QFrame {
    Q_OBJECT

public:
    explicit ResultsPanel(QWidget* parent = nullptr);

    /// Takes the decoder's status text and denomination rows (row text, fixed rows' count) as
    /// they are now, to show them with the next frame.
    void showDecoderResults(const Decoder& decoder);

    /// From now on shows the counted tallies and the secure totals of `traffic`'s bus state
    /// (totalsText: "1.25 (assumed values)", "0.00" before any money) after each event it
    /// records, with the next frame.
    void followTraffic(const BusTraffic& traffic);

    /// Stored place in the client area: the free area below `fraDebugging`, right of `Frame2`.
    static constexpr QRect kGeometry{308, 334, 357, 216};

private:
    struct Row {
        QLabel* rowText;
        QLabel* fixedCount; // the fixed decoder's tally of its rows
        QLabel* tally;      // counted by the bus state
    };
    QLabel* addValue(int row, int column, int span, const QString& field);
    /// Shows what changed since the last frame.
    void showChanges();

    QLabel* m_status = nullptr;
    std::array<Row, 10> m_rows{};
    QLabel* m_total = nullptr;

    /// The decoder's results taken and not yet shown.
    struct DecoderResults {
        std::string status;
        std::array<DenominationRow, kDenominationCount> rows;
    };
    std::optional<DecoderResults> m_decoderResults;
    QPointer<const BusTraffic> m_traffic;
    bool m_totalChanged = false;
    FrameGate* m_gate = nullptr;
};

/// Sets `label`'s text and its accessible name "`field`: TEXT" (as shown, without the spaces
/// that end it; "`field`" alone for no text), where they change.
void setValueText(QLabel& label, const QString& field, const QString& text);

} // namespace korvex

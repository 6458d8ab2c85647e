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
/// ten denomination rows (name, row text, tally; coins, then bills) and the session's secure
/// total with its "assumed" mark. It takes no focus and holds no keys. For assistive
/// technology it is a panel of its values alone (widget_accessible.h), each label named
/// "FIELD: VALUE" after its text. What changed is shown at most once
/// per display frame, and only the labels whose text changed repaint.
class ResultsPanel : public QFrame {
    Q_OBJECT

public:
    explicit ResultsPanel(QWidget* parent = nullptr);

    /// Takes the decoder's status text and denomination rows as they are now, to show them
    /// with the next frame.
    void showDecoderResults(const Decoder& decoder);

    /// From now on shows the secure total of `traffic`'s bus state (a decimal text such as
    /// "1.25", with " (assumed values)" when it uses the assumed table) after each event it
    /// records, with the next frame.
    void followTraffic(const BusTraffic& traffic);

    /// Stored place in the client area: the free area below `fraDebugging`, right of `Frame2`.
    static constexpr QRect kGeometry{308, 334, 357, 216};

private:
    struct Row {
        QLabel* rowText;
        QLabel* tally;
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

#pragma once

#include <QFrame>
#include <array>
#include <string_view>

class QLabel;

namespace korvex {

class Decoder;

/// `fraResults`: the read-only results panel in the main window's free area, below the
/// debugging frame and right of the port selection. It shows the decoder's status text, its
/// ten denomination rows (name, row text, tally; coins, then bills) and the session's secure
/// total with its "assumed" mark. It takes no focus and holds no keys. Every value label has an
/// accessible name "FIELD: VALUE" that follows its text.
class ResultsPanel : public QFrame {
    Q_OBJECT

public:
    explicit ResultsPanel(QWidget* parent = nullptr);

    /// Shows the decoder's status text and denomination rows as they are now.
    void showDecoderResults(const Decoder& decoder);

    /// Shows the session's secure total (a decimal text such as "1.25"); `assumed`: the total
    /// uses values from the assumed table, marked as such.
    void showSecureTotal(std::string_view total, bool assumed);

    /// Stored place in the client area: the free area below `fraDebugging`, right of `Frame2`.
    static constexpr QRect kGeometry{308, 334, 357, 216};

private:
    struct Row {
        QLabel* rowText;
        QLabel* tally;
    };
    QLabel* addValue(int row, int column, int span, const QString& field);

    QLabel* m_status = nullptr;
    std::array<Row, 10> m_rows{};
    QLabel* m_total = nullptr;
};

/// Sets `label`'s text and its accessible name "`field`: TEXT" (as shown), where they change.
void setValueText(QLabel& label, const QString& field, const QString& text);

} // namespace korvex

#pragma once

#include "bus/code_tables.h"
#include "bus/decoder.h"

#include <QFrame>
#include <QGlyphRun>
#include <QPointer>
#include <QRawFont>
#include <QStaticText>
#include <array>
#include <optional>
#include <string>
#include <vector>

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
/// It takes no focus and holds no keys.
///
/// One widget paints every text of it. What changed is taken at most once per display frame
/// (FrameGate); only the values whose text changed are placed again and repainted, from the
/// font's glyphs where the font holds every character (no text shaping), else through Qt's
/// text layout. A value
/// wider than its column ends in "…" and shows whole as its tooltip. For assistive technology
/// it is a panel of its values alone (results_panel_accessible.h), each named by valueName.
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

    /// The values, in reading order: "Status"; for each denomination NAME its row text "NAME",
    /// "NAME fixed rows" and "NAME counted"; "Secure total". Their count, fixed.
    int valueCount() const { return int(m_values.size()); }
    /// The index of `field`'s value; -1 for none.
    int valueIndex(const QString& field) const;
    /// Value `index`'s field (see valueCount) and its text as it is shown now, whole; empty
    /// for an index out of range.
    QString valueField(int index) const;
    QString valueText(int index) const;
    /// Value `index`'s place in the panel; empty for an index out of range.
    QRect valueRect(int index) const;

    /// Stored place in the client area: the free area below `fraDebugging`, right of `Frame2`.
    static constexpr QRect kGeometry{308, 334, 357, 216};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// One text the panel paints: a heading, a name, or a value (with its field).
    struct Cell {
        QString text;
        QString field; // empty for a heading or a name
        int row = 0;
        int column = 0;
        int span = 1;
        Qt::Alignment alignment;
        QRect rect;
        bool cut = false;  // too wide for its place: painted with "…" at its end
        QGlyphRun glyphs;  // the text placed from the font's own glyphs, or
        QStaticText shown; // the text as Qt's text layout places it
        QPointF at;        // the baseline's start of `glyphs`, the top left of `shown`
    };
    struct Row {
        int rowText = -1;    // indexes into m_cells
        int fixedCount = -1; // the fixed decoder's tally of its rows
        int tally = -1;      // counted by the bus state
    };
    int addCell(int row, int column, int span, Qt::Alignment alignment, const QString& text,
                const QString& field = {});
    /// Places every cell for the panel's size and font.
    void layoutCells();
    /// Lays out `cell`'s text for its place.
    void prepare(Cell& cell) const;
    /// Places `cell`'s text from m_font's glyphs; false when the font lacks one of its
    /// characters or the text is wider than its place.
    bool placeGlyphs(Cell& cell) const;
    /// Shows `text` in cell `index` where it differs from what is shown.
    void setCellText(int index, const QString& text);
    /// Shows what changed since the last frame.
    void showChanges();

    std::vector<Cell> m_cells;
    QRawFont m_font;           // the panel's font, for placeGlyphs
    std::vector<int> m_values; // the value cells, in reading order
    int m_status = -1;
    std::array<Row, kDenominationCount> m_rows{};
    int m_total = -1;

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

/// What assistive technology reads for a value: "`field`: TEXT", without the spaces that end
/// TEXT (some fixed row texts end in one); "`field`" alone for no text.
QString valueName(const QString& field, const QString& text);

} // namespace korvex

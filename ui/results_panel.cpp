/*
 * Paints a fixed grid of texts in one widget and redraws only the values whose text has changed.
 * New data does not reach the cells at once: showDecoderResults stores a copy, the traffic signal
 * sets a flag, and both ask the frame gate, which later runs showChanges. That passes each text to
 * setCellText, which drops equal ones, lays out the others and requests a repaint of their
 * rectangles alone. The constructor makes all cells, and the order in which it adds those with a
 * field is the value order that the getters and the accessibility children count by.
 */
#include "ui/results_panel.h"

#include "ui/bus_traffic.h"
#include "ui/display_text.h"
#include "ui/results_panel_accessible.h"
#include "ui/views/frame_gate.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace korvex {

namespace {

// In the order of the Denomination enumeration: coins, then bills.
constexpr std::array<const char*, kDenominationCount> kDenominationNames{
    "Nickel", "Dime", "Quarter", "Canadian Dollar", "Canadian Two Dollar", "$1", "$2",
    "$5",     "$10",  "$20",
};

// The coin or bill type each denomination is in the bus state's reading, in the same order.
struct DenominationType {
    bool bill;
    unsigned type;
};
// The type cannot be worked out from the index, as coin type 3 has no row here: index 3 is coin
// type 4, and index 5 starts again at bill type 0.
constexpr std::array<DenominationType, kDenominationCount> kDenominationTypes{{
    {false, 0},
    {false, 1},
    {false, 2},
    {false, 4},
    {false, 5},
    {true, 0},
    {true, 1},
    {true, 2},
    {true, 3},
    {true, 4},
}};

// The grid: two heading lines, the status, the denominations, the total; four columns (name,
// row text, fixed rows' count, counted tally).
constexpr int kStatusRow = 2;
constexpr int kFirstDenominationRow = 3;
constexpr int kTotalRow = kFirstDenominationRow + static_cast<int>(kDenominationCount);
constexpr int kColumnCount = 4;
constexpr QMargins kMargins{6, 3, 6, 3};
constexpr int kSpacing = 6;

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

// A text made of spaces alone counts as no text and gives the bare field; "Dime" with "10c  "
// gives "Dime: 10c".
QString valueName(const QString& field, const QString& text) {
    QString value = text;
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value.isEmpty() ? field : field + QStringLiteral(": ") + value;
}

ResultsPanel::ResultsPanel(QWidget* parent)
    : QFrame(parent)
    , m_gate(new FrameGate([this] { showChanges(); }, this)) {
    // Qt keeps the interface it first makes for an object, so the factory has to be in place
    // before the accessible name set below can cause one to be made.
    installResultsPanelAccessibility();
    setObjectName(QStringLiteral("fraResults"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Results"));
    // It paints all of its area, so a repaint of a value paints nothing behind it.
    setAutoFillBackground(true);

    // Two heading lines, so that the counts' columns stay as narrow as their numbers.
    addCell(1, 0, 2, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Results"));
    addCell(0, 2, 1, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("fixed"));
    addCell(1, 2, 1, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("rows"));
    addCell(1, 3, 1, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("counted"));

    // Without a field, a cell is painted but is no value: assistive technology gets the name
    // through the field of the cells beside it.
    addCell(kStatusRow, 0, 1, kLeft, QStringLiteral("Status"));
    m_status = addCell(kStatusRow, 1, 3, kLeft, {}, QStringLiteral("Status"));
    // Three values are added for each denomination after the status at 0, so denomination i has
    // values 1 + 3i to 3 + 3i: Quarter (2) has its row text at 7, fixed rows at 8 and counted at
    // 9. Changing the order of these calls changes the reading order.
    for (std::size_t i = 0; i < kDenominationCount; ++i) {
        const int row = kFirstDenominationRow + static_cast<int>(i);
        const QString name = QString::fromLatin1(kDenominationNames[i]);
        addCell(row, 0, 1, kLeft, name);
        m_rows[i].rowText = addCell(row, 1, 1, kLeft, {}, name);
        m_rows[i].fixedCount =
            addCell(row, 2, 1, kRight, QStringLiteral("0"), name + QStringLiteral(" fixed rows"));
        m_rows[i].tally =
            addCell(row, 3, 1, kRight, QStringLiteral("0"), name + QStringLiteral(" counted"));
    }
    addCell(kTotalRow, 0, 1, kLeft, QStringLiteral("Secure total"));
    m_total =
        addCell(kTotalRow, 1, 3, kLeft, QStringLiteral("0.00"), QStringLiteral("Secure total"));

    setGeometry(kGeometry);
    // A hidden widget gets its resize event only when it is shown, so the cells are given their
    // places here as well.
    layoutCells();
}

// Returns an index and not a reference, because a later addCell may move the cells when the vector
// grows.
int ResultsPanel::addCell(int row, int column, int span, Qt::Alignment alignment,
                          const QString& text, const QString& field) {
    Cell& cell = m_cells.emplace_back();
    cell.text = text;
    cell.field = field;
    cell.row = row;
    cell.column = column;
    cell.span = span;
    cell.alignment = alignment;
    const int index = int(m_cells.size()) - 1;
    // From here on a value has two numbers: its index in m_cells, which this returns, and its
    // position in m_values, which the public getters take.
    if (!field.isEmpty())
        m_values.push_back(index);
    return index;
}

int ResultsPanel::valueIndex(const QString& field) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_cells[m_values[i]].field == field)
            return int(i);
    }
    return -1;
}

// An unknown field can be passed straight through: the -1 from valueIndex gives an empty result
// here and in the two getters below.
QString ResultsPanel::valueField(int index) const {
    return index >= 0 && index < valueCount() ? m_cells[m_values[index]].field : QString();
}

QString ResultsPanel::valueText(int index) const {
    return index >= 0 && index < valueCount() ? m_cells[m_values[index]].text : QString();
}

QRect ResultsPanel::valueRect(int index) const {
    return index >= 0 && index < valueCount() ? m_cells[m_values[index]].rect : QRect();
}

// Columns 0, 2 and 3 take the width they need and column 1 what is left. With an area 340 wide and
// widths of 100, 40 and 50, column 1 gets 340 - 190 - 18 = 132 and the columns start at 0, 106,
// 244 and 290 from the area's left.
void ResultsPanel::layoutCells() {
    const QFontMetrics metrics = fontMetrics();
    const QRect area = contentsRect().marginsRemoved(kMargins);
    // The names' column as wide as its longest name, the counts' as their headings and their
    // largest values (the fixed rows' tally stops at 32,767; a counted tally of a long session),
    // the row texts' the rest.
    std::array<int, kColumnCount> widths{0, 0, metrics.horizontalAdvance(QStringLiteral("32767")),
                                         metrics.horizontalAdvance(QStringLiteral("999999"))};
    for (const Cell& cell : m_cells) {
        // Values do not count towards the widths, so a new value never moves a column and
        // setCellText can lay out its own cell alone. A heading over two columns is left out,
        // since its width belongs to neither.
        if (cell.span == 1 && cell.column != 1 && cell.field.isEmpty())
            widths[cell.column] =
                std::max(widths[cell.column], metrics.horizontalAdvance(cell.text));
    }
    // In a panel too narrow for the other columns this stays at 0, and those columns then run past
    // the right edge.
    widths[1] = std::max(0, area.width() - widths[0] - widths[2] - widths[3] -
                                (kColumnCount - 1) * kSpacing);
    std::array<int, kColumnCount> lefts{};
    lefts[0] = area.left();
    for (int column = 1; column < kColumnCount; ++column)
        lefts[column] = lefts[column - 1] + widths[column - 1] + kSpacing;

    // Has to precede the prepare calls below, which place glyphs from this font; a font change
    // comes through here to renew it.
    m_font = QRawFont::fromFont(font());
    const int line = metrics.height();
    for (Cell& cell : m_cells) {
        // A spanning cell also covers the spacing between its columns: in the example above, the
        // status over columns 1 to 3 is 340 - 106 = 234 wide.
        const int last = cell.column + cell.span - 1;
        cell.rect = QRect(lefts[cell.column], area.top() + cell.row * line,
                          lefts[last] + widths[last] - lefts[cell.column], line);
        prepare(cell);
    }
}

// Clears both forms of the text first, because paintEvent chooses by whether glyphs is empty: old
// glyphs left here would be drawn in place of the new text.
void ResultsPanel::prepare(Cell& cell) const {
    cell.cut = false;
    cell.glyphs = QGlyphRun();
    cell.shown = QStaticText();
    if (placeGlyphs(cell))
        return;
    // Left to detect the format itself, QStaticText could take a text with tags for rich text.
    cell.shown.setTextFormat(Qt::PlainText);
    cell.shown.setText(cell.text);
    cell.shown.prepare(QTransform(), font());
    // Only the drawn text is shortened. cell.text stays whole for the tooltip, for valueText and
    // for the comparison in setCellText.
    if (cell.shown.size().width() > cell.rect.width()) {
        cell.cut = true;
        cell.shown.setText(fontMetrics().elidedText(cell.text, Qt::ElideRight, cell.rect.width()));
        cell.shown.prepare(QTransform(), font());
    }
    // Measured after any shortening, so that a right-aligned text ends at its edge as it is drawn.
    const QSizeF size = cell.shown.size();
    const qreal x = cell.alignment & Qt::AlignRight
                        ? cell.rect.left() + cell.rect.width() - size.width()
                        : cell.rect.left();
    const qreal y = cell.alignment & Qt::AlignBottom
                        ? cell.rect.top() + cell.rect.height() - size.height()
                        : cell.rect.top() + (cell.rect.height() - size.height()) / 2;
    cell.at = QPointF(std::round(x), std::round(y));
}

bool ResultsPanel::placeGlyphs(Cell& cell) const {
    if (!m_font.isValid())
        return false;
    const QList<quint32> indexes = m_font.glyphIndexesForString(cell.text);
    // Glyph 0 stands for a character the font lacks. Qt's text layout can take that character from
    // another font, so the whole text is left to it.
    if (indexes.contains(0u))
        return false;
    const QList<QPointF> advances =
        m_font.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(indexes.size());
    qreal width = 0;
    // Each glyph starts where the advances before it end: advances of 7, 5 and 7 give positions 0,
    // 7 and 12 and a width of 19.
    for (const QPointF& advance : advances) {
        positions.append(QPointF(width, 0));
        width += advance.x();
    }
    // Glyphs are never shortened here; prepare does that with the text layout.
    if (width > cell.rect.width())
        return false;
    cell.glyphs.setRawFont(m_font);
    cell.glyphs.setGlyphIndexes(indexes);
    cell.glyphs.setPositions(positions);
    const QFontMetrics metrics = fontMetrics();
    const qreal x = cell.alignment & Qt::AlignRight ? cell.rect.left() + cell.rect.width() - width
                                                    : cell.rect.left();
    const int top = cell.alignment & Qt::AlignBottom
                        ? cell.rect.top() + cell.rect.height() - metrics.height()
                        : cell.rect.top() + (cell.rect.height() - metrics.height()) / 2;
    // A glyph run is drawn from its baseline, not from its top left as a static text is: with the
    // top at 100 and an ascent of 12, y is 112.
    cell.at = QPointF(std::round(x), top + metrics.ascent());
    return true;
}

// `index` counts in m_cells and must be that of a value cell, since the accessibility part looks
// it up in m_values.
void ResultsPanel::setCellText(int index, const QString& text) {
    Cell& cell = m_cells[index];
    if (cell.text == text)
        return;
    cell.text = text;
    prepare(cell);
    update(cell.rect);
    // Comes after the new text is stored, so that a listener who asks for the name at once reads
    // the new one. The panel's children are numbered by position in m_values, hence the search.
    if (QAccessible::isActive()) {
        const auto value = std::find(m_values.begin(), m_values.end(), index);
        if (QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface* child = panel->child(int(value - m_values.begin()))) {
                QAccessibleEvent changed(child, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
}

void ResultsPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // A value's repaint lies within the contents, so the frame is drawn only when the repaint
    // reaches beyond them.
    if (!contentsRect().contains(event->rect()))
        drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    for (const Cell& cell : m_cells) {
        // Tests the region and not its bounding rectangle: when only the status and the total
        // change, that rectangle spans the rows between them too.
        if (!event->region().intersects(cell.rect))
            continue;
        if (cell.glyphs.isEmpty())
            painter.drawStaticText(cell.at, cell.shown);
        else
            painter.drawGlyphRun(cell.at, cell.glyphs);
    }
}

void ResultsPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutCells();
}

void ResultsPanel::changeEvent(QEvent* event) {
    // The base class goes first because a new style can change the frame's width, and with it the
    // contents rectangle that layoutCells measures.
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        layoutCells();
        update();
    }
}

bool ResultsPanel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QFrame::event(event);
    // A value cut at its column's edge shows whole as its tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    for (const Cell& cell : m_cells) {
        if (cell.rect.contains(help->pos()) && cell.cut) {
            QToolTip::showText(help->globalPos(), cell.text, this, cell.rect);
            return true;
        }
    }
    // Takes away a tooltip still showing from another cell.
    QToolTip::hideText();
    event->ignore();
    return true;
}

void ResultsPanel::showDecoderResults(const Decoder& decoder) {
    // Replaces results not shown yet, so of several calls within one frame only the last is seen.
    DecoderResults& results = m_decoderResults.emplace();
    results.status = decoder.statusText();
    for (std::size_t i = 0; i < kDenominationCount; ++i)
        results.rows[i] = decoder.denominationRow(static_cast<Denomination>(i));
    m_gate->request();
}

void ResultsPanel::followTraffic(const BusTraffic& traffic) {
    m_traffic = &traffic;
    // Only marks the change. The state is read in showChanges, so many events in one frame cost
    // one reading.
    connect(&traffic, &BusTraffic::recorded, this, [this] {
        m_totalChanged = true;
        m_gate->request();
    });
}

void ResultsPanel::showChanges() {
    if (m_decoderResults) {
        setCellText(m_status, displayText(m_decoderResults->status));
        for (std::size_t i = 0; i < kDenominationCount; ++i) {
            const DenominationRow& row = m_decoderResults->rows[i];
            setCellText(m_rows[i].rowText, displayText(row.rowText));
            setCellText(m_rows[i].fixedCount, QString::number(row.tally));
        }
        m_decoderResults.reset();
    }
    // The traffic is held by a QPointer, which is null once it is destroyed; the last values then
    // stay on show.
    if (m_totalChanged && m_traffic) {
        m_totalChanged = false;
        const BusState& state = m_traffic->state();
        for (std::size_t i = 0; i < kDenominationCount; ++i) {
            const DenominationType& of = kDenominationTypes[i];
            const std::uint64_t counted =
                of.bill ? state.countedBills(of.type) : state.countedCoins(of.type);
            setCellText(m_rows[i].tally, QString::number(counted));
        }
        setCellText(m_total, QString::fromStdString(totalsText(state.money().totals)));
    }
}

} // namespace korvex

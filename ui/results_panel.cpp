#include "ui/results_panel.h"

#include "ui/bus_traffic.h"
#include "ui/display_text.h"
#include "ui/views/frame_gate.h"
#include "ui/widget_accessible.h"

#include <QGridLayout>
#include <QLabel>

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

constexpr int kStatusRow = 1;
constexpr int kFirstDenominationRow = 2;
constexpr int kTotalRow = kFirstDenominationRow + static_cast<int>(kDenominationCount);

QString fieldOf(const QLabel& label) {
    return label.property("field").toString();
}

} // namespace

void setValueText(QLabel& label, const QString& field, const QString& text) {
    if (label.text() != text)
        label.setText(text);
    // Spaces that end a fixed row's text are not read out.
    QString value = text;
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    const QString name = value.isEmpty() ? field : field + QStringLiteral(": ") + value;
    if (label.accessibleName() != name)
        label.setAccessibleName(name);
}

ResultsPanel::ResultsPanel(QWidget* parent)
    : QFrame(parent)
    , m_gate(new FrameGate([this] { showChanges(); }, this)) {
    installWidgetAccessibility();
    setObjectName(QStringLiteral("fraResults"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Results"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Results"), this);
    grid->addWidget(heading, 0, 0, 1, 2, Qt::AlignBottom);
    // Two lines, so that the counts' columns stay as narrow as their numbers.
    auto* fixedHeading = new QLabel(QStringLiteral("fixed\nrows"), this);
    fixedHeading->setAccessibleName(QStringLiteral("fixed rows"));
    fixedHeading->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(fixedHeading, 0, 2);
    auto* countedHeading = new QLabel(QStringLiteral("counted"), this);
    countedHeading->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(countedHeading, 0, 3);

    grid->addWidget(new QLabel(QStringLiteral("Status"), this), kStatusRow, 0);
    m_status = addValue(kStatusRow, 1, 3, QStringLiteral("Status"));

    for (std::size_t i = 0; i < kDenominationCount; ++i) {
        const int row = kFirstDenominationRow + static_cast<int>(i);
        const QString name = QString::fromLatin1(kDenominationNames[i]);
        grid->addWidget(new QLabel(name, this), row, 0);
        m_rows[i].rowText = addValue(row, 1, 1, name);
        m_rows[i].fixedCount = addValue(row, 2, 1, name + QStringLiteral(" fixed rows"));
        m_rows[i].tally = addValue(row, 3, 1, name + QStringLiteral(" counted"));
        for (QLabel* count : {m_rows[i].fixedCount, m_rows[i].tally}) {
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setValueText(*count, fieldOf(*count), QStringLiteral("0"));
        }
    }

    grid->addWidget(new QLabel(QStringLiteral("Secure total"), this), kTotalRow, 0);
    m_total = addValue(kTotalRow, 1, 3, QStringLiteral("Secure total"));
    setValueText(*m_total, fieldOf(*m_total), QStringLiteral("0.00"));
    grid->setColumnStretch(1, 1);
    // Room for the fixed rows' largest tally, 32,767, and a counted tally of a long session.
    grid->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("32767")));
    grid->setColumnMinimumWidth(3, fontMetrics().horizontalAdvance(QStringLiteral("999999")));
    grid->setRowStretch(kTotalRow + 1, 1);

    setGeometry(kGeometry);
}

QLabel* ResultsPanel::addValue(int row, int column, int span, const QString& field) {
    auto* label = new QLabel(this);
    label->setProperty("field", field);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    // The text does not size the label: a value that grows by a digit moves nothing else, so
    // only the label that changed repaints.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setValueText(*label, field, QString());
    static_cast<QGridLayout*>(layout())->addWidget(label, row, column, 1, span);
    return label;
}

void ResultsPanel::showDecoderResults(const Decoder& decoder) {
    DecoderResults& results = m_decoderResults.emplace();
    results.status = decoder.statusText();
    for (std::size_t i = 0; i < kDenominationCount; ++i)
        results.rows[i] = decoder.denominationRow(static_cast<Denomination>(i));
    m_gate->request();
}

void ResultsPanel::followTraffic(const BusTraffic& traffic) {
    m_traffic = &traffic;
    connect(&traffic, &BusTraffic::recorded, this, [this] {
        m_totalChanged = true;
        m_gate->request();
    });
}

void ResultsPanel::showChanges() {
    if (m_decoderResults) {
        setValueText(*m_status, fieldOf(*m_status), displayText(m_decoderResults->status));
        for (std::size_t i = 0; i < kDenominationCount; ++i) {
            const DenominationRow& row = m_decoderResults->rows[i];
            setValueText(*m_rows[i].rowText, fieldOf(*m_rows[i].rowText), displayText(row.rowText));
            setValueText(*m_rows[i].fixedCount, fieldOf(*m_rows[i].fixedCount),
                         QString::number(row.tally));
        }
        m_decoderResults.reset();
    }
    if (m_totalChanged && m_traffic) {
        m_totalChanged = false;
        const BusState& state = m_traffic->state();
        for (std::size_t i = 0; i < kDenominationCount; ++i) {
            const DenominationType& of = kDenominationTypes[i];
            const std::uint64_t counted =
                of.bill ? state.countedBills(of.type) : state.countedCoins(of.type);
            setValueText(*m_rows[i].tally, fieldOf(*m_rows[i].tally), QString::number(counted));
        }
        setValueText(*m_total, fieldOf(*m_total),
                     QString::fromStdString(totalsText(state.money().totals)));
    }
}

} // namespace korvex

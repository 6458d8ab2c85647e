#include "results_panel.h"

#include "bus/code_tables.h"
#include "bus/decoder.h"
#include "display_text.h"

#include <QGridLayout>
#include <QLabel>

namespace korvex {

namespace {

// In the order of the Denomination enumeration: coins, then bills.
constexpr std::array<const char*, kDenominationCount> kDenominationNames{
    "Nickel", "Dime", "Quarter", "Canadian Dollar", "Canadian Two Dollar", "$1", "$2",
    "$5",     "$10",  "$20",
};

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
    const QString name = field + QStringLiteral(": ") + text;
    if (label.accessibleName() != name)
        label.setAccessibleName(name);
}

ResultsPanel::ResultsPanel(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("fraResults"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Results"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Results"), this);
    grid->addWidget(heading, 0, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Status"), this), kStatusRow, 0);
    m_status = addValue(kStatusRow, 1, 2, QStringLiteral("Status"));

    for (std::size_t i = 0; i < kDenominationCount; ++i) {
        const int row = kFirstDenominationRow + static_cast<int>(i);
        const QString name = QString::fromLatin1(kDenominationNames[i]);
        grid->addWidget(new QLabel(name, this), row, 0);
        m_rows[i].rowText = addValue(row, 1, 1, name);
        m_rows[i].tally = addValue(row, 2, 1, name + QStringLiteral(" tally"));
        m_rows[i].tally->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setValueText(*m_rows[i].tally, fieldOf(*m_rows[i].tally), QStringLiteral("0"));
    }

    grid->addWidget(new QLabel(QStringLiteral("Secure total"), this), kTotalRow, 0);
    m_total = addValue(kTotalRow, 1, 2, QStringLiteral("Secure total"));
    setValueText(*m_total, fieldOf(*m_total), QStringLiteral("0.00"));
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(kTotalRow + 1, 1);

    setGeometry(kGeometry);
}

QLabel* ResultsPanel::addValue(int row, int column, int span, const QString& field) {
    auto* label = new QLabel(this);
    label->setProperty("field", field);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    setValueText(*label, field, QString());
    static_cast<QGridLayout*>(layout())->addWidget(label, row, column, 1, span);
    return label;
}

void ResultsPanel::showDecoderResults(const Decoder& decoder) {
    setValueText(*m_status, fieldOf(*m_status), displayText(decoder.statusText()));
    for (std::size_t i = 0; i < kDenominationCount; ++i) {
        const DenominationRow& result = decoder.denominationRow(static_cast<Denomination>(i));
        setValueText(*m_rows[i].rowText, fieldOf(*m_rows[i].rowText), displayText(result.rowText));
        setValueText(*m_rows[i].tally, fieldOf(*m_rows[i].tally), QString::number(result.tally));
    }
}

void ResultsPanel::showSecureTotal(std::string_view total, bool assumed) {
    QString text = QString::fromLatin1(total.data(), static_cast<qsizetype>(total.size()));
    if (assumed)
        text += QStringLiteral(" (assumed values)");
    setValueText(*m_total, fieldOf(*m_total), text);
}

} // namespace korvex

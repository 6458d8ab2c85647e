/*
 * Feeds a table view from the traffic's store, mapping model rows to store rows directly or, under
 * a filter, through a list of matching row numbers. The traffic's recorded signal passes through
 * the frame gate to announce(), which inserts the new tail or, when filtered, scans a slice unless
 * one is already planned. Slices plan their successors on the event loop until m_scanned reaches
 * the store's size. Cell text is built on demand from the head, the raw bytes and the traffic's
 * explanation, and the filter searches that same text.
 */
#include "ui/monitor/bus_monitor_model.h"

#include "bus/hex_digits.h"
#include "ui/bus_traffic.h"
#include "ui/display_text.h"
#include "ui/views/frame_gate.h"

#include <QDateTime>
#include <QTimer>
#include <array>
#include <vector>

namespace korvex {

namespace {

// Indexed by Column, so the labels stand in the enum's order.
constexpr std::array<const char*, BusMonitorModel::ColumnCount> kHeaders{
    "Time", "Port", "Direction", "Raw", "Device", "Explanation", "Fixed message"};

} // namespace

// Rows stored before the model exists count as shown from the start; only later ones are announced
// as insertions.
BusMonitorModel::BusMonitorModel(const BusTraffic& traffic, QObject* parent)
    : QAbstractTableModel(parent)
    , m_traffic(traffic)
    , m_store(traffic.store())
    , m_shown(traffic.store().size())
    , m_announce(new FrameGate([this] { announce(); }, this)) {
    connect(&traffic, &BusTraffic::recorded, m_announce, &FrameGate::request);
}

void BusMonitorModel::setFilter(std::optional<Device> device, const QString& text) {
    beginResetModel();
    m_device = device;
    m_text = text;
    m_matches.clear();
    m_scanned = 0;
    // Rows recorded but not yet announced come in with the reset, so the next announce() does not
    // insert them a second time.
    m_shown = m_store.size();
    ++m_generation;
    endResetModel();
    if (isFiltered())
        scanSlice();
}

bool BusMonitorModel::isScanning() const {
    return isFiltered() && m_scanned < m_store.size();
}

// The caller keeps row below rowCount(); neither branch checks it.
std::size_t BusMonitorModel::storeRow(int row) const {
    return isFiltered() ? m_matches[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

void BusMonitorModel::announce() {
    const std::size_t total = m_store.size();
    if (!isFiltered()) {
        if (total > m_shown) {
            // With 100 rows shown and 103 stored, this inserts rows 100 to 102 in one step.
            beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(total - 1));
            m_shown = total;
            endInsertRows();
        }
        return;
    }
    // A scan under way reaches the new rows in its turn.
    if (!m_scanPlanned)
        scanSlice();
}

void BusMonitorModel::scanSlice() {
    m_scanPlanned = false;
    const std::size_t total = m_store.size();
    // 45,000 unexamined rows take three slices, ending at 20,000, 40,000 and 45,000.
    const std::size_t end = std::min(total, m_scanned + kScanSlice);
    // Collected before anything is inserted, because beginInsertRows() has to be told the final
    // range.
    std::vector<std::uint32_t> found;
    for (std::size_t row = m_scanned; row < end; ++row) {
        if (matches(row))
            found.push_back(static_cast<std::uint32_t>(row));
    }
    m_scanned = end;
    if (!found.empty()) {
        const auto first = static_cast<int>(m_matches.size());
        beginInsertRows({}, first, first + static_cast<int>(found.size()) - 1);
        m_matches.insert(m_matches.end(), found.begin(), found.end());
        endInsertRows();
    }
    if (m_scanned < total && !m_scanPlanned) {
        m_scanPlanned = true;
        const unsigned generation = m_generation;
        // A zero timer lets the event loop handle waiting events between slices, and having the
        // model as its context cancels it if the model is destroyed.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                scanSlice();
        });
    }
}

bool BusMonitorModel::matches(std::size_t row) const {
    // Tested first because it reads one field, while the text test builds up to three strings.
    if (m_device && m_store.head(row).device != *m_device)
        return false;
    if (m_text.isEmpty())
        return true;
    for (const int column : {RawColumn, ExplanationColumn, MessageColumn}) {
        if (cellText(row, column).contains(m_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString BusMonitorModel::isoTime(std::size_t row) const {
    return QDateTime::fromMSecsSinceEpoch(m_store.head(row).msecsSinceEpoch)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString BusMonitorModel::cellText(std::size_t row, int column) const {
    const BusMonitorStore::Head& head = m_store.head(row);
    switch (column) {
    case TimeColumn:
        return QDateTime::fromMSecsSinceEpoch(head.msecsSinceEpoch)
            .toString(QStringLiteral("HH:mm:ss.zzz"));
    case PortColumn:
        return QString::number(head.port);
    case DirectionColumn:
        return head.direction == Direction::Received ? QStringLiteral("received")
                                                     : QStringLiteral("sent");
    case RawColumn:
        // A frame sent is bytes, shown in hex as the board writes a report.
        if (head.direction == Direction::Sent)
            return QString::fromStdString(hexBytes(m_store.raw(row)));
        return displayText(m_store.raw(row));
    case DeviceColumn: {
        const std::string_view name = deviceName(head.device);
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    case ExplanationColumn:
        return QString::fromStdString(m_traffic.explanation(row));
    case MessageColumn:
        return displayText(fixedMessageText(head.fixedRow));
    default:
        return {};
    }
}

int BusMonitorModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Unfiltered, this gives m_shown and not the store's size: the store grows first, and a view
    // must see the count change only within an announced insertion or a reset.
    return static_cast<int>(isFiltered() ? m_matches.size() : m_shown);
}

int BusMonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BusMonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return cellText(storeRow(index.row()), index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == PortColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant BusMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        role != Qt::DisplayRole)
        return {};
    return QString::fromLatin1(kHeaders[static_cast<std::size_t>(section)]);
}

} // namespace korvex

#pragma once

#include "bus/report_item.h"

#include <QAbstractTableModel>
#include <QString>
#include <deque>
#include <optional>

namespace korvex {

class BusMonitorStore;
class BusTraffic;
class FrameGate;

/// The bus monitor's table over the traffic's store: one row per stored report or frame,
/// optionally only those of one device and those whose raw text, explanation or fixed
/// message (as shown) holds a text, case ignored. Without a filter a row is the store's row;
/// with one, the model keeps the matching store rows' numbers (4 bytes each) and finds them by
/// scanning the store in slices, one slice per event-loop turn, so a filter over ten million
/// rows never holds up the window. New rows are appended together, at most once per display
/// frame (a burst of reports is one insertion, one repaint).
class BusMonitorModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        TimeColumn,
        PortColumn,
        DirectionColumn,
        RawColumn,
        DeviceColumn,
        ExplanationColumn,
        MessageColumn,
        ColumnCount
    };

    /// Rows examined per slice of a filter scan.
    static constexpr std::size_t kScanSlice = 20000;

    explicit BusMonitorModel(const BusTraffic& traffic, QObject* parent = nullptr);

    /// Shows only rows of `device` (nullopt: every device) whose shown raw text, explanation or
    /// fixed message contains `text` (empty: any). Resets the model and starts a scan.
    void setFilter(std::optional<Device> device, const QString& text);
    bool isFiltered() const { return m_device || !m_text.isEmpty(); }
    /// Whether a filter scan still has store rows to examine.
    bool isScanning() const;

    /// The store row that model row `row` shows.
    std::size_t storeRow(int row) const;

    /// The text of column `column` for store row `row` as the table shows it: a report's raw
    /// text through displayText(), a frame sent as its bytes in hex ("09 5A 51").
    QString cellText(std::size_t row, int column) const;
    /// The time as "yyyy-MM-ddTHH:mm:ss.zzz", local time.
    QString isoTime(std::size_t row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    /// Whether the filter lets store row `row` through (every row without a filter).
    bool matches(std::size_t row) const;

private:
    /// Appends the rows recorded since the last time (filtered: examines them).
    void announce();
    /// Examines up to kScanSlice store rows, appends the matches, and plans the next slice
    /// when rows are left.
    void scanSlice();

    const BusTraffic& m_traffic;
    const BusMonitorStore& m_store;
    /// Unfiltered: the store rows announced so far.
    std::size_t m_shown = 0;
    std::optional<Device> m_device;
    QString m_text;
    std::deque<std::uint32_t> m_matches;
    /// Filtered: the store rows examined so far.
    std::size_t m_scanned = 0;
    bool m_scanPlanned = false;
    /// Changes with every filter, so that a slice planned for an older one does nothing.
    unsigned m_generation = 0;
    FrameGate* m_announce = nullptr;
};

} // namespace korvex

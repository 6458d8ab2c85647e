#pragma once

#include "bus/event_log.h"
#include "ui/views/line_store.h"

#include <QAbstractListModel>
#include <chrono>
#include <functional>
#include <string_view>

namespace korvex {

/// The event log behind `List1`: an append-only list of byte-string lines shown through
/// displayText(). Appending inserts one row at the end and touches nothing else, so a view on
/// it keeps its scroll position and selection. A row's tooltip is its whole line.
class EventLogModel : public QAbstractListModel, public EventLog {
    Q_OBJECT

public:
    /// A line and its time: the arrival of the report it tells of, else the time of the
    /// append.
    using LineObserver =
        std::function<void(std::string_view line, std::chrono::system_clock::time_point time)>;

    explicit EventLogModel(QObject* parent = nullptr);

    /// Stores the line unchanged, inserts its row, then tells the observer. Throws
    /// Failure (EFBIG) once the log holds INT_MAX lines, the most a view can show.
    void append(std::string_view line) override;
    /// As append(); the observer gets the arrival's wall-clock time.
    void appendReceived(std::string_view line, const Arrival& arrival) override;

    /// Called with every line once it has been appended; an empty observer stops the calls.
    /// The observer may append to this log itself.
    void setLineObserver(LineObserver observer) { m_observer = std::move(observer); }

    std::size_t lineCount() const { return m_lines.size(); }
    /// Stored bytes of line `index` (< lineCount()); valid until the next append.
    std::string_view line(std::size_t index) const { return m_lines.line(index); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void store(std::string_view line, std::chrono::system_clock::time_point time);

    LineStore m_lines;
    LineObserver m_observer;
};

} // namespace korvex

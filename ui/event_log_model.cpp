#include "ui/event_log_model.h"

#include "ui/display_text.h"

#include "bus/failure.h"

#include <QTextDocument>

#include <cerrno>
#include <limits>

namespace korvex {

EventLogModel::EventLogModel(QObject* parent)
    : QAbstractListModel(parent) {}

void EventLogModel::append(std::string_view line) {
    store(line, std::chrono::system_clock::now());
}

void EventLogModel::appendReceived(std::string_view line, const Arrival& arrival) {
    store(line, arrival.wall);
}

void EventLogModel::store(std::string_view line, std::chrono::system_clock::time_point time) {
    // A view counts rows in int: at that many lines the log refuses more.
    if (m_lines.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw systemFailure(EFBIG);
    const auto row = static_cast<int>(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
    if (m_observer) {
        // A copy: the observer may stop itself (or append) while it runs.
        LineObserver observer = m_observer;
        observer(m_lines.line(static_cast<std::size_t>(row)), time);
    }
}

int EventLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_lines.size());
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString shown = displayText(m_lines.line(static_cast<std::size_t>(index.row())));
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return shown;
    // As rich text, so that a line that starts like a tag is shown as it is; long lines wrap.
    if (role == Qt::ToolTipRole)
        return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
    return {};
}

} // namespace korvex

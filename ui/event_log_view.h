#pragma once

#include <QTableView>

namespace korvex {

/// The view of `List1`: one line per row, all rows one text line high, one column as wide as
/// the view, no headers or grid, so it reads as a list box. A table view rather than a list
/// view because its fixed-height rows cost nothing to lay out when rows are appended; a list
/// view lays out every row again, which takes seconds per append at millions of lines.
class EventLogView : public QTableView {
    Q_OBJECT

public:
    explicit EventLogView(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitRowHeight();
};

} // namespace korvex

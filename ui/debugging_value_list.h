#pragma once

#include "bus/debugging_values.h"
#include "ui/views/frame_repaint.h"

#include <QListWidget>

namespace korvex {

/// `lstDebuggingValue`: the list whose rows the decoder sets, shown through displayText().
/// A change of a row repaints the rows at most once per frame, however often the decoder sets
/// them; a long row is laid out only as far as it can be seen (SeenTextDelegate).
class DebuggingValueList : public QListWidget, public DebuggingValues {
    Q_OBJECT

public:
    explicit DebuggingValueList(QWidget* parent = nullptr);

    /// Adds empty rows up to `row` when missing, then sets its text. Throws nothing.
    void setRow(int row, std::string_view text) override;

protected:
    /// The list's font with the control pictures' fallback (display_text.h).
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    FrameRepaint m_rowRepaint;
};

} // namespace korvex

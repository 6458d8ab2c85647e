#pragma once

#include "bus/debugging_values.h"

#include <QListWidget>

namespace korvex {

/// `lstDebuggingValue`: the list whose rows the decoder sets, shown through displayText().
class DebuggingValueList : public QListWidget, public DebuggingValues {
    Q_OBJECT

public:
    explicit DebuggingValueList(QWidget* parent = nullptr);

    /// Adds empty rows up to `row` when missing, then sets its text. Throws nothing.
    void setRow(int row, std::string_view text) override;

protected:
    /// The list's font with the control pictures' fallback (display_text.h).
    void initViewItemOption(QStyleOptionViewItem* option) const override;
};

} // namespace korvex

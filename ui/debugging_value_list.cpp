#include "ui/debugging_value_list.h"

#include "ui/display_text.h"
#include "ui/views/seen_text_delegate.h"

#include <QAccessible>

namespace korvex {

DebuggingValueList::DebuggingValueList(QWidget* parent)
    : QListWidget(parent)
    , m_rowRepaint(viewport()) {
    // Row 2 holds everything waiting, up to a whole receive buffer, on every pass.
    setItemDelegate(new SeenTextDelegate(this));
}

void DebuggingValueList::setRow(int row, std::string_view text) {
    while (count() <= row)
        addItem(QString());
    item(row)->setText(displayText(text));
}

void DebuggingValueList::initViewItemOption(QStyleOptionViewItem* option) const {
    QListWidget::initViewItemOption(option);
    option->font = withControlPictures(option->font);
}

void DebuggingValueList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
    // One row's text: its repaint waits for the frame. The three rows are repainted together:
    // the row's own rectangle would cost a layout of its whole text (its size hint) on every
    // set, and row 2 is set on every pass with up to a receive buffer of text. An assistive
    // technology that listens gets the change as Qt tells it.
    if (topLeft == bottomRight && topLeft.isValid() && isVisible() && !QAccessible::isActive()) {
        m_rowRepaint.request(viewport()->rect());
        return;
    }
    QListWidget::dataChanged(topLeft, bottomRight, roles);
}

} // namespace korvex

#include "ui/debugging_value_list.h"

#include "ui/display_text.h"

#include <QAccessible>

namespace korvex {

DebuggingValueList::DebuggingValueList(QWidget* parent)
    : QListWidget(parent)
    , m_rowRepaint(viewport()) {}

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
    // One row's text: its repaint waits for the frame. An assistive technology that listens
    // gets the change as Qt tells it.
    if (topLeft == bottomRight && topLeft.isValid() && isVisible() && !QAccessible::isActive()) {
        m_rowRepaint.request(visualRect(topLeft));
        return;
    }
    QListWidget::dataChanged(topLeft, bottomRight, roles);
}

} // namespace korvex

#include "debugging_value_list.h"

#include "display_text.h"

namespace korvex {

DebuggingValueList::DebuggingValueList(QWidget* parent)
    : QListWidget(parent) {}

void DebuggingValueList::setRow(int row, std::string_view text) {
    while (count() <= row)
        addItem(QString());
    item(row)->setText(displayText(text));
}

void DebuggingValueList::initViewItemOption(QStyleOptionViewItem* option) const {
    QListWidget::initViewItemOption(option);
    option->font = withControlPictures(option->font);
}

} // namespace korvex

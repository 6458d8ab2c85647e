#include "ui/views/seen_text_delegate.h"

#include <QAbstractScrollArea>
#include <QApplication>

namespace korvex {

namespace {

/// Cuts `option`'s text to its shortest start, in doubling steps, whose advance in `metrics`
/// passes `reach`.
void cutToReach(QStyleOptionViewItem& option, const QFontMetrics& metrics, int reach) {
    qsizetype length = reach / qMax(1, metrics.averageCharWidth()) + 8;
    while (length < option.text.size()) {
        if (option.text.at(length - 1).isHighSurrogate())
            ++length;
        if (metrics.horizontalAdvance(option.text.left(length)) > reach) {
            option.text.truncate(length);
            return;
        }
        length *= 2;
    }
}

} // namespace

void SeenTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    const auto* view = qobject_cast<const QAbstractScrollArea*>(shown.widget);
    if (view && shown.direction == Qt::LeftToRight &&
        (shown.displayAlignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
        !(shown.features & QStyleOptionViewItem::WrapText)) {
        // The style lays the text out in the option's font; its fontMetrics may be another's.
        const QFontMetrics metrics(shown.font);
        const int reach = view->viewport()->width() - shown.rect.left() +
                          metrics.horizontalAdvance(QChar(0x2026)) + 2 * metrics.averageCharWidth();
        cutToReach(shown, metrics, qMax(reach, 1));
    }
    QStyle* style = shown.widget ? shown.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, shown.widget);
}

} // namespace korvex

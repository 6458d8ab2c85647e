#pragma once

#include <QStyledItemDelegate>

namespace korvex {

/// Paints rows as QStyledItemDelegate does, but of a long left-aligned single-line text hands
/// the style only the start that reaches past the viewport's right edge by an ellipsis and
/// two characters: the rest is never seen, whether the style elides the row within its
/// rectangle or the row runs out of the viewport, and laying out a row of a thousand
/// characters twice per repaint costs about a millisecond. The pixels are the same. Size
/// hints and the item's text keep the whole text. For a view that is a QAbstractScrollArea.
class SeenTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace korvex

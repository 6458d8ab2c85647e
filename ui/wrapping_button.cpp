/*
 * Paints the button in two passes: the style draws it without text, then the caption goes on top
 * line by line. Both the wrapping and the drawing take their area from captionRect(), and nothing
 * is cached, so a new size, font or caption shows at the next paint.
 */
#include "ui/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

namespace korvex {

WrappingButton::WrappingButton(const QString& caption, QWidget* parent)
    : CommandButton(caption, parent) {}

QRect WrappingButton::captionRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QStringList WrappingButton::captionLines() const {
    const QString caption = text();
    QTextLayout layout(caption, font());
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(textOption);
    const qreal width = captionRect().width();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the line's
        // start and length are read.
        line.setLineWidth(width);
        // The spaces where a line breaks hang at its end; they take no room when centred.
        QString piece = caption.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    return lines;
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Otherwise the style would draw the whole caption as well, beneath the wrapped lines.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QStringList lines = captionLines();
    const QRect area = captionRect();
    const int lineHeight = fontMetrics().height();
    // Two lines of 16 pixels in a height of 60 start 14 below the top. With too many lines the
    // offset turns negative, and the clip cuts the block equally at both ends.
    int top = area.top() + (area.height() - lineHeight * static_cast<int>(lines.size())) / 2;
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::ButtonText));
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
        top += lineHeight;
    }
}

} // namespace korvex

#include "ui/caption_frame.h"

#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace korvex {

namespace {

// The caption stands this far from the left edge where it fits, with a small margin on each
// side that keeps the line off its first and last letters.
constexpr int kCaptionIndent = 8;
constexpr int kCaptionMargin = 2;

} // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

int CaptionFrame::topLineY() const {
    return fontMetrics().height() / 2;
}

QRect CaptionFrame::captionRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int text = metrics.horizontalAdvance(title());
    // A caption nearly as wide as the frame gives up its margins, then its indent; one wider
    // than the frame is cut at the right edge.
    const int margin = std::clamp((width() - text) / 2, 0, kCaptionMargin);
    const int captionWidth = text + 2 * margin;
    const int left = std::clamp((width() - captionWidth) / 2, 0, kCaptionIndent);
    return {left, 0, std::min(captionWidth, width() - left), metrics.height()};
}

void CaptionFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);

    // The classic etched line. Styles draw their own group-box frame below a title row of
    // their own (Fusion does), which is what puts the caption above the frame.
    qDrawShadeRect(&painter, rect().adjusted(0, topLineY(), 0, 0), palette(), true, 1, 0);

    const QRect caption = captionRect();
    painter.fillRect(caption, palette().brush(backgroundRole()));
    painter.setPen(palette().color(foregroundRole()));
    painter.setClipRect(caption);
    const int margin = (caption.width() - fontMetrics().horizontalAdvance(title())) / 2;
    painter.drawText(caption.adjusted(std::max(margin, 0), 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

} // namespace korvex

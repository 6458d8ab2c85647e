/*
 * Drawing helpers shared by the board pictures. The grid, table, LED and arrow functions put the
 * painter's state back when they finish. Centred text is written with the font and pen the caller
 * has set, and the arrow takes its colour from the caller's pen.
 */
#include "tools/draw-pictures/drawing.h"

#include <QLineF>
#include <QPainterPath>
#include <cmath>

namespace korvex::pictures {

void drawGridBackground(QPainter& painter, const QSize& size) {
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(0xf7, 0xf9, 0xfc));
    painter.save();
    // Without antialiasing the lines stay exactly one pixel wide and sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The darker 50-pixel lines come second because they fall on every fifth 10-pixel line and
    // must cover it.
    for (int step = 0; step < 2; ++step) {
        const int spacing = step == 0 ? 10 : 50;
        painter.setPen(step == 0 ? QColor(0xe4, 0xea, 0xf3) : QColor(0xcc, 0xd6, 0xe6));
        for (int x = 0; x < size.width(); x += spacing)
            painter.drawLine(x, 0, x, size.height() - 1);
        for (int y = 0; y < size.height(); y += spacing)
            painter.drawLine(0, y, size.width() - 1, y);
    }
    painter.restore();
}

QFont drawingFont(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void drawCentred(QPainter& painter, const QPoint& center, const QString& text) {
    // The box is 300 x 40 pixels around the centre; text that does not fit is clipped.
    const QRect box(center.x() - 150, center.y() - 20, 300, 40);
    painter.drawText(box, Qt::AlignCenter, text);
}

void drawPinTable(QPainter& painter, const QPoint& topLeft, const QString& title,
                  const std::initializer_list<std::pair<const char*, const char*>>& rows) {
    constexpr int kPinWidth = 50;
    constexpr int kFunctionWidth = 130;
    constexpr int kRowHeight = 20;
    painter.save();
    painter.setFont(drawingFont(13, true));
    painter.setPen(Qt::black);
    painter.drawText(QRect(topLeft.x(), topLeft.y(), kPinWidth + kFunctionWidth, kRowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    int y = topLeft.y() + kRowHeight + 2;
    // One more for the heading: four pairs give 5 * 20 = 100 pixels.
    const int rowCount = static_cast<int>(rows.size()) + 1;
    const QRect table(topLeft.x(), y, kPinWidth + kFunctionWidth, rowCount * kRowHeight);
    painter.fillRect(table, Qt::white);
    painter.fillRect(QRect(table.left(), y, table.width(), kRowHeight), QColor(0xdd, 0xe4, 0xee));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond its rectangle at the right and bottom, so it is
    // shrunk to stay inside the table.
    painter.drawRect(table.adjusted(0, 0, -1, -1));
    painter.drawLine(table.left() + kPinWidth, table.top(), table.left() + kPinWidth,
                     table.bottom());
    // Each call writes at y and then moves it down one row, so the calls must follow the table's
    // order. With four pairs and a table top of 237, y is 337 after the last row, past bottom() =
    // 336, and no line is drawn over the outline.
    auto row = [&](const QString& pin, const QString& function) {
        painter.drawText(QRect(table.left(), y, kPinWidth, kRowHeight), Qt::AlignCenter, pin);
        painter.drawText(QRect(table.left() + kPinWidth + 8, y, kFunctionWidth - 8, kRowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, function);
        y += kRowHeight;
        if (y < table.bottom())
            painter.drawLine(table.left(), y, table.right(), y);
    };
    painter.setFont(drawingFont(12, true));
    row(QStringLiteral("Pin"), QStringLiteral("Function"));
    painter.setFont(drawingFont(12));
    for (const auto& [pin, function] : rows)
        row(QString::fromLatin1(pin), QString::fromLatin1(function));
    painter.restore();
}

void drawLed(QPainter& painter, const QPoint& center, const QColor& color, const QString& name) {
    painter.save();
    painter.setPen(QPen(color.darker(170), 1.5));
    painter.setBrush(color);
    painter.drawEllipse(QPointF(center), 7, 7);
    painter.setBrush(color.lighter(160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(center) + QPointF(-2, -2), 2.5, 2.5);
    // The name is white, so it needs a dark ground behind it.
    painter.setPen(Qt::white);
    painter.setFont(drawingFont(12, true));
    painter.drawText(QRect(center.x() + 11, center.y() - 9, 40, 18),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.restore();
}

void drawArrow(QPainter& painter, const QPointF& from, const QPointF& to) {
    painter.drawLine(from, to);
    // The line runs backwards, from tip to tail, so the angle points to where the head's corners
    // lie. The minus signs turn the downward y axis into the usual upward one. For an arrow from
    // (0, 0) to (100, 0) the corners land at about (91.9, 3.9) and (91.9, -3.9).
    const QLineF line(to, from);
    const double angle = std::atan2(-line.dy(), line.dx());
    constexpr double kHead = 9.0;
    constexpr double kSpread = 0.45;
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to +
                QPointF(std::cos(angle + kSpread) * kHead, -std::sin(angle + kSpread) * kHead));
    head.lineTo(to +
                QPointF(std::cos(angle - kSpread) * kHead, -std::sin(angle - kSpread) * kHead));
    head.closeSubpath();
    painter.save();
    painter.setBrush(painter.pen().color());
    painter.drawPath(head);
    painter.restore();
}

} // namespace korvex::pictures

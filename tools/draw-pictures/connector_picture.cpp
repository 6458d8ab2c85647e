/*
 * Paints the connector picture from back to front: grid, board strip, the three connectors, then
 * the two pin tables. Positions are absolute pixels in the 664 x 386 image. The connector helpers
 * leave the painter's pen, brush and font changed, so each sets what it needs before it draws.
 */
#include "tools/draw-pictures/connector_picture.h"

#include "tools/draw-pictures/drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace korvex::pictures {

namespace {

// The y coordinate of the board's upper side. The connector bodies end here through their own
// literals (100 + 50, 62 + 88 and 78 + 72 all give 150), so changing this value moves only the
// strip and the captions.
constexpr int kEdgeTop = 150;

// Leaves its own pen and brush set; callers choose a text pen again before writing the pin's
// number.
void drawPin(QPainter& painter, const QPoint& center) {
    painter.setPen(QPen(QColor(0x6b, 0x55, 0x10), 1));
    painter.setBrush(QColor(0xd8, 0xb4, 0x3c));
    painter.drawRect(center.x() - 5, center.y() - 5, 10, 10);
}

void drawPowerHeader(QPainter& painter) {
    painter.setFont(drawingFont(16, true));
    painter.setPen(Qt::black);
    drawCentred(painter, {120, 45}, QStringLiteral("PWR IN"));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawRect(50, 100, 140, 50);
    for (int i = 0; i < 4; ++i) {
        // Pins sit at x = 68, 103, 138 and 173 and are numbered 4, 3, 2, 1 from left to right.
        const QPoint pin(68 + i * 35, 125);
        drawPin(painter, pin);
        painter.setPen(Qt::black);
        painter.setFont(drawingFont(14, true));
        drawCentred(painter, {pin.x(), 85}, QString::number(4 - i));
    }
}

void drawMolex(QPainter& painter) {
    painter.setFont(drawingFont(16, true));
    painter.setPen(Qt::black);
    drawCentred(painter, {330, 45}, QStringLiteral("MDB"));
    painter.setPen(QPen(QColor(0x70, 0x68, 0x58), 1.5));
    painter.setBrush(QColor(0xf2, 0xec, 0xdc));
    painter.drawRoundedRect(QRectF(272, 62, 116, 88), 6, 6);
    painter.setFont(drawingFont(13, true));
    // Top row 6 5 4 numbered above its pins, bottom row 3 2 1 numbered below.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QPoint pin(300 + column * 30, row == 0 ? 94 : 118);
            drawPin(painter, pin);
            painter.setPen(Qt::black);
            const int number = row == 0 ? 6 - column : 3 - column;
            // The number's box clears the 10-pixel pin: above, it spans y 70 to 86 and the pin
            // starts at 89; below, it starts at 126 and the pin ends at 123.
            const int textTop = row == 0 ? pin.y() - 24 : pin.y() + 8;
            painter.drawText(QRect(pin.x() - 8, textTop, 16, 16), Qt::AlignCenter,
                             QString::number(number));
        }
    }
    painter.setFont(drawingFont(13));
    painter.setPen(Qt::black);
    drawCentred(painter, {330, kEdgeTop + 32}, QStringLiteral("6 pin Mini Molex"));
}

void drawDb9(QPainter& painter) {
    painter.setFont(drawingFont(16, true));
    painter.setPen(Qt::black);
    drawCentred(painter, {540, 45}, QStringLiteral("RS-232"));
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    painter.setBrush(QColor(0xc8, 0xcc, 0xd2));
    painter.drawRoundedRect(QRectF(455, 78, 170, 72), 8, 8);
    // The D shape is 124 pixels wide at the top and 100 at the bottom.
    QPainterPath shell;
    shell.moveTo(478, 88);
    shell.lineTo(602, 88);
    shell.lineTo(590, 140);
    shell.lineTo(490, 140);
    shell.closeSubpath();
    painter.setBrush(QColor(0x3a, 0x3a, 0x3a));
    painter.drawPath(shell);
    painter.setBrush(QColor(0xe8, 0xe8, 0xe8));
    for (int x : {468, 612})
        painter.drawEllipse(QPointF(x, 114), 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd8, 0xb4, 0x3c));
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPointF(500 + i * 20, 104), 4, 4);
    // Starts half a pitch to the right, so these four pins fall between the five above.
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(510 + i * 20, 124), 4, 4);
    painter.setFont(drawingFont(13));
    painter.setPen(Qt::black);
    drawCentred(painter, {540, kEdgeTop + 32}, QStringLiteral("Standard DB9 Cable"));
}

} // namespace

QImage drawConnectorPicture() {
    // A new QImage has undefined pixels, so the grid has to cover the whole image before anything
    // else is drawn.
    QImage image(664, 386, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawGridBackground(painter, image.size());

    // The board's edge, seen edge-on, with the three connectors standing on it.
    painter.setPen(QPen(QColor(0x0f, 0x4d, 0x1f), 1));
    painter.setBrush(QColor(0x1f, 0x7a, 0x35));
    painter.drawRect(20, kEdgeTop, 624, 12);
    drawPowerHeader(painter);
    drawMolex(painter);
    drawDb9(painter);

    drawPinTable(painter, {40, 215}, QStringLiteral("PWR IN"),
                 {{"1", "N.C."}, {"2", "PWR"}, {"3", "N.C."}, {"4", "GND"}});
    // The taller table: heading plus six rows take 140 pixels from y = 237, ending above the
    // image's lower edge at 386.
    drawPinTable(painter, {250, 215}, QStringLiteral("MDB"),
                 {{"1", "+24 V"},
                  {"2", "GND"},
                  {"3", "N.C."},
                  {"4", "MDB Receive"},
                  {"5", "MDB Transmit"},
                  {"6", "GND"}});
    return image;
}

} // namespace korvex::pictures

/*
 * Paints a labelled picture of a circuit board into a new image and returns it. drawLedJumpPicture
 * lays down the ground and the board, then calls the helpers, which paint connectors, chips, LEDs
 * and jumpers over what is already there. They share one QPainter whose pen, brush and font stay
 * as the last call left them, so a helper sets what it needs before it draws. Positions are fixed
 * pixels, so a part and its label have to be moved together.
 */
#include "tools/draw-pictures/led_jump_picture.h"

#include "tools/draw-pictures/drawing.h"

#include <QPainter>

namespace korvex::pictures {

namespace {

const QColor kLedGreen(0x30, 0xe0, 0x40);
const QColor kLedRed(0xe8, 0x28, 0x20);
const QColor kBoard(0x1d, 0x6e, 0x33);
const QColor kMark(Qt::white);
// The last two numbers are width and height: the board spans x 110 to 579 and y 20 to 394. The
// space on its left takes the power arrows and the connectors that overhang its edge.
constexpr QRect kBoardRect(110, 20, 470, 375);

// Writes in white, which suits the dark board but not the light ground around it. The pen and font
// set here stay on the painter afterwards.
void mark(QPainter& painter, const QRect& box, const QString& text,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, int pixels = 13) {
    painter.setPen(kMark);
    painter.setFont(drawingFont(pixels, true));
    painter.drawText(box, alignment, text);
}

void drawHole(QPainter& painter, const QPoint& center) {
    painter.setPen(QPen(QColor(0xc8, 0xa8, 0x40), 3));
    painter.setBrush(QColor(0xf7, 0xf9, 0xfc));
    painter.drawEllipse(QPointF(center), 8, 8);
}

void drawResistor(QPainter& painter, const QPoint& at, bool vertical) {
    painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 2));
    // The leads reach 18 pixels each way from the centre and the body is 22 long, so 7 pixels of
    // lead stay visible at each end.
    const QSize body = vertical ? QSize(8, 22) : QSize(22, 8);
    const QPoint end = vertical ? QPoint(0, 18) : QPoint(18, 0);
    painter.drawLine(at - end, at + end);
    painter.setPen(QPen(QColor(0x6a, 0x50, 0x30), 1));
    painter.setBrush(QColor(0xd9, 0xc0, 0x8c));
    painter.drawRoundedRect(QRect(at - QPoint(body.width() / 2, body.height() / 2), body), 3, 3);
}

void drawChip(QPainter& painter, const QRect& body) {
    painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 2));
    // QRect::right() is left + width - 1, so an 80 wide chip at x 300 gets pins at 306, 316 and so
    // on to 376, eight per side. The limit of right - 2 keeps a pin off the corner.
    for (int x = body.left() + 6; x < body.right() - 2; x += 10) {
        painter.drawLine(x, body.top() - 5, x, body.top());
        painter.drawLine(x, body.bottom(), x, body.bottom() + 5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x22, 0x22, 0x22));
    painter.drawRect(body);
    painter.setBrush(QColor(0x44, 0x44, 0x44));
    painter.drawEllipse(QPoint(body.left() + 7, body.top() + 7), 3, 3);
}

void drawPowerConnector(QPainter& painter) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0x2a, 0x6a, 0xc0));
    painter.drawRect(100, 56, 50, 64);
    painter.setBrush(QColor(0xc0, 0xc0, 0xc0));
    painter.drawEllipse(QPoint(116, 74), 6, 6);
    painter.drawEllipse(QPoint(116, 102), 6, 6);

    // Two arrows from outside the board into the connector: GND above, PWR below.
    painter.setPen(QPen(Qt::black, 2));
    drawArrow(painter, QPointF(14, 74), QPointF(104, 74));
    drawArrow(painter, QPointF(14, 102), QPointF(104, 102));
    // These two labels lie outside the board, where the white of mark() would hardly show, so they
    // are written in black. Each box ends 2 pixels above its arrow: 54 + 18 = 72 for the arrow at
    // 74.
    painter.setPen(Qt::black);
    painter.setFont(drawingFont(13, true));
    painter.drawText(QRect(14, 54, 80, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("GND"));
    painter.drawText(QRect(14, 82, 80, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("PWR"));
    mark(painter, QRect(158, 58, 110, 18), QStringLiteral("+24-36v 6A"));
}

void drawMdbConnector(QPainter& painter) {
    painter.setPen(QPen(QColor(0x70, 0x68, 0x58), 1));
    painter.setBrush(QColor(0xf2, 0xec, 0xdc));
    painter.drawRect(100, 150, 46, 70);
    painter.setBrush(QColor(0xd8, 0xb4, 0x3c));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            painter.drawRect(112 + column * 16, 160 + row * 20, 8, 8);
    mark(painter, QRect(152, 150, 90, 18), QStringLiteral("MDB I/O"));
    drawLed(painter, QPoint(168, 198), kLedRed, QStringLiteral("D3"));
    mark(painter, QRect(214, 189, 150, 18), QStringLiteral("MDB Activity LED"));
}

void drawRs232Connector(QPainter& painter) {
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    painter.setBrush(QColor(0xc8, 0xcc, 0xd2));
    painter.drawRect(88, 262, 56, 96);
    painter.setBrush(QColor(0x3a, 0x3a, 0x3a));
    painter.drawRect(98, 276, 36, 68);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd8, 0xb4, 0x3c));
    // Nine contacts in two staggered columns: five from y 284 to 336, and four from y 290 to 329
    // set level with the gaps between them.
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPointF(110, 284 + i * 13), 3, 3);
    for (int i = 0; i < 4; ++i)
        painter.drawEllipse(QPointF(122, 290 + i * 13), 3, 3);
    mark(painter, QRect(152, 262, 90, 18), QStringLiteral("RS-232"));
    drawLed(painter, QPoint(168, 312), kLedRed, QStringLiteral("D4"));
    mark(painter, QRect(214, 303, 150, 18), QStringLiteral("PC Activity LED"));
}

// topLeft is the left edge of the housing but the top of the name; the housing itself begins 38
// pixels lower, so the whole jumper is 62 high. The name's box runs from x - 10 for 100 pixels,
// which centres it over the 80 wide housing.
void drawJumper(QPainter& painter, const QPoint& topLeft, const QString& name) {
    mark(painter, QRect(topLeft.x() - 10, topLeft.y(), 100, 18), name, Qt::AlignCenter);
    mark(painter, QRect(topLeft.x() - 6, topLeft.y() + 20, 30, 16), QStringLiteral("ON"),
         Qt::AlignCenter, 12);
    mark(painter, QRect(topLeft.x() + 56, topLeft.y() + 20, 36, 16), QStringLiteral("OFF"),
         Qt::AlignCenter, 12);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawRect(topLeft.x(), topLeft.y() + 38, 80, 24);
    painter.setBrush(QColor(0xd8, 0xb4, 0x3c));
    for (int i = 0; i < 3; ++i)
        painter.drawRect(topLeft.x() + 10 + i * 26, topLeft.y() + 46, 8, 8);
}

} // namespace

QImage drawLedJumpPicture() {
    // A new QImage holds undefined pixels, so the ground is painted before anything else.
    QImage image(634, 429, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawGridBackground(painter, image.size());

    painter.setPen(QPen(kBoard.darker(160), 2));
    painter.setBrush(kBoard);
    painter.drawRoundedRect(kBoardRect, 10, 10);
    for (const QPoint& hole :
         {QPoint(130, 40), QPoint(560, 40), QPoint(130, 375), QPoint(560, 375)})
        drawHole(painter, hole);

    // Parts without marks.
    drawChip(painter, QRect(300, 120, 80, 34));
    drawChip(painter, QRect(400, 124, 56, 28));
    drawChip(painter, QRect(470, 300, 70, 30));
    for (int i = 0; i < 4; ++i)
        drawResistor(painter, QPoint(410 + i * 18, 220), true);
    drawResistor(painter, QPoint(360, 50), false);
    drawResistor(painter, QPoint(360, 70), false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0x90, 0x90, 0x98));
    painter.drawRect(290, 40, 34, 16);
    painter.setBrush(QColor(0x22, 0x22, 0x22));
    painter.drawRect(294, 56, 26, 24);

    drawPowerConnector(painter);
    // Each LED label box is 18 high and starts 9 above the LED's centre, here 95 for 104, so text
    // and LED share a line. Keep that offset when moving either.
    drawLed(painter, QPoint(168, 104), kLedGreen, QStringLiteral("D2"));
    mark(painter, QRect(214, 95, 150, 18), QStringLiteral("Main Power LED"));
    drawMdbConnector(painter);
    drawRs232Connector(painter);

    drawLed(painter, QPoint(330, 268), kLedRed, QStringLiteral("D5"));
    mark(painter, QRect(368, 259, 80, 18), QStringLiteral("MS1 ON"));
    drawLed(painter, QPoint(330, 296), kLedRed, QStringLiteral("D6"));
    mark(painter, QRect(368, 287, 80, 18), QStringLiteral("MS2 ON"));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0x55, 0x55, 0x55));
    painter.drawRect(306, 322, 28, 28);
    painter.setBrush(QColor(0xc0, 0x20, 0x20));
    painter.drawEllipse(QPoint(320, 336), 9, 9);
    mark(painter, QRect(342, 327, 100, 18), QStringLiteral("RESET SW"));

    drawJumper(painter, QPoint(470, 60), QStringLiteral("Mode Sel 1"));
    drawJumper(painter, QPoint(470, 150), QStringLiteral("Mode Sel 2"));
    return image;
}

} // namespace korvex::pictures

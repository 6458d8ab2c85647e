#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

namespace korvex::pictures {

/// Fills `painter`'s whole device with the light grid the board drawings lie on.
void drawGridBackground(QPainter& painter, const QSize& size);

/// A sans-serif font of `pixels` height.
QFont drawingFont(int pixels, bool bold = false);

/// Writes `text` centred on `center`.
void drawCentred(QPainter& painter, const QPoint& center, const QString& text);

/// A table with the heading row "Pin", "Function" and one row per (pin, function) pair, its
/// top-left corner at `topLeft`, under the title `title`.
void drawPinTable(QPainter& painter, const QPoint& topLeft, const QString& title,
                  const std::initializer_list<std::pair<const char*, const char*>>& rows);

/// A round LED of `color` centred on `center`, with its reference `name` beside it.
void drawLed(QPainter& painter, const QPoint& center, const QColor& color, const QString& name);

/// A line from `from` to `to` ending in an arrow head at `to`.
void drawArrow(QPainter& painter, const QPointF& from, const QPointF& to);

} // namespace korvex::pictures

/*
 * Lets Qt fill the background first, then draws the stored pixmap over it at the origin.
 */
#include "ui/picture_panel.h"

#include <QPainter>

namespace korvex {

PicturePanel::PicturePanel(const QPixmap& picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture) {
    setAutoFillBackground(true);
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace korvex

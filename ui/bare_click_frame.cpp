#include "ui/bare_click_frame.h"

#include <QMouseEvent>

namespace korvex {

BareClickFrame::BareClickFrame(QWidget* parent)
    : QFrame(parent) {}

// Children that ignore the mouse pass their clicks on to this frame; those land on a child's
// rectangle and so do not count.
bool BareClickFrame::isBare(const QPoint& point) const {
    return rect().contains(point) && childAt(point) == nullptr;
}

void BareClickFrame::mousePressEvent(QMouseEvent* event) {
    m_pressedOnBare = event->button() == Qt::LeftButton && isBare(event->position().toPoint());
    event->accept();
}

void BareClickFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked =
        m_pressedOnBare && event->button() == Qt::LeftButton && isBare(event->position().toPoint());
    m_pressedOnBare = false;
    event->accept();
    if (clicked)
        emit bareClicked();
}

} // namespace korvex

#pragma once

#include <QFrame>

namespace korvex {

/// A frame that reports a click on its bare surface: a left-button press and release both on
/// the frame itself, not on one of its child widgets.
class BareClickFrame : public QFrame {
    Q_OBJECT

public:
    explicit BareClickFrame(QWidget* parent = nullptr);

signals:
    void bareClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isBare(const QPoint& point) const;

    bool m_pressedOnBare = false;
};

} // namespace korvex

#pragma once

#include <QRegion>

class QWidget;

namespace korvex {

class FrameGate;

/// Repaints parts of one widget at most once per frame (FrameGate): what is asked for while
/// a repaint waits or within a frame of the last one is merged into one region.
class FrameRepaint {
public:
    /// `widget` must outlive this.
    explicit FrameRepaint(QWidget* widget);
    ~FrameRepaint();

    FrameRepaint(const FrameRepaint&) = delete;
    FrameRepaint& operator=(const FrameRepaint&) = delete;

    /// Repaints `rect` of the widget at the gate's next run.
    void request(const QRect& rect);

private:
    QWidget* m_widget;
    QRegion m_pending;
    FrameGate* m_gate;
};

} // namespace korvex

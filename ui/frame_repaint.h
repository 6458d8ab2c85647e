#pragma once

#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>

class QWidget;

namespace korvex {

/// Repaints parts of one widget at most once per frame (16 ms): what is asked for within a
/// frame of the last repaint waits, merged into one region, for the next frame.
class FrameRepaint {
public:
    /// `widget` must outlive this.
    explicit FrameRepaint(QWidget* widget);

    /// Repaints `rect` of the widget now, or at the next frame when the last repaint was less
    /// than a frame ago.
    void request(const QRect& rect);
    /// For the widget's paintEvent: a repaint happened now.
    void painted() { m_sinceRepaint.start(); }

private:
    void flush();

    QWidget* m_widget;
    QRegion m_pending;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceRepaint;
};

} // namespace korvex

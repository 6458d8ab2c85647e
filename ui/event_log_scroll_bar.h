#pragma once

#include <QRect>
#include <QScrollBar>

namespace korvex {

/// `List1`'s vertical scroll bar. It repaints only when what it draws changes: the slider's
/// place and size, the ends reached, the enabled state. A range change by itself repaints
/// nothing: past a few hundred rows the slider is at its smallest and one row more moves no
/// pixel, so the log's appends leave the bar alone. When only the slider moves, only its old
/// and new places are repainted.
class EventLogScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit EventLogScrollBar(QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool enabled = false;
        bool operator==(const Look&) const = default;
    };
    Look currentLook() const;

    Look m_painted;
    bool m_hasPainted = false;
};

} // namespace korvex

#pragma once

#include <QScrollBar>
#include <optional>

namespace korvex {

/// A scroll bar that repaints on a change of range, value or steps only when what it shows
/// changes: the slider's rectangle, whether it is enabled, whether it stands at either end.
/// Past a few hundred rows the slider of a growing list is at its smallest and stays in place
/// while rows are appended; a plain scroll bar would repaint for each of them.
class QuietScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    /// Sets the range and then the value as one change: the look in between (a longer range
    /// with the value not yet at its end) is never painted.
    void setRangeAndValue(int minimum, int maximum, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect slider;
        bool enabled = false;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    /// What the last paint showed; none before the first.
    std::optional<Look> m_painted;
    /// Within setRangeAndValue: changes are held, and whether any came.
    bool m_holding = false;
    bool m_held = false;
};

} // namespace korvex
